/*
 * Runs a plug-in on each sample in the buffer it arrived in. Starting looks up the plug-in's
 * optional timed interface, samples then go through that interface or the plain one, and stopping
 * lets it go before the base's own stop. The end of the input hands over to the base's tail drain.
 */
#include "CPlugInInPlaceFilter.h"

CPlugInInPlaceFilter::CPlugInInPlaceFilter(IInPlaceFactory* pFactory, LPUNKNOWN pUnk, HRESULT* phr)
    : CPlugInFilter(pFactory, true, phr, u"Plug-In Filter", pUnk, pFactory != nullptr ? *pFactory->GetCLSID() : GUID_NULL,
                    phr, true),
      m_pInPlace(static_cast<IPlugInObjectInPlace*>(m_pPlugIn))
{
}

CPlugInInPlaceFilter::~CPlugInInPlaceFilter()
{
    if (m_pTimed != nullptr)
        m_pTimed->Release();
}

HRESULT CPlugInInPlaceFilter::StartStreaming()
{
    CAutoLock filterLock(&m_csFilter);
    CAutoLock receiveLock(&m_csReceive);
    // The null test keeps a repeated start from overwriting a held reference with a second one.
    if (m_pTimed == nullptr && FAILED(m_pPlugIn->QueryInterface(IID_IPlugInObjectTimed, reinterpret_cast<void**>(&m_pTimed))))
        m_pTimed = nullptr;
    return CPlugInFilter::StartStreaming();
}

HRESULT CPlugInInPlaceFilter::StopStreaming()
{
    CAutoLock filterLock(&m_csFilter);
    CAutoLock receiveLock(&m_csReceive);
    if (m_pTimed != nullptr)
    {
        m_pTimed->Release();
        m_pTimed = nullptr;
    }
    return CPlugInFilter::StopStreaming();
}

HRESULT CPlugInInPlaceFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt)
{
    return OnSetMediaType(direction, pmt);
}

HRESULT CPlugInInPlaceFilter::Transform(IMediaSample* pSample)
{
    BYTE* pData = nullptr;
    HRESULT hr = pSample->GetPointer(&pData);
    if (FAILED(hr))
        return hr;
    const int nFrames = pSample->GetActualDataLength() / m_nFrameSize;
    REFERENCE_TIME tStart = 0;
    REFERENCE_TIME tStop = 0;
    const LONGLONG llStart = TimingStart();
    BOOL bDone;
    if (m_pTimed != nullptr && SUCCEEDED(pSample->GetTime(&tStart, &tStop)))
    {
        // Start times count 100 ns units, and adding half of 10000000 rounds to the nearest frame:
        // at 44100 frames per second a start of 226757 gives frame 1000, where plain division
        // would give 999.
        const LONGLONG llPosition = (static_cast<LONGLONG>(m_nSampleRate) * tStart + 5000000) / 10000000;
        bDone = m_pTimed->ProcessAt(llPosition, pData, nFrames);
    }
    else
    {
        bDone = m_pInPlace->Process(pData, nFrames);
    }
    TimingStop(llStart, nFrames);
    return bDone ? S_OK : AbortOnFailure(E_FAIL);
}

HRESULT CPlugInInPlaceFilter::EndOfStream()
{
    return DrainTail();
}

