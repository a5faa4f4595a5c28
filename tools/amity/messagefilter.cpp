#include "messagefilter.h"

#include "addressbooks.h"
#include "command.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMap>

#include <cstring>

namespace AmityTool
{

namespace
{

QtMessageHandler s_previousHandler = nullptr;
// While a SourceErrors exists: the data sources' warnings, held back.
bool s_holdSourceWarnings = false;
QStringList s_heldWarnings;
// Broken parts per file, in file order.
QMap<QString, int> s_brokenParts;

const char s_vcardCategory[] = "amity.vcard";
const char s_coreCategory[] = "amity.core";

// The store says at its first use that it has no session bus. Most commands
// only read, and for them that changes nothing; those that change persons
// check for the bus themselves and refuse with an error of their own.
bool isMissingBusNotice(const QMessageLogContext &context, const QString &message)
{
    return std::strcmp(context.category, s_coreCategory) == 0
        && message.startsWith(QLatin1String("No session bus:"));
}

// Qt's note on an exception that passes through its event loop: the
// command's top level reports the only one it can be, running out of memory.
bool isExceptionNote(const QString &message)
{
    return message.startsWith(QLatin1String("Qt has caught an exception thrown from an event"))
        || message.startsWith(QLatin1String("Qt Concurrent has caught an exception thrown from"));
}

bool isDatabaseFailure(const QString &message)
{
    return message.startsWith(QLatin1String("Couldn't open the database at"))
        || message.startsWith(QLatin1String("Could not read the persons:"));
}

// The file a per-part warning of the vCard source names: its first quoted text.
QString brokenPartFile(const QString &message)
{
    static const QString prefix = QStringLiteral("Skipping part of the vCard file \"");
    if (!message.startsWith(prefix)) {
        return QString();
    }
    const auto end = message.indexOf(QLatin1Char('"'), prefix.size());
    return end < 0 ? QString() : message.mid(prefix.size(), end - prefix.size());
}

// How many broken parts the warning counts: the source warns once per file and
// says how many of its cards it skipped; a warning without that count is one.
int brokenPartCount(const QString &message)
{
    static const QString marker = QStringLiteral("- skipping ");
    const auto at = message.lastIndexOf(marker);
    if (at < 0) {
        return 1;
    }
    bool ok = false;
    const int count = message.mid(at + marker.size()).section(QLatin1Char(' '), 0, 0).toInt(&ok);
    return ok && count > 0 ? count : 1;
}

void filterMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (isExceptionNote(message)) {
        return;
    }
    const bool fromLibrary = context.category && std::strcmp(context.category, "default") != 0;
    if (fromLibrary && type != QtFatalMsg) {
        if (verbosity() == Verbosity::Quiet) {
            return;
        }
        if (verbosity() == Verbosity::Normal && isMissingBusNotice(context, message)) {
            return;
        }
        // The command says itself, in one line, that the database cannot be read.
        if (verbosity() == Verbosity::Normal && std::strcmp(context.category, s_coreCategory) == 0
            && isDatabaseFailure(message)) {
            return;
        }
        if (s_holdSourceWarnings && type == QtWarningMsg
            && std::strcmp(context.category, s_vcardCategory) == 0
            && brokenPartFile(message).isEmpty()) {
            s_heldWarnings.append(message);
            return;
        }
        if (verbosity() == Verbosity::Normal
            && std::strcmp(context.category, s_vcardCategory) == 0) {
            const QString file = brokenPartFile(message);
            if (!file.isEmpty()) {
                s_brokenParts[file] += brokenPartCount(message);
                return;
            }
        }
    }
    s_previousHandler(type, context, message);
}

} // namespace

void MessageFilter::install()
{
    if (verbosity() == Verbosity::Verbose) {
        QLoggingCategory::setFilterRules(QStringLiteral("amity.*.debug=true"));
    }
    if (!s_previousHandler) {
        s_previousHandler = qInstallMessageHandler(filterMessage);
    }
}

void MessageFilter::reportBrokenFiles()
{
    // Named as "amity check" takes them: relative to the vCard folder.
    const QString folder = QFileInfo(AddressBooks::folder()).canonicalFilePath() + QLatin1Char('/');
    for (auto it = s_brokenParts.cbegin(); it != s_brokenParts.cend(); ++it) {
        QString file = it.key();
        if (file.startsWith(folder)) {
            file = file.mid(folder.size());
        }
        printError(translate("skipping %1 in %2; amity check %2 for details")
                       .arg(countOf(it.value(), "broken card", "broken cards"), file));
    }
    s_brokenParts.clear();
}

MessageFilter::SourceErrors::SourceErrors()
{
    s_heldWarnings.clear();
    s_holdSourceWarnings = true;
}

MessageFilter::SourceErrors::~SourceErrors()
{
    s_holdSourceWarnings = false;
    // Not taken as the reason of an error: printed as they would have been.
    const QStringList held = s_heldWarnings;
    s_heldWarnings.clear();
    // A named object: Qt 6's qCWarning() cannot take a temporary category.
    static const QLoggingCategory vcardCategory(s_vcardCategory);
    for (const QString &warning : held) {
        qCWarning(vcardCategory).noquote() << warning;
    }
}

QString MessageFilter::SourceErrors::reason()
{
    if (s_heldWarnings.isEmpty()) {
        return QString();
    }
    QString warning = s_heldWarnings.constLast();
    s_heldWarnings.clear();
    const QString folder = AddressBooks::folder() + QLatin1Char('/');
    const QString canonical =
        QFileInfo(AddressBooks::folder()).canonicalFilePath() + QLatin1Char('/');
    // A file the system refuses to write: its book is read-only for this user.
    if (warning.contains(QLatin1String("Permission denied"))
        || warning.contains(QLatin1String("Read-only file system"))
        || warning.contains(QLatin1String("Operation not permitted"))) {
        for (const QString &prefix : {canonical, folder}) {
            const auto at = warning.indexOf(prefix);
            if (at >= 0) {
                const QString book = warning.mid(at + prefix.size())
                                         .section(QLatin1Char('/'), 0, 0)
                                         .section(QLatin1Char('"'), 0, 0);
                if (!book.isEmpty()) {
                    return translate("the book \"%1\" is read-only").arg(book);
                }
            }
        }
    }
    warning.replace(canonical, QString());
    warning.replace(folder, QString());
    // The source's sentence, as a clause of the command's own line.
    if (!warning.isEmpty()) {
        warning[0] = warning.at(0).toLower();
    }
    return warning.simplified();
}

} // namespace AmityTool
