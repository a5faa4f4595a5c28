/*
 * Changes the vCard of one contact, either by options or in the user's editor. The options are
 * applied to a parsed copy of the card, while the editor works on a temporary file that is offered
 * again until it is valid or the user gives up. Both ways end in the same new text and a single
 * write through CardEditor, so whatever fails before that leaves the data source untouched. The
 * table of settable keys serves the help text, validate() and run() alike, and run() relies on
 * validate() having refused unknown keys.
 */
#include "editcommand.h"

#include "command.h"

#include "cardeditor.h"
#include "confirmation.h"
#include "personfinder.h"
#include "personssession.h"
#include "terminaltext.h"

#include <vcard.h>
#include <vcardfields.h>
#include <vcardparser.h>
#include <vcardproperty.h>
#include <vcardwriter.h>

#include <amity/abstractcontact.h>
#include <amity/personsearch.h>

#include <QCommandLineParser>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

namespace AmityTool
{

namespace
{
const QString s_setOption = QStringLiteral("set");
const QString s_addEmailOption = QStringLiteral("add-email");
const QString s_removeEmailOption = QStringLiteral("remove-email");
const QString s_addPhoneOption = QStringLiteral("add-phone");
const QString s_removePhoneOption = QStringLiteral("remove-phone");

// One row per name that --set accepts. A new row is enough to add a key, since the help, the check
// and the assignment all read this table.
struct SettableKey
{
    const char *name;
    const char *key;
    // The value is split at commas and written as a list; otherwise the text is stored whole,
    // commas included.
    bool isList;
    // The vCard property it is written to, which --set takes as well.
    const char *property;
};

// The keys --set takes, by the names people use, and the contact keys they stand for.
const SettableKey s_settableKeys[] = {
    {"name", "name", false, "FN"},
    {"email", "email", false, "EMAIL"},
    {"phone", "phoneNumber", false, "TEL"},
    {"nickname", "nickname", false, "NICKNAME"},
    {"organization", "organization", false, "ORG"},
    {"org", "organization", false, "ORG"},
    {"title", "title", false, "TITLE"},
    {"birthday", "birthday", false, "BDAY"},
    {"note", "note", false, "NOTE"},
    {"url", "all-url", true, "URL"},
    {"groups", "all-groups", true, "CATEGORIES"},
};

// By the name people use or the card's property name ("birthday", "BDAY"), in any case.
const SettableKey *settableKey(const QString &name)
{
    // The first fitting row wins, and its name is the one shown in errors. "org" already fits the
    // property ORG of the "organization" row, which does no harm as both rows write the same key.
    // The pointer refers to the static table and is null for an unknown name.
    for (const SettableKey &key : s_settableKeys) {
        if (name.compare(QLatin1String(key.name), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String(key.property), Qt::CaseInsensitive) == 0) {
            return &key;
        }
    }
    return nullptr;
}

QString settableKeyNames()
{
    QStringList names;
    for (const SettableKey &key : s_settableKeys) {
        names.append(QLatin1String(key.name));
    }
    return names.join(QLatin1String(", "));
}

// Accepts a list as well as a single string, which toList() turns into an empty list and which is
// therefore picked up separately. An empty string or a missing value gives no entries.
QStringList listOf(const QVariant &value)
{
    QStringList result;
    for (const QVariant &element : value.toList()) {
        result.append(element.toString());
    }
    if (result.isEmpty() && value.userType() == QMetaType::QString && !value.toString().isEmpty()) {
        result.append(value.toString());
    }
    return result;
}

QVariantList variantList(const QStringList &values)
{
    QVariantList result;
    for (const QString &value : values) {
        result.append(value);
    }
    return result;
}

// The value of an EMAIL or TEL property as it is compared: without its URI scheme,
// e-mail addresses in lower case, phone numbers by their digits.
QString comparable(const VCardProperty &property, bool isPhone)
{
    QString text = property.text().trimmed();
    for (const QLatin1String scheme : {QLatin1String("tel:"), QLatin1String("mailto:")}) {
        if (text.startsWith(scheme, Qt::CaseInsensitive)) {
            text = text.mid(scheme.size());
        }
    }
    return isPhone ? Amity::PersonSearch::phoneDigits(text) : text.toLower();
}

// Removes the properties @p name whose value is one of @p remove, then adds the
// values of @p add after the remaining ones. Untouched properties keep their
// bytes and their parameters; false with @p error for a value that is not there.
bool changeList(VCard *card, const QString &name, const QString &key, const QStringList &add,
                const QStringList &remove, QString *error)
{
    const bool isPhone = name == QLatin1String("TEL");
    QVector<VCardProperty> kept = card->properties(name);
    for (const QString &value : remove) {
        // The user's text is escaped and wrapped in a property so that it is read back by the same
        // path as the card's values. Compared raw, a value with characters that vCard escapes
        // would not be found.
        VCardProperty probe(name, VCardProperty::escape(value));
        const QString wanted = comparable(probe, isPhone);
        const auto found =
            std::find_if(kept.begin(), kept.end(), [&](const VCardProperty &property) {
                return comparable(property, isPhone) == wanted;
            });
        // A value of which nothing remains after normalizing is refused, as it would match any
        // entry that is reduced to nothing as well.
        if (wanted.isEmpty() || found == kept.end()) {
            *error = isPhone ? translate("the contact has no phone number \"%1\"", value)
                             : translate("the contact has no e-mail address \"%1\"", value);
            return false;
        }
        // Takes out one entry per requested value. Naming the same address twice therefore needs
        // two entries in the card, or the second one is reported as missing.
        kept.erase(found);
    }
    if (!remove.isEmpty()) {
        // Has to happen before the list is read again for the additions, or the removed values
        // would come back with it. An address both removed and added thus ends up last.
        card->setProperties(name, kept);
    }
    if (add.isEmpty()) {
        return true;
    }
    QStringList values = listOf(VCardFields::read(*card, key));
    for (const QString &value : add) {
        // Blank values and those already in the list are passed over, also when the same one is
        // given twice in a call.
        if (!value.trimmed().isEmpty() && !values.contains(value.trimmed())) {
            values.append(value.trimmed());
        }
    }
    if (!VCardFields::write(card, key, variantList(values))) {
        *error = isPhone ? translate("cannot store the phone numbers")
                         : translate("cannot store the e-mail addresses");
        return false;
    }
    return true;
}

// Runs $VISUAL or $EDITOR (a command line, as shells take it) on @p path; false when it failed.
bool runEditor(const QString &path, QString *error)
{
    // VISUAL goes before EDITOR, and a variable holding only spaces counts as not set. With
    // neither, vi is used.
    QString editor = qEnvironmentVariable("VISUAL");
    if (editor.trimmed().isEmpty()) {
        editor = qEnvironmentVariable("EDITOR");
    }
    if (editor.trimmed().isEmpty()) {
        editor = QStringLiteral("vi");
    }
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    // The shell splits the editor's command line, so "vim -f" works with its argument. The path is
    // passed separately as $1 and quoted there, so spaces or shell characters in it are not
    // interpreted; the extra "sh" only fills $0.
    process.setArguments(
        {QStringLiteral("-c"), editor + QStringLiteral(" \"$1\""), QStringLiteral("sh"), path});
    // The editor needs the terminal itself, so its input and output are passed through instead of
    // being captured by QProcess.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start();
    // -1 switches off the timeouts: the user may take as long as they like. This branch is about
    // the shell failing to start; an editor that does not exist makes the shell exit with 127 and
    // is caught below.
    if (!process.waitForStarted(-1) || !process.waitForFinished(-1)) {
        *error = translate("cannot run the editor \"%1\"").arg(editor);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = translate("the editor \"%1\" failed (exit status %2); nothing was changed")
                     .arg(editor, QString::number(process.exitCode()));
        return false;
    }
    return true;
}

} // namespace

QString EditCommand::name() const
{
    return QStringLiteral("edit");
}

QString EditCommand::summary() const
{
    return translate("Change a contact with options, or as a vCard in $VISUAL or $EDITOR.");
}

void EditCommand::configure(QCommandLineParser *parser) const
{
    parser->addOption(QCommandLineOption(
        s_setOption,
        translate("Set KEY to VALUE; an empty VALUE removes it. Keys: %1, or the card's "
                  "property names (FN, TEL, BDAY, ...). url and groups take a "
                  "comma-separated list; a birthday without a year is --MMDD "
                  "(--0728). May be repeated.")
            .arg(settableKeyNames()),
        QStringLiteral("KEY=VALUE")));
    parser->addOption(QCommandLineOption(s_addEmailOption,
                                         translate("Add an e-mail address; may be repeated."),
                                         QStringLiteral("E")));
    parser->addOption(QCommandLineOption(s_removeEmailOption,
                                         translate("Remove an e-mail address; may be repeated."),
                                         QStringLiteral("E")));
    parser->addOption(QCommandLineOption(
        s_addPhoneOption, translate("Add a phone number; may be repeated."), QStringLiteral("P")));
    parser->addOption(QCommandLineOption(s_removePhoneOption,
                                         translate("Remove a phone number; may be repeated."),
                                         QStringLiteral("P")));
    parser->addPositionalArgument(
        QStringLiteral("URI|TERM"),
        translate("The contact: its URI, its person's URI or a search term. Without "
                  "options it opens as a vCard in the editor; it is written back when "
                  "it parses, and everything you did not change stays as it was."));
}

QString EditCommand::validate(const QCommandLineParser &parser) const
{
    const QString problem = validateSingleUri(parser);
    if (!problem.isEmpty()) {
        return problem;
    }
    for (const QString &assignment : parser.values(s_setOption)) {
        const auto equals = assignment.indexOf(QLatin1Char('='));
        // indexOf() gives -1 without "=" and 0 with an empty key, so "note" and "=x" are both
        // refused. "note=" passes and clears the note. Only the first "=" separates, so "note=a=b"
        // sets the note to "a=b".
        if (equals <= 0) {
            return translate("--set takes KEY=VALUE, not \"%1\"").arg(assignment);
        }
        if (!settableKey(assignment.left(equals).trimmed())) {
            return translate("unknown key \"%1\" (keys: %2)")
                .arg(assignment.left(equals), settableKeyNames());
        }
    }
    return QString();
}

int EditCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    // Prints its own message when it finds no contact, so an empty result needs nothing but the
    // failure status.
    const QString uri =
        PersonFinder(session).contactOrPrintError(parser.positionalArguments().constFirst());
    if (uri.isEmpty()) {
        return ExitFailure;
    }
    const CardEditor editor(PersonsSession::contactAt(session->contactIndex(uri)));
    if (!editor.isValid()) {
        printError(
            translate("the contact \"%1\" cannot be edited: its data source keeps no card of it")
                .arg(uri));
        return ExitFailure;
    }
    // A single change option is enough to keep the editor closed. An option added to configure()
    // has to be listed here as well, or using it alone would open the editor.
    const bool byOptions = parser.isSet(s_setOption) || parser.isSet(s_addEmailOption)
        || parser.isSet(s_removeEmailOption) || parser.isSet(s_addPhoneOption)
        || parser.isSet(s_removePhoneOption);
    QString error;
    QString newText;
    if (byOptions) {
        // Every change is made on a copy of the card first: all of them are written, or none.
        VCard card;
        if (!VCardParser::parseSingleCard(editor.text().toUtf8(), &card, &error)) {
            printError(translate("the card of \"%1\" does not parse (%2); see \"amity check\"")
                           .arg(uri, error));
            return ExitFailure;
        }
        // The assignments are made in the order given, all on the same copy of the card, so each
        // one works on what the earlier ones left.
        for (const QString &assignment : parser.values(s_setOption)) {
            const auto equals = assignment.indexOf(QLatin1Char('='));
            // Not tested for null, because validate() has already looked up the same trimmed name.
            const SettableKey *key = settableKey(assignment.left(equals).trimmed());
            const QString value = assignment.mid(equals + 1).trimmed();
            QVariant variant = value;
            if (key->isList) {
                QStringList values;
                // "friends, work" becomes the two entries "friends" and "work". An empty value
                // leaves an empty list, which is how a list key is cleared.
                for (const QString &part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    values.append(part.trimmed());
                }
                variant = variantList(values);
            }
            if (!VCardFields::write(&card, QLatin1String(key->key), variant)) {
                printError(translate("cannot set %1 to \"%2\"; nothing was changed")
                               .arg(QLatin1String(key->name), value));
                return ExitFailure;
            }
        }
        // The additions and removals follow the --set assignments and so work on their outcome. A
        // failure with the e-mail addresses skips the phone numbers, and the half-changed copy is
        // dropped.
        if (!changeList(&card, QStringLiteral("EMAIL"), Amity::AbstractContact::AllEmailsProperty,
                        parser.values(s_addEmailOption), parser.values(s_removeEmailOption), &error)
            || !changeList(
                &card, QStringLiteral("TEL"), Amity::AbstractContact::AllPhoneNumbersProperty,
                parser.values(s_addPhoneOption), parser.values(s_removePhoneOption), &error)) {
            printError(translate("%1; nothing was changed", error));
            return ExitFailure;
        }
        // Additions that were already there may leave the card as it was; the data source is not
        // written to then, and the command still succeeds.
        if (!card.isModified()) {
            printNote(translate("nothing to change in \"%1\"").arg(uri));
            return ExitSuccess;
        }
        newText = QString::fromUtf8(VCardWriter::write(card));
    } else {
        // Removes itself with the file in it when this block is left, on the error returns too, so
        // no copy of the contact stays behind.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("contact.vcf"));
        // Carries the user's latest version from one round to the next. After an invalid edit the
        // file is written again from this text, so a second try starts from their own work and not
        // from the stored card.
        QString text = editor.text();
        for (;;) {
            QFile file(path);
            if (!folder.isValid() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                || file.write(text.toUtf8()) < 0) {
                printError(translate("cannot write a temporary file for the editor"));
                return ExitFailure;
            }
            // Flushes the text to disk before the editor opens the file; otherwise it could find
            // the file empty or cut short.
            file.close();
            if (!runEditor(path, &error)) {
                printError(error);
                return ExitFailure;
            }
            // Opened again by its path, so the new content is also found when the editor saves by
            // replacing the file instead of writing into it.
            if (!file.open(QIODevice::ReadOnly)) {
                printError(translate("cannot read back the edited card; nothing was changed"));
                return ExitFailure;
            }
            text = QString::fromUtf8(file.readAll());
            const QString problem = editor.check(text);
            if (problem.isEmpty()) {
                break;
            }
            // Without someone to ask, as in a script, the loop would have no way to end, so an
            // invalid card is an error at once.
            if (!TerminalText::canAsk()) {
                printError(translate("the edited card is not valid (%1); nothing was changed")
                               .arg(problem));
                return ExitFailure;
            }
            printError(translate("the edited card is not valid: %1").arg(problem));
            if (!askYesByDefault(translate("Edit it again?"))) {
                printError(translate("nothing was changed"));
                return ExitFailure;
            }
        }
        // Compared with the stored text, not with the previous round, so an edit that was undone
        // on a later try also counts as no change.
        if (text == editor.text()) {
            printNote(translate("no changes"));
            return ExitSuccess;
        }
        newText = text;
    }
    // The one place where the contact is changed, shared by both ways of editing. The success note
    // follows only when the write was accepted.
    if (!editor.write(newText, &error)) {
        printError(translate("cannot change \"%1\": %2").arg(uri, error));
        return ExitFailure;
    }
    printNote(translate("changed %1").arg(uri));
    return ExitSuccess;
}

} // namespace AmityTool
