#pragma once

// CSegmentedBuffer: the memory of a looping DirectSound buffer cut into segments, with the
// application's side of the hand-over: Lock hands out the bytes of a range (in two parts when
// it wraps), Unlock marks every segment the unlocked parts cover whole as written by the
// application, and the stream's thread marks a segment as taken once it has moved it.
// Ownership: a member of its play or capture buffer.
// Threads: Lock, Unlock and the marks never block and never allocate (atomics); SetSegments
// only while the buffer's stream does not run.

#include "Win32.h"

#include <atomic>
#include <memory>
#include <vector>

class CSegmentedBuffer
{
public:
    // [any] may allocate. cbSize bytes (zeroed), block align for rounding; segments: halves.
    bool Init(DWORD cbSize, DWORD cbBlockAlign);

    // [any] may allocate. The segments end at these byte offsets (ascending, each > 0 and
    // <= size; the last is the size); an empty list means halves.
    void SetSegments(std::vector<DWORD> ends);

    DWORD Size() const
    {
        return m_cbSize;
    }
    BYTE* Data()
    {
        return m_data.get();
    }
    size_t SegmentCount() const
    {
        return m_ends.size();
    }
    DWORD SegmentStart(size_t segment) const
    {
        return segment == 0 ? 0 : m_ends[segment - 1];
    }
    DWORD SegmentEnd(size_t segment) const
    {
        return m_ends[segment];
    }
    // The segment holding a byte offset.
    size_t SegmentAt(DWORD offset) const;
    // The shortest segment's bytes.
    DWORD ShortestSegment() const;

    // [any] never blocks. The parts of a range (offset, bytes) of the buffer; E_INVALIDARG for
    // a range longer than the buffer or an offset outside it.
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* ppv1, LPDWORD pcb1, LPVOID* ppv2, LPDWORD pcb2);
    // [any] never blocks. Marks the segments the parts cover whole as written by the
    // application; E_INVALIDARG for parts outside the buffer.
    HRESULT Unlock(LPVOID pv1, DWORD cb1, LPVOID pv2, DWORD cb2);

    // [any] never blocks. Whether the application has written the segment since the stream
    // took it; the stream's own mark.
    bool IsWritten(size_t segment) const
    {
        return m_written[segment].load(std::memory_order_acquire);
    }
    void MarkTaken(size_t segment)
    {
        m_written[segment].store(false, std::memory_order_release);
    }
    void MarkAllWritten();

private:
    void MarkRange(DWORD start, DWORD end);

    std::unique_ptr<BYTE[]> m_data;
    DWORD m_cbSize = 0;
    DWORD m_cbBlockAlign = 1;
    std::vector<DWORD> m_ends;
    std::unique_ptr<std::atomic<bool>[]> m_written;
};
