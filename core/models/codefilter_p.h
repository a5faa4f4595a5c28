#ifndef AMITY_CODEFILTER_P_H
#define AMITY_CODEFILTER_P_H

#include <QVector>
#include <QtGlobal>

namespace Amity
{

// A set of URI hash codes (uriHashCode()) that may answer yes for a code it
// was never given, but never no for one it was: eight or more bits per code,
// two of them set for each, so about one absent code in twenty passes. The persons
// model keeps one in front of its table of stored contacts: nearly every
// contact a source adds is in no stored person, and the filter, 32 KiB at
// 30,000 stored contacts, stays in the cache where the table (a megabyte)
// does not, so such a contact costs no wait for the table.
class CodeFilter
{
public:
    // Room for @p count codes at the filter's density; forgets every code.
    void resetFor(qsizetype count)
    {
        int shift = 32 - 10;
        while ((qsizetype(1) << (32 - shift)) < count * 8 && shift > 6) {
            --shift;
        }
        m_shift = shift;
        m_bits.fill(0, qsizetype(1) << (32 - shift - 6));
        m_count = 0;
    }

    void insert(uint code)
    {
        if (m_bits.isEmpty()) {
            resetFor(0);
        }
        const uint mixed = mix(code);
        m_bits[wordOf(mixed)] |= bitsOf(mixed);
        ++m_count;
    }

    bool mayContain(uint code) const
    {
        if (m_bits.isEmpty()) {
            return false;
        }
        const uint mixed = mix(code);
        const quint64 bits = bitsOf(mixed);
        return (m_bits.at(wordOf(mixed)) & bits) == bits;
    }

    // Whether the filter holds so many codes that it passes too many absent
    // ones: time to resetFor() a larger count and insert the codes again.
    bool isCrowded() const
    {
        return m_bits.isEmpty() || m_count * 8 > m_bits.size() * 64;
    }

private:
    // Other bits of the code than the table's home (its product's top bits).
    static uint mix(uint code)
    {
        return code * 0x85ebca6bu;
    }
    // The word from the top bits, and two bits of that word from the lowest
    // twelve: two bits per code let about one absent code in twenty through
    // instead of one in nine, and one word keeps a look-up at one cache line.
    uint wordOf(uint mixed) const
    {
        return mixed >> (m_shift + 6);
    }
    static quint64 bitsOf(uint mixed)
    {
        return (quint64(1) << (mixed & 63)) | (quint64(1) << ((mixed >> 6) & 63));
    }

    QVector<quint64> m_bits;
    qsizetype m_count = 0;
    int m_shift = 22;
};

} // namespace Amity

#endif
