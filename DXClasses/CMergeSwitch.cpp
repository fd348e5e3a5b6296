/*
 * Routes received samples to the selected output and counts the frames of the stream, so that
 * times and discontinuity marks can be put back on samples. ReceiveOn is the entry: it settles the
 * locking, ReceiveLocked chooses the work from the pin counts and the partner, and Route adapts
 * the channels and delivers. A switch with a partner writes positions into it, pads it with
 * silence when it lags, and feeds the flush output until the partner's input has measured enough
 * quiet. Setters leave requests in atomic flags, which a later sample consumes.
 */
#include "CMergeSwitch.h"

#include "CDxFilterGraph.h"
#include "CMergeSwitchInputPin.h"
#include "CMergeSwitchOutputPin.h"
#include "MixUtils.h"
#include "SseKernels.h"

#include <algorithm>
#include <new>

namespace
{
const LONGLONG kUnitsPerSecond = 10000000;
const float kSilencePeakPower = 0.00001f;

// Every floating-point exception masked, rounding to nearest (plug-ins may have changed it).
void MaskFloatUnit()
{
    MaskFloatUnitRoundNearest();
}

LONGLONG FramesFromTime(REFERENCE_TIME t, DWORD dwRate)
{
    // Half a second's units are added before the division, so the result rounds to the nearest
    // frame. At 44100, t = 226757 gives 1000 frames; plain truncation would give 999, and a
    // position would slip by one on each trip through TimeFromFrames.
    return (t * static_cast<LONGLONG>(dwRate) + kUnitsPerSecond / 2) / kUnitsPerSecond;
}

REFERENCE_TIME TimeFromFrames(LONGLONG llFrames, DWORD dwRate)
{
    // A rate of 0 would divide by zero below.
    if (dwRate == 0)
        return 0;
    return (llFrames * kUnitsPerSecond + dwRate / 2) / static_cast<LONGLONG>(dwRate);
}

// The start of a sample in frames; E_FAIL when its times cannot be read.
HRESULT StartFrames(IMediaSample* pSample, DWORD dwRate, LONGLONG* pllFrames)
{
    REFERENCE_TIME tStart = 0;
    REFERENCE_TIME tStop = 0;
    HRESULT hr = pSample->GetTime(&tStart, &tStop);
    // A sample with a start but no stop time answers with a success code, so samples stamped by
    // this switch can be read here too. On failure *pllFrames is left untouched.
    if (FAILED(hr) || hr == VFW_E_SAMPLE_TIME_NOT_SET)
        return E_FAIL;
    *pllFrames = FramesFromTime(tStart, dwRate);
    return S_OK;
}
} // namespace

CMergeSwitch::CMergeSwitch(HRESULT* phr, CDxFilterGraph* pGraph, int nInputs, int nOutputs)
    : CBaseFilter(u"CMergeSwitch", nullptr, &m_csSwitch, CLSID_MergeSwitch), m_pGraph(pGraph)
{
    HRESULT hr = S_OK;
    try
    {
        // Reserving here keeps the push_back calls below from allocating, so they cannot throw
        // outside the try and lose a pin just made. The clamp stops a negative count from turning
        // into a huge size_t.
        m_inputs.reserve(static_cast<size_t>(std::max(nInputs, 0)));
        m_outputs.reserve(static_cast<size_t>(std::max(nOutputs, 0)));
    }
    catch (...)
    {
        hr = E_OUTOFMEMORY;
    }
    for (int i = 0; SUCCEEDED(hr) && i < nInputs; ++i)
    {
        // A pin that reports an error through hr is still stored, so the destructor frees it; the
        // loop condition then ends the loop.
        auto* pPin = new (std::nothrow) CMergeSwitchInputPin(this, &hr);
        if (pPin == nullptr)
            hr = E_OUTOFMEMORY;
        else
            m_inputs.push_back(pPin);
    }
    for (int i = 0; SUCCEEDED(hr) && i < nOutputs; ++i)
    {
        auto* pPin = new (std::nothrow) CMergeSwitchOutputPin(this, &hr);
        if (pPin == nullptr)
            hr = E_OUTOFMEMORY;
        else
            m_outputs.push_back(pPin);
    }
    // An error already in *phr is kept, not overwritten.
    if (phr != nullptr && SUCCEEDED(*phr))
        *phr = hr;
}

