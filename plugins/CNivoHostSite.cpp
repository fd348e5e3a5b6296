#include "CNivoHostSite.h"

#include "CCritSecLock.h"
#include "CINivoNameListSet.h"
#include "CMidiDoc.h"
#include "CTimer.h"
#include "CTransport.h"
#include "CWinThread.h"
#include "CWnd.h"
#include "ComApi.h"
#include "EngineServices.h"
#include "IAudioTransport.h"
#include "MessageApi.h"
#include "WinMessages.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
bool IsMusical(LONG format)
{
    return format == NIVO_TIME_TICKS || format == NIVO_TIME_TICKS_FIXED || format == NIVO_TIME_MBT;
}

bool IsRefused(LONG format)
{
    return format >= 6 && format <= 9;
}
} // namespace

HRESULT CNivoHostSite::Create(CNivoHostSite** ppSite)
{
    if (ppSite == nullptr)
        return E_POINTER;
    *ppSite = nullptr;
    auto* pSite = new (std::nothrow) CNivoHostSite();
    if (pSite == nullptr)
        return E_OUTOFMEMORY;
    if (!pSite->m_transportLock.Create())
    {
        delete pSite;
        return E_OUTOFMEMORY;
    }
    *ppSite = pSite;
    return S_OK;
}

CNivoHostSite::~CNivoHostSite()
{
    // Unregistered here, not in the base: OnTimer reads this object's members.
    if (GetOwner() != nullptr && IsRegistered())
        GetOwner()->SetClient(this, 0);
    m_pDocument.store(nullptr, std::memory_order_release);
    m_transportLock.Destroy();
}

namespace
{
    // The engine holds the site as the IUnknown of its first base.
    IUnknown* CreateEngineHostSite()
    {
        CNivoHostSite* pSite = nullptr;
        return SUCCEEDED(CNivoHostSite::Create(&pSite)) ? static_cast<INivoTempoMap*>(pSite) : nullptr;
    }

    void SetEngineHostSiteDocument(IUnknown* pSite, CMidiDoc* pDocument)
    {
        static_cast<CNivoHostSite*>(static_cast<INivoTempoMap*>(pSite))->SetDocument(pDocument);
    }
}

void CNivoHostSite::InstallEngineCreator(BOOL bOn)
{
    SetNivoHostSiteCreator(bOn ? CreateEngineHostSite : nullptr, bOn ? SetEngineHostSiteDocument : nullptr);
}

void CNivoHostSite::SetDocument(CMidiDoc* pDocument)
{
    m_pDocument.store(pDocument, std::memory_order_release);
    if (pDocument == nullptr && GetOwner() != nullptr && IsRegistered())
        GetOwner()->SetClient(this, 0);
}

HRESULT CNivoHostSite::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_INivoTempoMap))
        *ppv = static_cast<INivoTempoMap*>(this);
    else if (IsEqualIID(riid, IID_INivoMeterMap))
        *ppv = static_cast<INivoMeterMap*>(this);
    else if (IsEqualIID(riid, IID_INivoKeySigMap))
        *ppv = static_cast<INivoKeySigMap*>(this);
    else if (IsEqualIID(riid, IID_INivoMarkerMap))
        *ppv = static_cast<INivoMarkerMap*>(this);
    else if (IsEqualIID(riid, IID_INivoInputPulse))
        *ppv = static_cast<INivoInputPulse*>(this);
    else if (IsEqualIID(riid, IID_INivoNotifyHost))
        *ppv = static_cast<INivoNotifyHost*>(this);
    else if (IsEqualIID(riid, IID_INivoInputCallback))
        *ppv = static_cast<INivoInputCallback*>(this);
    else if (IsEqualIID(riid, IID_INivoTimeConverter))
        *ppv = static_cast<INivoTimeConverter*>(this);
    else if (IsEqualIID(riid, IID_INivoInstruments))
        *ppv = static_cast<INivoInstruments*>(this);
    else if (IsEqualIID(riid, IID_IStepSeqHostPreview))
        *ppv = static_cast<IStepSeqHostPreview*>(this);
    else if (IsEqualIID(riid, IID_INivoRenderState))
        *ppv = static_cast<INivoRenderState*>(this);
    else if (IsEqualIID(riid, IID_IVirelTransport))
        *ppv = static_cast<IVirelTransport*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG CNivoHostSite::AddRef()
{
    return static_cast<ULONG>(++m_cRef);
}

