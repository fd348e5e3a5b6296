#pragma once

// CDirectSoundVirtual: a DirectSound device object (or capture object) on an endpoint of the
// virtual sound card installed for DirectSound (DsVirtualDevices.h); it makes the card's play
// buffers (capture buffers).
// Ownership: COM-counted; its buffers do not keep it. Threads: free-threaded.

#include "DSound.h"

#include <atomic>

class CDirectSoundVirtual : public IDirectSound, public IDirectSoundCapture
{
public:
    CDirectSoundVirtual(bool bCapture, int nEndpoint) : m_bCapture(bCapture), m_nEndpoint(nEndpoint) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG Release() override;

    // IDirectSound
    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC pcDSBufferDesc, LPDIRECTSOUNDBUFFER* ppDSBuffer, IUnknown* pUnkOuter) override;
    HRESULT GetCaps(void*) override { return DSERR_UNSUPPORTED; }
    HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER, LPDIRECTSOUNDBUFFER*) override { return DSERR_UNSUPPORTED; }
    HRESULT SetCooperativeLevel(HWND, DWORD dwLevel) override
    {
        return dwLevel >= DSSCL_NORMAL && dwLevel <= DSSCL_WRITEPRIMARY ? DS_OK : DSERR_INVALIDPARAM;
    }
    HRESULT Compact() override { return DS_OK; }
    HRESULT GetSpeakerConfig(LPDWORD) override { return DSERR_UNSUPPORTED; }
    HRESULT SetSpeakerConfig(DWORD) override { return DSERR_UNSUPPORTED; }
    HRESULT Initialize(const GUID*) override { return DSERR_ALREADYINITIALIZED; }

    // IDirectSoundCapture
    HRESULT CreateCaptureBuffer(LPCDSCBUFFERDESC pcDSCBufferDesc, LPDIRECTSOUNDCAPTUREBUFFER* ppDSCBuffer,
                                IUnknown* pUnkOuter) override;

private:
    virtual ~CDirectSoundVirtual() = default;

    std::atomic<LONG> m_cRef{1};
    const bool m_bCapture;
    const int m_nEndpoint;
};
