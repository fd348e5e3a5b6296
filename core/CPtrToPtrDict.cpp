/*
 * Maps pointers to pointers in one contiguous array of pairs sorted by key. Lookups, inserts and
 * removals by key start with LowerBound, then compare the key found there, because the index may
 * be the count or belong to a larger key. Memory and the shifting of pairs are left to the storage
 * object, which sees the pairs as plain bytes.
 */
#include "CPtrToPtrDict.h"

namespace
{
    intptr_t KeyOf(void* p)
    {
        return reinterpret_cast<intptr_t>(p);
    }
}

CPtrToPtrDict::CPtrToPtrDict(int nGrowth, int nInitialCapacity, int bShrink)
    : m_storage(static_cast<int>(2 * sizeof(void*)), nGrowth, bShrink)
{
    if (nInitialCapacity > 0)
        m_storage.Reserve(nInitialCapacity);
}

int CPtrToPtrDict::LowerBound(void* key) const
{
    int lo = 0;
    int hi = GetCount();
    const Pair* pPairs = Pairs();
    while (hi - lo > 4)
    {
        int mid = lo + (hi - lo) / 2;
        if (KeyOf(pPairs[mid].key) < KeyOf(key))
            lo = mid + 1;
        else
            hi = mid;
    }
    while (lo < hi && KeyOf(pPairs[lo].key) < KeyOf(key))
        ++lo;
    return lo;
}

int CPtrToPtrDict::Lookup(void* key, void** pValue) const
{
    int i = LowerBound(key);
    if (i >= GetCount() || Pairs()[i].key != key)
        return 0;
    if (pValue)
        *pValue = Pairs()[i].value;
    return 1;
}

int CPtrToPtrDict::Add(void* key, void* value)
{
    int i = LowerBound(key);
    if (i < GetCount() && Pairs()[i].key == key)
        return 0;
    if (!m_storage.InsertAt(i, 1))
        return 0;
    // Pairs() is called afresh because InsertAt may have moved the block. The opened slot holds
    // stale bytes, so both fields are written.
    Pairs()[i] = Pair{key, value};
    return 1;
}

int CPtrToPtrDict::SetAt(void* key, void* value)
{
    int i = LowerBound(key);
    if (i < GetCount() && Pairs()[i].key == key)
    {
        Pairs()[i].value = value;
        return 1;
    }
    if (!m_storage.InsertAt(i, 1))
        return 0;
    Pairs()[i] = Pair{key, value};
    return 1;
}

int CPtrToPtrDict::RemoveKey(void* key)
{
    int i = LowerBound(key);
    if (i >= GetCount() || Pairs()[i].key != key)
        return 0;
    return m_storage.RemoveAt(i, 1);
}

int CPtrToPtrDict::RemoveAt(int nIndex)
{
    return m_storage.RemoveAt(nIndex, 1);
}

void* CPtrToPtrDict::GetKeyAt(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? Pairs()[nIndex].key : nullptr;
}

// A null result can mean a bad index or a stored null; Lookup tells an absent key from a null
// value.
void* CPtrToPtrDict::GetValueAt(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? Pairs()[nIndex].value : nullptr;
}
