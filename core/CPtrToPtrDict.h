#pragma once

#include "CCollection.h"
#include "CPtrStorage.h"

// CPtrToPtrDict: a small dictionary of {key, value} pointer pairs kept sorted by key (the
// key compared as a signed pointer-sized integer). Results: 1 done, 0 refused.
// Ownership: does not own keys or values. Threads: its owner's.
class CPtrToPtrDict : public CCollection
{
public:
    CPtrToPtrDict(int nGrowth = 8, int nInitialCapacity = 0, int bShrink = 0);

    // 1 and the value (pValue may be null) when the key is present.
    int Lookup(void* key, void** pValue) const;
    // Inserts in key order; 0 when the key is present (nothing changes).
    int Add(void* key, void* value);
    // Replaces the value of a present key, or inserts.
    int SetAt(void* key, void* value);
    int RemoveKey(void* key);
    int RemoveAt(int nIndex);
    void RemoveAll() { m_storage.SetCount(0); }

    int GetCount() const { return m_storage.GetCount(); }
    void* GetKeyAt(int nIndex) const;
    void* GetValueAt(int nIndex) const;
    // The index of the first key not below key (count when none).
    int LowerBound(void* key) const;

private:
    struct Pair
    {
        void* key;
        void* value;
    };
    Pair* Pairs() const { return reinterpret_cast<Pair*>(m_storage.GetData()); }
    CPtrStorage m_storage;
};
