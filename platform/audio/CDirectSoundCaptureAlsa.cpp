/*
 * Answers interface queries and the reference count of a capture device, and hands each request
 * for a buffer, with the PCM name and plug flag it was built with, to
 * CDirectSoundCaptureBufferAlsa::Create, which checks the description.
 */
#include "CDirectSoundCaptureAlsa.h"

#include "CDirectSoundCaptureBufferAlsa.h"

HRESULT CDirectSoundCaptureAlsa::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IDirectSoundCapture)
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = static_cast<IDirectSoundCapture*>(this);
    AddRef();
    return S_OK;
}

ULONG CDirectSoundCaptureAlsa::Release()
{
    // The new count is kept in a local because members cannot be read after the delete.
    const LONG refs = --m_cRef;
    if (refs == 0)
        delete this;
    return static_cast<ULONG>(refs);
}

HRESULT CDirectSoundCaptureAlsa::CreateCaptureBuffer(LPCDSCBUFFERDESC pcDSCBufferDesc, LPDIRECTSOUNDCAPTUREBUFFER* ppDSCBuffer,
                                                     IUnknown* pUnkOuter)
{
    if (!ppDSCBuffer)
        return DSERR_INVALIDPARAM;
    *ppDSCBuffer = nullptr;
    if (pUnkOuter)
        return DSERR_NOAGGREGATION;
    CDirectSoundCaptureBufferAlsa* buffer = nullptr;
    const HRESULT hr = CDirectSoundCaptureBufferAlsa::Create(m_pcmName, m_bViaPlug, pcDSCBufferDesc, &buffer);
    if (FAILED(hr))
        return hr;
    *ppDSCBuffer = buffer;
    return DS_OK;
}
