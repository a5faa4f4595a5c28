#include "transfercommand.h"

#include "command.h"

#include "addressbooks.h"
#include "cardeditor.h"
#include "personfinder.h"
#include "personssession.h"

#include <vcard.h>
#include <vcarddocument.h>
#include <vcardfolder.h>
#include <vcardparser.h>
#include <vcardproperty.h>
#include <vcardwriter.h>

#include <amity/basepersonsdatasource.h>
#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>

#include <QCommandLineParser>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QUrl>
#include <QUuid>

namespace AmityTool
{

namespace
{
const QString s_bookOption = QStringLiteral("book");
const QString s_createBookOption = QStringLiteral("create-book");
// Larger files are not read, as the vCard source does not read them either.
const qint64 s_maxFileBytes = 64 * 1024 * 1024;

QString newUid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The card text with the UID @p uid; empty when it does not parse.
QString withUid(const QString &text, const QString &uid)
{
    VCard card;
    QString error;
    if (!VCardParser::parseSingleCard(text.toUtf8(), &card, &error)) {
        return QString();
    }
    card.setProperties(QStringLiteral("UID"), {VCardProperty(QStringLiteral("UID"), uid)});
    return QString::fromUtf8(VCardWriter::write(card));
}

QString uidOf(const QString &text)
{
    VCard card;
    QString error;
    return VCardParser::parseSingleCard(text.toUtf8(), &card, &error) ? card.uid() : QString();
}

// The file of the address book @p book (relative to the vCard folder) that
// holds a card with the UID @p uid, empty for none.
QString fileHoldingUid(const QString &book, const QString &uid)
{
    const QString top = AddressBooks::folder();
    QDirIterator it(top + QLatin1Char('/') + book,
                    {QStringLiteral("*.vcf"), QStringLiteral("*.VCF")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(top.size() + 1);
        QFile file(path);
        if (relative.contains(QLatin1String("/.")) || !file.open(QIODevice::ReadOnly)
            || file.size() > s_maxFileBytes) {
            continue;
        }
        const QVector<VCard> cards = VCardParser::parse(file.readAll()).cards();
        for (const VCard &card : cards) {
            if (card.isValid() && card.uid() == uid) {
                return relative;
            }
        }
    }
    return QString();
}

bool addCard(Amity::BasePersonsDataSourceV2 *source, const QString &text, const QString &book)
{
    return source->addContact(
        {{QStringLiteral("book"), book}, {Amity::AbstractContact::VCardProperty, text}});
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
// Writes @p text as a new card of @p book through @p source and waits for it
// to be reported: its URI, or a null string when it could not be written or
// did not arrive, which has been said.
QString addAndFind(PersonsSession *session, Amity::BasePersonsDataSourceV2 *source,
                   const QString &text, const QString &book)
{
    const QStringList before = session->allContactUris();
    const QSet<QString> known(before.cbegin(), before.cend());
    if (text.isEmpty() || !addCard(source, text, book)) {
        printError(
            translate("could not write the card into the address book \"%1\"; nothing was changed")
                .arg(book));
        return QString();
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
        printError(translate("the card was written into \"%1\", but its source did not report it")
                       .arg(book));
        return QString();
    }
    return newUri;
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
        ? translate("Move a contact into another address book; it stays in its person.")
        : translate("Copy a contact into another address book, as a contact of its own.");
}

void TransferCommand::configure(QCommandLineParser *parser) const
{
    parser->addOption(QCommandLineOption(
        s_bookOption,
        m_mode == Mode::Move ? translate("The address book to move it to (see \"amity books\").")
                             : translate("The address book to copy it to (see \"amity books\")."),
        QStringLiteral("NAME")));
    parser->addOption(QCommandLineOption(
        s_createBookOption, translate("Create the book given with --book if it is missing.")));
    parser->addPositionalArgument(
        QStringLiteral("URI|TERM"),
        translate("The contact: its URI, its person's URI or a search term."));
}

QString TransferCommand::validate(const QCommandLineParser &parser) const
{
    const QString problem = validateSingleUri(parser);
    if (!problem.isEmpty()) {
        return problem;
    }
    if (!parser.isSet(s_bookOption)) {
        return translate("--book NAME is required");
    }
    if (!AddressBooks::isValidName(parser.value(s_bookOption))
        && !isServerBook(parser.value(s_bookOption))) {
        return translate("\"%1\" cannot be an address book: give the name of one folder, "
                         "or ACCOUNT/BOOK for a book on a CardDAV server")
            .arg(parser.value(s_bookOption));
    }
    return QString();
}

int TransferCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    const QString uri =
        PersonFinder(session).contactOrPrintError(parser.positionalArguments().constFirst());
    if (uri.isEmpty()) {
        return ExitFailure;
    }
    const QString book = parser.value(s_bookOption);
    const bool toServer = isServerBook(book);
    // Refused before anything is written, so a mistyped book leaves nothing behind.
    if (!toServer && !parser.isSet(s_createBookOption) && !AddressBooks::names().contains(book)) {
        printError(AddressBooks::missingBookError(book));
        return ExitFailure;
    }
    const CardEditor editor(PersonsSession::contactAt(session->contactIndex(uri)));
    // Either source may hold the card, and either may receive it.
    const bool fromServer = uri.startsWith(s_cardDavPrefix);
    auto *origin =
        qobject_cast<Amity::BasePersonsDataSourceV2 *>(Amity::PersonPluginManager::dataSource(
            fromServer ? QStringLiteral("carddav") : QStringLiteral("vcard")));
    auto *source =
        qobject_cast<Amity::BasePersonsDataSourceV2 *>(Amity::PersonPluginManager::dataSource(
            toServer ? QStringLiteral("carddav") : QStringLiteral("vcard")));
    if (!editor.isValid() || (!fromServer && AddressBooks::relativeFileOf(uri).isEmpty()) || !origin
        || !source) {
        printError(
            m_mode == Mode::Move
                ? translate("\"%1\" is no card of an address book, so it cannot be moved", uri)
                : translate("\"%1\" is no card of an address book, so it cannot be copied", uri));
        return ExitFailure;
    }
    if (m_mode == Mode::Move && bookOfContact(uri) == book) {
        printError(translate("\"%1\" is in the address book \"%2\" already").arg(uri, book));
        return ExitFailure;
    }
    // A moved contact keeps its person: that needs the bus to announce it. Checked before anything
    // is written.
    const QString person =
        m_mode == Mode::Move ? PersonManager::instance()->personUriForContact(uri) : QString();
    if (!person.isEmpty() && !PersonsSession::hasSessionBus()) {
        printError(translate(
            "moving a contact of a merged person needs a D-Bus session bus (run the command under dbus-run-session)"));
        return ExitFailure;
    }
    if (m_mode == Mode::Copy) {
        return copy(session, source, withUid(editor.text(), newUid()), book);
    }
    if (fromServer || toServer) {
        return moveAcrossSources(session, source, uri, editor.text(), book, person);
    }
    // The copy is found by its UID, also by the next run when this one is
    // stopped: a card without one gets one.
    QString text = editor.text();
    QString uid = uidOf(text);
    if (uid.isEmpty()) {
        uid = newUid();
        text = withUid(text, uid);
    }
    return move(session, source, {uri, uid, book, person}, text);
}

int TransferCommand::copy(PersonsSession *session, Amity::BasePersonsDataSourceV2 *source,
                          const QString &text, const QString &book) const
{
    const QString newUri = addAndFind(session, source, text, book);
    if (newUri.isEmpty()) {
        return ExitFailure;
    }
    printOutput(newUri);
    return ExitSuccess;
}

int TransferCommand::moveAcrossSources(PersonsSession *session,
                                       Amity::BasePersonsDataSourceV2 *target, const QString &uri,
                                       const QString &text, const QString &book,
                                       const QString &person) const
{
    // The two sources share no folder to keep a record of the move in: the
    // card is written into the other source first and removed from its own
    // only once it has arrived and joined its person, so that a failure at
    // any step leaves the contact at least once.
    const QString newUri = addAndFind(session, target, text, book);
    if (newUri.isEmpty()) {
        return ExitFailure;
    }
    QString error;
    if (!person.isEmpty()
        && (Amity::mergeContacts({person, newUri}).isEmpty()
            || !session->flushSessionBus(&error))) {
        printError(
            translate("copied to \"%1\", but it could not join \"%2\"; the original \"%3\" is kept")
                .arg(newUri, person, uri));
        return ExitFailure;
    }
    // Through the registry, which also takes the old contact out of its person.
    if (!Amity::PersonPluginManager::deleteContact(uri)) {
        printError(translate("copied to \"%1\", but the original \"%2\" could not be removed")
                       .arg(newUri, uri));
        return ExitFailure;
    }
    session->waitFor([&] { return !session->contactIndex(uri).isValid(); },
                     PersonsSession::defaultTimeout());
    if (!person.isEmpty()) {
        session->flushSessionBus(&error);
    }
    printOutput(newUri);
    return ExitSuccess;
}

int TransferCommand::move(PersonsSession *session, Amity::BasePersonsDataSourceV2 *source,
                          const MoveJournal::Move &move, const QString &text) const
{
    const QString &uri = move.contactUri;
    const QString &book = move.book;
    // The copy is written first, so the original must be removable after it:
    // whatever keeps it (a read-only book, a folder another program holds
    // locked, a file of another user) is found before anything is written.
    QString problem;
    VCardFolder folder(AddressBooks::folder());
    if (!folder.ensureExists()
        || !folder.checkWritable(AddressBooks::relativeFileOf(uri), &problem)) {
        printError(translate("\"%1\" cannot be moved, since its file cannot be changed: %2; "
                             "nothing was changed")
                       .arg(uri, problem));
        return ExitFailure;
    }
    // Two cards with one UID in two books are one contact twice over.
    const QString holder = fileHoldingUid(book, move.uid);
    if (!holder.isEmpty()) {
        printError(translate("the address book \"%1\" holds a card with the UID \"%2\" "
                             "already (%3); nothing was moved")
                       .arg(book, move.uid, holder));
        return ExitFailure;
    }
    MoveJournal journal;
    if (!journal.begin(move, &problem)) {
        printError(translate("cannot record the move in %1: %2; nothing was changed")
                       .arg(MoveJournal::folder(), problem));
        return ExitFailure;
    }

    // The new card is written first: whatever fails later, the contact is never lost.
    if (!addCard(source, text, book)) {
        journal.end();
        printError(
            translate("could not write the card into the address book \"%1\"; nothing was changed")
                .arg(book));
        return ExitFailure;
    }
    QString newUri;
    session->waitFor(
        [&] {
            newUri = MoveJournal::findCard(*session, book, move.uid);
            return !newUri.isEmpty();
        },
        PersonsSession::defaultTimeout());
    if (newUri.isEmpty()) {
        // The record stays: the next run finds the copy and ends the move.
        printError(translate("the card was written into \"%1\", but the vCard source did not "
                             "report it; the next amity command finishes the move")
                       .arg(book));
        return ExitFailure;
    }

    QString error;
    if (!move.person.isEmpty()) {
        AddressBooks::rememberFolders({newUri});
    }
    const bool joined = move.person.isEmpty()
        || (!Amity::mergeContacts({move.person, newUri}).isEmpty()
            && session->flushSessionBus(&error));
    const bool removed = joined && MoveJournal::removeCard(uri);
    if (!removed) {
        // Undone rather than left as one card in two books.
        const bool undone = MoveJournal::removeCard(newUri);
        if (undone) {
            journal.end();
        }
        const QString failed = joined
            ? translate("the original \"%1\" could not be removed").arg(uri)
            : translate("the copy could not join \"%1\"").arg(move.person);
        printError(
            undone ? translate("%1, so the copy was removed again; nothing was moved").arg(failed)
                   : translate("%1, nor the copy \"%2\"; the next amity command "
                               "finishes or undoes the move")
                         .arg(failed, newUri));
        return ExitFailure;
    }
    journal.end();
    session->waitFor([&] { return !session->contactIndex(uri).isValid(); },
                     PersonsSession::defaultTimeout());
    if (!move.person.isEmpty()) {
        session->flushSessionBus(&error);
    }
    printOutput(newUri);
    return ExitSuccess;
}

} // namespace AmityTool