ULONG CNivoHostSite::Release()
{
    const LONG n = --m_cRef;
    if (n == 0)
        delete this;
    return static_cast<ULONG>(n);
}

// ---- the tempo map -------------------------------------------------------------------------

LONG CNivoHostSite::TicksToMs(LONG tick)
{
    CMidiDoc* pDoc = GetDocument();
    if (pDoc == nullptr)
        return 0;
    const LONG rate = GetAudioTransport()->GetSampleRate();
    if (rate <= 0)
        return 0;
    const int samples = pDoc->GetLiveTempoMap().TicksToSamples(tick, rate);
    const double ms = std::ceil(samples * 1000.0 / rate);
    return ms < 0 ? 0 : static_cast<LONG>(ms);
}

LONG CNivoHostSite::MsToTicks(LONG ms)
{
    CMidiDoc* pDoc = GetDocument();
    if (pDoc == nullptr)
        return 0;
    const int ticks = pDoc->GetLiveTempoMap().SamplesToTicks(ms, 1000);
    return ticks > 0 ? ticks : 0;
}

LONG CNivoHostSite::GetTicksPerQuarter()
{
    CMidiDoc* pDoc = GetDocument();
    return pDoc ? pDoc->GetTicksPerQuarter() : 960;
}

LONG CNivoHostSite::GetTempoIndexAt(LONG tick)
{
    CMidiDoc* pDoc = GetDocument();
    if (pDoc == nullptr)
        return 0;
    const int index = pDoc->GetLiveTempoMap().Read()->IndexAtTick(tick);
    return index < 0 ? 0 : index;
}

LONG CNivoHostSite::GetTempoCount()
{
    CMidiDoc* pDoc = GetDocument();
    return pDoc ? static_cast<LONG>(pDoc->GetLiveTempoMap().Read()->size()) : 1;
}

HRESULT CNivoHostSite::GetTempoAt(LONG index, LONG* pTick, LONG* pTempo)
{
    CMidiDoc* pDoc = GetDocument();
    if (pDoc == nullptr)
        return E_UNEXPECTED;
    CLiveTempoMap::CReadPin map = pDoc->GetLiveTempoMap().Read();
    if (index < 0 || index >= static_cast<LONG>(map->size()))
        return E_INVALIDARG;
    if (pTick == nullptr || pTempo == nullptr)
        return E_POINTER;
    const CTempo& tempo = (*map)[static_cast<size_t>(index)];
    *pTick = tempo.m_nTick;
    *pTempo = tempo.m_nTempo;
    return S_OK;
}

// ---- the meter and key-signature map -------------------------------------------------------

HRESULT CNivoHostSite::TicksToMbt(LONG tick, LONG* pMeasure, LONG* pBeat, LONG* pTick)
{
    CMidiDoc* pDoc = GetDocument();
    if (pDoc == nullptr)
        return E_UNEXPECTED;
    if (pMeasure == nullptr || pBeat == nullptr || pTick == nullptr)
        return E_POINTER;
    int measure = 0;
    short beat = 0;
    short tickInBeat = 0;
    const HRESULT hr = pDoc->GetMeterKeySigMap().TicksToMbt(tick, &measure, &beat, &tickInBeat);
    if (FAILED(hr))
        return hr;
    *pMeasure = measure;
    *pBeat = beat;
    *pTick = tickInBeat;
    return S_OK;
}

