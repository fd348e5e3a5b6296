/*
 * Frames an object's data as length-prefixed chunks on a stream and reads them back within bounds.
 * Save writes the headers and calls SaveVersion for each version; Load chooses between stream
 * order and a position from the table of contents, and LoadChunk then checks the headers and hands
 * each known version to LoadVersion. The derived class's PersistData moves the actual data and
 * serves loading, saving and size counting alike. Version sizes are measured rather than reported
 * by PersistData, so loading and saving must agree byte for byte.
 */
#include "CJovPersistObject.h"

#include "CChunkWriter.h"
#include "CCritSecLock.h"
#include "CNullWriteStream.h"
#include "IPersistTOC.h"
#include "PersistReadBound.h"

namespace
{
    // Holds a counted interface for the life of a scope.
    template <typename T>
    struct CReleaser
    {
        T* p = nullptr;
        ~CReleaser()
        {
            if (p)
                p->Release();
        }
    };

    // The table is reached through the stream itself. The returned pointer is already counted, so
    // the caller has to release it, which CReleaser does; null means that the stream has no table.
    IPersistTOC* QueryTOC(IStream* pStm)
    {
        void* pv = nullptr;
        if (SUCCEEDED(pStm->QueryInterface(IID_IPersistTOC, &pv)) && pv)
            return static_cast<IPersistTOC*>(pv);
        return nullptr;
    }

    // The key of a class's next chunk when the stream's table of contents is in indexed mode:
    // S_OK with *pdwKey and the table held in toc; S_FALSE when the stream is read in order.
    HRESULT NextIndexedKey(IStream* pStm, WORD wClassId, CReleaser<IPersistTOC>& toc, DWORD* pdwKey)
    {
        toc.p = QueryTOC(pStm);
        DWORD dwMode = 0;
        if (!toc.p || FAILED(toc.p->GetMode(&dwMode)) || dwMode != 1)
            return S_FALSE;
        // Asking for a key uses it up: CJovPersistTOC advances its counter on each call. Load
        // therefore passes the key on to LoadIndexed instead of asking a second time.
        HRESULT hr = toc.p->NextKey(wClassId, pdwKey);
        return FAILED(hr) ? hr : S_OK;
    }

    // Reads a chunk header at ullStart, which must lie wholly before ullLimit.
    HRESULT ReadHeader(IStream* pStm, ULONGLONG ullStart, ULONGLONG ullLimit, JovChunkHeader* pHeader)
    {
        // The comparison comes before the subtraction because the values are unsigned: a start
        // beyond the limit would wrap to a huge remainder and pass the size test.
        if (ullLimit != PersistReadBound::kNone && (ullStart > ullLimit || ullLimit - ullStart < sizeof(JovChunkHeader)))
            return STG_E_READFAULT;
        ULONG cbRead = 0;
        HRESULT hr = pStm->Read(pHeader, sizeof(JovChunkHeader), &cbRead);
        if (FAILED(hr))
            return hr;
        // A stream may report success and still deliver fewer bytes, so the count is tested
        // separately.
        if (cbRead != sizeof(JovChunkHeader))
            return STG_E_READFAULT;
        return S_OK;
    }

    // A chunk's length must cover its own header and stay inside what encloses it.
    bool IsLengthSound(ULONGLONG cbLength, ULONGLONG ullStart, ULONGLONG ullLimit)
    {
        if (cbLength < sizeof(JovChunkHeader))
            return false;
        // Without an enclosing limit the chunk's end must still fit a signed 64-bit offset, the
        // type that IStream::Seek takes. This also keeps start plus length from overflowing in the
        // callers.
        if (ullLimit == PersistReadBound::kNone)
            return cbLength <= (~0ULL >> 1) - ullStart;
        return ullStart <= ullLimit && cbLength <= ullLimit - ullStart;
    }
}

// IUnknown is inherited through both stream interfaces. It is answered through IPersistStreamInit
// each time, so that callers comparing IUnknown pointers see one identity.
HRESULT CJovPersistObject::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IPersistStream)
        *ppv = static_cast<IPersistStream*>(this);
    else if (riid == IID_IUnknown || riid == IID_IPersistStreamInit)
        *ppv = static_cast<IPersistStreamInit*>(this);
    else
        return E_NOTIMPL;
    AddRef();
    return S_OK;
}

