#include "rowslots_p.h"

#include <QtAlgorithms>

namespace Amity
{

namespace
{

constexpr int slotsPerWord = 64;

int lowestBit(int i)
{
    return i & -i;
}

int highestBit(int i)
{
    int bit = 1;
    while (bit <= i / 2) {
        bit *= 2;
    }
    return i > 0 ? bit : 0;
}

// The position of the set bit of the given rank (0 for the lowest) in word.
int selectBit(quint64 word, int rank)
{
    for (; rank > 0; --rank) {
        // Clears the lowest set bit, so 0b10110 with rank 1 becomes 0b10100 and the answer is bit
        // 2.
        word &= word - 1;
    }
    return int(qCountTrailingZeroBits(word));
}

} // namespace

void RowSlots::reserve(int slotCount)
{
    const int words = (slotCount + slotsPerWord - 1) / slotsPerWord;
    m_used.reserve(words);
    m_tree.reserve(words);
}

int RowSlots::append()
{
    const int slot = m_slotCount++;
    const int word = slot / slotsPerWord;
    if (word == m_used.size()) {
        // The new tree node covers the words (i - lowbit(i), i]; all but the
        // new, still empty one are in front of it.
        const int i = word + 1;
        m_used.append(0);
        m_tree.append(rowsBeforeWord(word) - rowsBeforeWord(i - lowestBit(i)));
    }
    m_used[word] |= quint64(1) << (slot % slotsPerWord);
    addToWord(word, 1);
    ++m_rowCount;
    return slot;
}

void RowSlots::release(int slot)
{
    Q_ASSERT(isUsed(slot));
    const int word = slot / slotsPerWord;
    m_used[word] &= ~(quint64(1) << (slot % slotsPerWord));
    addToWord(word, -1);
    --m_rowCount;
}

int RowSlots::rowsBeforeWord(int word) const
{
    int count = 0;
    for (int i = word; i > 0; i -= lowestBit(i)) {
        count += m_tree.at(i - 1);
    }
    return count;
}

void RowSlots::addToWord(int word, int delta)
{
    for (int i = word + 1; i <= m_tree.size(); i += lowestBit(i)) {
        m_tree[i - 1] += delta;
    }
}

int RowSlots::rowOfSlot(int slot) const
{
    Q_ASSERT(slot >= 0 && slot < m_slotCount);
    if (freeSlotCount() == 0) {
        return slot;
    }
    const int word = slot / slotsPerWord;
    const quint64 before = (quint64(1) << (slot % slotsPerWord)) - 1;
    return rowsBeforeWord(word) + int(qPopulationCount(m_used.at(word) & before));
}

int RowSlots::slotOfRow(int row) const
{
    Q_ASSERT(row >= 0 && row < m_rowCount);
    if (freeSlotCount() == 0) {
        return row;
    }
    // The last word whose predecessors hold at most row rows holds the row.
    // A word per 64 slots, and the slots are counted in ints (reset()).
    const auto words = int(m_tree.size());
    int word = 0;
    int remaining = row;
    for (int step = highestBit(words); step > 0; step /= 2) {
        const int next = word + step;
        if (next <= words && m_tree.at(next - 1) <= remaining) {
            word = next;
            remaining -= m_tree.at(next - 1);
        }
    }
    return word * slotsPerWord + selectBit(m_used.at(word), remaining);
}

void RowSlots::reset(int rowCount)
{
    const int words = (rowCount + slotsPerWord - 1) / slotsPerWord;
    m_used.fill(~quint64(0), words);
    // For 70 rows the last word keeps 6 bits. A multiple of 64 must skip this, as the mask would
    // be 0 and clear a full word.
    if (rowCount % slotsPerWord) {
        m_used.last() = (quint64(1) << (rowCount % slotsPerWord)) - 1;
    }
    m_tree.fill(0, words);
    for (int word = 0; word < words; ++word) {
        m_tree[word] += int(qPopulationCount(m_used.at(word)));
        const int parent = word + 1 + lowestBit(word + 1);
        // Passing each finished node on to its parent builds the tree in one linear pass.
        if (parent <= words) {
            m_tree[parent - 1] += m_tree.at(word);
        }
    }
    m_slotCount = rowCount;
    m_rowCount = rowCount;
}

} // namespace Amity