LONG CNivoHostSite::MbtToTicks(LONG measure, LONG beat, LONG tick)
{
    CMidiDoc* pDoc = GetDocument();
    if (pDoc == nullptr)
        return 0;
    return pDoc->GetMeterKeySigMap().MbtToTicks(measure < 1 ? 1 : measure, beat < 2 ? 1 : beat, tick);
}

LONG CNivoHostSite::GetMeterIndexAt(LONG tick)
{
    CMidiDoc* pDoc = GetDocument();
    return pDoc ? pDoc->GetMeterKeySigMap().IndexAtTime(tick) : 0;
}

LONG CNivoHostSite::GetMeterCount()
{
    CMidiDoc* pDoc = GetDocument();
    return pDoc ? static_cast<LONG>(pDoc->GetMeterKeySigMap().size()) : 1;
}

HRESULT CNivoHostSite::GetMeterChangeAt(LONG index, LONG* pTick, LONG* pBeatsPerMeasure, LONG* pBeatExponent)
{
    CMidiDoc* pDoc = GetDocument();
    if (pDoc == nullptr)
        return E_UNEXPECTED;
    const CMeterKeySigMap& map = pDoc->GetMeterKeySigMap();
    if (index < 0 || index >= static_cast<LONG>(map.size()))
        return E_INVALIDARG;
    if (pTick == nullptr || pBeatsPerMeasure == nullptr || pBeatExponent == nullptr)
        return E_POINTER;
    const CMeterKey& change = map[static_cast<size_t>(index)];
    *pTick = change.m_nStart;
    *pBeatsPerMeasure = change.m_nBeats;
    *pBeatExponent = change.m_nBeatValue;
    return S_OK;
}

LONG CNivoHostSite::GetKeySigIndexAt(LONG tick)
{
    return GetMeterIndexAt(tick);
}

LONG CNivoHostSite::GetKeySigCount()
{
    CMidiDoc* pDoc = GetDocument();
    return pDoc ? static_cast<LONG>(pDoc->GetMeterKeySigMap().size()) : 0;
}

HRESULT CNivoHostSite::GetKeySigAt(LONG index, LONG* pTick, LONG* pKey)
{
    CMidiDoc* pDoc = GetDocument();
    if (pDoc == nullptr)
        return E_UNEXPECTED;
    const CMeterKeySigMap& map = pDoc->GetMeterKeySigMap();
    if (index < 0 || index >= static_cast<LONG>(map.size()))
        return E_INVALIDARG;
    if (pTick == nullptr || pKey == nullptr)
        return E_POINTER;
    const CMeterKey& change = map[static_cast<size_t>(index)];
    *pTick = change.m_nStart;
    *pKey = change.m_nKey;
    return S_OK;
}

// ---- the markers ---------------------------------------------------------------------------

LONG CNivoHostSite::GetMarkerIndexAt(LONG tick)
{
    CMidiDoc* pDoc = GetDocument();
    if (pDoc == nullptr)
        return 0;
    const auto& markers = pDoc->GetMarkers();
    const LONG n = static_cast<LONG>(markers.size());
    if (n == 0 || tick < markers[0].GetTick())
        return -1;
    LONG found = n - 1;
    if (tick < markers[static_cast<size_t>(n - 1)].GetTick())
    {
        // Bisection for a marker at or before the tick.
        LONG lo = 0;
        LONG hi = n - 1;
        LONG mid = hi / 2;
        for (;;)
        {
            const LONG t = markers[static_cast<size_t>(mid)].GetTick();
            if (tick < t)
                hi = mid;
            else if (tick == t)
                break;
            else
                lo = mid;
            const LONG next = (lo + hi) / 2;
            if (next == lo || next == hi)
            {
                mid = markers[static_cast<size_t>(hi)].GetTick() <= tick ? hi : lo;
                break;
            }
            mid = next;
        }
        found = mid;
    }
    // The last of several markers at the tick.
    while (found + 1 < n && markers[static_cast<size_t>(found + 1)].GetTick() == tick)
        ++found;
    return found;
}

