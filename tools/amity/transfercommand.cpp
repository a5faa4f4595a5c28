#include "transfercommand.h"

#include "addressbooks.h"
#include "cardeditor.h"
#include "personfinder.h"
#include "personssession.h"

#include <vcard.h>
#include <vcardparser.h>
#include <vcardproperty.h>
#include <vcardwriter.h>

#include <amity/basepersonsdatasource.h>
#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>

#include <QCommandLineParser>
#include <QSet>
#include <QUrl>
#include <QUuid>

namespace AmityTool
{

namespace
{
const QString s_bookOption = QStringLiteral("book");

// The card text with a new UID: a copy is a contact of its own.
QString withNewUid(const QString &text)
{
    VCard card;
    QString error;
    if (!VCardParser::parseSingleCard(text.toUtf8(), &card, &error)) {
        return QString();
    }
    card.setProperties(
        QStringLiteral("UID"),
        {VCardProperty(QStringLiteral("UID"), QUuid::createUuid().toString(QUuid::WithoutBraces))});
    return QString::fromUtf8(VCardWriter::write(card));
}

// "ACCOUNT/BOOK" names a book on a CardDAV server; a plain name a folder of the vCard folder.
bool isServerBook(const QString &book)
{
    const QStringList parts = book.split(QLatin1Char('/'));
    return parts.size() == 2 && AddressBooks::isValidName(parts.at(0))
        && AddressBooks::isValidName(parts.at(1));
}

const QString s_cardDavPrefix = QStringLiteral("carddav:/");

// The book of a contact as --book names it, for a card of either source.
QString bookOfContact(const QString &uri)
{
    if (uri.startsWith(s_cardDavPrefix)) {
        const QStringList parts = uri.mid(s_cardDavPrefix.size()).split(QLatin1Char('/'));
        return parts.size() == 3 ? QUrl::fromPercentEncoding(parts.at(0).toUtf8())
                + QLatin1Char('/') + QUrl::fromPercentEncoding(parts.at(1).toUtf8())
                                 : QString();
    }
    return AddressBooks::bookOf(uri);
}
} // namespace

TransferCommand::TransferCommand(Mode mode)
    : m_mode(mode)
{
}

QString TransferCommand::name() const
{
    return m_mode == Mode::Move ? QStringLiteral("move") : QStringLiteral("copy");
}

QString TransferCommand::summary() const
{
    return m_mode == Mode::Move
        ? QStringLiteral("Move a contact into another address book; it stays in its person.")
        : QStringLiteral("Copy a contact into another address book, as a contact of its own.");
}

void TransferCommand::configure(QCommandLineParser *parser) const
{
    parser->addOption(QCommandLineOption(
        s_bookOption,
        QStringLiteral("The address book to %1 it to (created when missing).").arg(name()),
        QStringLiteral("NAME")));
    parser->addPositionalArgument(
        QStringLiteral("URI|TERM"),
        QStringLiteral("The contact: its URI, its person's URI or a search term."));
}

QString TransferCommand::validate(const QCommandLineParser &parser) const
{
    const QString problem = validateSingleUri(parser);
    if (!problem.isEmpty()) {
        return problem;
    }
    if (!parser.isSet(s_bookOption)) {
        return QStringLiteral("--book NAME is required");
    }
    if (!AddressBooks::isValidName(parser.value(s_bookOption))
        && !isServerBook(parser.value(s_bookOption))) {
        return QStringLiteral("\"%1\" cannot be an address book: give the name of one folder, "
                              "or ACCOUNT/BOOK for a book on a CardDAV server")
            .arg(parser.value(s_bookOption));
    }
    return QString();
}

int TransferCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    QString error;
    const QString uri =
        PersonFinder(session).contact(parser.positionalArguments().constFirst(), &error);
    if (uri.isEmpty()) {
        printError(error);
        return ExitFailure;
    }
    const QString book = parser.value(s_bookOption);
    const CardEditor editor(PersonsSession::contactAt(session->contactIndex(uri)));
    // Either source may hold the card, and either may receive it.
    const bool fromServer = uri.startsWith(s_cardDavPrefix);
    auto *origin =
        qobject_cast<Amity::BasePersonsDataSourceV2 *>(Amity::PersonPluginManager::dataSource(
            fromServer ? QStringLiteral("carddav") : QStringLiteral("vcard")));
    auto *source =
        qobject_cast<Amity::BasePersonsDataSourceV2 *>(Amity::PersonPluginManager::dataSource(
            isServerBook(book) ? QStringLiteral("carddav") : QStringLiteral("vcard")));
    if (!editor.isValid() || (!fromServer && AddressBooks::relativeFileOf(uri).isEmpty()) || !origin
        || !source) {
        printError(
            QStringLiteral("\"%1\" is no card of an address book, so it cannot be %2")
                .arg(uri,
                     m_mode == Mode::Move ? QStringLiteral("moved") : QStringLiteral("copied")));
        return ExitFailure;
    }
    if (m_mode == Mode::Move && bookOfContact(uri) == book) {
        printError(QStringLiteral("\"%1\" is in the address book \"%2\" already").arg(uri, book));
        return ExitFailure;
    }
    // A moved contact keeps its person: that needs the bus to announce it. Checked before anything
    // is written.
    const QString person =
        m_mode == Mode::Move ? PersonManager::instance()->personUriForContact(uri) : QString();
    if (!person.isEmpty() && !PersonsSession::hasSessionBus()) {
        printError(QStringLiteral(
            "moving a contact of a merged person needs a D-Bus session bus (run the command under dbus-run-session)"));
        return ExitFailure;
    }
    const QString text = m_mode == Mode::Copy ? withNewUid(editor.text()) : editor.text();
    const QStringList before = session->allContactUris();
    const QSet<QString> known(before.cbegin(), before.cend());

    // The new card is written first: whatever fails later, the contact is never lost.
    if (text.isEmpty()
        || !source->addContact(
            {{QStringLiteral("book"), book}, {Amity::AbstractContact::VCardProperty, text}})) {
        printError(QStringLiteral(
                       "could not write the card into the address book \"%1\"; nothing was changed")
                       .arg(book));
        return ExitFailure;
    }
    QString newUri;
    const bool appeared = session->waitFor(
        [&] {
            for (const QString &candidate : session->allContactUris()) {
                if (!known.contains(candidate) && bookOfContact(candidate) == book) {
                    newUri = candidate;
                    return true;
                }
            }
            return false;
        },
        PersonsSession::defaultTimeout());
    if (!appeared) {
        printError(
            QStringLiteral("the card was written into \"%1\", but its source did not report it")
                .arg(book));
        return ExitFailure;
    }
    if (m_mode == Mode::Copy) {
        printOutput(newUri);
        return ExitSuccess;
    }

    if (!person.isEmpty()) {
        if (Amity::mergeContacts({person, newUri}).isEmpty() || !session->flushSessionBus(&error)) {
            printError(
                QStringLiteral(
                    "copied to \"%1\", but it could not join \"%2\"; the original \"%3\" is kept")
                    .arg(newUri, person, uri));
            return ExitFailure;
        }
    }
    if (!origin->deleteContact(uri)) {
        printError(QStringLiteral("copied to \"%1\", but the original \"%2\" could not be removed")
                       .arg(newUri, uri));
        return ExitFailure;
    }
    // The original's row in the store now names a card that is gone.
    if (!person.isEmpty()) {
        Amity::unmergeContact(uri);
    }
    session->waitFor([&] { return !session->contactIndex(uri).isValid(); },
                     PersonsSession::defaultTimeout());
    printOutput(newUri);
    return ExitSuccess;
}

} // namespace AmityTool
