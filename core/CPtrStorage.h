#pragma once

#include "Win32.h"

// CPtrStorage: the element block of the pointer containers: data, element size, count,
// capacity, growth granule and shrink flag. The capacity is always a multiple of the
// granule; new elements are zero-filled; a failed allocation leaves everything as it was.
// Results: 1 done, 0 refused. Threads: its owner's.
class CPtrStorage
{
public:
    CPtrStorage(int cbElement, int nGrowth, int bShrink);
    ~CPtrStorage();
    CPtrStorage(const CPtrStorage&) = delete;
    CPtrStorage& operator=(const CPtrStorage&) = delete;

    int SetCount(int n);
    // Opens n slots at index (their bytes are stale until filled).
    int InsertAt(int nIndex, int n);
    int RemoveAt(int nIndex, int n);
    // Allocates a capacity without changing the count.
    int Reserve(int nCapacity);

    BYTE* GetData() const { return m_pData; }
    BYTE* ElementAt(int nIndex) const { return m_pData + static_cast<size_t>(nIndex) * static_cast<size_t>(m_cbElement); }
    int GetCount() const { return m_nCount; }
    int GetCapacity() const { return m_nCapacity; }
    int GetElementSize() const { return m_cbElement; }

private:
    int Reallocate(int nCapacity);

    BYTE* m_pData = nullptr;
    int m_cbElement;
    int m_nCount = 0;
    int m_nCapacity = 0;
    int m_nGrowth;
    int m_bShrink;
};
