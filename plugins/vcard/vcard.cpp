/*
 * Keeps a card as an ordered property list beside the source bytes it was read from, and answers
 * lookups by scanning that list. The raw bytes double as the change flag: setProperties() and
 * appendProperty() clear them, after which isModified() is true and toText() has VCardWriter build
 * the text from the properties.
 */
#include "vcard.h"

#include "vcardwriter.h"

#include <QTextCodec>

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

// Leaves the properties and raw bytes alone, so rawText() still returns a broken card's source.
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
    // A miss in property() yields a default VCardProperty, recognised here by its empty name.
    return !property(name).name().isEmpty();
}

void VCard::setProperties(const QString &name, const QVector<VCardProperty> &replacement)
{
    QVector<int> positions;
    for (int i = 0; i < m_properties.size(); ++i) {
        if (m_properties.at(i).name().compare(name, Qt::CaseInsensitive) == 0) {
            positions.append(i);
        }
    }
    const int reused = qMin(positions.size(), replacement.size());
    for (int k = 0; k < reused; ++k) {
        m_properties[positions.at(k)] = replacement.at(k);
    }
    if (replacement.size() > reused) {
        // With old positions 1 and 4 and three replacements, the third goes in at 5.
        int insertAt = positions.isEmpty() ? m_properties.size() : positions.last() + 1;
        for (int k = reused; k < replacement.size(); ++k) {
            m_properties.insert(insertAt++, replacement.at(k));
        }
    } else {
        // Runs backwards, since removing an entry shifts those behind it and would spoil the
        // positions still to be visited.
        for (int k = positions.size() - 1; k >= reused; --k) {
            m_properties.remove(positions.at(k));
        }
    }
    // Reached even when nothing matched, so removing an absent property also marks the card as
    // modified.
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
    QTextCodec::ConverterState state;
    const QString text =
        QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    // Bytes that are not valid UTF-8 (MIB 106), or that stop inside a multi-byte character, are
    // read as Latin-1, which has a character for every byte.
    return state.invalidChars > 0 || state.remainingChars > 0 ? QString::fromLatin1(bytes) : text;
}
