#ifndef AMITY_VCARDPROPERTY_H
#define AMITY_VCARDPROPERTY_H

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

/**
 * One content line of a vCard: an optional group, a name, parameters and a value.
 *
 * value() is the text of the value with any transfer encoding undone
 * (QUOTED-PRINTABLE, CHARSET) but with the vCard escapes still in place;
 * text(), components() and listValues() undo the escapes for the three shapes a
 * value comes in. A property read from a file remembers its exact source bytes
 * (rawText()); changing it forgets them, so that the writer formats it anew
 * while every untouched property is written back byte for byte.
 */
class VCardProperty
{
public:
    typedef QPair<QString, QString> Parameter;

    VCardProperty();
    /** A new property @p name (upper-cased) with the already escaped @p value. */
    VCardProperty(const QString &name, const QString &value);

    QString group() const;
    void setGroup(const QString &group);
    /** The property name, in upper case. */
    QString name() const;

    /** Parameter names are upper case; a bare vCard 2.1 parameter is stored as TYPE or ENCODING. */
    QVector<Parameter> parameters() const;
    void setParameters(const QVector<Parameter> &parameters);
    /** Every value of the parameters called @p name, comma lists split, in order. */
    QStringList parameterValues(const QString &name) const;
    bool hasParameter(const QString &name) const;
    /** True when a TYPE parameter lists @p type (compared case-insensitively). */
    bool hasType(const QString &type) const;
    void addParameter(const QString &name, const QString &value);
    void removeParameter(const QString &name);

    /** The value with transfer encodings undone and escapes kept. */
    QString value() const;
    void setValue(const QString &value);

    /** The value as one text, escapes undone. */
    QString text() const;
    void setText(const QString &text);
    /** The value split at unescaped semicolons (N, ADR, ORG), escapes undone. */
    QStringList components() const;
    void setComponents(const QStringList &components);
    /** The value split at unescaped commas (CATEGORIES, NICKNAME), escapes undone. */
    QStringList listValues() const;
    void setListValues(const QStringList &values);

    /**
     * The decoded bytes of an inline value: base64 with ENCODING=b or BASE64,
     * or a data: URI. Empty when the value is not inline data. @p mimeType, when
     * given, receives the media type if the value names one.
     */
    QByteArray inlineData(QString *mimeType = nullptr) const;
    bool isInlineData() const;

    /** The exact bytes this property had in its source, line ends included; empty once changed. */
    QByteArray rawText() const;
    void setRawText(const QByteArray &raw);
    bool isModified() const;

    /** The 1-based source line the property started on, 0 for a new one. */
    int line() const;
    void setLine(int line);

    static QString escape(const QString &text);
    static QString unescape(const QString &value);
    /** Splits @p value at every @p separator that is not escaped by a backslash; escapes are kept.
     */
    static QStringList splitEscaped(const QString &value, QChar separator);

private:
    void touch();

    QString m_group;
    QString m_name;
    QVector<Parameter> m_parameters;
    QString m_value;
    QByteArray m_raw;
    int m_line = 0;
};

#endif
