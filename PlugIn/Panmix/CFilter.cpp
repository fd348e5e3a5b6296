/*
 * Takes audio from one input pin, processes it in pieces between the points where its parameters
 * change, and sends it to one output pin. A writable sample is processed in place; a read-only one
 * is passed on unchanged or written into an output buffer. Both ways meet in ProcessInto, which
 * hands its result to DeliverOutput, where the tap gets its copy. m_position, in frames, is the
 * time line that parameters and processing share: it moves on with each block and is set anew at a
 * discontinuity. Run, Pause and Stop switch the level meters under the filter's lock.
 */
#include "CFilter.h"

#include "AfxDisp.h"
#include "CFilterInputPin.h"
#include "CFilterOutputPin.h"
#include "CMediaParams.h"
#include "CNivoBufferFactory.h"
#include "CVUMeterServer.h"
#include "ComApi.h"
#include "FilterPinHelpers.h"
#include "IDeferZeroFill.h"
#include "IReceiveReadOnly.h"
#include "MediaParamsHelpers.h"
#include "MixUtils.h"
#include "PanmixClassIds.h"

#include <algorithm>
#include <cstring>

namespace
{
// GUID_NULL for both the major type and the subtype registers the pins for any media; CheckType
// does the real selection at connection.
const REGPINTYPES kAnyType = {&GUID_NULL, &GUID_NULL};
const AMOVIESETUP_PIN kPins[2] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, u"Output", 1, &kAnyType},
    {u"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, u"Input", 1, &kAnyType},
};
const AMOVIESETUP_FILTER kSetup = {&CLSID_Panmix, u"Panmix Plug-In", MERIT_DO_NOT_USE, 2, kPins};

// Room for the change points of a block: the 20 ms grid and a few segment bounds.
constexpr size_t kChangePointRoom = 256;
} // namespace

const AMOVIESETUP_FILTER* GetPanmixSetupData()
{
    return &kSetup;
}

// Null means the allocation failed. A failure inside the constructor comes back through *phr with
// the object still returned, so the caller has to look at both.
CUnknown* CFilter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    CFilter* pFilter = new (std::nothrow) CFilter(pUnk, phr);
    if (pFilter == nullptr)
        return nullptr;
    return static_cast<CBaseFilter*>(pFilter);
}

// *phr must hold a success code on entry: each step below runs only while it does, and the first
// failure is the one the caller sees.
CFilter::CFilter(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(u"Panmix Plug-In", pUnk, static_cast<CCritSec*>(this), CLSID_Panmix), CPersistStream(pUnk, phr)
{
    m_pInput = new (std::nothrow) CFilterInputPin(this, static_cast<CCritSec*>(this), phr);
    m_pOutput = new (std::nothrow) CFilterOutputPin(this, static_cast<CCritSec*>(this), phr);
    // Taken before the first early return, so the unlock in the destructor is matched even when
    // construction fails.
    AfxOleLockApp();
    if (phr == nullptr)
        return;
    if (SUCCEEDED(*phr) && (m_pInput == nullptr || m_pOutput == nullptr))
        *phr = E_OUTOFMEMORY;
    if (SUCCEEDED(*phr))
    {
        try
        {
            // Reserved here so that ProcessInto, which clears and refills the vector at every
            // block, needs no allocation until a block has more than 256 points.
            m_changePoints.reserve(kChangePointRoom);
        }
        catch (...)
        {
            *phr = E_OUTOFMEMORY;
        }
    }
    if (SUCCEEDED(*phr))
    {
        CMediaParams* pParams = nullptr;
        *phr = CMediaParams::CreateWithTable(&pParams, static_cast<IBaseFilter*>(this), g_PanmixParams, PANMIX_PARAM_COUNT);
        SetMediaParams(pParams);
    }
    if (SUCCEEDED(*phr))
        *phr = Initialize();
}

// Also runs on a half-built filter: the parameters are tested for null, and deleting a pin that
// was not allocated does nothing.
CFilter::~CFilter()
{
    if (m_pParams != nullptr)
        m_pParams->Release();
    m_pParams = nullptr;
    AfxOleUnlockApp();
    delete m_pInput;
    delete m_pOutput;
}

// The filter's own interfaces come first, then those of the parameter object, then the base class.
// Anything but S_OK from the parameter object falls through to the base.
HRESULT CFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IDispatchSlots))
        return GetInterface(static_cast<IDispatchSlots*>(this), ppv);
    if (IsEqualIID(riid, IID_ISpecifyPropertyPages))
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    if (IsEqualIID(riid, IID_IPersistStream))
        return GetInterface(static_cast<IPersistStream*>(this), ppv);
    if (IsEqualIID(riid, IID_IVUMeterHost))
        return GetInterface(static_cast<IVUMeterHost*>(this), ppv);
    if (IsEqualIID(riid, IID_IRewireAudioTap))
        return GetInterface(static_cast<IRewireAudioTap*>(this), ppv);
    if (IsEqualIID(riid, IID_IPanmixMeters))
        return GetInterface(static_cast<IPanmixMeters*>(this), ppv);
    if (QueryMediaParamInterface(m_pParams, riid, ppv) == S_OK)
        return S_OK;
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Pin 0 is the input and pin 1 the output. The pointer carries no added reference.
CBasePin* CFilter::GetPin(int n)
{
    if (n == 0)
        return m_pInput;
    if (n == 1)
        return m_pOutput;
    return nullptr;
}

