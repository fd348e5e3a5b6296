#pragma once

#include "Win32.h"
#include "Com.h"

// One chunk of the stream format: an 8-byte length (the whole chunk, header included), a
// 4-byte tag, then the data. Little-endian.
#pragma pack(push, 1)
struct JovChunkHeader
{
    ULONGLONG cbLength;
    DWORD dwTag;
};
#pragma pack(pop)
static_assert(sizeof(JovChunkHeader) == 12);
static_assert(offsetof(JovChunkHeader, dwTag) == 8);

// CChunkWriter: writes one chunk: a length placeholder and the tag first, the length last.
// Ownership: a stack object for one chunk; borrows the stream. Threads: the saving thread.
class CChunkWriter
{
public:
    explicit CChunkWriter(IStream* pStream) : m_pStream(pStream) {}

    // [any] Notes the start, writes the placeholder length and the tag; the count is then 12.
    // A short write gives STG_E_WRITEFAULT.
    HRESULT Begin(WORD wVersion, WORD wClassId);

    // [any] Adds bytes written into the chunk's data by the caller.
    void Add(ULONGLONG cb) { m_cbCount += cb; }

    // [any] Drops the chunk at End: the stream goes back to where the chunk began.
    void SetEmpty() { m_bEmpty = TRUE; }

    // [any] Checks the count against the position, writes the length (or drops an empty
    // chunk) and leaves the stream after the chunk.
    HRESULT End();

    ULONGLONG GetStart() const { return m_ullStart; }
    ULONGLONG GetCount() const { return m_cbCount; }

private:
    ULONGLONG m_ullStart = 0;
    ULONGLONG m_cbCount = 0;
    IStream* m_pStream;
    BOOL m_bEmpty = FALSE;
    DWORD m_dwTag = 0;
};
