#include "CChunkWriter.h"

#include "IJovPersist.h"
#include "PersistReadBound.h"

HRESULT CChunkWriter::Begin(WORD wVersion, WORD wClassId)
{
    HRESULT hr = PersistReadBound::Tell(m_pStream, &m_ullStart);
    if (FAILED(hr))
        return hr;
    m_cbCount = 8;
    ULONG cbWritten = 0;
    hr = m_pStream->Write(&m_cbCount, 8, &cbWritten);
    if (FAILED(hr))
        return hr;
    if (cbWritten != 8)
        return STG_E_WRITEFAULT;
    m_dwTag = MakePersistTag(wClassId, wVersion);
    hr = m_pStream->Write(&m_dwTag, 4, &cbWritten);
    if (FAILED(hr))
        return hr;
    if (cbWritten != 4)
        return STG_E_WRITEFAULT;
    m_cbCount = 12;
    return S_OK;
}

HRESULT CChunkWriter::End()
{
    ULONGLONG ullEnd = 0;
    HRESULT hr = PersistReadBound::Tell(m_pStream, &ullEnd);
    if (FAILED(hr))
        return hr;
    if (ullEnd - m_ullStart != m_cbCount)
        return STG_E_WRITEFAULT;
    hr = PersistReadBound::SeekTo(m_pStream, m_ullStart);
    if (FAILED(hr))
        return hr;
    if (m_bEmpty)
        return S_OK;
    ULONG cbWritten = 0;
    hr = m_pStream->Write(&m_cbCount, 8, &cbWritten);
    if (FAILED(hr))
        return hr;
    if (cbWritten != 8)
        return STG_E_WRITEFAULT;
    return PersistReadBound::SeekTo(m_pStream, ullEnd);
}
