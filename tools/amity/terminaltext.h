#ifndef AMITY_TERMINALTEXT_H
#define AMITY_TERMINALTEXT_H

#include <QByteArray>
#include <QString>

namespace AmityTool
{

/**
 * Text that is safe to write to a terminal, and its width there.
 *
 * Contact values come from files anybody can send: a name holding an escape
 * sequence could clear the screen or recolour it, a line break could forge a
 * line of output. Every value the command prints goes through printable().
 */
class TerminalText
{
public:
    /**
     * @p value with every control character (C0, DEL, C1) written as a visible
     * escape: "\n", "\r", "\t", "\e", else "\xHH"; and every bidirectional
     * embedding, override and isolate (U+202A to U+202E, U+2066 to U+2069),
     * which would reorder the rest of the line, as "\uHHHH".
     */
    static QString printable(const QString &value);
    /** True for the bidirectional controls that printable() escapes. */
    static bool isBidiControl(char16_t code);
    /** Like printable(), but keeps line breaks and tabs: for whole blocks of output. */
    static QString printableLines(const QString &text);
    /**
     * printableLines() of the UTF-8 text @p utf8, in UTF-8: the same bytes as
     * printableLines(QString::fromUtf8(utf8)).toUtf8() for valid UTF-8, without
     * the two conversions, which cost more than the escaping when a command
     * prints tens of megabytes.
     */
    static QByteArray printableLinesUtf8(const QByteArray &utf8);
    /** The number of terminal cells @p text takes: combining marks take none, wide characters two.
     */
    static int width(const QString &text);
    /** @p text cut to at most @p maxWidth cells, with an ellipsis where it was cut. */
    static QString elided(const QString &text, int maxWidth);
    /** @p text followed by blanks up to @p width cells. */
    static QString padded(const QString &text, int width);
    /** True when standard output is a terminal. */
    static bool isTerminal();
    /** True when standard input and standard error are a terminal: a person can answer a question.
     */
    static bool canAsk();

private:
    static QString escaped(const QString &text, bool keepLineBreaks);
};

} // namespace AmityTool

#endif