ULONG CJovPersistObject::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

ULONG CJovPersistObject::Release()
{
    return static_cast<ULONG>(InterlockedDecrement(&m_cRef));
}

HRESULT CJovPersistObject::GetClassID(CLSID* pClassID)
{
    if (!pClassID)
        return E_POINTER;
    *pClassID = CLSID_NULL;
    // The 16-bit class id used in chunk tags is no CLSID, so there is none to give. S_FALSE still
    // passes SUCCEEDED, and a caller that needs a real CLSID must test for it.
    return S_FALSE;
}

HRESULT CJovPersistObject::IsDirty()
{
    CCritSecLock lock(m_pLock);
    return m_bDirty ? S_OK : S_FALSE;
}

HRESULT CJovPersistObject::CheckTag(DWORD dwTag)
{
    // Only versions above the current one are refused. Those below the oldest pass, because
    // LoadChunk hands over old single-version chunks with their own tag.
    if (PersistTagClassId(dwTag) != m_wClassId || PersistTagVersion(dwTag) > GetCurrentVersion())
        return E_INVALIDARG;
    return S_OK;
}

// Expects the stream just behind the chunk header and cbSize without that header; LoadChunk
// subtracts it before the call.
HRESULT CJovPersistObject::LoadVersion(DWORD dwTag, IStream* pStm, ULONGLONG cbSize)
{
    HRESULT hr = CheckTag(dwTag);
    if (FAILED(hr))
        return hr;
    if (!pStm)
        return STG_E_INVALIDPOINTER;
    ULONGLONG ullStart = 0;
    hr = PersistReadBound::Tell(pStm, &ullStart);
    if (FAILED(hr))
        return hr;
    ULONGLONG ullEnd = ullStart + cbSize;
    CPersistArchive archive(pStm, FALSE, TRUE);
    archive.SetReadBounds(ullStart, ullEnd);
    {
        // The archive has its own bounds, but nested objects read the stream directly and find
        // their limit through ForStream, so the same end is set for the stream as well.
        PersistReadBound::CScope bound(pStm, ullEnd);
        hr = PersistData(dwTag, &archive);
    }
    if (FAILED(hr))
        return hr;
    // The version's data must have been read exactly: anything else misplaces every later read.
    ULONGLONG ullPos = 0;
    HRESULT hrPos = PersistReadBound::Tell(pStm, &ullPos);
    if (FAILED(hrPos))
        return hrPos;
    if (ullPos != ullEnd)
        return STG_E_DOCFILECORRUPT;
    return hr;
}

HRESULT CJovPersistObject::SaveVersion(DWORD dwTag, IStream* pStm, ULONGLONG* pcbWritten, BOOL fClearDirty)
{
    HRESULT hr = CheckTag(dwTag);
    if (FAILED(hr))
        return hr;
    if (!pcbWritten)
        return E_POINTER;
    *pcbWritten = 0;
    CPersistArchive archive(pStm, TRUE, fClearDirty);
    ULONGLONG ullBefore = 0;
    // The size is the distance the stream moves, so nested objects are counted too: position 100
    // before and 140 after gives 40.
    hr = PersistReadBound::Tell(pStm, &ullBefore);
    if (FAILED(hr))
        return hr;
    hr = PersistData(dwTag, &archive);
    if (FAILED(hr))
        return hr;
    ULONGLONG ullAfter = 0;
    HRESULT hrPos = PersistReadBound::Tell(pStm, &ullAfter);
    if (FAILED(hrPos))
        return hrPos;
    *pcbWritten = ullAfter - ullBefore;
    return hr;
}

HRESULT CJovPersistObject::GetVersionSize(DWORD dwTag, ULONGLONG* pcbSize)
{
    HRESULT hr = CheckTag(dwTag);
    if (FAILED(hr))
        return hr;
    if (!pcbSize)
        return E_POINTER;
    // The size comes from a dry run of PersistData into a counting stream, so it costs about as
    // much work as serializing the data.
    CNullWriteStream counter;
    HRESULT hrData;
    {
        CPersistArchive archive;
        archive.InitSizing(&counter, 1, 0);
        hrData = PersistData(dwTag, &archive);
    }
    *pcbSize = counter.GetSize();
    // The size is stored even when the dry run failed, so callers must test the result before they
    // use it.
    return hrData;
}