CMergeSwitch::~CMergeSwitch()
{
    ReleaseKeptAllocator();
    for (CMergeSwitchInputPin* pPin : m_inputs)
        delete pPin;
    for (CMergeSwitchOutputPin* pPin : m_outputs)
        delete pPin;
}

HRESULT CMergeSwitch::Create(CDxFilterGraph* pGraph, int nInputs, int nOutputs, CMergeSwitch** ppSwitch)
{
    if (ppSwitch == nullptr)
        return E_POINTER;
    *ppSwitch = nullptr;
    if (nInputs < 1 || nOutputs < 1)
        return E_INVALIDARG;
    HRESULT hr = S_OK;
    auto* pSwitch = new (std::nothrow) CMergeSwitch(&hr, pGraph, nInputs, nOutputs);
    if (pSwitch == nullptr)
        return E_OUTOFMEMORY;
    if (FAILED(hr))
    {
        // No reference has been taken yet, so the object is deleted directly; the destructor frees
        // the pins made so far.
        delete pSwitch;
        return hr;
    }
    pSwitch->AddRef();
    *ppSwitch = pSwitch;
    return S_OK;
}

int CMergeSwitch::GetPinCount()
{
    return static_cast<int>(m_inputs.size() + m_outputs.size());
}

CBasePin* CMergeSwitch::GetPin(int n)
{
    if (n < 0)
        return nullptr;
    if (n < static_cast<int>(m_inputs.size()))
        return m_inputs[n];
    // Rebases the index onto the outputs: with 2 inputs and 1 output, n = 2 becomes output 0 and n
    // = 3 becomes 1, which is out of range and gives null.
    n -= static_cast<int>(m_inputs.size());
    return n < static_cast<int>(m_outputs.size()) ? m_outputs[n] : nullptr;
}

CMergeSwitchInputPin* CMergeSwitch::GetInputPin(int n) const
{
    return (n >= 0 && n < static_cast<int>(m_inputs.size())) ? m_inputs[n] : nullptr;
}

CMergeSwitchOutputPin* CMergeSwitch::GetOutputPin(int n) const
{
    return (n >= 0 && n < static_cast<int>(m_outputs.size())) ? m_outputs[n] : nullptr;
}

BOOL CMergeSwitch::IsPinOfThisSwitch(IPin* pPin)
{
    for (int n = 0; n < GetPinCount(); ++n)
    {
        if (pPin == static_cast<IPin*>(GetPin(n)))
            return TRUE;
    }
    return FALSE;
}

HRESULT CMergeSwitch::Stop()
{
    return CBaseFilter::Stop();
}

HRESULT CMergeSwitch::Pause()
{
    CAutoLock lock(&m_csSwitch);
    // With -1 the next stamped sample supplies the starting position again instead of continuing
    // the old count.
    m_llPosition = -1;
    return CBaseFilter::Pause();
}

HRESULT CMergeSwitch::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(&m_csSwitch);
    m_llPosition = -1;
    CBaseFilter::Run(tStart);
    return S_OK;
}

HRESULT CMergeSwitch::SelectOutput(int nOutput)
{
    if (nOutput < 0 || nOutput >= static_cast<int>(m_outputs.size()))
        return E_INVALIDARG;
    // Pairs with the acquire load in Route, so no lock is needed to change the output.
    m_nActiveOutput.store(nOutput, std::memory_order_release);
    return S_OK;
}

