/*
 * One object acts as either a playback or a capture device, as m_bCapture fixed at construction.
 * QueryInterface hands out just that role's interface, and each create call refuses the other role
 * before passing the endpoint number to the buffer class's Create.
 */
#include "CDirectSoundVirtual.h"

#include "CDirectSoundBufferVirtual.h"
#include "CDirectSoundCaptureBufferVirtual.h"

HRESULT CDirectSoundVirtual::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // Both bases derive from IUnknown, so the cast has to pick one; taking the role's own
    // interface gives the same IUnknown pointer on each query, as COM identity requires.
    if (riid == IID_IUnknown)
        *ppv = m_bCapture ? static_cast<void*>(static_cast<IDirectSoundCapture*>(this))
                          : static_cast<void*>(static_cast<IDirectSound*>(this));
    else if (riid == IID_IDirectSound && !m_bCapture)
        *ppv = static_cast<IDirectSound*>(this);
    else if (riid == IID_IDirectSoundCapture && m_bCapture)
        *ppv = static_cast<IDirectSoundCapture*>(this);
    else
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG CDirectSoundVirtual::Release()
{
    // The count is kept in a local because the member is gone after the delete.
    const LONG refs = --m_cRef;
    if (refs == 0)
        delete this;
    return static_cast<ULONG>(refs);
}

HRESULT CDirectSoundVirtual::CreateSoundBuffer(LPCDSBUFFERDESC pcDSBufferDesc, LPDIRECTSOUNDBUFFER* ppDSBuffer, IUnknown* pUnkOuter)
{
    if (!ppDSBuffer || m_bCapture)
        return DSERR_INVALIDPARAM;
    *ppDSBuffer = nullptr;
    if (pUnkOuter)
        return DSERR_NOAGGREGATION;
    // Starts null, so a Create that fails without setting it leaves the caller a null buffer.
    CDirectSoundBufferVirtual* pBuffer = nullptr;
    const HRESULT hr = CDirectSoundBufferVirtual::Create(m_nEndpoint, pcDSBufferDesc, &pBuffer);
    *ppDSBuffer = pBuffer;
    return hr;
}

HRESULT CDirectSoundVirtual::CreateCaptureBuffer(LPCDSCBUFFERDESC pcDSCBufferDesc, LPDIRECTSOUNDCAPTUREBUFFER* ppDSCBuffer,
                                                 IUnknown* pUnkOuter)
{
    if (!ppDSCBuffer || !m_bCapture)
        return DSERR_INVALIDPARAM;
    *ppDSCBuffer = nullptr;
    if (pUnkOuter)
        return DSERR_NOAGGREGATION;
    CDirectSoundCaptureBufferVirtual* pBuffer = nullptr;
    const HRESULT hr = CDirectSoundCaptureBufferVirtual::Create(m_nEndpoint, pcDSCBufferDesc, &pBuffer);
    *ppDSCBuffer = pBuffer;
    return hr;
}
