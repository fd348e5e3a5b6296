#pragma once

// CDirectSoundCaptureAlsa: a DirectSound capture device object on one ALSA PCM that records
// (DSound.h); it makes the capture buffers.
// Ownership: COM-counted; its buffers do not keep it. Threads: free-threaded.

#include "DSound.h"

#include <atomic>
#include <string>

class CDirectSoundCaptureAlsa : public IDirectSoundCapture
{
public:
    CDirectSoundCaptureAlsa(std::string pcmName, bool bViaPlug) : m_pcmName(std::move(pcmName)), m_bViaPlug(bViaPlug)
    {
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override
    {
        return static_cast<ULONG>(++m_cRef);
    }
    ULONG Release() override;

    HRESULT CreateCaptureBuffer(LPCDSCBUFFERDESC pcDSCBufferDesc, LPDIRECTSOUNDCAPTUREBUFFER* ppDSCBuffer,
                                IUnknown* pUnkOuter) override;
    HRESULT GetCaps(void*) override
    {
        return DSERR_UNSUPPORTED;
    }
    HRESULT Initialize(const GUID*) override
    {
        return DSERR_ALREADYINITIALIZED;
    }

private:
    virtual ~CDirectSoundCaptureAlsa() = default;

    std::atomic<LONG> m_cRef{1};
    const std::string m_pcmName;
    const bool m_bViaPlug;
};
