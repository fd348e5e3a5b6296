/*
 * Passes the input samples and the end of the stream straight to the plug-in object, which
 * delivers output itself through the pin that MakePins makes and StartStreaming hands over.
 */
#include "CPlugInAsyncFilter.h"

#include "CPlugInAsyncOutputPin.h"

#include <new>

CPlugInAsyncFilter::CPlugInAsyncFilter(IAsyncFactory* pFactory, LPUNKNOWN pUnk, HRESULT* phr)
    : CPlugInTransformFilter(pFactory, pUnk, phr), m_pAsync(static_cast<IPlugInObjectAsync*>(m_pPlugIn))
{
}

BOOL CPlugInAsyncFilter::MakePins()
{
    if (m_pInput != nullptr)
        return TRUE;
    HRESULT hr = S_OK;
    m_pInput = new (std::nothrow) CTransformInputPin(u"Plug-In input pin", this, &hr, u"XForm In");
    m_pOutput = new (std::nothrow) CPlugInAsyncOutputPin(this, &hr);
    // Both constructors report into one hr. A failure of either drops both pins, so m_pInput alone
    // tells whether the pair exists.
    if (m_pInput == nullptr || m_pOutput == nullptr || FAILED(hr))
    {
        delete m_pInput;
        delete m_pOutput;
        m_pInput = nullptr;
        m_pOutput = nullptr;
        return FALSE;
    }
    return TRUE;
}

HRESULT CPlugInAsyncFilter::StartStreaming()
{
    CAutoLock filterLock(&m_csFilter);
    CAutoLock receiveLock(&m_csReceive);
    // The pin goes over before Start, since the plug-in may deliver from its own thread as soon as
    // it is started.
    if (CBasePin* pPin = GetPin(1))
        m_pAsync->SetOutputPin(static_cast<CPlugInAsyncOutputPin*>(pPin));
    return CPlugInFilter::StartStreaming();
}

HRESULT CPlugInAsyncFilter::Receive(IMediaSample* pSample)
{
    const LONGLONG llStart = TimingStart();
    const BOOL bDone = m_pAsync->Receive(pSample);
    TimingStop(llStart, pSample->GetActualDataLength() / m_nInputFrameSize);
    return bDone ? S_OK : E_FAIL;
}

HRESULT CPlugInAsyncFilter::EndOfStream()
{
    return m_pAsync->EndOfStream() ? S_OK : E_FAIL;
}

HRESULT CPlugInAsyncFilter::BufferCount(LONG* plCount)
{
    *plCount = 2;
    return m_pAsync->GetBufferCount(plCount);
}
