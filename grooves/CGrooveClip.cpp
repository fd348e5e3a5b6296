// CGrooveClip: fields, copies, reference counting and the event vector with its undo steps.

#include "CGrooveClip.h"

#include "CGrooveClipManager.h"
#include "CGrooveEvent.h"
#include "CGrooveReclaimer.h"
#include "CUndoInsertPtrStep.h"
#include "CUndoRemovePtrStep.h"
#include "CUndoSetPtrStep.h"
#include "CWaveMem.h"
#include "IGrooveClipHost.h"
#include "UndoRecord.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
    constexpr size_t kOccurrencesReserved = 100;
    constexpr size_t kFadesReserved = 10;

    // Converts ticks to ticks x 65536, so 3 becomes 196608. Values too large to scale stop at plus
    // or minus kGrooveInfinite instead of overflowing.
    LONGLONG ShiftUp(LONGLONG value)
    {
        if (value > (kGrooveInfinite >> 16))
            return kGrooveInfinite;
        if (value < -(kGrooveInfinite >> 16))
            return -kGrooveInfinite;
        return value * 65536;
    }
}

CGrooveClip::CGrooveClip(CGrooveClipManager* pManager) : CGrooveClip(nullptr, pManager) {}

CGrooveClip::CGrooveClip(IGrooveClipHost* pHost, CGrooveClipManager* pManager)
    : CJovPersistObject(0, kClassId), m_pHost(pHost), m_pManager(pManager), m_markers(this)
{
    m_cRef = 1;
    m_occurrences.reserve(kOccurrencesReserved);
    m_fades.reserve(kFadesReserved);
}

CGrooveClip::~CGrooveClip()
{
    DeleteEvents();
    if (m_pWave)
        m_pWave->Release();
    m_pWave = nullptr;
    if (m_pLinked)
        m_pLinked->Release();
    m_pLinked = nullptr;
}

// Matches the callback form the reclaimer takes; as a static member it can reach the protected
// destructor.
void CGrooveClip::FreeClip(void* p)
{
    delete static_cast<CGrooveClip*>(p);
}

CGrooveClip* CGrooveClip::CGrooveClipCopy(const CGrooveClip* pSource, BOOL bWithAudio, BOOL bKeepManager)
{
    if (!pSource)
        return nullptr;
    // Without the manager, the copy's last release does not ask the manager to remove the id it
    // shares with the source.
    CGrooveClip* p = new (std::nothrow) CGrooveClip(pSource->m_pHost, bKeepManager ? pSource->m_pManager : nullptr);
    if (!p)
        return nullptr;
    p->m_id = pSource->m_id;
    p->m_length = pSource->m_length;
    p->m_llAudioFrames = pSource->m_llAudioFrames;
    p->m_loopStart = pSource->m_loopStart;
    p->m_syncStart = pSource->m_syncStart;
    p->m_loopLength = pSource->m_loopLength;
    p->m_dTempo = pSource->m_dTempo;
    p->m_looping = pSource->m_looping;
    p->m_sliced = pSource->m_sliced;
    p->m_startOnly = pSource->m_startOnly;
    p->m_silent = pSource->m_silent;
    p->m_ownAudio = pSource->m_ownAudio;
    p->m_followKey = pSource->m_followKey;
    p->m_rootKey = pSource->m_rootKey;
    p->m_transpose = pSource->m_transpose;
    p->m_strName = pSource->m_strName;
    p->m_strPath = pSource->m_strPath;
    p->m_fGain = pSource->m_fGain;
    p->m_fPan = pSource->m_fPan;
    p->m_maxBeats = pSource->m_maxBeats;
    p->m_dMaxSeconds = pSource->m_dMaxSeconds;
    p->m_dSecondsLimit = pSource->m_dSecondsLimit;
    p->m_playChannel = pSource->m_playChannel;
    p->m_overviewPoints = pSource->m_overviewPoints;
    p->m_linkedFlag = pSource->m_linkedFlag;
    p->m_linkedId = pSource->m_linkedId;
    p->m_beats = pSource->m_beats;
    p->m_divisions = pSource->m_divisions;
    p->m_transientSetting = pSource->m_transientSetting;
    // A linked copy takes no wave or events of its own, because GetOwner leads to those of the
    // linked clip.
    p->m_pLinked = pSource->m_pLinked;
    if (p->m_pLinked)
        p->m_pLinked->AddRef();
    else if (bWithAudio)
    {
        p->m_pWave = pSource->m_pWave;
        if (p->m_pWave)
            p->m_pWave->AddRef();
        try
        {
            // Reserving first means push_back below cannot throw and leak the event just made.
            p->reserve(pSource->size());
        }
        catch (...)
        {
            p->Release();
            return nullptr;
        }
        for (const CGrooveEvent* pEvent : *pSource)
        {
            CGrooveEvent* pCopy = new (std::nothrow) CGrooveEvent(*pEvent);
            if (!pCopy)
            {
                // Releasing the only reference also disposes of the events copied so far and of
                // the shared wave reference.
                p->Release();
                return nullptr;
            }
            p->push_back(pCopy);
        }
        p->ReserveSchedule();
    }
    return p;
}

