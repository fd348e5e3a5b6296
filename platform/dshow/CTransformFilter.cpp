/*
 * Takes each sample from the input pin through Transform to the output pin, and starts and stops
 * that flow with the filter's state. m_bSampleSkipped carries the news of a dropped sample over to
 * the next output sample. State changes take m_csFilter before m_csReceive, and StartStreaming and
 * StopStreaming run with both held, so they cannot overlap a sample that the input pin is passing
 * through.
 */
#include "CTransformFilter.h"

#include "CTransformInputPin.h"
#include "CTransformOutputPin.h"

#include <new>
#include <string_view>

CTransformFilter::CTransformFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid)
    : CBaseFilter(pName, pUnk, &m_csFilter, clsid)
{
}

CTransformFilter::~CTransformFilter()
{
    delete m_pInput;
    delete m_pOutput;
}

BOOL CTransformFilter::MakePins()
{
    if (m_pInput != nullptr)
        return TRUE;
    HRESULT hr = S_OK;
    m_pInput = new (std::nothrow) CTransformInputPin(u"Transform input pin", this, &hr, u"XForm In");
    if (m_pInput == nullptr || FAILED(hr))
    {
        delete m_pInput;
        m_pInput = nullptr;
        return FALSE;
    }
    m_pOutput = new (std::nothrow) CTransformOutputPin(u"Transform output pin", this, &hr, u"XForm Out");
    if (m_pOutput == nullptr || FAILED(hr))
    {
        // The input goes too. GetPin and MakePins look only at m_pInput to see whether the pins
        // exist, so an input left alone would prevent another attempt.
        delete m_pOutput;
        m_pOutput = nullptr;
        delete m_pInput;
        m_pInput = nullptr;
        return FALSE;
    }
    return TRUE;
}

CBasePin* CTransformFilter::GetPin(int n)
{
    if (m_pInput == nullptr && !MakePins())
        return nullptr;
    if (n == 0)
        return m_pInput;
    if (n == 1)
        return m_pOutput;
    return nullptr;
}

HRESULT CTransformFilter::FindPin(LPCWSTR Id, IPin** ppPin)
{
    if (ppPin == nullptr)
        return E_POINTER;
    // These two short names are accepted besides those the base class finds. The first letter
    // picks the pin: In gives 0, Out gives 1.
    if (Id != nullptr && (std::u16string_view(Id) == u"In" || std::u16string_view(Id) == u"Out"))
    {
        CBasePin* pPin = GetPin(Id[0] == u'I' ? 0 : 1);
        *ppPin = pPin;
        if (pPin == nullptr)
            return VFW_E_NOT_FOUND;
        // GetPin adds no reference, but the pointer handed out here is the caller's to release.
        pPin->AddRef();
        return S_OK;
    }
    return CBaseFilter::FindPin(Id, ppPin);
}

HRESULT CTransformFilter::Stop()
{
    CAutoLock lock(&m_csFilter);
    if (m_State == State_Stopped)
        return S_OK;
    // Pause calls StartStreaming only when both pins are connected, so without both there is no
    // streaming to stop.
    if (m_pInput == nullptr || !m_pInput->IsConnected() || m_pOutput == nullptr || !m_pOutput->IsConnected())
    {
        m_State = State_Stopped;
        m_bEOSDelivered = FALSE;
        return S_OK;
    }
    // The input is made inactive before waiting for the receive lock, which the streaming thread
    // holds for as long as a sample is in progress. StopStreaming comes after both pins are
    // inactive.
    m_pInput->Inactive();
    CAutoLock receiveLock(&m_csReceive);
    m_pOutput->Inactive();
    HRESULT hr = StopStreaming();
    if (SUCCEEDED(hr))
    {
        m_State = State_Stopped;
        m_bEOSDelivered = FALSE;
    }
    return hr;
}

