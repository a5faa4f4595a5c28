/*
 * Keeps a card as an ordered list of properties beside the raw bytes it stands for. Lookups go
 * through the list and ignore the case of names; the single-property ones take the first match.
 * Every change to the list clears the raw bytes, and toText() then has VCardWriter produce the
 * text anew instead of returning them.
 */
#include "vcard.h"

#include "vcardwriter.h"

#include <QTextCodec>

#include <limits>

VCard::VCard() = default;

VCard::VCard(const QString &version)
{
    m_properties.append(VCardProperty(QStringLiteral("VERSION"), version));
}

bool VCard::isValid() const
{
    return m_valid;
}

QString VCard::errorString() const
{
    return m_error;
}

void VCard::setError(const QString &errorString)
{
    m_valid = false;
    m_error = errorString;
}

QString VCard::version() const
{
    const QString version = property(QStringLiteral("VERSION")).value().trimmed();
    return version.isEmpty() ? QStringLiteral("3.0") : version;
}

QString VCard::uid() const
{
    return property(QStringLiteral("UID")).text().trimmed();
}

QVector<VCardProperty> VCard::properties() const
{
    return m_properties;
}

QVector<VCardProperty> VCard::properties(const QString &name) const
{
    QVector<VCardProperty> result;
    for (const VCardProperty &property : m_properties) {
        if (property.name().compare(name, Qt::CaseInsensitive) == 0) {
            result.append(property);
        }
    }
    return result;
}

VCardProperty VCard::property(const QString &name) const
{
    for (const VCardProperty &property : m_properties) {
        if (property.name().compare(name, Qt::CaseInsensitive) == 0) {
            return property;
        }
    }
    return VCardProperty();
}

bool VCard::hasProperty(const QString &name) const
{
    // Relies on property() returning a default VCardProperty, with an empty name, when nothing
    // matches.
    return !property(name).name().isEmpty();
}

void VCard::setProperties(const QString &name, const QVector<VCardProperty> &replacement)
{
    QVector<qsizetype> positions;
    for (qsizetype i = 0; i < m_properties.size(); ++i) {
        if (m_properties.at(i).name().compare(name, Qt::CaseInsensitive) == 0) {
            positions.append(i);
        }
    }
    // Existing places are reused first. With the name at 2 and 5, three replacements go to 2, 5
    // and a new place 6; a single one goes to 2, and 5 is removed. A name the card lacks is added
    // at the end.
    const qsizetype reused = qMin(positions.size(), replacement.size());
    for (qsizetype k = 0; k < reused; ++k) {
        m_properties[positions.at(k)] = replacement.at(k);
    }
    if (replacement.size() > reused) {
        qsizetype insertAt = positions.isEmpty() ? m_properties.size() : positions.last() + 1;
        for (qsizetype k = reused; k < replacement.size(); ++k) {
            m_properties.insert(insertAt++, replacement.at(k));
        }
    } else {
        // Removed from the back, so the positions still to be handled do not shift.
        for (qsizetype k = positions.size() - 1; k >= reused; --k) {
            m_properties.remove(positions.at(k));
        }
    }
    // Cleared even when the new values equal the old ones or nothing matched.
    m_raw.clear();
}

void VCard::appendProperty(const VCardProperty &property)
{
    m_properties.append(property);
    m_raw.clear();
}

void VCard::removeProperties(const QString &name)
{
    setProperties(name, QVector<VCardProperty>());
}

QByteArray VCard::rawText() const
{
    return m_raw;
}

bool VCard::isModified() const
{
    // Also true for a card built in memory, which has no raw bytes to begin with.
    return m_raw.isEmpty();
}

QByteArray VCard::lineEnding() const
{
    return m_lineEnding.isEmpty() ? QByteArrayLiteral("\r\n") : m_lineEnding;
}

int VCard::line() const
{
    return m_line;
}

QString VCard::toText() const
{
    const QByteArray bytes = isModified() ? VCardWriter::write(*this) : m_raw;
    // The codec takes an int length; text beyond it (never a card of a file
    // the folder reads) is taken as Latin-1, as any text that is not UTF-8.
    if (qint64(bytes.size()) > std::numeric_limits<int>::max()) {
        return QString::fromLatin1(bytes);
    }
    QTextCodec::ConverterState state;
    // 106 is the registered number of UTF-8.
    const QString text =
        QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), int(bytes.size()), &state);
    // Invalid bytes or a sequence cut off at the end rule out UTF-8. Latin-1 maps every byte to a
    // character, so the fallback cannot fail: the bytes 5A 6F EB read as "Zoë".
    return state.invalidChars > 0 || state.remainingChars > 0 ? QString::fromLatin1(bytes) : text;
}
