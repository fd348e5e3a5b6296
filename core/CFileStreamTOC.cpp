/*
 * Adds a header and a table of contents to the file stream. A save calls WriteHeader, writes its
 * data and ends with WriteTOCAndHeader, which appends the table and then stores its position in
 * the header at the front. A load follows that position in ReadHeaderAndTOC, while the constructor
 * instead searches the chunks for a table and needs no header. m_bWritten keeps the table from
 * being written again by the destructor.
 */
#include "CFileStreamTOC.h"

#include "CChunkWriter.h"
#include "ComApi.h"

#include <cstring>

CFileStreamTOC::CFileStreamTOC(CFile* pFile, BOOL bSaving, WORD wExpectedFirstClassId, HRESULT* phr)
    : CFileStream(pFile), m_bSaving(bSaving)
{
    HRESULT hr = S_OK;
    if (!bSaving)
    {
        ULONGLONG ullNoted = 0;
        hr = Tell(&ullNoted);
        if (SUCCEEDED(hr))
        {
            hr = FindTOCChunk(wExpectedFirstClassId);
            // On success the stream stands at the start of the table's chunk, where Load has to
            // begin.
            if (hr == S_OK)
            {
                hr = m_toc.Load(this);
                if (FAILED(hr))
                    m_toc.Clear();
                hr = SUCCEEDED(hr) ? S_OK : S_FALSE;
            }
            else
                hr = S_FALSE;
            // Goes back whether or not a table was found; a failure here outranks the other
            // results, since the caller could not read on from the right place.
            HRESULT hrSeek = SeekTo(ullNoted);
            if (FAILED(hrSeek))
                hr = hrSeek;
        }
    }
    if (phr)
        *phr = hr;
}

CFileStreamTOC::~CFileStreamTOC()
{
    // Runs while the base stream is still alive, so a table written here passes through
    // write-behind and is flushed by the base destructor. Its result is dropped.
    FlushTOC();
}

HRESULT CFileStreamTOC::QueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IPersistTOC)
        return m_toc.QueryInterface(riid, ppv);
    return CFileStream::QueryInterface(riid, ppv);
}

HRESULT CFileStreamTOC::Tell(ULONGLONG* pullPos)
{
    // A move of 0 from the current position changes nothing and reports where the stream is.
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER pos = {};
    HRESULT hr = Seek(zero, STREAM_SEEK_CUR, &pos);
    *pullPos = SUCCEEDED(hr) ? pos.QuadPart : 0;
    return hr;
}

HRESULT CFileStreamTOC::SeekTo(ULONGLONG ullPos)
{
    // A larger value would turn negative in the signed move.
    if (ullPos > static_cast<ULONGLONG>(0x7FFFFFFFFFFFFFFFLL))
        return STG_E_INVALIDFUNCTION;
    LARGE_INTEGER move;
    move.QuadPart = static_cast<LONGLONG>(ullPos);
    return Seek(move, STREAM_SEEK_SET, nullptr);
}

HRESULT CFileStreamTOC::WriteHeader()
{
    HRESULT hr = Tell(&m_ullHeaderPosition);
    if (FAILED(hr))
        return hr;
    // Until the table is written, 0 marks the file as having none, which ReadHeaderAndTOC answers
    // with S_FALSE.
    m_header.m_ullTocPosition = 0;
    return m_header.Save(this, TRUE);
}

HRESULT CFileStreamTOC::ReadHeaderAndTOC()
{
    HRESULT hr = Tell(&m_ullHeaderPosition);
    if (FAILED(hr))
        return hr;
    hr = m_header.Load(this);
    if (FAILED(hr))
        return hr;
    ULONGLONG ullAfterHeader = 0;
    hr = Tell(&ullAfterHeader);
    if (FAILED(hr))
        return hr;
    const ULONGLONG ullToc = m_header.m_ullTocPosition;
    if (ullToc == 0)
        return S_FALSE;   // saved without a table: objects are read in place

    hr = SeekTo(ullToc);
    if (SUCCEEDED(hr))
        hr = m_toc.Load(this);
    // A table loaded halfway must not answer lookups.
    if (FAILED(hr))
        m_toc.Clear();
    const HRESULT hrBack = SeekTo(ullAfterHeader);
    if (FAILED(hrBack))
        return hrBack;
    return SUCCEEDED(hr) ? S_OK : S_FALSE;
}

HRESULT CFileStreamTOC::WriteTOCAndHeader()
{
    if (!m_bSaving || m_bWritten)
        return S_OK;
    ULONGLONG ullToc = 0;
    HRESULT hr = Tell(&ullToc);
    if (FAILED(hr))
        return hr;
    hr = m_toc.Save(this, TRUE);
    if (FAILED(hr))
        return hr;
    // Set before the header is rewritten, so a failure there does not make the destructor append a
    // second table.
    m_bWritten = TRUE;
    hr = SeekTo(m_ullHeaderPosition);
    if (FAILED(hr))
        return hr;
    // This save goes over the first header, so it must take the same number of bytes or it would
    // run into the data behind it.
    m_header.m_ullTocPosition = ullToc;
    return m_header.Save(this, TRUE);
}

HRESULT CFileStreamTOC::FlushTOC()
{
    if (!m_bSaving || m_bWritten)
        return S_OK;
    // Set before the save, so a failed attempt is not repeated by the destructor.
    m_bWritten = TRUE;
    return m_toc.Save(this, TRUE);
}

HRESULT CFileStreamTOC::FindTOCChunk(WORD wExpectedClassId)
{
    ULONGLONG ullLength = 0;
    {
        // Without the name there is no task memory to free.
        STATSTG stat;
        HRESULT hr = Stat(&stat, STATFLAG_NONAME);
        if (FAILED(hr))
            return hr;
        ullLength = stat.cbSize.QuadPart;
    }
    bool bFirst = true;
    for (;;)
    {
        ULONGLONG p = 0;
        HRESULT hr = Tell(&p);
        if (FAILED(hr))
            return hr;
        ULONGLONG cbChunk = 0;
        ULONG cbRead = 0;
        hr = Read(&cbChunk, 8, &cbRead);
        if (FAILED(hr))
            return hr;
        // Too few bytes for a length means the chunks ended without a table.
        if (cbRead != 8)
            return STG_E_INVALIDFUNCTION;
        if (cbChunk == 0)
        {
            SeekTo(p);
            return STG_E_READFAULT;
        }
        DWORD dwTag = 0;
        hr = Read(&dwTag, 4, &cbRead);
        if (FAILED(hr))
            return hr;
        if (cbRead != 4)
            return STG_E_READFAULT;
        // Checks only the first chunk, to tell early that the stream does not stand at the
        // expected data.
        if (bFirst && PersistTagClassId(dwTag) != wExpectedClassId)
        {
            SeekTo(p);
            return STG_E_INVALIDFUNCTION;
        }
        bFirst = false;
        if (PersistTagClassId(dwTag) == CJovPersistTOC::kClassId)
            return SeekTo(p);
        // A length shorter than a chunk header would walk backwards for ever, and one past
        // the end of the file names nothing.
        if (cbChunk < sizeof(JovChunkHeader) || p > ullLength || cbChunk > ullLength - p)
        {
            SeekTo(p);
            return STG_E_DOCFILECORRUPT;
        }
        // The length counts from the chunk's start, header included: a chunk of 40 bytes at 100
        // leads to 140. One that ends exactly at the file's end passes, and the next read then
        // ends the walk.
        hr = SeekTo(p + cbChunk);
        if (FAILED(hr))
            return hr;
    }
}
