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
        printError(QStringLiteral("skipping %1 in %2; amity check %2 for details")
                       .arg(countOf(it.value(), "broken card", "broken cards"), file));
    }
    s_brokenParts.clear();
}

} // namespace AmityTool
