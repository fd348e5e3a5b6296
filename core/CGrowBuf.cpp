/*
 * Keeps untyped, fixed-size records in one heap block that realloc may move, so an ElementAt
 * pointer does not outlast a call that changes the size. Records are moved as plain bytes, which
 * suits only types that need no constructor or destructor. SetCapacityFor handles the allocation,
 * and the methods above it adjust m_nCount and the contents.
 */
#include "CGrowBuf.h"

#include <climits>
#include <cstdlib>
#include <cstring>

// A growth of at least 1 keeps the rounding in SetCapacityFor from dividing by zero.
CGrowBuf::CGrowBuf(int cbElement, int nGrowth, int bShrink)
    : m_cbElement(cbElement > 0 ? cbElement : 1), m_nGrowth(nGrowth > 0 ? nGrowth : 1), m_bShrink(bShrink)
{
}

CGrowBuf::CGrowBuf(const CGrowBuf& other)
    : CCollection(), m_cbElement(other.m_cbElement), m_nGrowth(other.m_nGrowth), m_bShrink(other.m_bShrink)
{
    CopyFrom(0, other, 0, other.m_nCount);
}

CGrowBuf& CGrowBuf::operator=(const CGrowBuf& other)
{
    if (this == &other)
        return *this;
    std::free(m_pData);
    m_pData = nullptr;
    m_nCount = 0;
    m_nCapacity = 0;
    // Has to come before CopyFrom, which refuses a source with another element size.
    m_cbElement = other.m_cbElement;
    m_bShrink = other.m_bShrink;
    CopyFrom(0, other, 0, other.m_nCount);
    return *this;
}

CGrowBuf::~CGrowBuf()
{
    std::free(m_pData);
}

int CGrowBuf::SetCapacityFor(int n)
{
    if (n <= 0)
    {
        if (m_bShrink)
        {
            std::free(m_pData);
            m_pData = nullptr;
            m_nCapacity = 0;
        }
        return 1;
    }
    // Rounds up to whole granules, in 64 bits so that the sum cannot overflow: with a growth of
    // 10, 21 records need 30.
    long long wanted = static_cast<long long>(m_nGrowth) * ((static_cast<long long>(n) + m_nGrowth - 1) / m_nGrowth);
    if (wanted > INT_MAX)
        return 0;
    if (wanted == m_nCapacity || (wanted < m_nCapacity && !m_bShrink))
        return 1;
    unsigned long long cb = static_cast<unsigned long long>(wanted) * static_cast<unsigned long long>(m_cbElement);
    if (cb > static_cast<unsigned long long>(INT_MAX))
        return 0;
    // On failure realloc leaves the old block valid, and the members still describe it because
    // they change only after this check.
    BYTE* pNew = static_cast<BYTE*>(std::realloc(m_pData, static_cast<size_t>(cb)));
    if (!pNew)
        return 0;
    if (wanted > m_nCapacity)
        std::memset(pNew + static_cast<size_t>(m_nCapacity) * static_cast<size_t>(m_cbElement), 0,
                    static_cast<size_t>(wanted - m_nCapacity) * static_cast<size_t>(m_cbElement));
    m_pData = pNew;
    m_nCapacity = static_cast<int>(wanted);
    return 1;
}

int CGrowBuf::SetSize(int n)
{
    if (n == m_nCount)
        return 1;
    if (n < 0)
        n = 0;
    if (!SetCapacityFor(n))
        return 0;
    // Spare capacity may still hold records from before a shrink, so zeroing new memory alone
    // would not be enough.
    if (n > m_nCount)
        std::memset(ElementAt(m_nCount), 0, static_cast<size_t>(n - m_nCount) * static_cast<size_t>(m_cbElement));
    m_nCount = n;
    return 1;
}

int CGrowBuf::InsertSpace(int nIndex, int n)
{
    if (nIndex < 0 || nIndex > m_nCount || n < 0)
        return 0;
    if (n == 0)
        return 1;
    if (static_cast<long long>(m_nCount) + n > INT_MAX)
        return 0;
    const int nOld = m_nCount;
    if (!SetSize(nOld + n))
        return 0;
    // Addresses are taken after SetSize, which may have moved the block. Inserting 3 at index 2 of
    // 5 moves records 2 to 4 up to 5 to 7.
    std::memmove(ElementAt(nIndex + n), ElementAt(nIndex), static_cast<size_t>(nOld - nIndex) * static_cast<size_t>(m_cbElement));
    // The gap still holds the old bytes, as SetSize cleared only the records past the old count.
    std::memset(ElementAt(nIndex), 0, static_cast<size_t>(n) * static_cast<size_t>(m_cbElement));
    return 1;
}

int CGrowBuf::RemoveAt(int nIndex, int n)
{
    if (nIndex < 0 || nIndex >= m_nCount || n < 0 || static_cast<long long>(nIndex) + n > m_nCount)
        return 0;
    std::memmove(ElementAt(nIndex), ElementAt(nIndex + n), static_cast<size_t>(m_nCount - nIndex - n) * static_cast<size_t>(m_cbElement));
    const int nNew = m_nCount - n;
    m_nCount = nNew;
    // The result can be ignored: if the smaller block is refused, the larger one stays in use.
    SetCapacityFor(nNew);
    return 1;
}

int CGrowBuf::CopyFrom(int nIndex, const CGrowBuf& source, int nFirst, int nLast)
{
    if (nIndex < 0 || nIndex > m_nCount || nFirst < 0 || nLast < nFirst || nLast > source.m_nCount)
        return 0;
    if (source.m_cbElement != m_cbElement)
        return 0;
    const int n = nLast - nFirst;
    if (n == 0)
        return 1;
    if (static_cast<long long>(nIndex) + n > m_nCount && !SetSize(nIndex + n))
        return 0;
    // Overwrites the records at nIndex rather than inserting. memmove allows overlapping ranges
    // when the source is this same buffer.
    std::memmove(ElementAt(nIndex), source.ElementAt(nFirst), static_cast<size_t>(n) * static_cast<size_t>(m_cbElement));
    return 1;
}
