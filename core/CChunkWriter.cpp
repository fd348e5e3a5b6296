/*
 * Frames one chunk on a seekable stream: Begin writes a 12-byte header, the caller writes the data
 * to the stream itself and reports its size through Add, and End checks that total before patching
 * in the real length.
 */
#include "CChunkWriter.h"

#include "IJovPersist.h"
#include "PersistReadBound.h"

namespace
{
    // Writes all cb bytes; a short write is STG_E_WRITEFAULT.
    HRESULT WriteAll(IStream* pStream, const void* pv, ULONG cb)
    {
        ULONG cbWritten = 0;
        HRESULT hr = pStream->Write(pv, cb, &cbWritten);
        if (FAILED(hr))
            return hr;
        return cbWritten == cb ? S_OK : STG_E_WRITEFAULT;
    }
}

HRESULT CChunkWriter::Begin(WORD wVersion, WORD wClassId)
{
    HRESULT hr = PersistReadBound::Tell(m_pStream, &m_ullStart);
    if (FAILED(hr))
        return hr;
    m_cbCount = 8;
    hr = WriteAll(m_pStream, &m_cbCount, 8);
    if (FAILED(hr))
        return hr;
    m_dwTag = MakePersistTag(wClassId, wVersion);
    hr = WriteAll(m_pStream, &m_dwTag, 4);
    if (FAILED(hr))
        return hr;
    // The count starts at the header size, 8 + 4, because the stored length covers the header too.
    m_cbCount = 12;
    return S_OK;
}

HRESULT CChunkWriter::End()
{
    ULONGLONG ullEnd = 0;
    HRESULT hr = PersistReadBound::Tell(m_pStream, &ullEnd);
    if (FAILED(hr))
        return hr;
    // With 100 data bytes reported, both sides must be 112; a caller that wrote without calling
    // Add fails here.
    if (ullEnd - m_ullStart != m_cbCount)
        return STG_E_WRITEFAULT;
    hr = PersistReadBound::SeekTo(m_pStream, m_ullStart);
    if (FAILED(hr))
        return hr;
    // The position is already back at the chunk's start, so the next write overlays it.
    if (m_bEmpty)
        return S_OK;
    hr = WriteAll(m_pStream, &m_cbCount, 8);
    if (FAILED(hr))
        return hr;
    return PersistReadBound::SeekTo(m_pStream, ullEnd);
}
