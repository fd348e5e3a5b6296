#pragma once

// CDirectSoundAlsa: a DirectSound device object on one ALSA PCM that plays (DSound.h); it
// makes the play buffers. CDirectSoundCaptureAlsa: the same for capture.
// Ownership: COM-counted; its buffers do not keep it (each holds its own PCM).
// Threads: free-threaded; creating a buffer may block (the PCM is opened).

#include "DSound.h"

#include <atomic>
#include <string>

class CDirectSoundAlsa : public IDirectSound
{
public:
    CDirectSoundAlsa(std::string pcmName, bool bViaPlug) : m_pcmName(std::move(pcmName)), m_bViaPlug(bViaPlug)
    {
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override
    {
        return static_cast<ULONG>(++m_cRef);
    }
    ULONG Release() override;

    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC pcDSBufferDesc, LPDIRECTSOUNDBUFFER* ppDSBuffer, IUnknown* pUnkOuter) override;
    HRESULT GetCaps(void*) override
    {
        return DSERR_UNSUPPORTED;
    }
    HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER, LPDIRECTSOUNDBUFFER*) override
    {
        return DSERR_UNSUPPORTED;
    }
    HRESULT SetCooperativeLevel(HWND hwnd, DWORD dwLevel) override;
    HRESULT Compact() override
    {
        return DS_OK;
    }
    HRESULT GetSpeakerConfig(LPDWORD) override
    {
        return DSERR_UNSUPPORTED;
    }
    HRESULT SetSpeakerConfig(DWORD) override
    {
        return DSERR_UNSUPPORTED;
    }
    HRESULT Initialize(const GUID*) override
    {
        return DSERR_ALREADYINITIALIZED;
    }

private:
    virtual ~CDirectSoundAlsa() = default;

    std::atomic<LONG> m_cRef{1};
    const std::string m_pcmName;
    const bool m_bViaPlug;
    std::atomic<DWORD> m_dwLevel{0};
};