ULONG CGrooveClip::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

ULONG CGrooveClip::Release()
{
    // The decrement returns the new count, so exactly one caller sees 0 and runs the teardown. A
    // count below 0 is reported as 0 and does not tear down again.
    const LONG n = InterlockedDecrement(&m_cRef);
    if (n != 0)
        return static_cast<ULONG>(n < 0 ? 0 : n);
    if (m_pLinked)
    {
        m_pLinked->Release();
        // Cleared so that the destructor, which runs later through FreeClip, does not release the
        // link a second time.
        m_pLinked = nullptr;
    }
    // The manager unpublishes the clip first: no render pass that starts from now on finds it.
    if (m_pManager)
        m_pManager->RemoveClip(m_id, this);
    CGrooveReclaimer::Instance().Retire(this, FreeClip);
    return 0;
}

const WAVEFORMATEX* CGrooveClip::GetWaveFormat(BOOL bLoaded) const
{
    const CWaveMem* pWave = GetOwner()->m_pWave;
    if (!pWave)
        return nullptr;
    // Asking for the loaded format of a wave that kept none falls back to its current format.
    if (bLoaded && pWave->HasLoaded())
        return &pWave->GetLoadedFormat();
    return &pWave->GetFormat();
}

void CGrooveClip::SetMaxBeatsFromFrames(LONGLONG frames)
{
    const WAVEFORMATEX* pFormat = GetWaveFormat(FALSE);
    if (!pFormat || pFormat->nSamplesPerSec == 0)
        return;
    // Allows 48 beats per second of audio: 88200 frames at 44100 give 96. The clamp on the next
    // line keeps the conversion to INT32 defined for extreme lengths.
    const double beats = static_cast<double>(frames) / pFormat->nSamplesPerSec * 48.0;
    m_maxBeats = static_cast<INT32>(std::clamp(beats, -2147483648.0, 2147483647.0));
}

LONGLONG CGrooveClip::GetRange(const SRange& range, LONG unit, bool bKeepInfinite)
{
    switch (unit)
    {
    case GROOVE_UNIT_TICKS:
        // The shift drops the fraction, so 98304 (one and a half ticks) reads as 1. GetLength
        // passes false, so an infinite length is shifted like any other number.
        return (bKeepInfinite && range.fixed == kGrooveInfinite) ? kGrooveInfinite : range.fixed >> 16;
    case GROOVE_UNIT_FIXED:
        return range.fixed;
    case GROOVE_UNIT_FRAMES:
        return range.frames;
    default:
        return 0;
    }
}

// The fixed and frame values are stored separately and neither is derived from the other here. A
// caller that changes one must set the other itself to keep them in step. An unknown unit changes
// nothing.
void CGrooveClip::SetRange(SRange& range, LONGLONG value, LONG unit)
{
    switch (unit)
    {
    case GROOVE_UNIT_TICKS:
        range.fixed = value == kGrooveInfinite ? kGrooveInfinite : ShiftUp(value);
        break;
    case GROOVE_UNIT_FIXED:
        range.fixed = value;
        break;
    case GROOVE_UNIT_FRAMES:
        range.frames = value;
        break;
    default:
        break;
    }
}

LONGLONG CGrooveClip::GetLength(LONG unit) const
{
    return GetRange(m_length, unit, false);
}

void CGrooveClip::SetLength(LONGLONG value, LONG unit)
{
    if (value >= 0)
        SetRange(m_length, value, unit);
}

LONGLONG CGrooveClip::GetLoopStart(LONG unit) const
{
    return GetRange(m_loopStart, unit, true);
}

void CGrooveClip::SetLoopStart(LONGLONG value, LONG unit)
{
    SetRange(m_loopStart, value, unit);
}

