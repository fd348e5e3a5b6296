#pragma once

// CDirectSoundCaptureBufferBase: what the looping DirectSound capture buffers over ALSA and
// over the virtual sound card share: the reference count, the buffer's format, its memory in
// segments, the capture cursor and the capturing and looping states, with the calls that only
// read these (caps, position, format, status, Lock). The derived buffer captures into the
// segments and answers Start, Stop and Unlock.
// Ownership: COM-counted; the last Release deletes the derived buffer.
// Threads: [any] never blocks for what it implements; the cursor and states are atomic.

#include "CSegmentedBuffer.h"
#include "DSound.h"

#include <atomic>

class CDirectSoundCaptureBufferBase : public IDirectSoundCaptureBuffer
{
public:
    const WAVEFORMATEX& Format() const { return m_format; }

    // IUnknown: IDirectSoundCaptureBuffer; a derived buffer adds its own through
    // QueryOwnInterface.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IDirectSoundCaptureBuffer
    HRESULT GetCaps(LPDSCBCAPS pCaps) override;
    HRESULT GetCurrentPosition(LPDWORD pdwCapture, LPDWORD pdwRead) override;
    HRESULT GetFormat(LPWAVEFORMATEX pwfx, DWORD cbAllocated, LPDWORD pcbWritten) override;
    HRESULT GetStatus(LPDWORD pdwStatus) override;
    HRESULT Initialize(IUnknown*, LPCDSCBUFFERDESC) override { return DSERR_ALREADYINITIALIZED; }
    // The bytes from the offset (the whole buffer with DSCBLOCK_ENTIREBUFFER); DSERR_BUFFERLOST
    // once the derived buffer is lost.
    HRESULT Lock(DWORD dwOffset, DWORD dwBytes, LPVOID* ppv1, LPDWORD pcb1, LPVOID* ppv2, LPDWORD pcb2, DWORD dwFlags) override;

protected:
    explicit CDirectSoundCaptureBufferBase(const WAVEFORMATEX& format);
    virtual ~CDirectSoundCaptureBufferBase();

    // [any] Another interface of the derived buffer (not AddRef'd), or null.
    virtual void* QueryOwnInterface(REFIID) { return nullptr; }
    // [any] never blocks. Whether the buffer was lost (Lock then fails).
    virtual bool IsLost() const { return false; }

    std::atomic<LONG> m_cRef{1};
    const WAVEFORMATEX m_format;
    CSegmentedBuffer m_buffer;
    std::atomic<DWORD> m_cursor{0};
    std::atomic<bool> m_bCapturing{false};
    std::atomic<bool> m_bLooping{false};
};
