#pragma once

// CDirectSoundCaptureBufferVirtual: a looping DirectSound capture buffer on an input of the
// virtual sound card installed for DirectSound (DsVirtualDevices.h). While it is started and a
// play buffer of the card plays, every card buffer's capture is written into the segment at
// its cursor (halves), which then moves on.
// Ownership: COM-counted; listed among the virtual objects while it lives.
// Threads: [any]; Store runs on the card's thread under the virtual objects' lock.

#include "CSegmentedBuffer.h"
#include "DSound.h"

#include <atomic>

class CDirectSoundCaptureBufferVirtual : public IDirectSoundCaptureBuffer
{
public:
    static HRESULT Create(int nEndpoint, LPCDSCBUFFERDESC pDesc, CDirectSoundCaptureBufferVirtual** ppBuffer);

    int GetEndpoint() const { return m_nEndpoint; }
    const WAVEFORMATEX& Format() const { return m_format; }
    // Under the virtual objects' lock: one card buffer's capture, when started.
    void Store(const BYTE* pData, DWORD cbData);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG Release() override;

    HRESULT GetCaps(LPDSCBCAPS pCaps) override;
    HRESULT GetCurrentPosition(LPDWORD pdwCapture, LPDWORD pdwRead) override;
    HRESULT GetFormat(LPWAVEFORMATEX pwfx, DWORD cbAllocated, LPDWORD pcbWritten) override;
    HRESULT GetStatus(LPDWORD pdwStatus) override;
    HRESULT Initialize(IUnknown*, LPCDSCBUFFERDESC) override { return DSERR_ALREADYINITIALIZED; }
    HRESULT Lock(DWORD dwOffset, DWORD dwBytes, LPVOID* ppv1, LPDWORD pcb1, LPVOID* ppv2, LPDWORD pcb2, DWORD dwFlags) override;
    HRESULT Start(DWORD dwFlags) override;
    HRESULT Stop() override;
    HRESULT Unlock(LPVOID pv1, DWORD cb1, LPVOID pv2, DWORD cb2) override;

private:
    CDirectSoundCaptureBufferVirtual(int nEndpoint, const WAVEFORMATEX& format);
    virtual ~CDirectSoundCaptureBufferVirtual();

    std::atomic<LONG> m_cRef{1};
    const int m_nEndpoint;
    const WAVEFORMATEX m_format;
    CSegmentedBuffer m_buffer;
    std::atomic<DWORD> m_cursor{0};
    std::atomic<bool> m_bCapturing{false};
    std::atomic<bool> m_bLooping{false};
};
