/*
 * Holds the reference count, format, flags and cursor of a play buffer and answers the calls that
 * only read them. The derived buffer moves m_cursor as it plays and says through IsLost whether
 * Lock must refuse. SegmentEndsOf turns an application's notification offsets into the ends at
 * which the buffer can be divided into segments.
 */
#include "CDirectSoundPlayBufferBase.h"

#include "DirectSoundCommon.h"

#include <algorithm>

CDirectSoundPlayBufferBase::CDirectSoundPlayBufferBase(const WAVEFORMATEX& format, DWORD dwFlags)
    : m_format(format), m_dwFlags(dwFlags)
{
}

CDirectSoundPlayBufferBase::~CDirectSoundPlayBufferBase() = default;

HRESULT CDirectSoundPlayBufferBase::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // IDirectSoundNotify is offered only to buffers created with DSBCAPS_CTRLPOSITIONNOTIFY;
    // without that flag the query falls through to the derived buffer.
    if (riid == IID_IUnknown || riid == IID_IDirectSoundBuffer)
        *ppv = static_cast<IDirectSoundBuffer*>(this);
    else if (riid == IID_IDirectSoundNotify && (m_dwFlags & DSBCAPS_CTRLPOSITIONNOTIFY))
        *ppv = static_cast<IDirectSoundNotify*>(this);
    else if (void* pOwn = QueryOwnInterface(riid))
        *ppv = pOwn;
    else
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG CDirectSoundPlayBufferBase::AddRef()
{
    return static_cast<ULONG>(++m_cRef);
}

ULONG CDirectSoundPlayBufferBase::Release()
{
    const LONG refs = --m_cRef;
    if (refs == 0)
        delete this;
    return static_cast<ULONG>(refs);
}

HRESULT CDirectSoundPlayBufferBase::GetCaps(LPDSBCAPS pCaps)
{
    if (!pCaps || pCaps->dwSize < sizeof(DSBCAPS))
        return DSERR_INVALIDPARAM;
    pCaps->dwFlags = m_dwFlags | DSBCAPS_LOCSOFTWARE;
    pCaps->dwBufferBytes = m_buffer.Size();
    pCaps->dwUnlockTransferRate = 0;
    pCaps->dwPlayCpuOverhead = 0;
    return DS_OK;
}

HRESULT CDirectSoundPlayBufferBase::GetCurrentPosition(LPDWORD pdwPlay, LPDWORD pdwWrite)
{
    // One load serves both positions, so the play and write cursors are always reported equal.
    const DWORD cursor = m_cursor.load(std::memory_order_acquire);
    if (pdwPlay)
        *pdwPlay = cursor;
    if (pdwWrite)
        *pdwWrite = cursor;
    return DS_OK;
}

HRESULT CDirectSoundPlayBufferBase::GetFormat(LPWAVEFORMATEX pwfx, DWORD cbAllocated, LPDWORD pcbWritten)
{
    return DsGetFormat(m_format, pwfx, cbAllocated, pcbWritten);
}

HRESULT CDirectSoundPlayBufferBase::Lock(DWORD dwOffset, DWORD dwBytes, LPVOID* ppv1, LPDWORD pcb1, LPVOID* ppv2, LPDWORD pcb2,
                                         DWORD dwFlags)
{
    if (IsLost())
        return DSERR_BUFFERLOST;
    // The two flags combine: the first replaces the offset with the cursor, the second the length
    // with the whole size, so together they lock the full buffer starting at the cursor.
    if (dwFlags & DSBLOCK_FROMWRITECURSOR)
        dwOffset = m_cursor.load(std::memory_order_acquire);
    if (dwFlags & DSBLOCK_ENTIREBUFFER)
        dwBytes = m_buffer.Size();
    return m_buffer.Lock(dwOffset, dwBytes, ppv1, pcb1, ppv2, pcb2);
}

HRESULT CDirectSoundPlayBufferBase::SegmentEndsOf(DWORD dwCount, LPCDSBPOSITIONNOTIFY pNotifies, std::vector<DWORD>* pEnds) const
{
    // On DSERR_INVALIDPARAM the list may hold the ends gathered so far, so it is meaningful only
    // with DS_OK.
    pEnds->clear();
    if (dwCount && !pNotifies)
        return DSERR_INVALIDPARAM;
    for (DWORD i = 0; i < dwCount; ++i)
    {
        // A stop notification marks no place in the buffer, so it yields no end, and its event is
        // not checked here.
        if (pNotifies[i].dwOffset == DSBPN_OFFSETSTOP)
            continue;
        // An offset must lie inside the buffer, as the end is computed from it: with 4-byte
        // frames, offset 1919 gives 1916 + 4 = 1920.
        if (pNotifies[i].dwOffset >= m_buffer.Size() || !pNotifies[i].hEventNotify)
            return DSERR_INVALIDPARAM;
        // The segment ends after the byte notified, rounded up to whole frames.
        pEnds->push_back(FrameStartOf(pNotifies[i].dwOffset) + m_format.nBlockAlign);
    }
    // Offsets may come in any order and share a frame: 1916 and 1919 both give 1920. Sorting first
    // brings equal ends together, which unique needs.
    std::sort(pEnds->begin(), pEnds->end());
    pEnds->erase(std::unique(pEnds->begin(), pEnds->end()), pEnds->end());
    // The last segment must reach the buffer's end, or the bytes after the last notification would
    // belong to none: 1920 alone in 3840 bytes becomes 1920, 3840. With no positions the list
    // stays empty.
    if (!pEnds->empty() && pEnds->back() != m_buffer.Size())
        pEnds->push_back(m_buffer.Size());
    return DS_OK;
}
