#include "checkcommand.h"

#include "command.h"

#include "addressbooks.h"
#include "movejournal.h"
#include "personssession.h"
#include "terminaltext.h"

#include <vcarddocument.h>
#include <vcardfolder.h>
#include <vcardparser.h>
#include <vcarduri.h>

#include <amity/basepersonsdatasource.h>
#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>

#include <QCommandLineParser>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace AmityTool
{

namespace
{
const QString s_repairOption = QStringLiteral("repair");
// Larger files are not read, as the vCard source does not read them either.
const qint64 s_maxFileBytes = 64 * 1024 * 1024;

// A stored row to report or remove: the person it belongs to and the contact that is gone.
struct Orphan
{
    QString person;
    QString contact;
};

// "line 12: message" as "FILE:12: message", the form editors jump to.
QString located(const QString &file, const QString &problem)
{
    static const QString prefix = QStringLiteral("line ");
    if (problem.startsWith(prefix)) {
        const auto colon = problem.indexOf(QLatin1Char(':'));
        if (colon > 0) {
            return file + QLatin1Char(':') + problem.mid(prefix.size(), colon - prefix.size())
                + problem.mid(colon);
        }
    }
    return file + QLatin1String(": ") + problem;
}

QStringList vcfFiles(const QString &path)
{
    QStringList files;
    // A file named directly is taken whatever its name; the pattern and the test for hidden names
    // apply only to a folder.
    if (QFileInfo(path).isFile()) {
        files.append(path);
        return files;
    }
    QDirIterator it(path, {QStringLiteral("*.vcf"), QStringLiteral("*.VCF")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // The test below sees just the part after the start path, so a folder somewhere under
        // .local is still searched, while work/.old/a.vcf in it is skipped.
        const QString file = it.next();
        // Hidden files and folders are no part of any book, as for the vCard source.
        if (!file.mid(path.size()).contains(QLatin1String("/."))) {
            files.append(file);
        }
    }
    // A directory walk has no fixed order; sorting makes two runs over the same files print the
    // same sequence.
    std::sort(files.begin(), files.end());
    return files;
}

// The problems of one file, each with its line where it has one; @p uids
// receives the UIDs of its cards.
QStringList fileProblems(const QString &path, const QString &shownName, QStringList *uids)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {translate("%1: cannot be read: %2", shownName, file.errorString())};
    }
    if (file.size() > s_maxFileBytes) {
        return {
            translate("%1: larger than %2 bytes, so it is not read", shownName, s_maxFileBytes)};
    }
    const VCardDocument document = VCardParser::parse(file.readAll());
    for (const VCard &card : document.cards()) {
        if (card.isValid() && !card.uid().isEmpty()) {
            uids->append(card.uid());
        }
    }
    QStringList problems;
    QStringList messages = document.errors();
    VCardUri::cardKeys(document, &messages);
    messages.removeDuplicates();
    for (const QString &message : qAsConst(messages)) {
        problems.append(located(shownName, message));
    }
    return problems;
}

// The book of a file named relative to the vCard folder: its first folder.
QString bookOfFile(const QString &shownName)
{
    const auto slash = shownName.indexOf(QLatin1Char('/'));
    return slash > 0 ? shownName.left(slash) : QString();
}

// One line per UID that cards of more than one book share (one contact twice
// over, as an interrupted move or a copy by hand leaves it), naming its files.
QStringList sharedUids(const QMap<QString, QStringList> &filesByUid)
{
    QStringList lines;
    for (auto it = filesByUid.cbegin(); it != filesByUid.cend(); ++it) {
        QSet<QString> books;
        for (const QString &file : it.value()) {
            books.insert(bookOfFile(file));
        }
        if (books.size() > 1) {
            QStringList files = it.value();
            files.removeDuplicates();
            lines.append(translate("the UID \"%1\" is in more than one address book: %2 "
                                   "(one contact twice; delete the card that is not wanted)")
                             .arg(it.key(), files.join(QLatin1String(", "))));
        }
    }
    return lines;
}

// Why the card of the stored contact @p contactUri, which no source reports,
// is not positively known to be gone: a null string when it is. It is gone
// when its file was read in full and does not hold it, or when the file is
// missing from a folder that was listed in full and is the very folder the
// card was seen in. A book that is moved away, unreadable, replaced by an
// empty mount or a dangling link, or a file that is not read, proves nothing:
// its rows are kept for when it comes back.
QString whyKept(const QString &contactUri)
{
    QString relative;
    QString cardKey;
    if (!VCardUri::split(contactUri, &relative, &cardKey)) {
        return QString(); // another source, which read everything and has it not
    }
    const auto slash = relative.lastIndexOf(QLatin1Char('/'));
    const QString relativeFolder = slash < 0 ? QString() : relative.left(slash);
    QFile file(AddressBooks::folder() + QLatin1Char('/') + relative);
    if (!file.exists()) {
        return AddressBooks::isRememberedFolder(relativeFolder)
            ? QString()
            : translate("whose folder is missing, cannot be read or is not the one it was "
                        "seen in; kept until the folder is back");
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return translate("whose file cannot be read; kept until it can");
    }
    if (file.size() > s_maxFileBytes) {
        return translate("whose file is larger than %1 bytes and so is not read; kept")
            .arg(s_maxFileBytes);
    }
    const VCardDocument document = VCardParser::parse(file.readAll());
    if (document.hasErrors()) {
        return translate("whose file has broken cards; kept until the file is mended");
    }
    QStringList problems;
    if (VCardUri::cardKeys(document, &problems).contains(cardKey)) {
        return translate("whose file holds it, though the vCard source did not report it; "
                         "kept");
    }
    return QString();
}

} // namespace

