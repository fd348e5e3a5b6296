#pragma once

// CDirectSoundCaptureBufferVirtual: a looping DirectSound capture buffer on an input of the
// virtual sound card installed for DirectSound (DsVirtualDevices.h). While it is started and a
// play buffer of the card plays, every card buffer's capture is written into the segment at
// its cursor (halves), which then moves on.
// Ownership: COM-counted; listed among the virtual objects while it lives.
// Threads: [any]; Store runs on the card's thread under the virtual objects' lock.

#include "CDirectSoundCaptureBufferBase.h"

class CDirectSoundCaptureBufferVirtual : public CDirectSoundCaptureBufferBase
{
public:
    static HRESULT Create(int nEndpoint, LPCDSCBUFFERDESC pDesc, CDirectSoundCaptureBufferVirtual** ppBuffer);

    int GetEndpoint() const { return m_nEndpoint; }
    // Under the virtual objects' lock: one card buffer's capture, when started.
    void Store(const BYTE* pData, DWORD cbData);

    // IDirectSoundCaptureBuffer (the rest is the base's)
    HRESULT Start(DWORD dwFlags) override;
    HRESULT Stop() override;
    HRESULT Unlock(LPVOID pv1, DWORD cb1, LPVOID pv2, DWORD cb2) override;

private:
    CDirectSoundCaptureBufferVirtual(int nEndpoint, const WAVEFORMATEX& format);
    ~CDirectSoundCaptureBufferVirtual() override;

    const int m_nEndpoint;
};