HRESULT CTransformFilter::Pause()
{
    CAutoLock lock(&m_csFilter);
    HRESULT hr = S_OK;
    if (m_State == State_Paused)
    {
        // nothing to do
    }
    else if (m_pInput == nullptr || !m_pInput->IsConnected())
    {
        // Without an input no sample will ever arrive, so downstream is told that the stream has
        // ended instead of being left waiting. The flag keeps repeated pauses from sending it
        // again until Stop clears it.
        if (m_pOutput != nullptr && m_pOutput->IsConnected() && !m_bEOSDelivered)
        {
            m_pOutput->DeliverEndOfStream();
            m_bEOSDelivered = TRUE;
        }
        m_State = State_Paused;
    }
    else if (m_pOutput == nullptr || !m_pOutput->IsConnected())
    {
        m_State = State_Paused;
    }
    else
    {
        // When coming from running, streaming has already started. The receive lock covers only
        // StartStreaming and is free again before the base class pauses.
        if (m_State == State_Stopped)
        {
            CAutoLock receiveLock(&m_csReceive);
            hr = StartStreaming();
        }
        if (SUCCEEDED(hr))
            hr = CBaseFilter::Pause();
    }
    m_bSampleSkipped = FALSE;
    return hr;
}

HRESULT CTransformFilter::Transform(IMediaSample* /*pIn*/, IMediaSample* /*pOut*/)
{
    return E_UNEXPECTED;
}

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample)
{
    *ppOutSample = nullptr;
    // The allocator learns of both conditions: after a dropped sample, an input that is no sync
    // point asks with both flags set.
    DWORD dwFlags = m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0;
    if (pSample->IsSyncPoint() != S_OK)
        dwFlags |= AM_GBF_NOTASYNCPOINT;
    IMediaSample* pOut = nullptr;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&pOut, nullptr, nullptr, dwFlags);
    if (FAILED(hr))
        return hr;
    REFERENCE_TIME tStart = 0;
    REFERENCE_TIME tStop = 0;
    hr = pSample->GetTime(&tStart, &tStop);
    if (hr == S_OK)
        pOut->SetTime(&tStart, &tStop);
    else if (hr == VFW_S_NO_STOP_TIME)
        pOut->SetTime(&tStart, nullptr);
    pOut->SetSyncPoint(pSample->IsSyncPoint() == S_OK);
    // A dropped sample leaves a gap that the input does not know of. If sample 2 is dropped,
    // sample 3 goes out marked as a discontinuity even when its input is not.
    pOut->SetDiscontinuity(pSample->IsDiscontinuity() == S_OK || m_bSampleSkipped);
    pOut->SetPreroll(pSample->IsPreroll() == S_OK);
    LONGLONG mStart = 0;
    LONGLONG mStop = 0;
    if (pSample->GetMediaTime(&mStart, &mStop) == S_OK)
        pOut->SetMediaTime(&mStart, &mStop);
    *ppOutSample = pOut;
    return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* pSample)
{
    IMediaSample* pOut = nullptr;
    HRESULT hr = InitializeOutputSample(pSample, &pOut);
    if (FAILED(hr))
        return hr;
    hr = Transform(pSample, pOut);
    if (FAILED(hr))
    {
        pOut->Release();
        return hr;
    }
    if (hr == S_OK)
    {
        hr = m_pOutput->Deliver(pOut);
        m_bSampleSkipped = FALSE;
    }
    else
    {
        // S_FALSE: the sample is dropped on purpose.
        m_bSampleSkipped = TRUE;
        // Upstream must see success, since S_FALSE from Receive would tell it to stop sending.
        hr = S_OK;
    }
    // Gives up the reference from InitializeOutputSample, whether or not the sample was delivered.
    pOut->Release();
    return hr;
}

HRESULT CTransformFilter::EndOfStream()
{
    // With no output pin there is nobody to tell, which counts as success here and in the flush
    // calls.
    return m_pOutput != nullptr ? m_pOutput->DeliverEndOfStream() : S_OK;
}

HRESULT CTransformFilter::BeginFlush()
{
    return m_pOutput != nullptr ? m_pOutput->DeliverBeginFlush() : S_OK;
}

HRESULT CTransformFilter::EndFlush()
{
    return m_pOutput != nullptr ? m_pOutput->DeliverEndFlush() : S_OK;
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    return (m_pOutput != nullptr && m_pOutput->IsConnected()) ? m_pOutput->DeliverNewSegment(tStart, tStop, dRate) : S_OK;
}
