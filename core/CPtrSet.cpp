/*
 * Keeps pointers in a sorted array, so FindIndex locates one by binary search. The other methods
 * start from the index it returns and test whether the pointer is really there.
 */
#include "CPtrSet.h"

int CPtrSet::FindIndex(void* p) const
{
    const intptr_t key = reinterpret_cast<intptr_t>(p);
    int lo = 0;
    int hi = m_array.GetCount();
    void** pData = m_array.GetData();
    // Once four or fewer candidates remain, the linear scan below finishes the search.
    while (hi - lo > 4)
    {
        int mid = lo + (hi - lo) / 2;
        if (reinterpret_cast<intptr_t>(pData[mid]) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    while (lo < hi && reinterpret_cast<intptr_t>(pData[lo]) < key)
        ++lo;
    return lo;
}

BOOL CPtrSet::Contains(void* p) const
{
    int i = FindIndex(p);
    return i < GetCount() && m_array.GetAt(i) == p;
}

int CPtrSet::Add(void* p, int bFailIfPresent)
{
    int i = FindIndex(p);
    if (i < GetCount() && m_array.GetAt(i) == p)
        return bFailIfPresent ? 0 : 1;
    return m_array.InsertAt(i, p);
}

int CPtrSet::Remove(void* p)
{
    int i = FindIndex(p);
    if (i >= GetCount() || m_array.GetAt(i) != p)
        return 0;
    return m_array.RemoveAt(i, 1);
}
