/*
 * Keeps a parsed file in two linked structures: an ordered list of chunks, each either literal
 * text or the index of a card, and the vector of cards those indexes point into. Replacing a card
 * touches the vector alone, while removing or appending one has to update both, because chunks
 * refer to cards by position. toByteArray() walks the chunks to rebuild the file, and
 * verifiedText() parses that result again and compares it with the cards in memory before handing
 * it out.
 */
#include "vcarddocument.h"

#include "vcardparser.h"
#include "vcarduri.h"
#include "vcardwriter.h"

VCardDocument::VCardDocument() = default;

QVector<VCard> VCardDocument::cards() const
{
    return m_cards;
}

qsizetype VCardDocument::cardCount() const
{
    return m_cards.size();
}

VCard VCardDocument::card(qsizetype index) const
{
    // An index out of range yields a default-constructed VCard, so no bounds check is needed here.
    return m_cards.value(index);
}

bool VCardDocument::hasErrors() const
{
    return !m_errors.isEmpty();
}

QStringList VCardDocument::errors() const
{
    return m_errors;
}

void VCardDocument::setCard(qsizetype index, const VCard &card)
{
    // The chunks need no change, as they name the card by its index; an index out of range is
    // ignored.
    if (index >= 0 && index < m_cards.size()) {
        m_cards[index] = card;
    }
}

void VCardDocument::removeCard(qsizetype index)
{
    if (index < 0 || index >= m_cards.size()) {
        return;
    }
    m_cards.remove(index);
    // Every chunk past the removed card must follow its card down: removing card 1 of three drops
    // its chunk and turns index 2 into 1. Going backwards keeps the positions still to be visited
    // valid while chunks are removed.
    for (qsizetype i = m_chunks.size() - 1; i >= 0; --i) {
        Chunk &chunk = m_chunks[i];
        if (chunk.card == index) {
            m_chunks.remove(i);
        } else if (chunk.card > index) {
            --chunk.card;
        }
    }
}

void VCardDocument::appendCard(const VCard &card)
{
    if (!m_chunks.isEmpty()) {
        const QByteArray tail = toByteArray();
        // The new card must begin on a line of its own, so text that ends without a line break
        // gets one first.
        if (!tail.isEmpty() && !tail.endsWith('\n') && !tail.endsWith('\r')) {
            Chunk separator;
            separator.text = card.lineEnding();
            m_chunks.append(separator);
        }
    }
    Chunk chunk;
    // Read before the append below, the size is the index the new card is about to get.
    chunk.card = m_cards.size();
    m_cards.append(card);
    m_chunks.append(chunk);
}

QByteArray VCardDocument::toByteArray() const
{
    QByteArray out;
    for (const Chunk &chunk : m_chunks) {
        out += chunk.card < 0 ? chunk.text : VCardWriter::write(m_cards.at(chunk.card));
    }
    return out;
}

namespace
{

// A property's value for comparing what was meant with what was read back:
// line breaks count as breaks, whether escaped or (vCard 2.1) encoded.
QString comparableValue(const VCardProperty &property)
{
    QString value = property.value();
    value.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    value.replace(QLatin1String("\\n"), QLatin1String("\n"));
    value.replace(QLatin1String("\\N"), QLatin1String("\n"));
    return value;
}

// Returns an empty string when the cards agree, else a message. Raw text is compared wherever
// nothing was modified; changed properties are compared by value, since their source form may
// differ.
QString compareCards(const VCard &meant, const VCard &read)
{
    if (!read.isValid()) {
        return read.errorString();
    }
    if (!meant.isModified()) {
        return meant.rawText() == read.rawText() ? QString()
                                                 : QStringLiteral("an unchanged card changed");
    }
    const QVector<VCardProperty> meantProperties = meant.properties();
    const QVector<VCardProperty> readProperties = read.properties();
    if (meantProperties.size() != readProperties.size()) {
        return QStringLiteral("card at line %1 reads back with %2 properties instead of %3")
            .arg(read.line())
            .arg(readProperties.size())
            .arg(meantProperties.size());
    }
    for (qsizetype i = 0; i < meantProperties.size(); ++i) {
        const VCardProperty &a = meantProperties.at(i);
        const VCardProperty &b = readProperties.at(i);
        const bool same = a.name() == b.name()
            && a.group().compare(b.group(), Qt::CaseInsensitive) == 0
            && (a.isModified() ? comparableValue(a) == comparableValue(b)
                               : a.rawText() == b.rawText());
        if (!same) {
            return QStringLiteral("property %1 of the card at line %2 reads back differently")
                .arg(a.name())
                .arg(read.line());
        }
    }
    return QString();
}

} // namespace

bool VCardDocument::verifiedText(QByteArray *text, QString *problem) const
{
    // On success only text is set, on failure only problem.
    const QByteArray data = toByteArray();
    const VCardDocument again = VCardParser::parse(data);
    if (again.hasErrors()) {
        *problem = again.errors().join(QLatin1String("; "));
        return false;
    }
    if (again.cardCount() != cardCount()) {
        *problem = QStringLiteral("%1 cards read back instead of %2")
                       .arg(again.cardCount())
                       .arg(cardCount());
        return false;
    }
    // The counts are known to be equal here, so i is valid for both documents.
    for (qsizetype i = 0; i < cardCount(); ++i) {
        const QString difference = compareCards(m_cards.at(i), again.m_cards.at(i));
        if (!difference.isEmpty()) {
            *problem = difference;
            return false;
        }
    }
    if (VCardUri::cardKeys(again) != VCardUri::cardKeys(*this)) {
        *problem = QStringLiteral("the cards would be named differently");
        return false;
    }
    *text = data;
    return true;
}
