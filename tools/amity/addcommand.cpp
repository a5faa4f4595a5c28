/*
 * Creates one contact from command-line options and prints the URI it gets. validate() rejects bad
 * option combinations without touching any data, and run() relies on that, for example when it
 * reads an empty book as "none given". run() gathers the values into a property map, settles the
 * address book, hands the map to a data source and then waits for a contact that was not there
 * before. The list of known URIs has to be taken before the source is asked, because the new
 * contact is recognised by its absence from that list.
 */
#include "addcommand.h"

#include "command.h"

#include "addressbooks.h"
#include "messagefilter.h"
#include "personformatter.h"
#include "personssession.h"

#include <amity/abstractcontact.h>
#include <amity/basepersonsdatasource.h>
#include <amity/personpluginmanager.h>
#include <amity/personsmodel.h>

#include <QCommandLineParser>
#include <QSet>

namespace AmityTool
{

namespace
{
const QString s_nameOption = QStringLiteral("name");
const QString s_emailOption = QStringLiteral("email");
const QString s_phoneOption = QStringLiteral("phone");
const QString s_sourceOption = QStringLiteral("source");
const QString s_bookOption = QStringLiteral("book");
const QString s_bookKey = QStringLiteral("book");
const QString s_createBookOption = QStringLiteral("create-book");

QStringList trimmedValues(const QStringList &values)
{
    QStringList result;
    for (const QString &value : values) {
        const QString trimmed = value.trimmed();
        if (!trimmed.isEmpty() && !result.contains(trimmed)) {
            result.append(trimmed);
        }
    }
    return result;
}

// Wraps each string in a QVariant of its own. A QStringList put straight into the property map
// would be stored as a string list, which is a different type from a QVariantList.
QVariantList toVariantList(const QStringList &list)
{
    QVariantList result;
    for (const QString &value : list) {
        result.append(value);
    }
    return result;
}
} // namespace

QString AddCommand::name() const
{
    return QStringLiteral("add");
}

QString AddCommand::summary() const
{
    return translate("Create a contact; prints its URI once its data source reports it.");
}

void AddCommand::configure(QCommandLineParser *parser) const
{
    parser->addOption(QCommandLineOption(s_nameOption, translate("The contact's name (required)."),
                                         QStringLiteral("NAME")));
    parser->addOption(QCommandLineOption(
        s_emailOption, translate("An e-mail address; may be repeated."), QStringLiteral("E")));
    parser->addOption(QCommandLineOption(
        s_phoneOption, translate("A phone number; may be repeated."), QStringLiteral("P")));
    parser->addOption(QCommandLineOption(
        s_sourceOption,
        translate("The data source to create the contact in (for example vcard); "
                  "by default every source that can create contacts is asked."),
        QStringLiteral("ID")));
    parser->addOption(QCommandLineOption(
        s_bookOption,
        translate("The address book (folder of the vCard folder) to add the card to. By "
                  "default the one chosen in Amity People, else the first (see \"amity "
                  "books\"); when there is none, a new book \"%1\".")
            .arg(AddressBooks::firstBookName()),
        QStringLiteral("NAME")));
    parser->addOption(QCommandLineOption(
        s_createBookOption, translate("Create the book given with --book if it is missing.")));
}

QString AddCommand::validate(const QCommandLineParser &parser) const
{
    if (!parser.positionalArguments().isEmpty()) {
        return translate("unexpected argument \"%1\"")
            .arg(parser.positionalArguments().constFirst());
    }
    // Trimmed here as in run(), so a name made only of blanks is refused and run() can count on a
    // name that is not empty.
    if (parser.value(s_nameOption).trimmed().isEmpty()) {
        return translate("--name NAME is required");
    }
    // isSet() is asked first because leaving out --book is allowed, while --book with an empty
    // value is not: isValidName() refuses the empty name.
    if (parser.isSet(s_bookOption) && !AddressBooks::isValidName(parser.value(s_bookOption))) {
        return translate("\"%1\" cannot be an address book: give the name of one folder")
            .arg(parser.value(s_bookOption));
    }
    if (parser.isSet(s_createBookOption) && !parser.isSet(s_bookOption)) {
        return translate("--create-book needs --book NAME");
    }
    return QString();
}

int AddCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    const QString name = parser.value(s_nameOption).trimmed();
    const QStringList emails = trimmedValues(parser.values(s_emailOption));
    const QStringList phones = trimmedValues(parser.values(s_phoneOption));

