/*
 * Makes ALSA play buffers only once a cooperative level is set: CreateSoundBuffer refuses until
 * SetCooperativeLevel has stored one, then passes the PCM name and plug flag to the buffer's own
 * Create and returns its error unchanged.
 */
#include "CDirectSoundAlsa.h"

#include "CDirectSoundBufferAlsa.h"

HRESULT CDirectSoundAlsa::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IDirectSound)
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = static_cast<IDirectSound*>(this);
    AddRef();
    return S_OK;
}

ULONG CDirectSoundAlsa::Release()
{
    const LONG refs = --m_cRef;
    if (refs == 0)
        delete this;
    return static_cast<ULONG>(refs);
}

HRESULT CDirectSoundAlsa::SetCooperativeLevel(HWND, DWORD dwLevel)
{
    if (dwLevel < DSSCL_NORMAL || dwLevel > DSSCL_WRITEPRIMARY)
        return DSERR_INVALIDPARAM;
    m_dwLevel.store(dwLevel);
    return DS_OK;
}

HRESULT CDirectSoundAlsa::CreateSoundBuffer(LPCDSBUFFERDESC pcDSBufferDesc, LPDIRECTSOUNDBUFFER* ppDSBuffer, IUnknown* pUnkOuter)
{
    if (!ppDSBuffer)
        return DSERR_INVALIDPARAM;
    *ppDSBuffer = nullptr;
    if (pUnkOuter)
        return DSERR_NOAGGREGATION;
    // Zero means that no level was set yet: it is the initial value, and SetCooperativeLevel
    // rejects anything below DSSCL_NORMAL, which is 1.
    if (m_dwLevel.load() == 0)
        return DSERR_PRIOLEVELNEEDED;
    CDirectSoundBufferAlsa* buffer = nullptr;
    const HRESULT hr = CDirectSoundBufferAlsa::Create(m_pcmName, m_bViaPlug, pcDSBufferDesc, &buffer);
    if (FAILED(hr))
        return hr;
    *ppDSBuffer = buffer;
    return DS_OK;
}
