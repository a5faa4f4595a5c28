/*
 * Holds one vCard property as a name, a group, parameters and a value, and converts between the
 * escaped value kept in m_value and the plain text, components or lists callers work with. Readers
 * split the stored value first and unescape each part afterwards; writers escape each part, join
 * them and go through setValue(). The original bytes in m_raw act as the "unchanged" marker: a
 * setter that alters content clears them through touch(), and isModified() merely checks whether
 * they are empty. Raw text therefore has to be set after the other setters, or it is lost again.
 */
#include "vcardproperty.h"

#include <algorithm>

VCardProperty::VCardProperty() = default;

// The name is stored in upper case, while the value is taken as already escaped; plain text has to
// go through setText() instead. With no raw text yet, a new property counts as modified.
VCardProperty::VCardProperty(const QString &name, const QString &value)
    : m_name(name.toUpper())
    , m_value(value)
{
}

QString VCardProperty::group() const
{
    return m_group;
}

void VCardProperty::setGroup(const QString &group)
{
    m_group = group;
    touch();
}

QString VCardProperty::name() const
{
    return m_name;
}

QVector<VCardProperty::Parameter> VCardProperty::parameters() const
{
    return m_parameters;
}

// Names are stored as given, not upper-cased as in addParameter(); lookups here ignore case, so
// both forms are found.
void VCardProperty::setParameters(const QVector<Parameter> &parameters)
{
    m_parameters = parameters;
    touch();
}

// Collects values across repeated parameters and comma lists alike: TYPE=home,work followed by
// TYPE=pref gives home, work, pref. A parameter with an empty value contributes one empty string,
// so an empty result means the parameter is absent.
QStringList VCardProperty::parameterValues(const QString &name) const
{
    QStringList values;
    for (const Parameter &parameter : m_parameters) {
        if (parameter.first.compare(name, Qt::CaseInsensitive) != 0) {
            continue;
        }
        const QStringList parts = parameter.second.split(QLatin1Char(','));
        for (const QString &part : parts) {
            values.append(part.trimmed());
        }
    }
    return values;
}

