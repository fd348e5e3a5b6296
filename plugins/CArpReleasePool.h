#pragma once

// CArpReleasePool: the arpeggiator's pending releases: (tick, key, channel) entries kept in tick
// order, entries of one tick in the order they came, in a fixed pool. Tick 0x7FFFFFFF marks a
// latched note. A pool that is full makes room by handing back its earliest entry, which the
// caller ends at once.
// Ownership: a member of the arpeggiator. Threads: under the note lock; never allocates.

#include "WinTypes.h"

class CArpReleasePool
{
public:
    static constexpr int kCapacity = 1024;
    static constexpr LONG kLatched = 0x7FFFFFFF;

    struct Entry
    {
        LONG tick;
        BYTE key;
        BYTE channel;
    };

    int GetCount() const { return m_count; }
    const Entry& At(int i) const { return m_entries[i]; }
    BOOL IsEmpty() const { return m_count == 0; }
    BOOL HasOnlyLatched() const
    {
        for (int i = 0; i < m_count; ++i)
        {
            if (m_entries[i].tick != kLatched)
                return FALSE;
        }
        return TRUE;
    }

    // Adds the entry after those of the same or an earlier tick. When the pool is full the
    // earliest entry is taken out first and returned in *pEvicted (TRUE).
    BOOL Add(LONG tick, BYTE key, BYTE channel, Entry* pEvicted)
    {
        BOOL bEvicted = FALSE;
        if (m_count == kCapacity)
        {
            *pEvicted = m_entries[0];
            RemoveAt(0);
            bEvicted = TRUE;
        }
        int at = m_count;
        while (at > 0 && m_entries[at - 1].tick > tick)
            --at;
        for (int i = m_count; i > at; --i)
            m_entries[i] = m_entries[i - 1];
        m_entries[at] = Entry{tick, key, channel};
        ++m_count;
        return bEvicted;
    }
    void RemoveAt(int i)
    {
        for (int j = i; j + 1 < m_count; ++j)
            m_entries[j] = m_entries[j + 1];
        --m_count;
    }
    void Clear() { m_count = 0; }

private:
    Entry m_entries[kCapacity] = {};
    int m_count = 0;
};
