#ifndef AMITY_JSONWRITER_H
#define AMITY_JSONWRITER_H

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace AmityTool
{

/**
 * Writes JSON text straight into a byte array, in the very layout of
 * QJsonDocument::toJson(QJsonDocument::Indented): four spaces per level, keys
 * followed by ": ", the same escapes.
 *
 * Building a QJsonObject per person and then the document costs more than
 * reading the persons; this writes each value once. The caller writes the
 * keys of every object in ascending order, as QJsonObject would sort them.
 */
class JsonWriter
{
public:
    /**
     * The JSON text @p json (as QJsonDocument writes it) with DEL, the C1
     * controls and the bidirectional controls in its strings escaped as
     * value() escapes them, so that it passes the command's terminal filter
     * unchanged. Outside strings JSON text is ASCII, so these can only be in
     * strings.
     */
    static QByteArray withControlsEscaped(const QByteArray &json);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();

    /** Starts the member @p key of the current object; its value follows. */
    void key(const char *key);

    void value(const QString &text);
    void value(qint64 number);
    void value(const QStringList &texts);

    /**
     * A writer of its own that goes on where this one is, inside the object
     * or array open here, as if that had @p afterMember members already: for
     * writing the elements of one array in parts, on several threads. Its
     * text follows this writer's text up to now; resumeAfter() then goes on
     * after the last such part.
     */
    JsonWriter continuation(bool afterMember) const;
    /** Goes on after the text of @p continuation, a continuation() of this writer. */
    void resumeAfter(const JsonWriter &continuation);

    /**
     * The text written since the last call, which the writer then forgets:
     * for writing a long document out in parts. The parts and finish() make
     * the same text as finish() alone.
     */
    QByteArray takeWritten();

    /** The text written, ending in a line break like QJsonDocument's. */
    QByteArray finish();

private:
    void beginValue();
    void open(char bracket);
    void close(char bracket);
    void indent();
    void appendString(const QString &text);

    QByteArray m_text;
    int m_depth = 0;
    // Whether the current object or array has a member yet.
    bool m_hasMember = false;
    // Set by key(): the next value is the member's and takes no indentation.
    bool m_afterKey = false;
};

} // namespace AmityTool

#endif
