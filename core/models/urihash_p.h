#ifndef AMITY_URIHASH_P_H
#define AMITY_URIHASH_P_H

#include <QHash>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <utility>

namespace Amity
{

// A hash from URI strings to small values for the persons model, which keeps
// one entry per person or stored contact: 100,000 entries and more. Open
// addressing with linear probing over one array, so an entry costs no heap
// block of its own, a look-up reads one or two neighbouring cache lines of
// the array before the key's characters, and a table reserved for the load
// never rehashes during it. Each entry keeps the key's hash code, so a probe
// compares strings only when the codes are equal. A removal moves the entries
// behind it back (no tombstones), so a table that sees many additions and
// removals stays as short to probe as a fresh one.
// The hash code that every UriHash keeps for @p key: so one code serves
// look-ups of one URI in several tables.
inline uint uriHashCode(const QString &key)
{
    const auto hash = qHash(key);
    return uint(quint64(hash) ^ (quint64(hash) >> 32)) | 0x80000000u;
}

template<typename T>
class UriHash
{
public:
    qsizetype size() const
    {
        return m_size;
    }

    // Room for @p count entries without growing.
    void reserve(qsizetype count)
    {
        if (count > maxSizeFor(m_entries.size())) {
            rehash(capacityFor(count));
        }
    }

    const T *find(const QString &key) const
    {
        return find(key, codeOf(key));
    }

    // The same with the key's codeOf(), computed beforehand.
    const T *find(const QString &key, uint code) const
    {
        const qsizetype at = indexOf(key, code);
        return at < 0 ? nullptr : &m_entries.at(at).value;
    }

    T value(const QString &key, const T &fallback) const
    {
        const T *found = find(key);
        return found ? *found : fallback;
    }

    // Inserts @p value under @p key, or replaces the value it has.
    void insert(const QString &key, const T &value)
    {
        insert(key, codeOf(key), value);
    }

    // The same with the key's codeOf(), computed beforehand.
    void insert(const QString &key, uint code, const T &value)
    {
        const qsizetype at = indexOf(key, code);
        if (at >= 0) {
            m_entries[at].value = value;
            return;
        }
        if (m_size + 1 > maxSizeFor(m_entries.size())) {
            rehash(capacityFor(m_size + 1));
        }
        Entry &entry = m_entries[freeIndexFor(code)];
        entry.key = key;
        entry.code = code;
        entry.value = value;
        ++m_size;
    }

    // Removes @p key; false when it was absent.
    bool remove(const QString &key)
    {
        qsizetype hole = indexOf(key, codeOf(key));
        if (hole < 0) {
            return false;
        }
        // Backward shift: every entry of the run behind the hole that may
        // live there (its home is not between the hole and itself) moves in.
        const qsizetype mask = m_entries.size() - 1;
        for (qsizetype next = (hole + 1) & mask; m_entries.at(next).code != 0;
             next = (next + 1) & mask) {
            const qsizetype home = homeOf(m_entries.at(next).code);
            const bool homeInRun =
                hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
            if (!homeInRun) {
                m_entries[hole] = std::move(m_entries[next]);
                hole = next;
            }
        }
        m_entries[hole] = Entry();
        --m_size;
        return true;
    }

    // The code that a table keeps for @p key; the same for every T.
    static uint codeOf(const QString &key)
    {
        return uriHashCode(key);
    }

    // Starts fetching the entry where a key of @p code is looked for first,
    // for a look-up or an insertion a little later.
    void prefetch(uint code) const
    {
#if defined(__GNUC__) || defined(__clang__)
        if (!m_entries.isEmpty()) {
            __builtin_prefetch(m_entries.constData() + homeOf(code));
        }
#else
        Q_UNUSED(code)
#endif
    }

    // Calls @p function with the code of every key.
    template<typename Function>
    void forEachCode(Function function) const
    {
        for (const Entry &entry : m_entries) {
            if (entry.code != 0) {
                function(entry.code);
            }
        }
    }

    void clear()
    {
        m_entries.clear();
        m_size = 0;
        m_shift = 32;
    }

private:
    struct Entry
    {
        QString key;
        // The key's hash code with the top bit set; 0 marks an empty entry.
        uint code = 0;
        T value = T();
    };

    // At most three quarters full: linear probing stays at a few probes.
    static qsizetype maxSizeFor(qsizetype capacity)
    {
        return capacity / 4 * 3;
    }

    static qsizetype capacityFor(qsizetype count)
    {
        qsizetype capacity = 16;
        while (maxSizeFor(capacity) < count) {
            capacity *= 2;
        }
        return capacity;
    }

    // Fibonacci hashing: the top bits of the product spread codes that differ
    // only in their low bits over the whole table.
    qsizetype homeOf(uint code) const
    {
        return qsizetype((code * 2654435769u) >> m_shift);
    }

    qsizetype indexOf(const QString &key, uint code) const
    {
        if (m_size == 0) {
            return -1;
        }
        const qsizetype mask = m_entries.size() - 1;
        for (qsizetype at = homeOf(code);; at = (at + 1) & mask) {
            const Entry &entry = m_entries.at(at);
            if (entry.code == 0) {
                return -1;
            }
            if (entry.code == code && entry.key == key) {
                return at;
            }
        }
    }

    qsizetype freeIndexFor(uint code) const
    {
        const qsizetype mask = m_entries.size() - 1;
        qsizetype at = homeOf(code);
        while (m_entries.at(at).code != 0) {
            at = (at + 1) & mask;
        }
        return at;
    }

    void rehash(qsizetype capacity)
    {
        QVector<Entry> old;
        old.swap(m_entries);
        m_entries.resize(capacity);
        m_shift = 32;
        for (qsizetype bits = capacity; bits > 1; bits /= 2) {
            --m_shift;
        }
        for (Entry &entry : old) {
            if (entry.code != 0) {
                m_entries[freeIndexFor(entry.code)] = std::move(entry);
            }
        }
    }

    QVector<Entry> m_entries;
    qsizetype m_size = 0;
    int m_shift = 32;
};

} // namespace Amity

#endif