LONG CNivoHostSite::GetMarkerCount()
{
    CMidiDoc* pDoc = GetDocument();
    return pDoc ? static_cast<LONG>(pDoc->GetMarkers().size()) : 0;
}

HRESULT CNivoHostSite::GetMarkerAt(LONG index, LONG* pTick, LONG* pReserved, WCHAR** ppszName)
{
    CMidiDoc* pDoc = GetDocument();
    if (pDoc == nullptr)
        return E_UNEXPECTED;
    const auto& markers = pDoc->GetMarkers();
    if (index < 0 || index >= static_cast<LONG>(markers.size()))
        return E_INVALIDARG;
    if (pTick == nullptr || pReserved == nullptr || ppszName == nullptr)
        return E_POINTER;
    const CMarker& marker = markers[static_cast<size_t>(index)];
    *pTick = marker.GetTick();
    *pReserved = 0;
    const size_t cch = std::char_traits<char16_t>::length(marker.GetName());
    auto* psz = static_cast<WCHAR*>(CoTaskMemAlloc((cch + 1) * sizeof(WCHAR)));
    *ppszName = psz;
    if (psz == nullptr)
        return E_OUTOFMEMORY;
    std::memcpy(psz, marker.GetName(), (cch + 1) * sizeof(WCHAR));
    return S_OK;
}

// ---- the input pulse -----------------------------------------------------------------------

HRESULT CNivoHostSite::GetPulsePeriod(LONG* pPeriodMs)
{
    if (pPeriodMs == nullptr)
        return E_POINTER;
    *pPeriodMs = kPulsePeriodMs;
    return S_OK;
}