bool VCardProperty::hasParameter(const QString &name) const
{
    for (const Parameter &parameter : m_parameters) {
        if (parameter.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool VCardProperty::hasType(const QString &type) const
{
    return parameterValues(QStringLiteral("TYPE")).contains(type, Qt::CaseInsensitive);
}

void VCardProperty::addParameter(const QString &name, const QString &value)
{
    m_parameters.append(Parameter(name.toUpper(), value));
    touch();
}

void VCardProperty::removeParameter(const QString &name)
{
    auto it = std::remove_if(m_parameters.begin(), m_parameters.end(),
                             [&name](const Parameter &parameter) {
                                 return parameter.first.compare(name, Qt::CaseInsensitive) == 0;
                             });
    // Raw text is dropped only if something was really removed, so removing an absent parameter
    // leaves the property unmodified.
    if (it != m_parameters.end()) {
        m_parameters.erase(it, m_parameters.end());
        touch();
    }
}

QString VCardProperty::value() const
{
    return m_value;
}

void VCardProperty::setValue(const QString &value)
{
    m_value = value;
    touch();
}

QString VCardProperty::text() const
{
    return unescape(m_value);
}

void VCardProperty::setText(const QString &text)
{
    setValue(escape(text));
}

// Splitting has to come before unescaping, otherwise an escaped semicolon would look like a
// separator: a\;b;c gives "a;b" and "c". An empty value gives one empty component, not an empty
// list.
QStringList VCardProperty::components() const
{
    QStringList result;
    const QStringList parts = splitEscaped(m_value, QLatin1Char(';'));
    result.reserve(parts.size());
    for (const QString &part : parts) {
        result.append(unescape(part));
    }
    return result;
}

void VCardProperty::setComponents(const QStringList &components)
{
    QStringList escaped;
    escaped.reserve(components.size());
    for (const QString &component : components) {
        escaped.append(escape(component));
    }
    // Only the joining semicolons stay unescaped, which is what lets components() find the same
    // boundaries again.
    setValue(escaped.join(QLatin1Char(';')));
}

QStringList VCardProperty::listValues() const
{
    QStringList result;
    const QStringList parts = splitEscaped(m_value, QLatin1Char(','));
    result.reserve(parts.size());
    for (const QString &part : parts) {
        result.append(unescape(part));
    }
    return result;
}

void VCardProperty::setListValues(const QStringList &values)
{
    QStringList escaped;
    escaped.reserve(values.size());
    for (const QString &value : values) {
        escaped.append(escape(value));
    }
    setValue(escaped.join(QLatin1Char(',')));
}

// Turns a bare type such as JPEG into image/jpeg; a value that already has a slash is only
// lower-cased, and an empty one stays empty.
static QString mimeTypeForImageType(const QString &type)
{
    if (type.isEmpty() || type.contains(QLatin1Char('/'))) {
        return type.toLower();
    }
    return QLatin1String("image/") + type.toLower();
}

bool VCardProperty::isInlineData() const
{
    const QStringList encodings = parameterValues(QStringLiteral("ENCODING"));
    return encodings.contains(QLatin1String("b"), Qt::CaseInsensitive)
        || encodings.contains(QLatin1String("BASE64"), Qt::CaseInsensitive)
        || m_value.startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
}

// Decodes either an ENCODING=b or BASE64 value or a data: URI, with the parameter taking
// precedence. For anything else, or a URI without a comma, the result is empty and mimeType is
// left untouched.
QByteArray VCardProperty::inlineData(QString *mimeType) const
{
    const QStringList encodings = parameterValues(QStringLiteral("ENCODING"));
    if (encodings.contains(QLatin1String("b"), Qt::CaseInsensitive)
        || encodings.contains(QLatin1String("BASE64"), Qt::CaseInsensitive)) {
        if (mimeType) {
            const QStringList types = parameterValues(QStringLiteral("TYPE"));
            *mimeType = mimeTypeForImageType(types.value(0));
        }
        // Folded base64 keeps stray blanks from the continuation lines; the decoder skips them.
        return QByteArray::fromBase64(m_value.toLatin1());
    }
    if (!m_value.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        return QByteArray();
    }
    const qsizetype comma = m_value.indexOf(QLatin1Char(','));
    if (comma < 0) {
        return QByteArray();
    }
    // Skips the five characters of "data:". In data:image/png;base64,AAAA the comma is at index
    // 21, so the header is the 16 characters image/png;base64.
    const QString header = m_value.mid(5, comma - 5);
    const QByteArray payload = m_value.mid(comma + 1).toLatin1();
    QStringList headerParts = header.split(QLatin1Char(';'));
    // split() returns at least one element even for an empty header, so last() and first() are
    // valid here.
    const bool base64 =
        headerParts.last().compare(QLatin1String("base64"), Qt::CaseInsensitive) == 0;
    if (mimeType) {
        *mimeType = headerParts.first().trimmed().toLower();
    }
    return base64 ? QByteArray::fromBase64(payload) : QByteArray::fromPercentEncoding(payload);
}

QByteArray VCardProperty::rawText() const
{
    return m_raw;
}

// Does not call touch(), since this is what marks the property as unmodified; passing empty bytes
// marks it as modified.
void VCardProperty::setRawText(const QByteArray &raw)
{
    m_raw = raw;
}

bool VCardProperty::isModified() const
{
    return m_raw.isEmpty();
}

int VCardProperty::line() const
{
    return m_line;
}

void VCardProperty::setLine(int line)
{
    m_line = line;
}

void VCardProperty::touch()
{
    m_raw.clear();
}

// CR LF, a lone CR and a lone LF all become \n, so the kind of line break is not preserved on a
// round trip through unescape().
QString VCardProperty::escape(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '\\':
            result += QLatin1String("\\\\");
            break;
        case ',':
            result += QLatin1String("\\,");
            break;
        case ';':
            result += QLatin1String("\\;");
            break;
        case '\r':
            // A CR LF pair becomes one line break.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
                ++i;
            }
            result += QLatin1String("\\n");
            break;
        case '\n':
            result += QLatin1String("\\n");
            break;
        default:
            result += c;
        }
    }
    return result;
}

QString VCardProperty::unescape(const QString &value)
{
    // Without a backslash or CR there is nothing to convert, so the string is returned as it is.
    if (!value.contains(QLatin1Char('\\')) && !value.contains(QLatin1Char('\r'))) {
        return value;
    }
    QString result;
    result.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\r') && i + 1 < value.size()
            && value.at(i + 1) == QLatin1Char('\n')) {
            continue; // line breaks of quoted-printable text (CR LF) read as \n, like escaped ones
        }
        // A backslash at the very end has nothing to escape and is kept literally.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            result += c;
            continue;
        }
        // Advancing past the escaped character keeps it from being read again: two backslashes
        // followed by n give one backslash and the letter n, not a line break.
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 'n':
        case 'N':
            result += QLatin1Char('\n');
            break;
        case '\\':
        case ',':
        case ';':
        case ':':
            result += next;
            break;
        default:
            // Not an escape vCard knows: keep the backslash, as many writers mean it literally.
            result += c;
            result += next;
        }
    }
    return result;
}

// Cuts only at unescaped separators and leaves the escapes in the parts, so callers must still
// unescape each one.
QStringList VCardProperty::splitEscaped(const QString &value, QChar separator)
{
    QStringList parts;
    QString current;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            // Both characters are copied together, so an escaped separator never reaches the
            // comparison below, and the second of two backslashes cannot escape what follows it.
            current += c;
            current += value.at(++i);
        } else if (c == separator) {
            parts.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last part is added even when empty: a;;b; yields "a", "", "b" and "", which keeps
    // positions intact.
    parts.append(current);
    return parts;
}
