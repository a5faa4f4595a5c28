#ifndef AMITY_ROWSLOTS_P_H
#define AMITY_ROWSLOTS_P_H

#include <QVector>

namespace Amity
{

// Numbers the rows of a list whose entries stay in fixed slots: removing an
// entry frees its slot instead of moving every later entry up. The used slots
// are kept as bits, 64 to a word, and a Fenwick tree over the words counts the
// rows in front of any word; so finding the row of a slot or the slot of a row,
// appending and removing all take O(log n) steps over a tree small enough to
// stay in the cache. While no slot is free, slot and row are the same number.
class RowSlots
{
public:
    int rowCount() const
    {
        return m_rowCount;
    }
    int slotCount() const
    {
        return m_slotCount;
    }
    int freeSlotCount() const
    {
        return m_slotCount - m_rowCount;
    }

    void reserve(int slotCount);
    // The new slot, which becomes the last row.
    int append();
    void release(int slot);

    // Whether @p slot holds a row; false for a freed slot and one out of range.
    bool isUsed(int slot) const
    {
        return slot >= 0 && slot < m_slotCount && (m_used.at(slot / 64) >> (slot % 64)) & 1;
    }

    int rowOfSlot(int slot) const;
    int slotOfRow(int row) const;

    // Whether freeing the free slots (compacting the list) is due: once they
    // are as many as the rows, which keeps compaction at O(1) per removal.
    bool compactionDue() const
    {
        return freeSlotCount() > 64 && freeSlotCount() >= m_rowCount;
    }
    // Every slot in use again, numbered like the rows.
    void reset(int rowCount);

private:
    int rowsBeforeWord(int word) const;
    void addToWord(int word, int delta);

    // Bit b of word w: slot 64 * w + b is in use.
    QVector<quint64> m_used;
    // Fenwick tree over the words, one-based: m_tree[i - 1] counts the used
    // slots of the words (i - lowbit(i), i].
    QVector<int> m_tree;
    int m_slotCount = 0;
    int m_rowCount = 0;
};

} // namespace Amity

#endif