HRESULT CNivoHostSite::BeginPulses()
{
    if (m_lPulses++ != 0)
        return S_OK;
    if (GetOwner() == nullptr)
        return E_UNEXPECTED;
    const HRESULT hr = GetOwner()->SetClient(this, kPulsePeriodMs);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CNivoHostSite::EndPulses()
{
    if (m_lPulses-- != 1)
        return S_OK;
    if (GetOwner() == nullptr)
        return E_UNEXPECTED;
    const HRESULT hr = GetOwner()->SetClient(this, 0);
    return FAILED(hr) ? hr : S_OK;
}

void CNivoHostSite::OnTimer()
{
    CMidiDoc* pDoc = GetDocument();
    if (pDoc != nullptr)
        pDoc->ForEachTrackLocked();
}

HRESULT CNivoHostSite::OnNotify(LONG kind, LONG_PTR, LONG)
{
    return kind == 1 || kind == 2 ? S_OK : E_FAIL;
}

HRESULT CNivoHostSite::OnInputCallback(LONG, LONG)
{
    return S_OK;
}

// ---- time conversion -----------------------------------------------------------------------

HRESULT CNivoHostSite::ConvertTime(NivoTime* pTime, LONG target)
{
    if (pTime == nullptr)
        return E_POINTER;
    if (pTime->format == target)
        return S_OK;
    CMidiDoc* pDoc = GetDocument();
    if (pDoc == nullptr)
        return E_UNEXPECTED;
    if (IsRefused(pTime->format) || IsRefused(target))
        return E_NOTIMPL;
    const LONG rate = GetAudioTransport()->GetSampleRate();
    CLiveTempoMap& tempo = pDoc->GetLiveTempoMap();
    const bool bSourceMusical = IsMusical(pTime->format);
    const bool bTargetMusical = IsMusical(target);

    LONGLONG fixed = 0;
    if (pTime->format == NIVO_TIME_TICKS_FIXED)
        fixed = pTime->ticksFixed;
    else if (pTime->format == NIVO_TIME_TICKS)
        fixed = static_cast<LONGLONG>(pTime->ticks) * 65536;
    else if (pTime->format == NIVO_TIME_MBT)
        fixed = static_cast<LONGLONG>(MbtToTicks(pTime->mbt.measure, pTime->mbt.beat, pTime->mbt.tick)) * 65536;

    LONGLONG samples = 0;
    if (pTime->format == NIVO_TIME_SAMPLES)
        samples = pTime->samples;
    else if (pTime->format == NIVO_TIME_SECONDS)
        samples = static_cast<LONGLONG>(static_cast<double>(rate) * pTime->seconds);

    auto storeTicks = [&](LONG ticks) {
        pTime->samples = 0;
        if (target == NIVO_TIME_MBT)
        {
            LONG measure = 0, beat = 0, tickInBeat = 0;
            TicksToMbt(ticks, &measure, &beat, &tickInBeat);
            pTime->mbt.measure = measure;
            pTime->mbt.beat = static_cast<short>(beat);
            pTime->mbt.tick = static_cast<short>(tickInBeat);
        }
        else
            pTime->ticks = ticks;
    };
    auto storeSamples = [&](LONGLONG s) {
        if (target == NIVO_TIME_SAMPLES || rate <= 0)
            pTime->samples = s;
        else
            pTime->seconds = static_cast<double>(s) / rate;
    };

    if (bSourceMusical && bTargetMusical)
    {
        if (target == NIVO_TIME_TICKS_FIXED)
            pTime->ticksFixed = fixed;
        else
            storeTicks(static_cast<LONG>((fixed >> 16) + ((fixed >> 15) & 1)));   // half a tick rounds up
    }
    else if (!bSourceMusical && !bTargetMusical)
    {
        if (samples <= 0)
            samples = 0;
        if (target == NIVO_TIME_SECONDS)
            pTime->seconds = rate > 0 ? static_cast<double>(samples) / rate : 0.0;
        else
            pTime->samples = samples;
    }
    else if (bSourceMusical)
    {
        LONGLONG s = tempo.FixedTicksToSamples(fixed, rate);
        storeSamples(s <= 0 ? 0 : s);
    }
    else
    {
        LONGLONG f = tempo.SamplesToFixedTicks(samples, rate);
        if (f <= 0)
            f = 0;
        if (target == NIVO_TIME_TICKS_FIXED)
            pTime->ticksFixed = f;
        else
            storeTicks(static_cast<LONG>(f >> 16));
    }
    pTime->format = target;
    return S_OK;
}

// ---- instruments ---------------------------------------------------------------------------

HRESULT CNivoHostSite::NewNameListSet(INivoNameListSet** ppSet)
{
    if (ppSet == nullptr)
        return E_POINTER;
    *ppSet = new (std::nothrow) CINivoNameListSet(&GetInstrumentDefStore());
    return *ppSet ? S_OK : E_OUTOFMEMORY;
}

HRESULT CNivoHostSite::GetInstrumentNames1(INivoNameListSet** ppSet)
{
    return NewNameListSet(ppSet);
}

HRESULT CNivoHostSite::GetInstrumentNames2(INivoNameListSet** ppSet)
{
    return NewNameListSet(ppSet);
}

HRESULT CNivoHostSite::GetInstrumentNames3(INivoNameListSet** ppSet)
{
    return NewNameListSet(ppSet);
}

// ---- previews and the render state ---------------------------------------------------------

HRESULT CNivoHostSite::BeginTrackPreview(short nTrackId)
{
    CMidiDoc* pDoc = GetDocument();
    if (pDoc == nullptr)
        return S_OK;
    const HRESULT hr = pDoc->SetTrackInputPulse(nTrackId, TRUE);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CNivoHostSite::EndTrackPreview(short nTrackId)
{
    CMidiDoc* pDoc = GetDocument();
    if (pDoc == nullptr)
        return S_OK;
    const HRESULT hr = pDoc->SetTrackInputPulse(nTrackId, FALSE);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CNivoHostSite::IsRendering()
{
    return GetAudioTransport()->IsOffline() ? S_OK : E_FAIL;
}

// ---- the transport -------------------------------------------------------------------------

BOOL CNivoHostSite::IsRecording()
{
    // The engine's MIDI recorder, when the engine made one; its state is read without a lock.
    CTransport* pTransport = PeekTransport();
    IMidiRecorder* pRecorder = pTransport ? pTransport->GetMidiRecorder() : nullptr;
    return pRecorder && pRecorder->IsRecording();
}

HRESULT CNivoHostSite::Post(UINT message, WPARAM wParam)
{
    CWnd* pMain = AfxGetMainWnd();
    const HWND hWnd = pMain ? pMain->GetSafeHwnd() : nullptr;
    if (hWnd == nullptr)
        return S_OK;   // no window to carry it out: not confirmed, as a posted command never is
    PostMessage(hWnd, message, wParam, 0);
    return S_OK;
}

HRESULT CNivoHostSite::GetTransportState(LONG kind, LONG* pValue)
{
    if (pValue == nullptr)
        return E_POINTER;
    CCritSecLock lock(m_transportLock.GetSection());
    switch (kind)
    {
    case 0: *pValue = 1; return S_OK;
    case 1: *pValue = GetAudioTransport()->IsPlaying() ? 1 : 0; return S_OK;
    case 2: *pValue = 0; return S_OK;
    case 3: *pValue = IsRecording() ? 1 : 0; return S_OK;
    case 4: *pValue = 0; return S_OK;
    case 5: *pValue = GetAudioTransport()->IsLoopOn(FALSE) ? 1 : 0; return S_OK;
    default: return E_INVALIDARG;
    }
}

HRESULT CNivoHostSite::SetTransportState(LONG kind, LONG value)
{
    CCritSecLock lock(m_transportLock.GetSection());
    LONG current = 0;
    HRESULT hr = GetTransportState(kind, &current);
    if (FAILED(hr))
        return hr;
    if (kind == 2 || kind == 4)
        return E_INVALIDARG;
    if (value == current)
        return S_FALSE;
    switch (kind)
    {
    case 1: return Post(WM_COMMAND, value ? kCmdPlay : kCmdStop);
    case 3: return Post(WM_COMMAND, kCmdRecord);
    case 5: return Post(WM_COMMAND, kCmdLoop);
    default: return S_OK;   // kind 0 posts nothing
    }
}

HRESULT CNivoHostSite::SetTransportTime(LONG kind, NivoTime* pTime)
{
    if (pTime == nullptr)
        return E_POINTER;
    CCritSecLock lock(m_transportLock.GetSection());
    if (GetAudioTransport()->IsPlaying() || IsRecording())
        return E_FAIL;
    const HRESULT hr = ConvertTime(pTime, NIVO_TIME_TICKS);
    if (FAILED(hr))
        return hr;
    const WPARAM tick = static_cast<WPARAM>(pTime->ticks);
    switch (kind)
    {
    case 0: return Post(kMsgLocate, tick);
    case 1: return Post(kMsgLoopStart, tick);
    case 2: return Post(kMsgLoopEnd, tick);
    default: return S_OK;
    }
}

HRESULT CNivoHostSite::GetTransportTime(LONG kind, NivoTime* pTime)
{
    if (pTime == nullptr)
        return E_POINTER;
    CCritSecLock lock(m_transportLock.GetSection());
    IAudioTransport* pTransport = GetAudioTransport();
    LONG tick = 0;
    switch (kind)
    {
    case 0: tick = pTransport->GetPlayPosition(TRUE); break;
    case 1: tick = pTransport->GetLoopStart(FALSE); break;
    case 2: tick = pTransport->GetLoopEnd(FALSE); break;
    default: return E_INVALIDARG;
    }
    if (pTime->format == NIVO_TIME_TICKS_FIXED)
        pTime->ticksFixed = static_cast<LONGLONG>(tick) * 65536;
    else
    {
        pTime->format = NIVO_TIME_TICKS;
        pTime->samples = 0;
        pTime->ticks = tick;
    }
    return S_OK;
}