HRESULT CMergeSwitch::SetFlushOutput(int nOutput)
{
    if (nOutput < -1 || nOutput >= static_cast<int>(m_outputs.size()))
        return E_INVALIDARG;
    if (m_pPartner != nullptr)
    {
        CAutoLock lock(&m_csSwitch);
        if (nOutput != -1)
        {
            // The countdown is in frames, so the pin's rate stands for one second. It is set
            // before the index is published: a leftover count of 0 would let FeedFlushOutput
            // switch the feed off after its first buffer.
            if (CMergeSwitchInputPin* pPartnerInput = m_pPartner->GetInputPin(nOutput))
                pPartnerInput->SetSilenceCountdown(pPartnerInput->GetRate());
        }
        m_nFlushOutput.store(nOutput, std::memory_order_release);
        return S_OK;
    }
    // Without a partner the value is merely stored, since ReceiveLocked feeds the flush output
    // only when a partner is set.
    m_nFlushOutput.store(nOutput, std::memory_order_release);
    return S_OK;
}

HRESULT CMergeSwitch::SetPartner(CMergeSwitch* pPartner)
{
    // The partner also decides how samples are handled: ReceiveOn begins to try the lock, and
    // ReceiveLocked then accepts just the shape with 1 input and 2 outputs, unless pass-through is
    // on.
    m_pPartner = pPartner;
    return S_OK;
}