QString CheckCommand::name() const
{
    return QStringLiteral("check");
}

QString CheckCommand::summary() const
{
    return translate(
        "List every problem of the vCard files, and stored persons whose contacts are gone.");
}

void CheckCommand::configure(QCommandLineParser *parser) const
{
    parser->addOption(QCommandLineOption(
        s_repairOption,
        translate("Remove the stored rows of contacts that no data source has any more.")));
    parser->addPositionalArgument(
        QStringLiteral("PATH"),
        translate("A .vcf file or a folder, as given or relative to the vCard folder; "
                  "by default the whole vCard folder and the stored persons."),
        QStringLiteral("[PATH]"));
}

bool CheckCommand::notesBrokenFiles() const
{
    // It lists every problem itself.
    return false;
}

QString CheckCommand::validate(const QCommandLineParser &parser) const
{
    if (parser.positionalArguments().size() > 1) {
        return translate("unexpected argument \"%1\"").arg(parser.positionalArguments().at(1));
    }
    if (parser.isSet(s_repairOption) && !parser.positionalArguments().isEmpty()) {
        return translate("--repair works on the stored persons, not on a PATH");
    }
    return QString();
}

int CheckCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    const QString folder = AddressBooks::folder();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    QString path = folder;
    if (!parser.positionalArguments().isEmpty()) {
        const QString given = parser.positionalArguments().constFirst();
        path = QFileInfo::exists(given) ? given : folder + QLatin1Char('/') + given;
        if (!QFileInfo::exists(path)) {
            printError(translate("there is no file or folder \"%1\", neither here nor in %2")
                           .arg(given, folder));
            return ExitFailure;
        }
    }

    QStringList lines;
    int problemCount = 0;
    int brokenFiles = 0;
    QMap<QString, QStringList> filesByUid;
    const QStringList files = vcfFiles(path);
    for (const QString &file : files) {
        // Named as the broken-file notes name them: relative to the vCard folder.
        const QString canonical = QFileInfo(file).canonicalFilePath();
        const QString shown =
            canonical.startsWith(canonicalFolder) ? canonical.mid(canonicalFolder.size()) : file;
        QStringList uids;
        const QStringList problems = fileProblems(file, shown, &uids);
        problemCount += int(problems.size());
        brokenFiles += problems.isEmpty() ? 0 : 1;
        lines += problems;
        for (const QString &uid : qAsConst(uids)) {
            filesByUid[uid].append(shown);
        }
    }
    const QStringList shared = sharedUids(filesByUid);
    lines += shared;

    // What writers that were stopped half-way left: each a whole copy of a card file.
    QStringList leftovers;
    QVector<MoveJournal::Move> unfinishedMoves;
    if (parser.positionalArguments().isEmpty()) {
        // The moves that this run's recovery could not end either.
        unfinishedMoves = MoveJournal::unfinished();
        for (const MoveJournal::Move &move : qAsConst(unfinishedMoves)) {
            lines.append(translate("an interrupted move of %1 into the address book \"%2\" "
                                   "is not ended (amity tries again on every run)")
                             .arg(move.contactUri, move.book));
        }
        VCardFolder vcards(folder);
        if (vcards.ensureExists()) {
            leftovers = vcards.leftoverTemporaryFiles();
        }
        for (const QString &leftover : qAsConst(leftovers)) {
            lines.append(translate("%1: left behind by a write that never ended; removed by "
                                   "the next change in its folder")
                             .arg(leftover));
        }
    }

    int orphanCount = 0;
    if (parser.positionalArguments().isEmpty()) {
        const QStringList known = session->allContactUris();
        const QSet<QString> present(known.cbegin(), known.cend());
        QSet<QString> sources;
        for (const Amity::BasePersonsDataSource *source :
             Amity::PersonPluginManager::dataSourcePlugins()) {
            sources.insert(source->dataSourceId());
        }
        QVector<Orphan> orphans;
        const QMultiHash<QString, QString> stored = PersonManager::instance()->allPersons();
        // The folders of the stored cards that are there now are the ones
        // their persons know.
        QStringList storedPresent;
        for (const QString &contact : stored) {
            if (present.contains(contact)) {
                storedPresent.append(contact);
            }
        }
        AddressBooks::rememberFolders(storedPresent);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            const QString &contact = it.value();
            if (present.contains(contact)) {
                continue;
            }
            const QString scheme = QUrl(contact, QUrl::TolerantMode).scheme();
            if (!sources.contains(scheme)) {
                // Its source may only be missing for now: the row is kept.
                lines.append(
                    translate("%1 holds %2 of the data source \"%3\", which is not installed; kept")
                        .arg(it.key(), contact, scheme));
                continue;
            }
            const QString kept = whyKept(contact);
            if (!kept.isEmpty()) {
                lines.append(translate("%1 holds %2, %3").arg(it.key(), contact, kept));
                continue;
            }
            orphans.append({it.key(), contact});
        }
        std::sort(orphans.begin(), orphans.end(), [](const Orphan &a, const Orphan &b) {
            return a.person != b.person ? a.person < b.person : a.contact < b.contact;
        });
        for (const Orphan &orphan : qAsConst(orphans)) {
            if (parser.isSet(s_repairOption)) {
                Amity::unmergeContact(orphan.contact);
                lines.append(translate("%1: removed %2, which no data source has any more")
                                 .arg(orphan.person, orphan.contact));
            } else {
                lines.append(
                    translate(
                        "%1 holds %2, which no data source has any more (amity check --repair removes it)")
                        .arg(orphan.person, orphan.contact));
                ++orphanCount;
            }
        }
        if (parser.isSet(s_repairOption) && !orphans.isEmpty()) {
            QString error;
            if (!session->flushSessionBus(&error)) {
                printError(translate("the rows were removed, but %1").arg(error));
                return ExitFailure;
            }
        }
    }

    for (QString &line : lines) {
        line = TerminalText::printable(line);
    }
    const QString checked = countOf(int(files.size()), "file", "files");
    QString summary;
    const int sharedCount = int(shared.size());
    const int leftoverCount = int(leftovers.size());
    const int unfinishedCount = int(unfinishedMoves.size());
    const bool clean = problemCount == 0 && orphanCount == 0 && sharedCount == 0
        && leftoverCount == 0 && unfinishedCount == 0;
    if (clean) {
        summary = translate("%1 checked: no problems", checked);
    } else {
        QStringList parts;
        if (problemCount > 0) {
            parts.append(translate("%1 in %2")
                             .arg(countOf(problemCount, "problem", "problems"),
                                  countOf(brokenFiles, "file", "files")));
        }
        if (sharedCount > 0) {
            parts.append(countOf(sharedCount, "UID in more than one address book",
                                 "UIDs in more than one address book"));
        }
        if (unfinishedCount > 0) {
            parts.append(countOf(unfinishedCount, "interrupted move", "interrupted moves"));
        }
        if (leftoverCount > 0) {
            parts.append(countOf(leftoverCount, "temporary file left behind",
                                 "temporary files left behind"));
        }
        if (orphanCount > 0) {
            parts.append(countOf(orphanCount, "stored contact that is gone",
                                 "stored contacts that are gone"));
        }
        summary = translate("%1 checked: %2", checked,
                            parts.join(translateWithContext("@info:shell list separator", ", ")));
    }
    lines.append(summary);
    printOutput(lines.join(QLatin1Char('\n')));
    return clean ? ExitSuccess : ExitFailure;
}

} // namespace AmityTool
