/*
 * Receives the virtual card's capture into a segmented buffer. Create lists the buffer in the
 * shared captures, where the card's side finds it, and the destructor takes it out. Store, Start,
 * Stop and the list all rely on the one shared lock, so a started buffer changes state only
 * between card buffers.
 */
#include "CDirectSoundCaptureBufferVirtual.h"

#include "DsVirtualDevices.h"

#include <algorithm>
#include <cstring>

CDirectSoundCaptureBufferVirtual::CDirectSoundCaptureBufferVirtual(int nEndpoint, const WAVEFORMATEX& format)
    : CDirectSoundCaptureBufferBase(format), m_nEndpoint(nEndpoint)
{
}

CDirectSoundCaptureBufferVirtual::~CDirectSoundCaptureBufferVirtual()
{
    SDsVirtualShared& shared = DsVirtualShared();
    std::lock_guard<std::mutex> guard(shared.lock);
    // Also correct for a buffer that Create gave up before listing it: remove then finds nothing
    // and the erase is empty.
    shared.captures.erase(std::remove(shared.captures.begin(), shared.captures.end(), this), shared.captures.end());
}

HRESULT CDirectSoundCaptureBufferVirtual::Create(int nEndpoint, LPCDSCBUFFERDESC pDesc, CDirectSoundCaptureBufferVirtual** ppBuffer)
{
    *ppBuffer = nullptr;
    if (!pDesc || pDesc->dwSize < sizeof(DSCBUFFERDESC) || !pDesc->lpwfxFormat)
        return DSERR_INVALIDPARAM;
    const HRESULT check = DsVirtualCheckBuffer(true, nEndpoint, pDesc->lpwfxFormat, pDesc->dwBufferBytes);
    if (FAILED(check))
        return check;
    auto* pBuffer = new CDirectSoundCaptureBufferVirtual(nEndpoint, *pDesc->lpwfxFormat);
    if (!pBuffer->m_buffer.Init(pDesc->dwBufferBytes, pDesc->lpwfxFormat->nBlockAlign))
    {
        pBuffer->Release();
        return DSERR_OUTOFMEMORY;
    }
    SDsVirtualShared& shared = DsVirtualShared();
    {
        // Listed only after Init succeeded, so Store never meets a buffer without memory.
        std::lock_guard<std::mutex> guard(shared.lock);
        shared.captures.push_back(pBuffer);
    }
    *ppBuffer = pBuffer;
    return DS_OK;
}

void CDirectSoundCaptureBufferVirtual::Store(const BYTE* pData, DWORD cbData)
{
    if (!m_bCapturing.load())
        return;
    // The cursor stands at a segment start, as Start sets it to 0 and the store below to a
    // segment's end modulo the size.
    const DWORD cursor = m_cursor.load();
    const size_t segment = m_buffer.SegmentAt(cursor);
    const DWORD cbSegment = m_buffer.SegmentEnd(segment) - cursor;
    // Copies at most one segment. Shorter data leaves the segment's tail as it was, yet the cursor
    // still moves a whole segment. Store does not ask whether the application has read the old
    // bytes.
    std::memcpy(m_buffer.Data() + cursor, pData, std::min(cbData, cbSegment));
    // With 3840 bytes in halves, cursor 1920 gives 3840 % 3840 = 0: the end was reached, and a
    // buffer that does not loop stops there.
    const DWORD next = m_buffer.SegmentEnd(segment) % m_buffer.Size();
    if (next == 0 && !m_bLooping.load())
        m_bCapturing.store(false);
    m_cursor.store(next);
}

HRESULT CDirectSoundCaptureBufferVirtual::Unlock(LPVOID pv1, DWORD cb1, LPVOID pv2, DWORD cb2)
{
    return m_buffer.Unlock(pv1, cb1, pv2, cb2);
}

HRESULT CDirectSoundCaptureBufferVirtual::Start(DWORD dwFlags)
{
    std::lock_guard<std::mutex> guard(DsVirtualShared().lock);
    m_bLooping.store((dwFlags & DSCBSTART_LOOPING) != 0);
    // A stopped buffer starts again from offset 0; one already capturing keeps its place and takes
    // only the new looping flag.
    if (!m_bCapturing.load())
        m_cursor.store(0);
    m_bCapturing.store(true);
    return DS_OK;
}

HRESULT CDirectSoundCaptureBufferVirtual::Stop()
{
    // Store runs under this lock, so none is under way once Stop has it, and later ones return at
    // once.
    std::lock_guard<std::mutex> guard(DsVirtualShared().lock);
    m_bCapturing.store(false);
    return DS_OK;
}