HRESULT CMergeSwitch::AddListener(CMergeSwitch* pListener)
{
    if (pListener == nullptr)
        return E_INVALIDARG;
    if (std::find(m_listeners.begin(), m_listeners.end(), pListener) != m_listeners.end())
        return E_UNEXPECTED;
    try
    {
        m_listeners.push_back(pListener);
    }
    catch (...)
    {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CMergeSwitch::SetPassThrough(BOOL bOn)
{
    m_bPassThrough = bOn ? TRUE : FALSE;
    return S_OK;
}

HRESULT CMergeSwitch::SetSyncMode(BOOL bOn)
{
    m_bSyncMode = bOn ? TRUE : FALSE;
    return S_OK;
}

HRESULT CMergeSwitch::SetDiscontinuityPending()
{
    // The flag is cleared by the sample that takes it, so several requests before that sample give
    // one mark.
    m_bDiscontinuityPending.store(TRUE, std::memory_order_release);
    return S_OK;
}

HRESULT CMergeSwitch::RequestCatchUp()
{
    // Consumed in the main branch of ReceiveLocked; in the other shapes the request stays pending.
    m_bCatchUpRequested.store(TRUE, std::memory_order_release);
    return S_OK;
}

HRESULT CMergeSwitch::ResetPosition()
{
    if (m_pPartner != nullptr)
    {
        CAutoLock lock(&m_csSwitch);
        m_llPosition = -1;
        return S_OK;
    }
    m_llPosition = -1;
    return S_OK;
}

HRESULT CMergeSwitch::SetTap(IAudioTap* pTap)
{
    m_pTap = pTap;
    return S_OK;
}

HRESULT CMergeSwitch::KeepAllocator(IMemAllocator* pAllocator)
{
    if (pAllocator == nullptr)
        return E_FAIL;
    // The new reference is taken before the old one is dropped, so passing the allocator already
    // kept cannot free it in between.
    pAllocator->AddRef();
    ReleaseKeptAllocator();
    m_pKeptAllocator = pAllocator;
    return S_OK;
}

void CMergeSwitch::ReleaseKeptAllocator()
{
    if (m_pKeptAllocator != nullptr)
        m_pKeptAllocator->Release();
    m_pKeptAllocator = nullptr;
}

HRESULT CMergeSwitch::ApplyGraphRate()
{
    if (m_pGraph == nullptr)
        return E_UNEXPECTED;
    const DWORD dwRate = m_pGraph->GetSampleRate();
    CAutoLock lock(&m_csSwitch);
    for (int n = 0; n < GetPinCount(); ++n)
    {
        CBasePin* pPin = GetPin(n);
        CMediaType& mt = pPin->CurrentMediaType();
        // A pin without a complete WAVEFORMATEX has no rate field to change, and writing one would
        // run past its format block.
        if (mt.pbFormat == nullptr || mt.cbFormat < sizeof(WAVEFORMATEX))
            continue;
        // The change is made on a copy and handed over through SetMediaType, so the pin sees it as
        // a new type. The byte rate must follow the rate: a block of 8 bytes at 48000 gives
        // 384000.
        CMediaType updated(mt);
        auto* pwfx = reinterpret_cast<WAVEFORMATEX*>(updated.pbFormat);
        pwfx->nSamplesPerSec = dwRate;
        pwfx->nAvgBytesPerSec = pwfx->nBlockAlign * dwRate;
        pPin->SetMediaType(&updated);
    }
    return S_OK;
}

HRESULT CMergeSwitch::ReceiveOn(CMergeSwitchInputPin* pInput, IMediaSample* pSample)
{
    MaskFloatUnit();
    if (pSample == nullptr)
        return E_POINTER;
    if (m_State == State_Stopped)
        return E_FAIL;
    // With a partner, a failed try skips the tap and the flush feed as well as the positions.
    // Pending discontinuity and catch-up requests stay set for a later buffer.
    if (m_pPartner == nullptr)
        return ReceiveLocked(pInput, pSample);
    // Render path: the lock is only tried. A setter holding it for a moment costs this buffer
    // its position work: it is passed on as it is.
    if (!m_csSwitch.TryLock())
        return Route(pInput, pSample);
    HRESULT hr = ReceiveLocked(pInput, pSample);
    m_csSwitch.Unlock();
    return hr;
}

HRESULT CMergeSwitch::ReceiveLocked(CMergeSwitchInputPin* pInput, IMediaSample* pSample)
{
    // Tested before the shapes, so a switch in this mode accepts any number of pins.
    if (m_bPassThrough)
    {
        // A pass-through switch keeps no position, but a discontinuity asked for still marks the
        // next sample (a path that joins the stream again starts afresh downstream).
        if (m_bDiscontinuityPending.load(std::memory_order_relaxed) &&
            m_bDiscontinuityPending.exchange(FALSE, std::memory_order_acq_rel))
            pSample->SetDiscontinuity(TRUE);
        return Route(pInput, pSample, TRUE);
    }
    const int nChannels = pInput->GetChannels() > 0 ? pInput->GetChannels() : 2;
    // Samples are 4-byte floats: 3528 bytes in stereo are 441 frames. Counted before Route, which
    // may convert the sample to another channel count.
    const LONG lFrames = pSample->GetActualDataLength() / (4 * nChannels);
    const DWORD dwRate = pInput->GetRate();
    HRESULT hr = S_OK;
    if (m_pTap != nullptr)
    {
        // The tap gets the sample as received, before it is re-timed or converted; a failure from
        // it stops the sample here.
        hr = m_pTap->OnSample(pSample);
        if (FAILED(hr))
            return hr;
    }
    const int nIn = static_cast<int>(m_inputs.size());
    const int nOut = static_cast<int>(m_outputs.size());
    if (m_pPartner == nullptr && nIn == 1 && nOut == 1)
    {
        // Pad.
        if (!m_bSyncMode)
        {
            // Outside sync mode the sample's own time is the authority, so a sample without one is
            // refused.
            hr = StartFrames(pSample, dwRate, &m_llPosition);
            if (FAILED(hr))
                return hr;
        }
        else if (!m_listeners.empty())
        {
            LONGLONG llStart = 0;
            hr = StartFrames(pSample, dwRate, &llStart);
            if (FAILED(hr))
                return hr;
            if (pSample->IsDiscontinuity() == S_OK)
            {
                // The mark may be lost on the way to the listeners, so they are told the frame
                // where it belongs; Stamp puts it back there.
                for (CMergeSwitch* pListener : m_listeners)
                    pListener->SetEndPositionRaw(llStart);
            }
            m_llPosition = llStart;
            for (CMergeSwitch* pListener : m_listeners)
                pListener->SetPositionRaw(m_llPosition);
        }
        else
        {
            hr = Stamp(pInput, pSample, lFrames);
            if (FAILED(hr))
                return hr;
        }
        // Must follow Stamp, which clears the discontinuity flag and would wipe out this mark.
        if (m_bDiscontinuityPending.exchange(FALSE, std::memory_order_acq_rel))
            pSample->SetDiscontinuity(TRUE);
    }
    else if (m_pPartner == nullptr && nIn == 2 && nOut == 1)
    {
        // Insert.
        hr = Stamp(pInput, pSample, lFrames);
        if (FAILED(hr))
            return hr;
    }
    else if (m_pPartner != nullptr && nIn == 1 && nOut == 2)
    {
        // Main.
        LONGLONG llStart = 0;
        hr = StartFrames(pSample, dwRate, &llStart);
        if (FAILED(hr))
            return hr;
        if (pSample->IsDiscontinuity() == S_OK)
        {
            m_pPartner->SetEndPositionRaw(llStart);
            // Has to run before the partner's position is cleared and m_llPosition is overwritten,
            // because it measures the gap left at the old end. With this switch at 4410 and the
            // partner at 3969, 441 frames of silence go out first.
            if (m_bSyncMode)
                CatchUpLocked();
            m_pPartner->SetPositionRaw(-1);
        }
        m_llPosition = llStart;
        // A partner without a position, as after the reset above, starts at the same frame as this
        // sample.
        if (m_pPartner->GetPosition() == -1)
            m_pPartner->SetPositionRaw(m_llPosition);
        // Served after m_llPosition has taken this sample's start, so the partner is padded up to
        // the sample about to be routed, not past it.
        if (m_bCatchUpRequested.exchange(FALSE, std::memory_order_acq_rel))
            CatchUpLocked();
        if (m_bDiscontinuityPending.exchange(FALSE, std::memory_order_acq_rel))
            pSample->SetDiscontinuity(TRUE);
    }
    else
        return E_FAIL;

    if (pInput->IsSilenceMode())
    {
        // The partner feeds silence through this path: only measure what comes out.
        BYTE* pData = nullptr;
        hr = GetSamplePointer(pSample, &pData);
        if (FAILED(hr))
            return hr;
        const float fPeak = PeakPower(reinterpret_cast<const float*>(pData), static_cast<UINT>(lFrames), static_cast<UINT>(nChannels));
        // Quiet must be unbroken: at 44100 with buffers of 441 frames, 100 quiet buffers bring a
        // full countdown to 0, and a single louder one restarts it.
        if (fPeak < kSilencePeakPower)
            pInput->SetSilenceCountdown(pInput->GetSilenceCountdown() - lFrames);
        else
            pInput->SetSilenceCountdown(pInput->GetRate());
        // Measured buffers end here: they are neither delivered nor counted in m_llPosition.
        return S_OK;
    }
    hr = Route(pInput, pSample);
    if (FAILED(hr))
        return hr;
    // Advanced after a successful delivery. The -1 is left alone, since adding frames to it would
    // make it look like a real position.
    if (m_llPosition != -1)
        m_llPosition += lFrames;
    if (m_pPartner != nullptr && m_nFlushOutput.load(std::memory_order_acquire) != -1)
        return FeedFlushOutput(pInput, pSample);
    return hr;
}

HRESULT CMergeSwitch::Stamp(CMergeSwitchInputPin* pInput, IMediaSample* pSample, LONG lFrames)
{
    const DWORD dwRate = pInput->GetRate();
    if (m_llPosition == -1)
    {
        // No position given yet: the stream starts where the sample says (else at 0).
        if (FAILED(StartFrames(pSample, dwRate, &m_llPosition)))
            m_llPosition = 0;
    }
    // Times come from the running frame count, not from adding up durations, so rounding errors do
    // not build up.
    REFERENCE_TIME tStart = TimeFromFrames(m_llPosition, dwRate);
    pSample->SetTime(&tStart, nullptr);
    // Whatever mark the sample arrived with is dropped; the test below decides afresh.
    pSample->SetDiscontinuity(FALSE);
    // Marks the buffer that contains the end position. With an end of 1000 and buffers of 441
    // frames, the one at 441 stops at 882 and stays unmarked; the one at 882 reaches 1323 and is
    // marked. Clearing the end position keeps it to one mark.
    if (m_llEndPosition != -1 && m_llEndPosition < m_llPosition + lFrames)
    {
        pSample->SetDiscontinuity(TRUE);
        m_llEndPosition = -1;
    }
    return S_OK;
}

HRESULT CMergeSwitch::Route(CMergeSwitchInputPin* pInput, IMediaSample* pSample, BOOL bTap)
{
    CMergeSwitchOutputPin* pOutput = GetOutputPin(m_nActiveOutput.load(std::memory_order_acquire));
    if (pOutput == nullptr)
        return E_UNEXPECTED;
    const int nIn = pInput->GetChannels();
    const int nOut = pOutput->GetChannels();
    // Only mono and stereo are converted into each other, in the sample itself; other combinations
    // go on unchanged.
    if (nIn != nOut && (nIn == 1 || nIn == 2) && (nOut == 1 || nOut == 2))
    {
        HRESULT hr = ConvertSampleChannels(pSample, static_cast<UINT>(nIn), static_cast<UINT>(nOut));
        if (FAILED(hr))
            return hr;
    }
    // In pass-through mode a tap takes what leaves the switch, in the output's channels.
    if (bTap && m_pTap != nullptr)
    {
        HRESULT hr = m_pTap->OnSample(pSample);
        if (FAILED(hr))
            return hr;
    }
    HRESULT hr = pOutput->Deliver(pSample);
    // Code run on this thread during Deliver may have changed the floating-point mode, so it is
    // set again before returning.
    MaskFloatUnit();
    return hr;
}

HRESULT CMergeSwitch::FeedFlushOutput(CMergeSwitchInputPin* pInput, IMediaSample* pSample)
{
    const int nFlush = m_nFlushOutput.load(std::memory_order_acquire);
    CMergeSwitchOutputPin* pOutput = GetOutputPin(nFlush);
    CMergeSwitchInputPin* pPartnerInput = m_pPartner->GetInputPin(nFlush);
    IMemAllocator* pAllocator = pInput->ConnectionAllocator();
    if (pOutput == nullptr || pAllocator == nullptr)
        return E_UNEXPECTED;
    IMediaSample* pSilence = nullptr;
    HRESULT hr = pAllocator->GetBuffer(&pSilence, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    LONG lLength = pSample->GetActualDataLength();
    if (pOutput->GetChannels() == 2 && pInput->GetChannels() == 1)
        lLength *= 2;
    else if (pOutput->GetChannels() == 1 && pInput->GetChannels() == 2)
        lLength /= 2;
    // The length may not exceed what the allocator's buffer can hold.
    lLength = std::min(lLength, pSilence->GetSize());
    pSilence->SetActualDataLength(lLength);
    ZeroFillSample(pSilence);
    // The output's type is not copied onto the buffer: that would allocate on the render path,
    // and no filter of the engine reads a sample's own type.
    if (pPartnerInput != nullptr)
        pPartnerInput->SetSilenceMode(TRUE);
    // Silence mode is on just around this call, so the partner's input measures what arrives
    // during it and treats later samples as normal. An unconnected output counts as success, but
    // nothing is measured.
    hr = pOutput->IsConnected() ? pOutput->Deliver(pSilence) : S_OK;
    MaskFloatUnit();
    if (pPartnerInput != nullptr)
        pPartnerInput->SetSilenceMode(FALSE);
    pSilence->Release();
    // The tail has died away, so feeding stops. The lock is held here and in SetFlushOutput when
    // there is a partner, so this store cannot overwrite a newer choice.
    if (pPartnerInput != nullptr && pPartnerInput->GetSilenceCountdown() <= 0)
        m_nFlushOutput.store(-1, std::memory_order_release);
    return hr;
}

HRESULT CMergeSwitch::CatchUp()
{
    if (m_pPartner == nullptr)
        return E_UNEXPECTED;
    CAutoLock lock(&m_csSwitch);
    return CatchUpLocked();
}

HRESULT CMergeSwitch::CatchUpLocked()
{
    if (m_bPassThrough || m_pPartner == nullptr)
        return E_UNEXPECTED;
    if (m_State == State_Stopped)
        return S_FALSE;
    // Also covers two positions of -1, so the error below means that just one side has a position.
    if (m_llPosition == m_pPartner->GetPosition())
        return S_FALSE;
    if (m_llPosition == -1 || m_pPartner->GetPosition() == -1)
        return E_UNEXPECTED;
    // Restart the plug-ins behind the outputs: their state starts afresh.
    for (CMergeSwitchOutputPin* pOutput : m_outputs)
    {
        IPin* pPeer = pOutput->GetConnected();
        if (pPeer == nullptr)
            continue;
        PIN_INFO info{};
        if (FAILED(pPeer->QueryPinInfo(&info)) || info.pFilter == nullptr)
            continue;
        // An output may lead straight to the partner. Restarting it would reset its position to -1
        // in Pause and Run, and the gap measured below would be lost.
        if (info.pFilter != static_cast<IBaseFilter*>(m_pPartner))
        {
            info.pFilter->Stop();
            info.pFilter->Pause();
            info.pFilter->Run(m_tStart);
        }
        // QueryPinInfo returned the filter with a reference, which is given back here.
        info.pFilter->Release();
    }
    const LONGLONG llBehind = m_llPosition - m_pPartner->GetPosition();
    // A partner that is level or ahead needs no silence; the filters have been restarted all the
    // same.
    if (llBehind <= 0)
        return S_OK;
    return m_pPartner->PadPartnerWithSilence(llBehind);
}

HRESULT CMergeSwitch::PadPartnerWithSilence(LONGLONG llFrames)
{
    // Runs on the partner (the final switch): silence on its one output up to the main position.
    IMemAllocator* pAllocator = m_pKeptAllocator;
    // Depends on an earlier KeepAllocator on this switch.
    if (pAllocator == nullptr)
        return E_UNEXPECTED;
    if (m_outputs.size() != 1)
        return E_FAIL;
    CMergeSwitchOutputPin* pOutput = m_outputs[0];
    if (!pOutput->IsConnected())
        return S_FALSE;
    const DWORD dwRate = m_inputs.empty() ? 44100 : m_inputs[0]->GetRate();
    const LONG lMaxFrames = m_pGraph != nullptr ? m_pGraph->GetBufferFrames() : 441;
    const int nChannels = pOutput->GetChannels() > 0 ? pOutput->GetChannels() : 2;
    while (llFrames > 0)
    {
        // Long gaps go out in buffers of at most the graph's size: 1000 frames with a limit of 441
        // become 441, 441 and 118.
        const LONG lFrames = static_cast<LONG>(std::min<LONGLONG>(llFrames, lMaxFrames));
        IMediaSample* pSilence = nullptr;
        HRESULT hr = pAllocator->GetBuffer(&pSilence, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        pSilence->SetActualDataLength(std::min<LONG>(lFrames * nChannels * 4, pSilence->GetSize()));
        ZeroFillSample(pSilence);
        REFERENCE_TIME tStart = TimeFromFrames(m_llPosition, dwRate);
        pSilence->SetTime(&tStart, nullptr);
        pSilence->SetDiscontinuity(FALSE);
        hr = pOutput->Deliver(pSilence);
        pSilence->Release();
        MaskFloatUnit();
        if (FAILED(hr))
            return hr;
        // Moved on only after a delivery succeeds, so after a failure the position still tells how
        // far the output got, and a later catch-up can pad the rest.
        m_llPosition += lFrames;
        llFrames -= lFrames;
    }
    return S_OK;
}
