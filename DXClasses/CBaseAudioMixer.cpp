/*
 * Runs the mix in lockstep: a sample received by any input leads to ProcessInputs, which asks
 * GetMixedSample whether every connected input is ready, pops one sample from each and delivers
 * the result. An ended input no longer holds up the others. Stop, Pause, Run and the flushes take
 * m_csMixer themselves, while ProcessInputs, PopInputs, InputEnded and FlushInputsLocked expect
 * the caller to hold it. CBaseFilter and the pins are given the same lock, so it is taken again by
 * its holder and must stay recursive.
 */
#include "CBaseAudioMixer.h"

#include "CAudioMixerIPin.h"
#include "CAudioMixerOPin.h"
#include "CDxFilterGraph.h"
#include "TeeDelivery.h"

#include <algorithm>
#include <cstdio>
#include <new>

CBaseAudioMixer::CBaseAudioMixer(LPCTSTR pName, CDxFilterGraph* pGraph, CAudioRenderer* pRenderer, REFCLSID clsid,
                                 HRESULT* phr)
    : CBaseFilter(pName, nullptr, &m_csMixer, clsid), m_pGraph(pGraph), m_pRenderer(pRenderer)
{
    HRESULT hr = S_OK;
    // Created in the body, when m_csMixer already exists, because the pin takes the address of
    // that lock from the mixer.
    m_pOutput = new (std::nothrow) CAudioMixerOPin(this, &hr);
    if (m_pOutput == nullptr)
        hr = E_OUTOFMEMORY;
    // An error the caller already carries in phr is kept.
    if (phr != nullptr && SUCCEEDED(*phr))
        *phr = hr;
}

CBaseAudioMixer::~CBaseAudioMixer()
{
    for (CAudioMixerIPin* pPin : m_inputs)
        delete pPin;
    m_inputs.clear();
    delete m_pOutput;
    m_pOutput = nullptr;
}

int CBaseAudioMixer::GetPinCount()
{
    return static_cast<int>(m_inputs.size()) + 1;
}

CBasePin* CBaseAudioMixer::GetPin(int n)
{
    if (n < 0)
        return nullptr;
    if (n < static_cast<int>(m_inputs.size()))
        return m_inputs[n];
    return n == static_cast<int>(m_inputs.size()) ? m_pOutput : nullptr;
}

CAudioMixerIPin* CBaseAudioMixer::GetInput(int n) const
{
    return (n >= 0 && n < static_cast<int>(m_inputs.size())) ? m_inputs[n] : nullptr;
}

BOOL CBaseAudioMixer::IsPinOfThisMixer(IPin* pPin)
{
    if (pPin == nullptr)
        return FALSE;
    // Compared as IPin pointers, since a pin has several base classes and its own address may
    // differ from that of its IPin part.
    if (pPin == static_cast<IPin*>(m_pOutput))
        return TRUE;
    for (CAudioMixerIPin* pInput : m_inputs)
    {
        if (pPin == static_cast<IPin*>(pInput))
            return TRUE;
    }
    return FALSE;
}

HRESULT CBaseAudioMixer::Stop()
{
    CAutoLock lock(&m_csMixer);
    if (m_State == State_Stopped)
        return S_OK;
    // The results of Inactive are ignored, so one pin's error cannot keep the others from
    // stopping.
    for (CAudioMixerIPin* pPin : m_inputs)
        pPin->Inactive();
    m_pOutput->Inactive();
    FlushInputsLocked();
    m_State = State_Stopped;
    return S_OK;
}

HRESULT CBaseAudioMixer::Pause()
{
    CAutoLock lock(&m_csMixer);
    if (m_State == State_Paused)
        return S_OK;
    if (m_State == State_Stopped)
    {
        // Runs before the state changes, so a failure leaves the mixer stopped. Pausing a running
        // mixer skips it and keeps the stream flags.
        HRESULT hr = OnStartStreaming();
        if (FAILED(hr))
            return hr;
    }
    return CBaseFilter::Pause();
}

HRESULT CBaseAudioMixer::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(&m_csMixer);
    if (m_State == State_Running)
        return S_OK;
    m_tRunStart = tStart;
    return CBaseFilter::Run(tStart);
}

