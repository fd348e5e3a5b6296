/*
 * Manages one raw heap block for elements of a fixed byte size. Count changes go through SetCount,
 * which rounds the capacity up to the growth granule and leaves the actual resizing to Reallocate.
 * InsertAt and RemoveAt pair a count change with a memmove of the tail, so elements must tolerate
 * being moved as plain bytes.
 */
#include "CPtrStorage.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
    // No block of these containers may exceed this many bytes.
    const unsigned long long kMaxBytes = INT_MAX;
}

CPtrStorage::CPtrStorage(int cbElement, int nGrowth, int bShrink)
    : m_cbElement(cbElement > 0 ? cbElement : 1), m_nGrowth(nGrowth > 0 ? nGrowth : 1), m_bShrink(bShrink)
{
}

CPtrStorage::~CPtrStorage()
{
    std::free(m_pData);
}

int CPtrStorage::Reallocate(int nCapacity)
{
    unsigned long long cb = static_cast<unsigned long long>(nCapacity) * static_cast<unsigned long long>(m_cbElement);
    if (cb > kMaxBytes)
        return 0;
    // The result is held apart from m_pData because a failed realloc leaves the old block
    // allocated and still owned here.
    BYTE* pNew = static_cast<BYTE*>(std::realloc(m_pData, static_cast<size_t>(cb)));
    if (!pNew)
        return 0;
    // realloc leaves the added bytes undefined. Zeroing starts at the old capacity, so m_nCapacity
    // must not be updated before this.
    if (nCapacity > m_nCapacity)
        std::memset(pNew + static_cast<size_t>(m_nCapacity) * static_cast<size_t>(m_cbElement), 0,
                    static_cast<size_t>(nCapacity - m_nCapacity) * static_cast<size_t>(m_cbElement));
    m_pData = pNew;
    m_nCapacity = nCapacity;
    return 1;
}

int CPtrStorage::SetCount(int n)
{
    if (n > 0)
    {
        // Rounds up in 64 bits to avoid overflow: with a granule of 8, n = 9 gives 8 * ((9 + 7) /
        // 8) = 16.
        long long wanted = static_cast<long long>(m_nGrowth) * ((static_cast<long long>(n) + m_nGrowth - 1) / m_nGrowth);
        if (wanted > INT_MAX)
            return 0;
        if (wanted != m_nCapacity && (wanted > m_nCapacity || m_bShrink))
        {
            if (!Reallocate(static_cast<int>(wanted)))
                return 0;
        }
    }
    else
    {
        n = 0;
        if (m_bShrink)
        {
            std::free(m_pData);
            m_pData = nullptr;
            m_nCapacity = 0;
        }
    }
    m_nCount = n;
    return 1;
}

int CPtrStorage::Reserve(int nCapacity)
{
    if (nCapacity <= m_nCapacity)
        return 1;
    long long wanted = static_cast<long long>(m_nGrowth) * ((static_cast<long long>(nCapacity) + m_nGrowth - 1) / m_nGrowth);
    if (wanted > INT_MAX)
        return 0;
    return Reallocate(static_cast<int>(wanted));
}

int CPtrStorage::InsertAt(int nIndex, int n)
{
    if (nIndex < 0 || nIndex > m_nCount || n < 0)
        return 0;
    if (static_cast<long long>(m_nCount) + n > INT_MAX)
        return 0;
    const int nOld = m_nCount;
    // Growing comes first because the block may move; ElementAt then computes both addresses from
    // the new block.
    if (!SetCount(nOld + n))
        return 0;
    std::memmove(ElementAt(nIndex + n), ElementAt(nIndex), static_cast<size_t>(nOld - nIndex) * static_cast<size_t>(m_cbElement));
    return 1;
}

int CPtrStorage::RemoveAt(int nIndex, int n)
{
    if (nIndex < 0 || nIndex >= m_nCount || n < 0 || static_cast<long long>(nIndex) + n > m_nCount)
        return 0;
    std::memmove(ElementAt(nIndex), ElementAt(nIndex + n), static_cast<size_t>(m_nCount - nIndex - n) * static_cast<size_t>(m_cbElement));
    // If the shrinking reallocation fails, the tail has already been moved, so the count is
    // lowered anyway and the larger block stays in use.
    return SetCount(m_nCount - n) ? 1 : (m_nCount -= n, 1);
}