    QVariantMap properties;
    properties.insert(Amity::AbstractContact::NameProperty, name);
    // Without any address both e-mail properties stay out of the map, rather than being present
    // but empty. The check also protects constFirst(), which must not be called on an empty list.
    // Phone numbers follow the same rule.
    if (!emails.isEmpty()) {
        properties.insert(Amity::AbstractContact::EmailProperty, emails.constFirst());
        properties.insert(Amity::AbstractContact::AllEmailsProperty, toVariantList(emails));
    }
    if (!phones.isEmpty()) {
        properties.insert(Amity::AbstractContact::PhoneNumberProperty, phones.constFirst());
        properties.insert(Amity::AbstractContact::AllPhoneNumbersProperty, toVariantList(phones));
    }

    // The book only means something to the vCard source; other sources are not asked with it.
    const bool toVCardSource =
        !parser.isSet(s_sourceOption) || parser.value(s_sourceOption) == QLatin1String("vcard");
    // A card always goes into a book, never into the vCard folder itself,
    // which is no book. A mistyped book is refused before anything is written.
    QString book = parser.value(s_bookOption);
    // Read before the contact is created, so the notes at the end speak of the books as they were,
    // without one that this run adds.
    const QStringList books = AddressBooks::names();
    bool newDefaultBook = false;
    if (toVCardSource) {
        // Empty means that --book was not given. defaultBook() is empty only when there is no book
        // at all, and then the fixed first name is used and remembered for the note.
        if (book.isEmpty()) {
            book = AddressBooks::defaultBook();
            if (book.isEmpty()) {
                book = AddressBooks::firstBookName();
                newDefaultBook = true;
            }
        } else if (!books.contains(book) && !parser.isSet(s_createBookOption)) {
            // Only a book that was named explicitly can end here; with --create-book the unknown
            // name goes on to the source in the properties, as no folder is made in this method.
            printError(AddressBooks::missingBookError(book));
            return ExitFailure;
        }
        properties.insert(s_bookKey, book);
    }

    const QStringList before = session->allContactUris();
    // A set, because the wait below looks up every listed URI in it, possibly many times.
    const QSet<QString> known(before.cbegin(), before.cend());

    bool created = false;
    MessageFilter::SourceErrors sourceErrors;
    if (parser.isSet(s_sourceOption)) {
        const QString sourceId = parser.value(s_sourceOption);
        auto *source = qobject_cast<Amity::BasePersonsDataSourceV2 *>(
            Amity::PersonPluginManager::dataSource(sourceId));
        // The cast gives null both for an unknown ID and for a source without the V2 interface,
        // the one that offers addContact(), so one message covers both cases.
        if (!source) {
            printError(
                translate("there is no data source \"%1\" that can create contacts").arg(sourceId));
            return ExitFailure;
        }
        // With --source the named source alone is asked. Without it the vCard source is asked
        // directly if it is there, and only when it is not does the plugin manager get the
        // request.
        created = source->addContact(properties);
    } else if (auto *vcard = qobject_cast<Amity::BasePersonsDataSourceV2 *>(
                   Amity::PersonPluginManager::dataSource(QStringLiteral("vcard")));
               vcard && properties.contains(s_bookKey)) {
        created = vcard->addContact(properties);
    } else {
        created = Amity::PersonPluginManager::addContact(properties);
    }
    if (!created) {
        const QString reason = sourceErrors.reason();
        printError(reason.isEmpty() ? translate("no data source created the contact")
                                    : translate("the contact was not created: %1").arg(reason));
        return ExitFailure;
    }

    // The source reports the new contact through its monitor, possibly later.
    QString newUri;
    const bool appeared = session->waitFor(
        [&] {
            const QStringList now = session->allContactUris();
            for (const QString &uri : now) {
                // Being new is not enough, since another contact may turn up during the wait; the
                // display name must also equal the trimmed name that was sent. The URI is tested
                // first, which spares the name lookup for contacts already known.
                if (!known.contains(uri)
                    && session->contactIndex(uri).data(Qt::DisplayRole).toString() == name) {
                    newUri = uri;
                    return true;
                }
            }
            return false;
        },
        PersonsSession::defaultTimeout());
    // The contact exists at this point, yet the command fails, because it has no URI to print.
    // Running it again could create a second contact.
    if (!appeared) {
        printError(translate("the contact was created, but its data source did not report it"));
        return ExitFailure;
    }
    // At most one note is printed. The second one is for a card that went to the first of several
    // books without --book: with "home" and "work" and no other default it names "home", the first
    // of 2. With a single book there was no choice to point out.
    if (newDefaultBook) {
        printNote(translate("there was no address book, so the card went into a new one, "
                            "\"%1\"")
                      .arg(book));
    } else if (toVCardSource && !parser.isSet(s_bookOption) && books.size() > 1
               && book == books.constFirst()) {
        printNote(
            translate(
                "added to the address book \"%1\", the first of %2 (choose one with --book NAME)")
                .arg(book)
                .arg(books.size()));
    }
    printOutput(newUri);
    return ExitSuccess;
}

} // namespace AmityTool
