#include "command.h"

#include "terminaltext.h"

#include <QCommandLineParser>

#include <cstdio>

namespace AmityTool
{

Command::~Command() = default;

QString Command::validate(const QCommandLineParser &parser) const
{
    Q_UNUSED(parser)
    return QString();
}

bool Command::notesBrokenFiles() const
{
    return true;
}

namespace
{
Verbosity s_verbosity = Verbosity::Normal;
}

void setVerbosity(Verbosity verbosity)
{
    s_verbosity = verbosity;
}

Verbosity verbosity()
{
    return s_verbosity;
}

void printError(const QString &message)
{
    // One line per error, whatever the message holds: scripts read stderr line-wise,
    // and a value quoted in the message must not move the cursor or clear the screen.
    const QString line = TerminalText::printable(message.simplified());
    std::fprintf(stderr, "amity: %s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

QString countOf(int count, const char *singular, const char *plural)
{
    return QString::number(count) + QLatin1Char(' ')
        + QString::fromLatin1(count == 1 ? singular : plural);
}

void printNote(const QString &message)
{
    if (s_verbosity != Verbosity::Quiet) {
        printError(message);
    }
}

void printOutput(const QString &text)
{
    printOutputUtf8(text.toUtf8());
}

void printOutputUtf8(const QByteArray &utf8)
{
    QByteArray bytes = TerminalText::printableLinesUtf8(utf8);
    if (!bytes.endsWith('\n')) {
        bytes.append('\n');
    }
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void printOutputPart(const QByteArray &utf8)
{
    writePrintableOutputPart(TerminalText::printableLinesUtf8(utf8));
}

void writePrintableOutputPart(const QByteArray &printable)
{
    std::fwrite(printable.constData(), 1, size_t(printable.size()), stdout);
}

bool Command::runFromIndex(const QCommandLineParser &parser, int *exitCode) const
{
    Q_UNUSED(parser)
    Q_UNUSED(exitCode)
    return false;
}

QString Command::validateSingleUri(const QCommandLineParser &parser)
{
    const QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty()) {
        return QStringLiteral("missing URI");
    }
    if (arguments.size() > 1) {
        return QStringLiteral("unexpected argument \"%1\"").arg(arguments.at(1));
    }
    return QString();
}

} // namespace AmityTool