LONGLONG CGrooveClip::GetSyncStart(LONG unit) const
{
    return GetRange(m_syncStart, unit, true);
}

void CGrooveClip::SetSyncStart(LONGLONG value, LONG unit)
{
    SetRange(m_syncStart, value, unit);
}

LONGLONG CGrooveClip::GetLoopLength(LONG unit) const
{
    return GetRange(m_loopLength, unit, true);
}

void CGrooveClip::SetLoopLength(LONGLONG value, LONG unit)
{
    if (value >= 0)
        SetRange(m_loopLength, value, unit);
}

LONGLONG CGrooveClip::GetLoopEnd(LONG unit) const
{
    switch (unit)
    {
    case GROOVE_UNIT_TICKS:
        if (m_loopLength.fixed == kGrooveInfinite)
            return kGrooveInfinite;
        // The sum is made before the shift so that fractions carry: a start and a length of 32768
        // each give 65536, which is tick 1, whereas shifting each first would give 0.
        return GrooveAddSaturating(m_loopStart.fixed, m_loopLength.fixed) >> 16;
    case GROOVE_UNIT_FIXED:
        return GrooveAddSaturating(m_loopStart.fixed, m_loopLength.fixed);
    case GROOVE_UNIT_FRAMES:
        return GrooveAddSaturating(m_loopStart.frames, m_loopLength.frames);
    default:
        return 0;
    }
}

void CGrooveClip::SetLoopEnd(LONGLONG value, LONG unit)
{
    // Each case ends in SetLoopLength, which ignores negative values, so an end before the loop
    // start leaves the old length in place.
    switch (unit)
    {
    case GROOVE_UNIT_TICKS:
        SetLoopLength((value == kGrooveInfinite ? kGrooveInfinite : ShiftUp(value)) - m_loopStart.fixed,
                      GROOVE_UNIT_FIXED);
        break;
    case GROOVE_UNIT_FIXED:
        SetLoopLength(value - m_loopStart.fixed, GROOVE_UNIT_FIXED);
        break;
    case GROOVE_UNIT_FRAMES:
        SetLoopLength(value - m_loopStart.frames, GROOVE_UNIT_FRAMES);
        break;
    default:
        break;
    }
}

void CGrooveClip::SetGain(float gain)
{
    m_fGain = gain < 0.0f ? 0.0f : (gain > 2.0f ? 2.0f : gain);
}

void CGrooveClip::SetPan(float pan)
{
    m_fPan = pan < 0.0f ? 0.0f : (pan > 1.0f ? 1.0f : pan);
}

void CGrooveClip::SetRootKey(INT32 key)
{
    if (key >= -1 && key <= 127)
        m_rootKey = key;
}

void CGrooveClip::SetTranspose(INT32 semitones)
{
    if (semitones >= -24 && semitones <= 24)
        m_transpose = semitones;
}

INT32 CGrooveClip::SetOwnAudio(INT32 n)
{
    m_ownAudio = n;
    // Existing events are updated here; events added later receive the flag in PlaceEvent.
    for (CGrooveEvent* pEvent : *this)
        pEvent->SetOwnAudio(n);
    return static_cast<INT32>(size());
}

void CGrooveClip::ComputeTempo(const ULONG* pBeats)
{
    // Frames are the divisor below, so a clip without any gets the default tempo.
    const LONGLONG samples = m_length.frames;
    if (samples <= 0)
    {
        m_dTempo = 100.0;
        return;
    }
    const WAVEFORMATEX* pFormat = GetWaveFormat(FALSE);
    // The wave's own rate comes first because the length is counted in its frames; the host's rate
    // serves only when there is no usable format.
    const double rate = pFormat && pFormat->nSamplesPerSec ? pFormat->nSamplesPerSec : GetHostSampleRate();
    double tempo;
    // For 8 beats over 176400 frames at 44100, which last 4 seconds, this gives 120.
    if (pBeats)
        tempo = *pBeats * 60.0 * rate / samples;
    else
        tempo = (static_cast<double>(m_length.fixed) / kGrooveBeatUnits) / (samples / rate) * 60.0;
    // A length without beats gives no usable tempo: the default keeps the conversions finite.
    m_dTempo = (std::isfinite(tempo) && tempo > 0.0) ? tempo : 100.0;
}

double CGrooveClip::GetTicksPerSample() const
{
    // A tempo of 120 at 48000 frames per second gives 2621.44 units a frame, or 0.04 ticks.
    return m_dTempo * 1048576.0 / GetHostSampleRate();
}