HRESULT CBaseAudioMixer::AddInputPin(LPCWSTR pszName, CAudioMixerIPin** ppPin)
{
    if (ppPin != nullptr)
        *ppPin = nullptr;
    CAutoLock lock(&m_csMixer);
    const int nIndex = static_cast<int>(m_inputs.size());
    // Room for 10 characters of the name plus the suffix. The suffix is at most 5 characters and
    // 10 digits, so with its terminator it just fills the 16 bytes of szSuffix. "MainMixIn" with
    // index 2 gives "MainMixIn_IPin2".
    WCHAR szName[10 + 6 + 12] = {};
    int n = 0;
    for (const WCHAR* p = pszName; p != nullptr && *p != 0 && n < 10; ++p)
        szName[n++] = *p;
    char szSuffix[16];
    std::snprintf(szSuffix, sizeof(szSuffix), "_IPin%d", nIndex);
    for (const char* p = szSuffix; *p != 0; ++p)
        szName[n++] = static_cast<WCHAR>(*p);
    szName[n] = 0;
    HRESULT hr = S_OK;
    // The index given to the pin is its place in m_inputs and is passed back to CheckInputType, so
    // the two must stay equal.
    auto* pPin = new (std::nothrow) CAudioMixerIPin(this, nIndex, szName, &hr);
    if (pPin == nullptr)
        return E_OUTOFMEMORY;
    if (FAILED(hr))
    {
        delete pPin;
        return hr;
    }
    try
    {
        m_inputs.push_back(pPin);
    }
    catch (...)
    {
        // The list does not own the pin yet, so it has to be deleted here.
        delete pPin;
        return E_OUTOFMEMORY;
    }
    // Each new input moves the output's pin number up by one, so enumerators already handed out
    // must learn that the pin list changed.
    IncrementPinVersion();
    if (ppPin != nullptr)
        *ppPin = pPin;
    return S_OK;
}

// Nothing is reserved: two calls with no connection made in between return the same pin.
CAudioMixerIPin* CBaseAudioMixer::GetFreeInputPin()
{
    CAutoLock lock(&m_csMixer);
    for (CAudioMixerIPin* pPin : m_inputs)
    {
        if (!pPin->IsConnected())
            return pPin;
    }
    CAudioMixerIPin* pPin = nullptr;
    return SUCCEEDED(AddInputPin(u"MainMixIn", &pPin)) ? pPin : nullptr;
}

int CBaseAudioMixer::CountConnectedInputs()
{
    int n = 0;
    for (CAudioMixerIPin* pPin : m_inputs)
        n += pPin->IsConnected() ? 1 : 0;
    return n;
}

BOOL CBaseAudioMixer::HasConnectedInput()
{
    return CountConnectedInputs() > 0 ? TRUE : FALSE;
}

HRESULT CBaseAudioMixer::MarkDiscontinuity()
{
    m_bDiscontinuityPending = TRUE;
    return S_OK;
}

HRESULT CBaseAudioMixer::CheckConnectionsTyped()
{
    for (CAudioMixerIPin* pPin : m_inputs)
    {
        // An unconnected input is passed over, but the output is checked even when unconnected.
        if (pPin->IsConnected() && IsEqualGUID(pPin->CurrentMediaType().majortype, GUID_NULL))
            return E_FAIL;
    }
    if (IsEqualGUID(m_pOutput->CurrentMediaType().majortype, GUID_NULL))
        return E_FAIL;
    return S_OK;
}

HRESULT CBaseAudioMixer::IsPinFree(int n)
{
    CBasePin* pPin = GetPin(n);
    if (pPin == nullptr)
        return E_INVALIDARG;
    // Both answers are success codes, so SUCCEEDED cannot tell them apart; compare the value.
    return pPin->IsConnected() ? 0 : 1;
}

namespace
{
// A connected input that has not ended and holds no sample.
BOOL IsWaiting(CAudioMixerIPin* pPin)
{
    return pPin->IsConnected() && pPin->Fifo().IsEmpty() && !pPin->IsEnded();
}
} // namespace

HRESULT CBaseAudioMixer::GetMixedSample(IMediaSample** ppOut)
{
    *ppOut = nullptr;
    // Every received sample asks; the inputs up to the first one waiting were ready at the last
    // ask and are looked at again only once the rest are, before the mix: a round of N inputs
    // costs about 2 N looks instead of N * N / 2.
    const size_t nInputs = m_inputs.size();
    // With three inputs served in order, the first sample stops the search at input 1 and the
    // second at input 2. The third starts at 2, finds it ready, looks at 0 and 1 again and mixes.
    for (size_t i = std::min(m_nFirstWaiting, nInputs); i < nInputs; ++i)
    {
        if (IsWaiting(m_inputs[i]))
        {
            m_nFirstWaiting = i;
            return S_FALSE;
        }
    }
    // Inputs before the starting point may have been connected or flushed since they were last
    // seen ready.
    for (size_t i = 0; i < std::min(m_nFirstWaiting, nInputs); ++i)
    {
        if (IsWaiting(m_inputs[i]))
        {
            m_nFirstWaiting = i;
            return S_FALSE;
        }
    }
    // The next round starts from the first input, as the mix is about to use up the heads.
    m_nFirstWaiting = 0;
    HRESULT hr = Mix(ppOut);
    if (SUCCEEDED(hr) && *ppOut != nullptr)
        (*ppOut)->SetSyncPoint(FALSE);
    return hr;
}

HRESULT CBaseAudioMixer::OnStartStreaming()
{
    m_bDiscontinuityPending = TRUE;
    m_bEndOfStreamDelivered = FALSE;
    return S_OK;
}

