/*
 * Keeps a ring of bytes with one atomic flag per segment, which passes ownership between the
 * application and the stream's thread. Init allocates the memory and SetSegments cuts it. After
 * that Lock only computes pointers, while Unlock turns the pointers it gets back into offsets and
 * sets flags through MarkRange. Segments are stored as ascending end offsets, so a segment starts
 * where the one before it ends.
 */
#include "CSegmentedBuffer.h"

#include <algorithm>
#include <cstring>

bool CSegmentedBuffer::Init(DWORD cbSize, DWORD cbBlockAlign)
{
    if (cbSize == 0 || cbBlockAlign == 0 || cbSize % cbBlockAlign != 0)
        return false;
    m_data.reset(new (std::nothrow) BYTE[cbSize]);
    if (!m_data)
        return false;
    std::memset(m_data.get(), 0, cbSize);
    m_cbSize = cbSize;
    m_cbBlockAlign = cbBlockAlign;
    SetSegments({});
    return true;
}

void CSegmentedBuffer::SetSegments(std::vector<DWORD> ends)
{
    if (ends.empty())
    {
        // Rounded down to whole blocks, the rest goes to the second half: 12 bytes with block
        // align 4 give segments of 4 and 8 bytes. A buffer of a single block gives 0 here and
        // stays one segment.
        const DWORD half = m_cbSize / 2 / m_cbBlockAlign * m_cbBlockAlign;
        if (half > 0)
            ends.push_back(half);
        ends.push_back(m_cbSize);
    }
    m_ends = std::move(ends);
    m_written.reset(new std::atomic<bool>[m_ends.size()]);
    MarkAllWritten();
}

size_t CSegmentedBuffer::SegmentAt(DWORD offset) const
{
    // The first end beyond the offset names the segment: with ends 400 and 800, offset 399 is in
    // segment 0 and 400 in segment 1. The modulo wraps offset 800, the buffer's size, to segment
    // 0.
    return static_cast<size_t>(std::upper_bound(m_ends.begin(), m_ends.end(), offset) - m_ends.begin()) % m_ends.size();
}

DWORD CSegmentedBuffer::ShortestSegment() const
{
    DWORD shortest = m_cbSize;
    for (size_t i = 0; i < m_ends.size(); ++i)
        shortest = std::min(shortest, SegmentEnd(i) - SegmentStart(i));
    return shortest;
}

HRESULT CSegmentedBuffer::Lock(DWORD offset, DWORD bytes, LPVOID* ppv1, LPDWORD pcb1, LPVOID* ppv2, LPDWORD pcb2)
{
    if (!ppv1 || !pcb1)
        return E_INVALIDARG;
    *ppv1 = nullptr;
    *pcb1 = 0;
    if (ppv2)
        *ppv2 = nullptr;
    if (pcb2)
        *pcb2 = 0;
    if (offset >= m_cbSize || bytes == 0 || bytes > m_cbSize)
        return E_INVALIDARG;
    // With 800 bytes, locking 400 at offset 600 gives 200 bytes there and 200 at the start.
    const DWORD first = std::min(bytes, m_cbSize - offset);
    if (first < bytes && (!ppv2 || !pcb2))
        return E_INVALIDARG;
    *ppv1 = m_data.get() + offset;
    *pcb1 = first;
    if (first < bytes)
    {
        *ppv2 = m_data.get();
        *pcb2 = bytes - first;
    }
    return S_OK;
}

HRESULT CSegmentedBuffer::Unlock(LPVOID pv1, DWORD cb1, LPVOID pv2, DWORD cb2)
{
    const BYTE* begin = m_data.get();
    auto inside = [&](LPVOID pv, DWORD cb) {
        const auto* p = static_cast<const BYTE*>(pv);
        return !pv || (p >= begin && p + cb <= begin + m_cbSize);
    };
    if (!inside(pv1, cb1) || !inside(pv2, cb2))
        return E_INVALIDARG;
    if (pv1 && cb1)
        MarkRange(static_cast<DWORD>(static_cast<const BYTE*>(pv1) - begin), static_cast<DWORD>(static_cast<const BYTE*>(pv1) - begin) + cb1);
    if (pv2 && cb2)
        MarkRange(static_cast<DWORD>(static_cast<const BYTE*>(pv2) - begin), static_cast<DWORD>(static_cast<const BYTE*>(pv2) - begin) + cb2);
    return S_OK;
}

void CSegmentedBuffer::MarkRange(DWORD start, DWORD end)
{
    for (size_t i = 0; i < m_ends.size(); ++i)
    {
        // A segment covered only in part keeps its flag, and separate calls do not add up. The
        // release store pairs with the acquire in IsWritten, so whoever sees the flag also sees
        // the bytes.
        if (SegmentStart(i) >= start && SegmentEnd(i) <= end)
            m_written[i].store(true, std::memory_order_release);
    }
}

void CSegmentedBuffer::MarkAllWritten()
{
    for (size_t i = 0; i < m_ends.size(); ++i)
        m_written[i].store(true, std::memory_order_release);
}