HRESULT CJovPersistObject::Save(IStream* pStm, BOOL fClearDirty)
{
    if (!pStm)
        return STG_E_INVALIDPOINTER;
    CCritSecLock lock(m_pLock);

    const WORD wCurrent = GetCurrentVersion();
    CChunkWriter chunk(pStm);
    HRESULT hr = chunk.Begin(wCurrent, m_wClassId);
    if (FAILED(hr))
        return hr;

    // Registration comes before the data so that an outer object gets its key ahead of nested
    // objects of the same class. Loading asks for keys in that order too, before it reads each
    // chunk.
    if (!IsSequential())
    {
        CReleaser<IPersistTOC> toc;
        toc.p = QueryTOC(pStm);
        if (toc.p)
        {
            hr = toc.p->Register(m_wClassId, chunk.GetStart(), nullptr);
            if (FAILED(hr))
                return hr;
        }
    }

    if (wCurrent == m_wOldestVersion)
    {
        ULONGLONG cb = 0;
        hr = SaveVersion(MakePersistTag(m_wClassId, wCurrent), pStm, &cb, fClearDirty);
        if (FAILED(hr))
            return hr;
        if (cb == 0)
            chunk.SetEmpty();
        else
            chunk.Add(cb);
    }
    else
    {
        // The counter is a DWORD because a WORD would wrap from 65535 to 0 and never exceed a
        // current version of 65535. Oldest 0 and current 2 give three sub-chunks, in the order 0,
        // 1, 2 that LoadChunk relies on to stop at the last.
        for (DWORD v = m_wOldestVersion; v <= wCurrent; ++v)
        {
            CChunkWriter sub(pStm);
            hr = sub.Begin(static_cast<WORD>(v), m_wClassId);
            if (FAILED(hr))
                return hr;
            ULONGLONG cb = 0;
            hr = SaveVersion(MakePersistTag(m_wClassId, static_cast<WORD>(v)), pStm, &cb, fClearDirty);
            if (FAILED(hr))
                return hr;
            sub.Add(cb);
            // The outer length has to cover whole sub-chunks, headers included, since LoadChunk
            // requires the last one to end exactly where the outer chunk ends.
            chunk.Add(sub.GetCount());
            hr = sub.End();
            if (FAILED(hr))
                return hr;
        }
    }
    hr = chunk.End();
    if (FAILED(hr))
        return hr;
    // The flag is cleared only for the exact value 1, and only after the chunk was completed, so a
    // failed save leaves this object dirty.
    if (fClearDirty == 1)
        m_bDirty = 0;
    return S_OK;
}

HRESULT CJovPersistObject::ReadOwnChunkHeader(IStream* pStm, ULONGLONG* pullStart, JovChunkHeader* pHeader)
{
    HRESULT hr = PersistReadBound::Tell(pStm, pullStart);
    if (FAILED(hr))
        return hr;
    // The limit is the one set by the innermost enclosing scope on this stream, so a nested object
    // cannot claim more than its parent's chunk holds.
    const ULONGLONG ullLimit = PersistReadBound::ForStream(pStm);
    hr = ReadHeader(pStm, *pullStart, ullLimit, pHeader);
    if (FAILED(hr))
        return hr;
    if (PersistTagClassId(pHeader->dwTag) != m_wClassId)
        return STG_E_INVALIDHEADER;
    if (!IsLengthSound(pHeader->cbLength, *pullStart, ullLimit))
        return STG_E_DOCFILECORRUPT;
    return S_OK;
}