HRESULT CBaseAudioMixer::FlushInputsLocked()
{
    m_nFirstWaiting = 0;
    // Clear bypasses PopHead, so emptying an ended input this way reports no end of stream.
    for (CAudioMixerIPin* pPin : m_inputs)
        pPin->Fifo().Clear();
    return S_OK;
}

void CBaseAudioMixer::PopInputs()
{
    for (CAudioMixerIPin* pPin : m_inputs)
    {
        if (!pPin->Fifo().IsEmpty())
            pPin->PopHead();
    }
}

HRESULT CBaseAudioMixer::ProcessInputs()
{
    IMediaSample* pOut = nullptr;
    HRESULT hr = GetMixedSample(&pOut);
    // The sample was queued and only waits for the other inputs, so the caller gets S_OK. One call
    // makes at most one mix, which is enough because each Receive adds one sample.
    if (hr == S_FALSE)
        return S_OK;
    if (FAILED(hr))
        return hr;
    // Only after a successful mix, since Mix reads the head samples.
    PopInputs();
    if (pOut == nullptr)
        return S_OK;
    hr = m_pOutput->IsConnected() ? m_pOutput->Deliver(pOut) : S_OK;
    // Gives back the reference that came with Mix's output, whether or not it was delivered.
    pOut->Release();
    // A success code other than S_OK from downstream is flattened to S_OK.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CBaseAudioMixer::CheckInputTypeAt(int nIndex, const CMediaType* pmt)
{
    return CheckInputType(nIndex, pmt);
}

HRESULT CBaseAudioMixer::CheckOutputTypeAndPeer(const CMediaType* pmt)
{
    HRESULT hr = CheckOutputType(pmt);
    if (hr != S_OK)
        return hr;
    IPin* pPeer = m_pOutput->GetConnected();
    // While a peer is connected, a type must suit it as well; before that only the mixer's own
    // check counts.
    if (pPeer != nullptr)
        return pPeer->QueryAccept(pmt) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CBaseAudioMixer::OnOutputTypeSet(const CMediaType*)
{
    return S_OK;
}

HRESULT CBaseAudioMixer::OnBeginFlush()
{
    CAutoLock lock(&m_csMixer);
    HRESULT hr = CheckConnectionsTyped();
    if (FAILED(hr))
        return hr;
    // A flush on one input empties the queues of all of them, so the inputs start again together.
    FlushInputsLocked();
    return m_pOutput->DeliverBeginFlush();
}

HRESULT CBaseAudioMixer::OnEndFlush()
{
    CAutoLock lock(&m_csMixer);
    HRESULT hr = CheckConnectionsTyped();
    if (FAILED(hr))
        return hr;
    m_bDiscontinuityPending = TRUE;
    return m_pOutput->DeliverEndFlush();
}

HRESULT CBaseAudioMixer::FlushInputs()
{
    CAutoLock lock(&m_csMixer);
    return FlushInputsLocked();
}

HRESULT CBaseAudioMixer::InputEnded()
{
    // The flag is cleared again in OnStartStreaming, so when several inputs end, only the first of
    // them is passed on.
    if (m_bEndOfStreamDelivered)
        return S_OK;
    m_bEndOfStreamDelivered = TRUE;
    return m_pOutput->IsConnected() ? m_pOutput->DeliverEndOfStream() : S_OK;
}

HRESULT CBaseAudioMixer::DecideOutputBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    if (!m_pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (pAlloc == nullptr || pProps == nullptr)
        return E_POINTER;
    ALLOCATOR_PROPERTIES request{};
    CAudioMixerIPin* pFirst = nullptr;
    for (CAudioMixerIPin* pPin : m_inputs)
    {
        if (pPin->IsConnected())
        {
            pFirst = pPin;
            break;
        }
    }
    IMemAllocator* pInputAllocator = nullptr;
    if (pFirst != nullptr && SUCCEEDED(pFirst->GetAllocator(&pInputAllocator)) && pInputAllocator != nullptr)
    {
        HRESULT hr = pInputAllocator->GetProperties(&request);
        pInputAllocator->Release();
        if (FAILED(hr))
            return hr;
        // The size and prefix come from the first connected input's allocator, but the count is
        // replaced: 8 for each input pin, connected or not, so 3 pins ask for 24.
        request.cBuffers = 8 * static_cast<LONG>(m_inputs.size());
        request.cbAlign = 16;
    }
    else
    {
        const LONG lFrames = m_pGraph != nullptr ? m_pGraph->GetBufferFrames() : 441;
        request.cBuffers = 16;
        // Eight bytes a frame hold two 32-bit channels; 441 frames give 441 * 8 + 32 = 3560 bytes.
        request.cbBuffer = lFrames * 8 + 32;
        request.cbAlign = 16;
        request.cbPrefix = 0;
    }
    return SetSharedAllocatorProperties(pAlloc, request, pProps);
}