HRESULT CFilter::GetClassID(CLSID* pClsID)
{
    if (pClsID == nullptr)
        return E_POINTER;
    *pClsID = CLSID_Panmix;
    return S_OK;
}

const AMOVIESETUP_FILTER* CFilter::GetSetupData()
{
    return &kSetup;
}

HRESULT CFilter::GetPages(CAUUID* pPages)
{
    return GetSinglePropertyPage(pPages, CLSID_PanmixPropPage);
}

// Meters without a user are passed over. The input meter goes first, and if it fails the output
// meter is left as it was.
HRESULT CFilter::SetMetersRunning(BOOL running)
{
    for (CVUMeterServer* pMeter : {m_pInMeter, m_pOutMeter})
    {
        if (pMeter != nullptr && pMeter->IsInUse())
        {
            HRESULT hr = pMeter->SetActive(running);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

// Index 0 is the input's meter and 1 the output's. Another index gives E_INVALIDARG; a valid index
// whose meter does not exist gives E_UNEXPECTED.
HRESULT CFilter::GetVUMeter(int index, IVUMeter** ppMeter)
{
    if (ppMeter == nullptr)
        return E_POINTER;
    *ppMeter = nullptr;
    CVUMeterServer* pMeter = index == 0 ? m_pInMeter : index == 1 ? m_pOutMeter : nullptr;
    if (index != 0 && index != 1)
        return E_INVALIDARG;
    if (pMeter == nullptr)
        return E_UNEXPECTED;
    HRESULT hr = pMeter->CreateClient(ppMeter);
    if (FAILED(hr))
        return hr;
    // A successful call that made no client is turned into E_FAIL, so S_OK comes with a pointer.
    return *ppMeter != nullptr ? S_OK : E_FAIL;
}

HRESULT CFilter::ResetVUMeters()
{
    for (CVUMeterServer* pMeter : {m_pInMeter, m_pOutMeter})
    {
        if (pMeter != nullptr && pMeter->IsInUse())
        {
            HRESULT hr = pMeter->Reset();
            // The meter lets go of its clock as well; the next Pause supplies one again through
            // GiveClockToMeters.
            if (SUCCEEDED(hr))
                hr = pMeter->SetClock(nullptr);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

HRESULT CFilter::ResetVUMeterPeaks()
{
    // Asked of the meters, which reset their clients' peaks before the next frame they hand
    // out: the transport's start calls this inside the render pass, where no lock may be waited.
    for (CVUMeterServer* pMeter : {m_pInMeter, m_pOutMeter})
    {
        if (pMeter != nullptr)
            pMeter->RequestClientMaxLevelsReset();
    }
    return S_OK;
}

// The descriptor is copied, and FeedTap counts the filled frames in that copy, so the caller's own
// structure does not show the progress. Null puts an empty descriptor back.
HRESULT CFilter::SetTapBuffer(const RewireTapBuffer* pTap)
{
    if (pTap == nullptr)
        m_tap = RewireTapBuffer{};
    else
        m_tap = *pTap;
    return S_OK;
}

HRESULT CFilter::StopMeters()
{
    return SetMetersRunning(FALSE);
}

// Asks the graph for its present clock and gives it to both meters. Outside a graph there is
// nothing to do, and that is a success. A graph without a clock passes null on.
HRESULT CFilter::GiveClockToMeters()
{
    if (m_pGraph == nullptr)
        return S_OK;
    IMediaFilter* pGraphFilter = nullptr;
    HRESULT hr = m_pGraph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&pGraphFilter));
    if (FAILED(hr))
        return hr;
    IReferenceClock* pClock = nullptr;
    hr = pGraphFilter->GetSyncSource(&pClock);
    // Released before the result is tested, so both outcomes drop the reference.
    pGraphFilter->Release();
    if (FAILED(hr))
        return hr;
    if (m_pInMeter != nullptr)
        m_pInMeter->SetClock(pClock);
    if (m_pOutMeter != nullptr)
        m_pOutMeter->SetClock(pClock);
    if (pClock != nullptr)
        pClock->Release();
    return S_OK;
}

HRESULT CFilter::AttachGraphClock()
{
    return GiveClockToMeters();
}

HRESULT CFilter::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(static_cast<CCritSec*>(this));
    HRESULT hr = SetMetersRunning(TRUE);
    if (FAILED(hr))
        return hr;
    hr = CBaseFilter::Run(tStart);
    if (FAILED(hr))
        return hr;
    // With nothing connected upstream no one else would announce the end of the stream, so the
    // filter does it itself.
    if (!m_pInput->IsConnected())
        m_pInput->EndOfStream();
    return S_OK;
}

// A second call while paused returns before m_position is touched. Any other call starts the count
// at 0 again, which holds until a discontinuous sample with a time sets it.
HRESULT CFilter::Pause()
{
    CAutoLock lock(static_cast<CCritSec*>(this));
    if (m_State == State_Paused)
        return S_OK;
    // Read before the base class changes m_State; it decides below whether resources have to be
    // allocated.
    const BOOL fromStopped = m_State == State_Stopped;
    m_position = 0;
    HRESULT hrPause = CBaseFilter::Pause();
    if (!m_pInput->IsConnected())
        m_pInput->EndOfStream();
    if (fromStopped && SUCCEEDED(hrPause))
        AllocateResources();
    HRESULT hr = SetMetersRunning(FALSE);
    if (FAILED(hr))
        return hr;
    hr = GiveClockToMeters();
    if (FAILED(hr))
        return hr;
    // A failure of the meters or the clock has already returned above and takes precedence over
    // the base class's result.
    return hrPause;
}

HRESULT CFilter::Stop()
{
    CAutoLock lock(static_cast<CCritSec*>(this));
    if (m_State == State_Stopped)
        return S_OK;
    HRESULT hr = CBaseFilter::Stop();
    if (SUCCEEDED(hr))
        hr = FreeResources();
    // The meters are halted even when the base class or FreeResources failed; that earlier error
    // is returned if the meters raise none.
    HRESULT hrMeters = SetMetersRunning(FALSE);
    if (FAILED(hrMeters))
        return hrMeters;
    hrMeters = ResetVUMeters();
    if (FAILED(hrMeters))
        return hrMeters;
    return hr;
}

// Direction 0 asks for the input's rules, any other value for the output's. A type that fails the
// audio check keeps that check's own code; a refused format becomes VFW_E_TYPE_NOT_ACCEPTED.
HRESULT CFilter::CheckType(const CMediaType* pmt, int direction)
{
    WAVEFORMATEX wfx;
    HRESULT hr = CheckAudioMediaType(pmt, &wfx);
    if (hr != S_OK)
        return hr;
    hr = direction == 0 ? IsValidInputFormat(&wfx) : IsValidOutputFormat(&wfx);
    return hr == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CFilter::CheckTransform(const CMediaType* pIn, const CMediaType* pOut)
{
    // Both types are checked first because the copies below read a whole WAVEFORMATEX from each
    // format block.
    if (CheckType(pIn, 0) != S_OK || CheckType(pOut, 1) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    WAVEFORMATEX in, out;
    std::memcpy(&in, pIn->Format(), sizeof(in));
    std::memcpy(&out, pOut->Format(), sizeof(out));
    // Frames go out one for one, without resampling, so 44100 in and 48000 out is refused.
    if (in.nSamplesPerSec != out.nSamplesPerSec)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return IsValidTransform(&in, &out) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CFilter::ReceiveSample(IMediaSample* pSample)
{
    if (pSample == nullptr)
        return E_POINTER;
    // No format is set yet, and ProcessInto divides by this value.
    if (m_wfxIn.nBlockAlign == 0)
        return VFW_E_NOT_CONNECTED;
    // ProcessInto uses up one reference of its output, which here is the caller's own sample.
    pSample->AddRef(); // released by the delivery
    return ProcessInto(pSample, pSample);
}

// Has three outcomes: S_FALSE when no one is connected downstream, the normal path with a null
// output that ProcessInto settles, and for a sample whose silence is still pending a buffer of its
// own. The source is not written to, so that silence goes into the new buffer, which is then
// processed in place.
HRESULT CFilter::ReceiveReadOnlySample(IMediaSample* pSample)
{
    if (pSample == nullptr)
        return E_POINTER;
    if (m_wfxIn.nBlockAlign == 0)
        return VFW_E_NOT_CONNECTED;
    if (!m_pOutput->IsConnected())
        return S_FALSE;
    if (!IsZeroFillPending(pSample))
        return ProcessInto(pSample, nullptr);
    // Silence as a copy would carry it: pending where the buffer keeps it, else written out.
    IMediaSample* pOut = nullptr;
    HRESULT hr = TakeOutputBuffer(pSample, &pOut);
    if (SUCCEEDED(hr))
        hr = ZeroFillSample(pOut);
    if (FAILED(hr))
    {
        // Set when the buffer was obtained but could not be silenced; a failed TakeOutputBuffer
        // leaves it null.
        if (pOut != nullptr)
            pOut->Release();
        return hr;
    }
    return ProcessInto(pOut, pOut);
}

// On success the caller owns one reference to *ppOut; on failure it is null. Length, discontinuity
// and times follow the source, so downstream sees the same place in the stream.
HRESULT CFilter::TakeOutputBuffer(IMediaSample* pSample, IMediaSample** ppOut)
{
    *ppOut = nullptr;
    IMediaSample* pOut = nullptr;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&pOut, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    const LONG length = pSample->GetActualDataLength();
    if (length > pOut->GetSize())
    {
        pOut->Release();
        return VFW_E_BUFFER_OVERFLOW;
    }
    pOut->SetActualDataLength(length);
    pOut->SetDiscontinuity(pSample->IsDiscontinuity() == S_OK);
    REFERENCE_TIME tStart = 0;
    REFERENCE_TIME tStop = 0;
    const HRESULT hrTimes = pSample->GetTime(&tStart, &tStop);
    // With VFW_S_NO_STOP_TIME only the start is valid, so no stop time is passed on.
    if (SUCCEEDED(hrTimes))
        pOut->SetTime(&tStart, hrTimes == VFW_S_NO_STOP_TIME ? nullptr : &tStop);
    *ppOut = pOut;
    return S_OK;
}

// True means the block has been handed on and the caller must not deliver it again. It takes a
// block without change points, equal frame sizes, a whole number of frames and a peer that accepts
// read-only samples. At 8 bytes a frame, 3604 bytes give n = 450, and 450 * 8 = 3600 does not
// match, so the block is processed instead.
bool CFilter::PassUnchanged(IMediaSample* pSample, LONG n)
{
    const LONG blockAlign = m_wfxIn.nBlockAlign;
    if (!m_changePoints.empty() || m_wfxOut.nBlockAlign != blockAlign || pSample->GetActualDataLength() != n * blockAlign)
        return false;
    IPin* pPeer = m_pOutput->GetConnected();
    IReceiveReadOnly* pReader = nullptr;
    if (pPeer == nullptr || FAILED(pPeer->QueryInterface(IID_IReceiveReadOnly, reinterpret_cast<void**>(&pReader))) ||
        pReader == nullptr)
        return false;
    BYTE* pData = nullptr;
    // The parameters must stand at the block's start before KeepsBlock judges the samples.
    m_pParams->UpdateValuesAt(m_position);
    if (FAILED(GetSamplePointer(pSample, &pData)) || !KeepsBlock(m_position, reinterpret_cast<const float*>(pData), n))
    {
        pReader->Release();
        return false;
    }
    // DeliverOutput is bypassed on this path, so the tap is fed here.
    FeedTap(pSample, 0, n);
    pReader->ReceiveReadOnly(pSample);
    pReader->Release();
    return true;
}

// pOut is either pSample itself or null for a read-only source. Its reference is used up on every
// path, while pSample stays the caller's. A failure while processing goes to DeliverOutput, which
// then sends nothing; the return value is still S_OK.
HRESULT CFilter::ProcessInto(IMediaSample* pSample, IMediaSample* pOut)
{
    const LONG blockAlign = m_wfxIn.nBlockAlign;
    if (pSample->IsDiscontinuity() == S_OK)
    {
        REFERENCE_TIME start = 0, stop = 0;
        HRESULT hrTime = pSample->GetTime(&start, &stop);
        // Times are in units of 100 ns: a start of 5000000 (half a second) at 48000 Hz gives frame
        // 24000. A missing stop time does not matter, as only the start is used.
        if (hrTime == S_OK || hrTime == VFW_S_NO_STOP_TIME)
            m_position = start * static_cast<LONGLONG>(m_wfxIn.nSamplesPerSec) / 10000000;
        // The meters restart before they meter this block; the render thread never waits for
        // their locks.
        if (m_pInMeter != nullptr)
            m_pInMeter->RequestReset();
        if (m_pOutMeter != nullptr)
            m_pOutMeter->RequestReset();
        AllocateResources();
    }
    const LONG n = pSample->GetActualDataLength() / blockAlign;
    m_changePoints.clear();
    HRESULT hr = m_pParams->GetChangePoints(m_position, m_position + n, &m_changePoints);
    if (FAILED(hr))
    {
        // Ends the reference that DeliverOutput would otherwise have released.
        if (pOut != nullptr)
            pOut->Release();
        return hr;
    }
    if (pOut == nullptr)
    {
        // Read-only: a block that would come out unchanged goes on itself; else the result is
        // written into a buffer of the output's.
        if (PassUnchanged(pSample, n))
        {
            // The time line moves on here too, since the end of the method is not reached.
            m_position += n;
            return S_OK;
        }
        hr = TakeOutputBuffer(pSample, &pOut);
        if (FAILED(hr))
            return hr;
    }
    AudioBuffer d{n, 0, pOut, 0};
    IDeferZeroFill* pDefer = nullptr;
    if (SUCCEEDED(pSample->QueryInterface(IID_IDeferZeroFill, reinterpret_cast<void**>(&pDefer))))
    {
        // Stays 0 for a sample without IDeferZeroFill, whose bytes are taken as they are.
        d.zero = pDefer->GetNeedsZeroFill();
        pDefer->SetNeedsZeroFill(d.zero);
        pDefer->Release();
    }

    // w is the position the parameters stand at, done the frames already processed. With position
    // 1000, n = 480 and points 1000 and 1200, the first point makes no piece, the second makes one
    // of 200 frames with the values at 1000, and the code after the loop does the other 280 with
    // the values at 1200.
    LONGLONG w = m_position;
    LONG done = 0;
    hr = S_OK;
    for (LONGLONG c : m_changePoints)
    {
        m_pParams->UpdateValuesAt(w);
        if (c != w)
        {
            // Cut to what is left of the block, so a late point cannot reach past its end. A point
            // exactly at the end leaves done equal to n, and the last piece is skipped.
            LONG m = static_cast<LONG>(std::min<LONGLONG>(c - w, n - done));
            if (m > 0)
            {
                AudioBuffer piece{m, done * blockAlign, pSample, d.zero};
                AudioBuffer outPiece{m, done * blockAlign, pOut, d.zero};
                hr = Process(w, &piece, pOut == pSample ? &piece : &outPiece);
                if (FAILED(hr))
                    break;
            }
            w = c;
            done += std::max<LONG>(m, 0);
        }
    }
    if (SUCCEEDED(hr) && done < n)
    {
        m_pParams->UpdateValuesAt(w);
        AudioBuffer piece{n - done, done * blockAlign, pSample, d.zero};
        AudioBuffer outPiece{n - done, done * blockAlign, pOut, d.zero};
        hr = Process(w, &piece, pOut == pSample ? &piece : &outPiece);
    }
    d.frames = n;
    d.byteOffset = 0;
    DeliverOutput(m_pOutput, &d, hr, TRUE);
    // Moves by the whole block even if processing or delivery failed, so the next block keeps its
    // place.
    m_position += n;
    return S_OK;
}

// The result selects the action: S_OK delivers the sample, S_FALSE ends the stream, a failure
// sends nothing. With release set, the sample's reference is dropped on all three ways and
// d->sample becomes null, so the caller must not use it again without its own reference.
HRESULT CFilter::DeliverOutput(CFilterOutputPin* pPin, AudioBuffer* d, HRESULT result, BOOL release)
{
    if (d == nullptr || d->sample == nullptr)
        return E_POINTER;
    HRESULT hr = S_OK;
    IMediaSample* pSample = d->sample;
    if (pPin == nullptr || !pPin->IsConnected())
        hr = E_UNEXPECTED;
    else if (result == S_FALSE)
        hr = pPin->DeliverEndOfStream();
    else if (result == S_OK)
    {
        const LONG outAlign = m_wfxOut.nBlockAlign;
        // Only a pending silence needs to know whether the sample keeps it.
        BOOL defers = FALSE;
        if (d->zero)
        {
            IDeferZeroFill* pDefer = nullptr;
            defers = SUCCEEDED(pSample->QueryInterface(IID_IDeferZeroFill, reinterpret_cast<void**>(&pDefer)));
            if (defers)
                pDefer->Release();
        }
        // A sample that cannot carry the pending mark would pass on whatever its buffer held, so
        // the silence is written out now.
        if (d->zero && !defers)
        {
            BYTE* p = nullptr;
            if (SUCCEEDED(pSample->GetPointer(&p)) && p != nullptr)
                std::memset(p + d->byteOffset, 0, static_cast<size_t>(d->frames) * outAlign);
            d->zero = 0;
        }
        hr = pSample->SetActualDataLength(d->frames * outAlign);
        if (SUCCEEDED(hr))
        {
            // Before the delivery, because a filter downstream may write over the buffer in place.
            FeedTap(pSample, d->byteOffset, d->frames);
            hr = pPin->Deliver(pSample);
        }
    }
    if (release)
    {
        pSample->Release();
        d->sample = nullptr;
    }
    return hr;
}

void CFilter::FeedTap(IMediaSample* pSample, LONG byteOffset, LONG frames)
{
    // The tap: a block of the buffer factory, never written past its capacity or its end.
    const LONG outAlign = m_wfxOut.nBlockAlign;
    BYTE* pTap = nullptr;
    ULONG cbTap = 0;
    if (m_tap.buffer != 0 && m_tap.filled < m_tap.capacity && outAlign > 0 &&
        SUCCEEDED(CNivoBufferFactory::Instance().GetHandlePointer(m_tap.buffer, &pTap, &cbTap)))
    {
        // The room is the smaller of the stated capacity and what the block's bytes hold. With
        // capacity 1024, 4096 bytes and 8 bytes a frame it is 512; if 500 are filled, a block of
        // 480 adds 12 and the rest is dropped.
        LONG room = std::min<LONG>(m_tap.capacity, static_cast<LONG>(cbTap / static_cast<ULONG>(outAlign)));
        LONG copy = std::min<LONG>(room - m_tap.filled, frames);
        BYTE* pData = nullptr;
        if (copy > 0 && SUCCEEDED(pSample->GetPointer(&pData)) && pData != nullptr)
        {
            std::memcpy(pTap + static_cast<size_t>(m_tap.filled) * outAlign, pData + byteOffset,
                        static_cast<size_t>(copy) * outAlign);
            m_tap.filled += copy;
        }
    }
}

// Lets the core play out what it still holds after the input has ended, then sends the end of the
// stream, which goes out even when no buffer could be had.
HRESULT CFilter::RenderTail()
{
    if (m_pOutput == nullptr || !m_pOutput->IsConnected())
        return S_OK;
    IMediaSample* pSample = nullptr;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
    if (SUCCEEDED(hr) && pSample != nullptr)
    {
        // A pooled buffer may still carry the marks of its last use; the tail has no source sample
        // to take times from.
        pSample->SetTime(nullptr, nullptr);
        pSample->SetSyncPoint(FALSE);
        pSample->SetDiscontinuity(FALSE);
        pSample->SetPreroll(FALSE);
        // At least 1, so the division below also works without an output format.
        const LONG outAlign = std::max<LONG>(m_wfxOut.nBlockAlign, 1);
        AudioBuffer d{pSample->GetSize() / outAlign, 0, pSample, 1};
        IDeferZeroFill* pDefer = nullptr;
        if (SUCCEEDED(pSample->QueryInterface(IID_IDeferZeroFill, reinterpret_cast<void**>(&pDefer))))
        {
            pDefer->SetNeedsZeroFill(TRUE);
            pDefer->Release();
        }
        // The core's tail: S_OK delivers a block; S_FALSE (or a failure) ends it without delivery.
        while (Process(m_position, nullptr, &d) == S_OK)
        {
            // One buffer serves every round: DeliverOutput releases a reference and clears
            // d.sample, so one is added before and the pointer put back after.
            pSample->AddRef();
            DeliverOutput(m_pOutput, &d, S_OK, TRUE);
            d.sample = pSample;
            m_position += d.frames;
        }
        pSample->Release();
    }
    return m_pOutput->DeliverEndOfStream();
}

// Takes the lock Run, Pause and Stop take, so saving does not overlap a change of state;
// ReadFromStream does the same for loading.
HRESULT CFilter::WriteToStream(IStream* pStream)
{
    CAutoLock lock(static_cast<CCritSec*>(this));
    return PersistSave(pStream);
}

HRESULT CFilter::ReadFromStream(IStream* pStream)
{
    CAutoLock lock(static_cast<CCritSec*>(this));
    return PersistLoad(pStream);
}
