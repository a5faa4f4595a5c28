#include "vcarddocument.h"

#include "vcardwriter.h"

VCardDocument::VCardDocument() = default;

QVector<VCard> VCardDocument::cards() const
{
    return m_cards;
}

int VCardDocument::cardCount() const
{
    return m_cards.size();
}

VCard VCardDocument::card(int index) const
{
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

void VCardDocument::setCard(int index, const VCard &card)
{
    if (index >= 0 && index < m_cards.size()) {
        m_cards[index] = card;
    }
}

void VCardDocument::removeCard(int index)
{
    if (index < 0 || index >= m_cards.size()) {
        return;
    }
    m_cards.remove(index);
    for (int i = m_chunks.size() - 1; i >= 0; --i) {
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
        if (!tail.isEmpty() && !tail.endsWith('\n')) {
            Chunk separator;
            separator.text = card.lineEnding();
            m_chunks.append(separator);
        }
    }
    Chunk chunk;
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