HRESULT CJovPersistObject::LoadChunk(IStream* pStm)
{
    if (!pStm)
        return STG_E_INVALIDPOINTER;
    CCritSecLock lock(m_pLock);

    ULONGLONG ullStart = 0;
    JovChunkHeader header;
    HRESULT hr = ReadOwnChunkHeader(pStm, &ullStart, &header);
    if (FAILED(hr))
        return hr;

    // The stored length includes the header: a chunk at 100 with length 60 ends at 160.
    const ULONGLONG ullEnd = ullStart + header.cbLength;
    const WORD wOuterVersion = PersistTagVersion(header.dwTag);
    // A version at or below the oldest has its data directly behind the header; a higher one is
    // followed by sub-chunks. This mirrors the two branches of Save.
    if (wOuterVersion <= m_wOldestVersion)
    {
        PersistReadBound::CScope bound(pStm, ullEnd);
        return LoadVersion(header.dwTag, pStm, header.cbLength - sizeof(JovChunkHeader));
    }

    ULONGLONG ullPos = ullStart + sizeof(JovChunkHeader);
    for (;;)
    {
        JovChunkHeader sub;
        hr = ReadHeader(pStm, ullPos, ullEnd, &sub);
        // ReadHeader reports the same code when the chunk has too few bytes left and when the
        // stream itself runs dry. Only the first case is turned into corruption; the second stays
        // a read fault.
        if (hr == STG_E_READFAULT && ullPos <= ullEnd && ullEnd - ullPos < sizeof(JovChunkHeader))
            return STG_E_DOCFILECORRUPT;   // the run ends before the outer version's sub-chunk
        if (FAILED(hr))
            return hr;
        if (!IsLengthSound(sub.cbLength, ullPos, ullEnd))
            return STG_E_DOCFILECORRUPT;
        const WORD wSubVersion = PersistTagVersion(sub.dwTag);
        // The outer tag carries the highest version in the run, so a higher sub-version or another
        // class means that this is not a sub-chunk of this object.
        if (PersistTagClassId(sub.dwTag) != m_wClassId || wSubVersion > wOuterVersion)
            return STG_E_INVALIDHEADER;
        const ULONGLONG ullSubEnd = ullPos + sub.cbLength;
        if (wSubVersion > GetCurrentVersion())
        {
            // Written by a newer program: step over it.
            hr = PersistReadBound::SeekTo(pStm, ullSubEnd);
        }
        else
        {
            PersistReadBound::CScope bound(pStm, ullSubEnd);
            hr = LoadVersion(sub.dwTag, pStm, sub.cbLength - sizeof(JovChunkHeader));
        }
        if (FAILED(hr))
            return hr;
        ullPos = ullSubEnd;
        // The run ends at the outer version, not at a byte count. With outer version 2 and current
        // version 1, versions 0 and 1 are loaded, 2 is stepped over and the loop stops. Each
        // sub-chunk is at least a header long, so the position advances on every pass.
        if (wSubVersion >= wOuterVersion)
            break;
    }
    // Bytes left behind the last sub-chunk mean that the outer length and the contents disagree.
    if (ullPos != ullEnd)
        return STG_E_UNKNOWN;
    m_bDirty = 0;
    return S_OK;
}

HRESULT CJovPersistObject::SkipChunk(IStream* pStm)
{
    if (!pStm)
        return STG_E_INVALIDPOINTER;
    CCritSecLock lock(m_pLock);
    ULONGLONG ullStart = 0;
    HRESULT hr = PersistReadBound::Tell(pStm, &ullStart);
    if (FAILED(hr))
        return hr;
    const ULONGLONG ullLimit = PersistReadBound::ForStream(pStm);
    // Only the 8-byte length at the front of the header is needed to skip, so neither the class
    // nor the version is checked here.
    if (ullLimit != PersistReadBound::kNone && (ullStart > ullLimit || ullLimit - ullStart < 8))
        return STG_E_READFAULT;
    ULONGLONG cbLength = 0;
    ULONG cbRead = 0;
    hr = pStm->Read(&cbLength, 8, &cbRead);
    if (FAILED(hr))
        return hr;
    if (cbRead != 8)
        return STG_E_READFAULT;
    if (!IsLengthSound(cbLength, ullStart, ullLimit))
        return STG_E_DOCFILECORRUPT;
    // The length counts from the chunk's start, not from behind the 8 bytes just read: start 100
    // and length 60 lead to 160.
    hr = PersistReadBound::SeekTo(pStm, ullStart + cbLength);
    if (FAILED(hr))
        return hr;
    m_bDirty = 0;
    return S_OK;
}

