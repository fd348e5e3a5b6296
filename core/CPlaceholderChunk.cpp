/*
 * Carries a chunk from load to save without interpreting it: LoadChunk collects header and body in
 * m_kept, and Save writes those bytes back. While m_kept is empty, Save and GetSizeMax go to the
 * base class instead, and PersistData supplies a single zero word.
 */
#include "CPlaceholderChunk.h"

#include "CChunkWriter.h"
#include "CCritSecLock.h"
#include "IPersistTOC.h"
#include "PersistReadBound.h"

#include <cstring>
#include <new>

HRESULT CPlaceholderChunk::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    if (PersistTagVersion(dwTag) != 0)
        return JOV_E_UNKNOWNVERSION;
    DWORD dwReserved = 0;
    return pArchive->Serialize(dwReserved);
}

HRESULT CPlaceholderChunk::LoadChunk(IStream* pStm)
{
    if (!pStm)
        return STG_E_INVALIDPOINTER;
    CCritSecLock lock(m_pLock);
    ULONGLONG ullStart = 0;
    JovChunkHeader header;
    HRESULT hr = ReadOwnChunkHeader(pStm, &ullStart, &header);
    if (FAILED(hr))
        return hr;
    if (header.cbLength > kMaxKeptBytes)
        return STG_E_DOCFILECORRUPT;
    std::vector<BYTE> bytes;
    try
    {
        bytes.resize(static_cast<size_t>(header.cbLength));
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    // Reading the header moved the stream past it, so it is copied in front and only the remaining
    // bytes are read.
    std::memcpy(bytes.data(), &header, sizeof(header));
    const ULONG cbRest = static_cast<ULONG>(header.cbLength - sizeof(header));
    if (cbRest > 0)
    {
        ULONG cbRead = 0;
        hr = pStm->Read(bytes.data() + sizeof(header), cbRest, &cbRead);
        if (FAILED(hr))
            return hr;
        if (cbRead != cbRest)
            return STG_E_READFAULT;
    }
    // Swapped in last, so a failed or short read leaves the previously kept chunk in place.
    m_kept.swap(bytes);
    m_bDirty = 0;
    return S_OK;
}

HRESULT CPlaceholderChunk::Save(IStream* pStm, BOOL fClearDirty)
{
    if (m_kept.empty())
        return CJovPersistObject::Save(pStm, fClearDirty);
    if (!pStm)
        return STG_E_INVALIDPOINTER;
    CCritSecLock lock(m_pLock);
    if (!IsSequential())
    {
        void* pv = nullptr;
        // This path bypasses the base class's Save, so it registers the chunk itself, before
        // writing, while the stream still stands at the chunk's start. A stream without the
        // interface is no error; the chunk is then written without an entry.
        if (SUCCEEDED(pStm->QueryInterface(IID_IPersistTOC, &pv)) && pv)
        {
            IPersistTOC* pToc = static_cast<IPersistTOC*>(pv);
            ULONGLONG ullPos = 0;
            HRESULT hr = PersistReadBound::Tell(pStm, &ullPos);
            if (SUCCEEDED(hr))
                hr = pToc->Register(m_wClassId, ullPos, nullptr);
            pToc->Release();
            if (FAILED(hr))
                return hr;
        }
    }
    ULONG cbWritten = 0;
    HRESULT hr = pStm->Write(m_kept.data(), static_cast<ULONG>(m_kept.size()), &cbWritten);
    if (FAILED(hr))
        return hr;
    if (cbWritten != m_kept.size())
        return STG_E_WRITEFAULT;
    // Only the exact value 1 clears the flag; other nonzero values leave it set.
    if (fClearDirty == 1)
        m_bDirty = 0;
    return S_OK;
}

HRESULT CPlaceholderChunk::GetSizeMax(ULARGE_INTEGER* pcbSize)
{
    if (m_kept.empty())
        return CJovPersistObject::GetSizeMax(pcbSize);
    if (!pcbSize)
        return E_POINTER;
    pcbSize->QuadPart = m_kept.size();
    return S_OK;
}