double CGrooveClip::GetHostSampleRate() const
{
    LONG rate = m_pHost ? m_pHost->GetSampleRate() : 0;
    // A host that reports zero or less is treated like no host. The result is above zero, so
    // callers can divide by it.
    if (rate <= 0)
    {
        const WAVEFORMATEX* pFormat = GetWaveFormat(FALSE);
        rate = pFormat ? static_cast<LONG>(pFormat->nSamplesPerSec) : 0;
    }
    return rate > 0 ? rate : 44100.0;
}

void CGrooveClip::SetLinkedClip(CGrooveClip* pClip)
{
    // Referencing the new clip first keeps it alive when it is already the linked one.
    if (pClip)
        pClip->AddRef();
    if (m_pLinked)
        m_pLinked->Release();
    m_pLinked = pClip;
}

INT32 CGrooveClip::EffectivePitch(INT32 key) const
{
    if (!m_followKey || key == -1)
        return m_transpose;
    // Without a root key there is nothing to measure from, so only the transposition applies.
    INT32 d = m_rootKey == -1 ? 0 : key - m_rootKey;
    // One octave folded into -6..5 (a difference of more than an octave is folded too).
    d = ((d % 12) + 12) % 12;
    // With root 60, key 67 differs by 7 and becomes -5, while key 50 differs by -10 and becomes 2.
    // The extra 12 above is needed because C++ keeps the sign of a negative remainder.
    if (d > 5)
        d -= 12;
    return d + m_transpose;
}

HRESULT CGrooveClip::CreateWave(INT32 frames, const WAVEFORMATEX& format)
{
    CWaveMem* pWave = new (std::nothrow) CWaveMem;
    if (!pWave)
        return E_OUTOFMEMORY;
    HRESULT hr = pWave->Create(frames, format);
    if (FAILED(hr))
    {
        // On failure the new wave is dropped and m_pWave keeps its former value.
        pWave->Release();
        return hr;
    }
    m_pWave = pWave;
    return S_OK;
}

// Makes each event's stored index equal its position, which an insertion shifts for all events
// behind it.
void CGrooveClip::RenumberEvents()
{
    INT32 i = 0;
    for (CGrooveEvent* pEvent : *this)
        pEvent->SetIndex(i++);
}

void CGrooveClip::ReserveSchedule()
{
    try
    {
        // Up to 48 events keep the minimum of 100; 60 events ask for 124. reserve does not shrink,
        // so calling this again after the clip has lost events is harmless to the capacity.
        m_occurrences.reserve(std::max(kOccurrencesReserved, 2 * size() + 4));
    }
    catch (...)
    {
        // The render path drops occurrences beyond the capacity it finds.
    }
}

// Does the shared work of InsertEvent and AppendEvent, which choose the index beforehand and
// number the events afterwards. The event's fixed start and own-audio flag are already changed
// when the insertion fails, but the clip's lengths are not.
HRESULT CGrooveClip::PlaceEvent(CGrooveEvent* pEvent, int index, LONGLONG start, BOOL bGrow, BOOL bUndo,
                                CUndoMultiStep* pMultiStep)
{
    pEvent->SetStart(start, GROOVE_UNIT_FIXED);
    pEvent->SetOwnAudio(m_ownAudio);
    HRESULT hr = S_OK;
    // Undo without a multi-step falls through to a plain insertion, unlike ReplaceEvent, which
    // refuses it.
    if (bUndo && pMultiStep)
    {
        try
        {
            UndoRecord::Record(pMultiStep, new (std::nothrow) CUndoInsertPtrStep<int, CGrooveEvent>(this, index, pEvent));
        }
        catch (long e)
        {
            // A thrown long carries an HRESULT, which is handed back as the result.
            hr = static_cast<HRESULT>(e);
        }
        catch (...)
        {
            hr = E_UNEXPECTED;
        }
    }
    else
        hr = Insert(index, pEvent);
    if (FAILED(hr))
        return hr;
    if (bGrow)
    {
        // Starting from the present length means the clip can grow here but not shrink.
        LONGLONG L = m_length.fixed;
        for (const CGrooveEvent* p : *this)
            L = std::max(L, p->GetEnd(GROOVE_UNIT_FIXED, FALSE));
        // Rounds up to whole beats: an end one unit past beat 2 gives 3 beats, and an end exactly
        // on beat 2 stays at 2. A length of 0 becomes one beat, because -1 divided by the beat
        // size truncates to 0.
        L = ((L - 1) / kGrooveBeatUnits + 1) * kGrooveBeatUnits;
        m_length.fixed = std::max(L, m_length.fixed);
        // The frame length is recomputed from the beats and tempo: 4 beats at 120 and 48000 frames
        // per second last 2 seconds, or 96000 frames.
        m_length.frames = GrooveRound(GetHostSampleRate() *
                                      (static_cast<double>(m_length.fixed) / kGrooveBeatUnits / m_dTempo) * 60.0);
    }
    // The frame start is placed in proportion to the lengths, so it must follow any growth above:
    // a quarter of the way into 96000 frames is 24000. A clip of zero length would divide by zero
    // and uses 0.
    const LONGLONG startSample =
        m_length.fixed > 0 ? GrooveRound(static_cast<double>(start) * m_length.frames / m_length.fixed) : 0;
    pEvent->SetStart(startSample, GROOVE_UNIT_FRAMES);
    ReserveSchedule();
    return S_OK;
}