HRESULT CJovPersistObject::Load(IStream* pStm)
{
    if (!pStm)
        return STG_E_INVALIDPOINTER;
    if (!IsSequential())
    {
        CReleaser<IPersistTOC> toc;
        DWORD dwKey = 0;
        HRESULT hr = NextIndexedKey(pStm, m_wClassId, toc, &dwKey);
        if (FAILED(hr))
            return hr;
        // Restore is 0, so the stream stays behind the chunk that the table pointed to. S_FALSE
        // falls through to reading at the current position.
        if (hr == S_OK)
            return LoadIndexed(pStm, dwKey, 0);
    }
    return LoadChunk(pStm);
}

HRESULT CJovPersistObject::LoadIndexed(IStream* pStm, DWORD dwKey, BOOL bRestore)
{
    if (!pStm)
        return STG_E_INVALIDPOINTER;
    CReleaser<IPersistTOC> toc;
    toc.p = QueryTOC(pStm);
    if (!toc.p)
        return S_OK;
    if (IsSequential())
        return LoadChunk(pStm);

    ULONGLONG ullNoted = 0;
    HRESULT hr;
    if (bRestore)
    {
        hr = PersistReadBound::Tell(pStm, &ullNoted);
        if (FAILED(hr))
            return hr;
    }
    ULONGLONG ullPos = 0;
    // A key missing from the table is no error: the chunk is then read from the current position.
    if (SUCCEEDED(toc.p->Lookup(m_wClassId, dwKey, &ullPos)))
    {
        hr = PersistReadBound::SeekTo(pStm, ullPos);
        if (FAILED(hr))
            return hr;
        // The table may point anywhere in the stream: only the stream's end bounds the read.
        PersistReadBound::CScope bound(pStm, PersistReadBound::kNone);
        hr = LoadChunk(pStm);
    }
    else
    {
        hr = LoadChunk(pStm);
    }
    // The old position is restored only after a successful load; on failure the stream stays where
    // reading stopped.
    if (SUCCEEDED(hr) && bRestore)
    {
        HRESULT hrSeek = PersistReadBound::SeekTo(pStm, ullNoted);
        if (FAILED(hrSeek))
            return hrSeek;
    }
    return hr;
}

HRESULT CJovPersistObject::Skip(IStream* pStm)
{
    if (!pStm)
        return STG_E_INVALIDPOINTER;
    if (!IsSequential())
    {
        CReleaser<IPersistTOC> toc;
        DWORD dwKey = 0;
        HRESULT hr = NextIndexedKey(pStm, m_wClassId, toc, &dwKey);
        if (FAILED(hr))
            return hr;
        if (hr == S_OK)
        {
            ULONGLONG ullPos = 0;
            // When the lookup fails, control drops to the final SkipChunk at the current position.
            // The key is used up either way, so the next object of this class gets the following
            // one.
            if (SUCCEEDED(toc.p->Lookup(m_wClassId, dwKey, &ullPos)))
            {
                hr = PersistReadBound::SeekTo(pStm, ullPos);
                if (FAILED(hr))
                    return hr;
                PersistReadBound::CScope bound(pStm, PersistReadBound::kNone);
                return SkipChunk(pStm);
            }
        }
    }
    return SkipChunk(pStm);
}

HRESULT CJovPersistObject::GetSizeMax(ULARGE_INTEGER* pcbSize)
{
    if (!pcbSize)
        return E_POINTER;
    CCritSecLock lock(m_pLock);
    // The sum follows the layout that Save writes, so the two must change together. With oldest 0,
    // current 2 and 10 bytes per version it is 30 bytes plus four headers, one outer and three
    // inner.
    const WORD wCurrent = GetCurrentVersion();
    ULONGLONG total = 0;
    if (wCurrent == m_wOldestVersion)
    {
        ULONGLONG cb = 0;
        HRESULT hr = GetVersionSize(MakePersistTag(m_wClassId, wCurrent), &cb);
        if (FAILED(hr))
            return hr;
        total = cb + sizeof(JovChunkHeader);
    }
    else
    {
        total = sizeof(JovChunkHeader);
        for (DWORD v = m_wOldestVersion; v <= wCurrent; ++v)
        {
            ULONGLONG cb = 0;
            HRESULT hr = GetVersionSize(MakePersistTag(m_wClassId, static_cast<WORD>(v)), &cb);
            if (FAILED(hr))
                return hr;
            total += cb + sizeof(JovChunkHeader);
        }
    }
    pcbSize->QuadPart = total;
    return S_OK;
}
