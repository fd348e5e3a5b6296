/*
 * Holds the reference count and answers the read-only calls from state that the derived buffer
 * changes. The derived capture code advances m_cursor and sets the capturing and looping flags;
 * the calls here load those atomics without a lock. Lock asks IsLost first and then leaves the
 * region to the segmented buffer.
 */
#include "CDirectSoundCaptureBufferBase.h"

#include "DirectSoundCommon.h"

CDirectSoundCaptureBufferBase::CDirectSoundCaptureBufferBase(const WAVEFORMATEX& format) : m_format(format)
{
}

CDirectSoundCaptureBufferBase::~CDirectSoundCaptureBufferBase() = default;

HRESULT CDirectSoundCaptureBufferBase::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirectSoundCaptureBuffer)
        *ppv = static_cast<IDirectSoundCaptureBuffer*>(this);
    else if (void* pOwn = QueryOwnInterface(riid))
        *ppv = pOwn;
    else
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Counts for both branches above, as QueryOwnInterface returns its pointer without a
    // reference.
    AddRef();
    return S_OK;
}

ULONG CDirectSoundCaptureBufferBase::AddRef()
{
    return static_cast<ULONG>(++m_cRef);
}

ULONG CDirectSoundCaptureBufferBase::Release()
{
    // The decrement is atomic, so just one caller sees 0 and deletes; the destructor is virtual,
    // so the derived buffer goes as a whole.
    const LONG refs = --m_cRef;
    if (refs == 0)
        delete this;
    return static_cast<ULONG>(refs);
}

HRESULT CDirectSoundCaptureBufferBase::GetCaps(LPDSCBCAPS pCaps)
{
    if (!pCaps || pCaps->dwSize < sizeof(DSCBCAPS))
        return DSERR_INVALIDPARAM;
    pCaps->dwFlags = 0;
    pCaps->dwBufferBytes = m_buffer.Size();
    pCaps->dwReserved = 0;
    return DS_OK;
}

HRESULT CDirectSoundCaptureBufferBase::GetCurrentPosition(LPDWORD pdwCapture, LPDWORD pdwRead)
{
    // Both positions are the same cursor, which the derived buffers move only after a whole
    // segment. With 3840 bytes in halves of 1920 it reads 0 or 1920, never a place within a half.
    // Either pointer may be null.
    const DWORD cursor = m_cursor.load(std::memory_order_acquire);
    if (pdwCapture)
        *pdwCapture = cursor;
    if (pdwRead)
        *pdwRead = cursor;
    return DS_OK;
}

HRESULT CDirectSoundCaptureBufferBase::GetFormat(LPWAVEFORMATEX pwfx, DWORD cbAllocated, LPDWORD pcbWritten)
{
    return DsGetFormat(m_format, pwfx, cbAllocated, pcbWritten);
}

HRESULT CDirectSoundCaptureBufferBase::GetStatus(LPDWORD pdwStatus)
{
    if (!pdwStatus)
        return DSERR_INVALIDPARAM;
    *pdwStatus = m_bCapturing.load(std::memory_order_acquire)
                     ? DSCBSTATUS_CAPTURING | (m_bLooping.load(std::memory_order_relaxed) ? DSCBSTATUS_LOOPING : 0)
                     : 0;
    return DS_OK;
}

HRESULT CDirectSoundCaptureBufferBase::Lock(DWORD dwOffset, DWORD dwBytes, LPVOID* ppv1, LPDWORD pcb1, LPVOID* ppv2,
                                            LPDWORD pcb2, DWORD dwFlags)
{
    if (IsLost())
        return DSERR_BUFFERLOST;
    // Only the length is replaced; dwOffset still says where the region starts.
    if (dwFlags & DSCBLOCK_ENTIREBUFFER)
        dwBytes = m_buffer.Size();
    return m_buffer.Lock(dwOffset, dwBytes, ppv1, pcb1, ppv2, pcb2);
}