HRESULT CGrooveClip::InsertEvent(CGrooveEvent* pEvent, LONGLONG start, BOOL bGrow, BOOL bUndo,
                                 CUndoMultiStep* pMultiStep)
{
    if (!pEvent)
        return E_POINTER;
    int index = 0;
    // The search relies on events being ordered by start. The strict comparison puts a new event
    // before those with an equal start.
    while (index < static_cast<int>(size()) && GetEvent(index)->GetStart(GROOVE_UNIT_FIXED) < start)
        ++index;
    HRESULT hr = PlaceEvent(pEvent, index, start, bGrow, bUndo, pMultiStep);
    if (SUCCEEDED(hr))
        RenumberEvents();
    return hr;
}

HRESULT CGrooveClip::AppendEvent(CGrooveEvent* pEvent, LONGLONG start, BOOL bGrow, BOOL bUndo,
                                 CUndoMultiStep* pMultiStep)
{
    if (!pEvent)
        return E_POINTER;
    // Read before the insertion, when the size is still the new event's position.
    const int index = static_cast<int>(size());
    HRESULT hr = PlaceEvent(pEvent, index, start, bGrow, bUndo, pMultiStep);
    // Events already present keep their positions, so only the new one needs a number. The start
    // is not compared with theirs; callers must append in ascending order for InsertEvent's search
    // to work.
    if (SUCCEEDED(hr))
        pEvent->SetIndex(index);
    return hr;
}

void CGrooveClip::DeleteEvents()
{
    for (CGrooveEvent* pEvent : *this)
        delete pEvent;
    clear();
}

void CGrooveClip::ClearEvents(BOOL bUndo, CUndoMultiStep* pMultiStep)
{
    // Undo requested without a multi-step deletes the events outright, so they cannot be restored.
    if (!(bUndo && pMultiStep))
    {
        DeleteEvents();
        return;
    }
    // Going from last to first keeps the remaining indexes valid, even when a step fails and its
    // event stays in place.
    for (int i = static_cast<int>(size()) - 1; i >= 0; --i)
    {
        try
        {
            UndoRecord::Record(pMultiStep, new (std::nothrow) CUndoRemovePtrStep<int, CGrooveEvent>(this, i));
        }
        catch (...)
        {
            // The failing step is skipped; the next one is tried.
        }
    }
}

void CGrooveClip::RemoveEventAt(int index)
{
    if (index < 0 || index >= static_cast<int>(size()))
        return;
    // The event must be deleted while the vector still holds its pointer, since erase removes only
    // the entry.
    delete GetEvent(index);
    erase(begin() + index);
}

HRESULT CGrooveClip::ReplaceEvent(int index, CGrooveEvent* pEvent, BOOL bUndo, CUndoMultiStep* pMultiStep)
{
    // Refused before anything is touched, so the old event stays in place.
    if (bUndo && !pMultiStep)
        return E_UNEXPECTED;
    try
    {
        // The replacement is recorded as a step whatever bUndo says; the flag matters only for the
        // check above.
        UndoRecord::Record(pMultiStep, new (std::nothrow) CUndoSetPtrStep<int, CGrooveEvent>(this, index, pEvent));
    }
    catch (long e)
    {
        return static_cast<HRESULT>(e);
    }
    catch (...)
    {
        return E_UNEXPECTED;
    }
    return S_OK;
}
