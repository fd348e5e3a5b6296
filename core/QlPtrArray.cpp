/*
 * Keeps raw pointers in a CPtrStorage whose elements have the size of a pointer. The storage opens
 * and closes the slots; the code here adds a linear search and range-checked reads and writes.
 */
#include "QlPtrArray.h"

QlPtrArray::QlPtrArray(int nGrowth, int nInitialCapacity, int bShrink)
    : m_storage(static_cast<int>(sizeof(void*)), nGrowth, bShrink)
{
    if (nInitialCapacity > 0)
        m_storage.Reserve(nInitialCapacity);
}

int QlPtrArray::InsertAt(int nIndex, void* p)
{
    if (nIndex == -1)
        nIndex = GetCount();
    if (!m_storage.InsertAt(nIndex, 1))
        return 0;
    GetData()[nIndex] = p;
    return 1;
}

int QlPtrArray::Find(void* p, int* pnPosition) const
{
    // A start below 0 counts as 0. The position comes back as the match itself, so searching on
    // needs it plus one: for A in A, B, A a start of 0 finds 0 and a start of 1 finds 2.
    int i = pnPosition && *pnPosition > 0 ? *pnPosition : 0;
    const int count = GetCount();
    void** pData = GetData();
    for (; i < count; ++i)
    {
        if (pData[i] == p)
        {
            if (pnPosition)
                *pnPosition = i;
            return 1;
        }
    }
    if (pnPosition)
        *pnPosition = count;
    return 0;
}

int QlPtrArray::Remove(void* p)
{
    int nPos = 0;
    if (!Find(p, &nPos))
        return 0;
    return m_storage.RemoveAt(nPos, 1);
}

void* QlPtrArray::GetAt(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return nullptr;
    return GetData()[nIndex];
}

void QlPtrArray::SetAt(int nIndex, void* p)
{
    if (nIndex >= 0 && nIndex < GetCount())
        GetData()[nIndex] = p;
}
