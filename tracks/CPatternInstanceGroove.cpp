/*
 * Plays a pattern as a cell that is started and stopped by request, in step with the transport.
 * Trigger only notes the request; UpdatePlayState turns it, window by window, into a start, an end
 * and a count of remaining ticks, and RenderEvents, ChaseEvents and RenderGrooveClip play from
 * that range. RenderEvents and RenderGrooveClip both take the window off m_lRemaining, so calling
 * both for one window would count it twice. Stop returns the cell to idle, and PersistData stores
 * its settings but not its play state.
 */
#include "CPatternInstanceGroove.h"

#include "CMidiDoc.h"
#include "IAudioTransport.h"
#include "CPattern.h"
#include "IPatternSource.h"
#include "PatternInstanceHooks.h"
#include "CPersistArchive.h"

namespace
{
    LONGLONG PositiveMod(LONGLONG v, LONGLONG m)
    {
        LONGLONG r = v % m;
        return r < 0 ? r + m : r;
    }

    LONG Narrow(LONGLONG v)
    {
        // Saturates instead of wrapping. The upper limit is also the value of kUnbounded, so an
        // end too large for a LONG counts as no end at all.
        return v > 0x7FFFFFFF ? 0x7FFFFFFF : (v < -0x7FFFFFFF - 1 ? -0x7FFFFFFF - 1 : static_cast<LONG>(v));
    }
}

CPatternInstanceGroove::CPatternInstanceGroove() : CJovPersistObject(0, kClassId, nullptr, 0)
{
}

CPatternInstanceGroove::CPatternInstanceGroove(CPattern* pPattern)
    : CPatternInstanceBase(pPattern), CJovPersistObject(0, kClassId, nullptr, 0)
{
}

CPatternInstanceGroove::CPatternInstanceGroove(const CPatternInstanceGroove& other)
    : CPatternInstanceBase(other), CJovPersistObject(other)
{
    CopyValues(other);
}

// The play state is copied as well, so a copy of a playing cell is itself in the playing state
// under its new id.
CPatternInstanceGroove::CPatternInstanceGroove(const CPatternInstanceGroove& other, BOOL bNewId)
    : CPatternInstanceBase(other, bNewId), CJovPersistObject(other)
{
    CopyValues(other);
}

CPatternInstanceGroove::CPatternInstanceGroove(const CPatternInstanceBase& base, BOOL bNewId)
    : CPatternInstanceBase(base, bNewId), CJovPersistObject(0, kClassId, nullptr, 0)
{
    // The source is a plain instance with no play state to take over, so the cell starts idle.
    ResetPlayState();
}

CPatternInstanceGroove& CPatternInstanceGroove::operator=(const CPatternInstanceGroove& other)
{
    if (this == &other)
        return *this;
    CJovPersistObject::operator=(other);
    CopyValues(other);
    // CopyValues leaves out the id and the pattern, so they are set here.
    SetInstanceId(other.GetInstanceId());
    SetPattern(other.GetPattern());
    return *this;
}

void CPatternInstanceGroove::CopyValues(const CPatternInstanceGroove& other)
{
    Assign(other);
    m_lSlot = other.m_lSlot;
    // The values are loaded one after another, not as one snapshot; they match each other only
    // while nothing changes the source.
    m_dwTriggerRequest = other.m_dwTriggerRequest.load();
    m_dwStopValue = other.m_dwStopValue.load();
    m_lPendingRetrigger = other.m_lPendingRetrigger.load();
    m_lStart = other.m_lStart.load();
    m_lEnd = other.m_lEnd.load();
    m_lRemaining = other.m_lRemaining.load();
    m_lOffset = other.m_lOffset.load();
    m_lLoopMode = other.m_lLoopMode;
    m_lPlayState = other.m_lPlayState.load();
    m_bSync = other.m_bSync;
    m_pPatternSource = other.m_pPatternSource;
}

void CPatternInstanceGroove::ResetPlayState()
{
    m_lSlot = -1;
    m_dwTriggerRequest = 0;
    m_dwStopValue = 0;
    m_lPendingRetrigger = -1;
    // With the start at kUnbounded, RenderLocked finds no event at or after it, so an idle cell
    // adds no events even when it is rendered.
    m_lStart = kUnbounded;
    m_lEnd = kUnbounded;
    m_lRemaining = kUnbounded;
    m_lOffset = 0;
    m_lLoopMode = LOOP_UNTIL_STOPPED;
    m_lPlayState = STATE_IDLE;
    m_bSync = 0;
}

void CPatternInstanceGroove::SetRange(LONG lStart, LONG lEnd, LONG lOffset, LONG lRemaining)
{
    m_lStart = lStart;
    m_lEnd = lEnd;
    m_lOffset = lOffset;
    m_lRemaining = lRemaining;
    // The cursor was found for the old range; -1 makes the next render seek in the new one.
    ResetRenderCursor();
}

HRESULT CPatternInstanceGroove::SetPatternSource(IPatternSource* pSource)
{
    if (!pSource)
        return E_INVALIDARG;
    m_pPatternSource = pSource;
    return S_OK;
}

const CNivoEvent& CPatternInstanceGroove::GetPlacementEvent(BOOL bWithLength)
{
    // While idle, start and end are both kUnbounded and the length comes out as 0.
    UpdatePlacementEvent(m_lStart, bWithLength ? Narrow(static_cast<LONGLONG>(m_lEnd) - m_lStart) : 0);
    return m_placement;
}

BOOL CPatternInstanceGroove::IsActive() const
{
    // A request that UpdatePlayState has not picked up yet already counts as active. The second
    // test depends on the order of the state values.
    return (m_lPlayState == STATE_IDLE && m_dwTriggerRequest != 0) ||
           (m_lPlayState >= STATE_WAITING && m_lPlayState <= STATE_RETRIGGER);
}

HRESULT CPatternInstanceGroove::Trigger(DWORD dwRequest, DWORD dwStopValue)
{
    const PatternInstanceHooks& hooks = GetPatternInstanceHooks();
    if (dwRequest != 0)
    {
        // A first request, or one to a synced cell, only stores the value: a synced cell that
        // plays keeps its phase. Otherwise a further request restarts the cell.
        if (m_dwTriggerRequest == 0 || m_bSync)
        {
            m_dwTriggerRequest = dwRequest;
        }
        else
        {
            m_lPendingRetrigger = -1;
            m_lPlayState = STATE_RETRIGGER;
        }
        hooks.pfnEnsureTransportRuns();
        return S_OK;
    }
    IAudioTransport* pTransport = GetAudioTransport();
    if (pTransport->IsPlaying())
    {
        if (m_lPlayState != STATE_IDLE)
        {
            // While the transport runs, the stop is left to UpdatePlayState, which knows the
            // window and can place it on the trigger grid.
            m_lPlayState = STATE_STOP_REQUESTED;
            m_dwStopValue = dwStopValue;
        }
    }
    else
    {
        // With the transport at rest the cell is stopped at once; track -1 means that no stop is
        // recorded.
        Stop(-1, pTransport->GetCurrentTick() - 10);
    }
    return S_OK;
}

void CPatternInstanceGroove::QueueStart()
{
    // The last argument is 1 for a start; Stop queues 0.
    GetPatternInstanceHooks().pfnQueueTrigger(GetInstanceId(), m_lStart, 1);
}

// One step of the state machine per window. Stop and retrigger requests are turned into times
// first, then the state they lead to is handled in the same call. The result is a start time while
// the cell waits and the ticks left while it plays.
LONG CPatternInstanceGroove::UpdatePlayState(short nTrackId, LONG lTime, LONG lWindowEnd)
{
    if (m_dwTriggerRequest == 0)
        return 0;
    const PatternInstanceHooks& hooks = GetPatternInstanceHooks();
    const LONG L = GetLength();

    if (m_lPlayState == STATE_STOP_REQUESTED)
    {
        if (m_dwStopValue != 0)
        {
            // A stop at 1000 that snaps to 1920 leaves 920 ticks to play. If it snaps to lTime
            // itself, the STOPPING branch below stops the cell in this same call.
            m_lEnd = hooks.pfnSnapTriggerTime(lTime);
            m_lRemaining = Narrow(static_cast<LONGLONG>(m_lEnd) - lTime);
            m_lPlayState = STATE_STOPPING;
        }
        else
        {
            Stop(nTrackId, lTime);
            return 0;
        }
    }
    else if (m_lPlayState == STATE_RETRIGGER)
    {
        // The old start and end stay in force until the window reaches the new time, so the
        // running pass plays on up to the restart.
        m_lPendingRetrigger = hooks.pfnSnapTriggerTime(lTime);
        m_lPlayState = STATE_WAITING;
    }

    if (m_lPlayState == STATE_IDLE)
    {
        // With a start of 5000 and L = 3840 the synced offset is 3840 - 1160 = 2680, which puts
        // the pattern's time zero at 3840, a multiple of its length.
        m_lStart = hooks.pfnSnapTriggerTime(lTime);
        // With sync the pattern keeps its phase with the song position.
        m_lOffset = (m_bSync && L > 0) ? static_cast<LONG>(L - PositiveMod(m_lStart, L)) : 0;
        if (m_lStart < 0)
            m_lStart = 0;
        m_lPlayState = m_lStart == lTime ? STATE_PLAYING : STATE_WAITING;
        QueueStart();
        m_lRemaining = kUnbounded;
        if (m_lLoopMode == LOOP_ONCE)
        {
            m_lEnd = Narrow(static_cast<LONGLONG>(m_lStart) + L);
            // The count runs from lTime, not from the start, because rendering takes whole windows
            // off it, including those before the start. At lTime 1000 with a start of 1920 and L =
            // 3840 it is 4760.
            m_lRemaining = m_lPlayState == STATE_WAITING ? Narrow(static_cast<LONGLONG>(L) + m_lStart - lTime) : L;
        }
        else
        {
            m_lEnd = kUnbounded;
        }
        ResetRenderCursor();
        return m_lPlayState == STATE_WAITING ? m_lStart : m_lRemaining;
    }

    if (m_lPlayState == STATE_PLAYING || m_lPlayState == STATE_STOPPING)
    {
        if (lTime >= m_lEnd)
            Stop(nTrackId, m_lEnd);
        // Stop has set m_lRemaining back to kUnbounded if the test above stopped the cell, so it
        // is not stopped twice. The -1 asks Stop for the current tick.
        if (m_lRemaining < 1)
            Stop(nTrackId, -1);
        return m_lRemaining;
    }

    if (m_lPlayState == STATE_WAITING)
    {
        if (m_lPendingRetrigger == -1 || lWindowEnd < m_lPendingRetrigger)
        {
            // Only a cell without a pending restart goes over to playing, as soon as the window
            // reaches its start.
            if (m_lPendingRetrigger == -1 && lWindowEnd >= m_lStart)
                m_lPlayState = STATE_PLAYING;
            return m_lStart;
        }
        // The restart takes effect. The state stays WAITING with nothing pending, so a later call
        // makes it PLAYING; QueueStart must follow this line because it sends m_lStart.
        m_lStart = m_lPendingRetrigger.load();
        QueueStart();
        hooks.pfnRecordTrigger(GetInstanceId(), m_lStart);
        m_lEnd = m_lLoopMode == LOOP_UNTIL_STOPPED ? kUnbounded : Narrow(static_cast<LONGLONG>(m_lStart) + L);
        ResetRenderCursor();
        m_lPendingRetrigger = -1;
        m_lRemaining = kUnbounded;
        return m_lStart;
    }
    return 0;
}

void CPatternInstanceGroove::Stop(short nTrackId, LONG lTime)
{
    const PatternInstanceHooks& hooks = GetPatternInstanceHooks();
    if (nTrackId != -1)
    {
        // The time -1 is replaced by the current tick only when a track is given, so calls with
        // track -1 have to pass a real time.
        if (lTime == -1)
            lTime = GetAudioTransport()->GetCurrentTick();
        hooks.pfnRecordStop(nTrackId, GetInstanceId(), lTime);
        ResetRenderCursor();
    }
    m_lPendingRetrigger = -1;
    // Without a request UpdatePlayState returns at once and ChaseEvents adds nothing.
    m_dwTriggerRequest = 0;
    m_lPlayState = STATE_IDLE;
    m_lStart = kUnbounded;
    m_lEnd = kUnbounded;
    m_lRemaining = kUnbounded;
    IAudioTransport* pTransport = GetAudioTransport();
    // A stop in the last 960 ticks of the transport loop, or past it, is queued for the loop
    // start: in a loop from 0 to 3840, a stop at 3000 is queued at 0.
    if (pTransport->IsLoopOn(FALSE) && lTime >= pTransport->GetLoopEnd(FALSE) - 960)
        lTime = pTransport->GetLoopStart(FALSE);
    hooks.pfnQueueTrigger(GetInstanceId(), lTime, 0);
}

LONG CPatternInstanceGroove::GetLoopPosition() const
{
    // Outside the two sounding states the result is the end time, not a position in the loop; that
    // is kUnbounded for an idle cell.
    if (m_lPlayState != STATE_PLAYING && m_lPlayState != STATE_STOPPING)
        return m_lEnd;
    const LONGLONG L = GetLength();
    if (L <= 0)
        return 0;
    const LONGLONG p = GetAudioTransport()->GetCurrentTick();
    const LONGLONG o = m_lOffset;
    // For a synced cell d is the pattern's time zero: start 5000, offset 2680 and L = 3840 give
    // 3840, so tick 6000 is loop position 2160.
    const LONGLONG d = m_bSync ? m_lStart - (o != 0 ? L - o : 0) : m_lStart - o;
    LONGLONG e = d < 0 ? p + d : p - d;
    return static_cast<LONG>(PositiveMod(e, L));
}

void CPatternInstanceGroove::SeekRenderCursorLocked(LONG lTime)
{
    // 0 stands for a time at the start or outside the range, and without a pattern or a length,
    // where the modulo below would divide by zero.
    m_lRenderCursor = 0;
    const LONG L = GetLength();
    if (!m_pPattern || L <= 0 || lTime <= m_lStart || lTime >= m_lEnd)
        return;
    SeekRenderCursorToLoopPosition(static_cast<LONG>(PositiveMod(static_cast<LONGLONG>(lTime) - m_lStart + L, L)));
}

HRESULT CPatternInstanceGroove::RenderEvents(LONG t0, LONG t1, std::vector<CNivoEvent>& events, float fSwing, LONG* plDropped)
{
    return CallUnderPatternLock([&]() -> HRESULT {
        const LONG L = GetLength();
        if (!CMidiDoc::GetOpenDocument())
            return E_UNEXPECTED;
        // RenderLocked needs a positive length and at least one event; m_lRemaining is not counted
        // down in this case.
        if (L <= 0 || m_pPattern->GetEventCount() == 0)
            return S_FALSE;
        LONG lWindowEnd = t1;
        // With 200 ticks left, a window from 1000 to 1500 is rendered only up to 1200.
        if (m_lRemaining != kUnbounded && m_lRemaining < static_cast<LONGLONG>(t1) - t0)
            lWindowEnd = Narrow(static_cast<LONGLONG>(t0) + m_lRemaining);
        if (lWindowEnd < m_lStart && m_lPlayState == STATE_PLAYING)
        {
            // Anchored to the window: the cell starts now.
            LONGLONG o = PositiveMod(m_lStart, L);
            if (m_bSync)
                o = PositiveMod(static_cast<LONGLONG>(L) + t0 - m_lOffset - o, L);
            // The end moves along with the start, so it must be worked out before m_lStart
            // changes: a range of 4000 to 7840 anchored at 0 ends at 3840.
            if (m_lEnd != kUnbounded)
                m_lEnd = Narrow(static_cast<LONGLONG>(t0) + (static_cast<LONGLONG>(m_lEnd) - m_lStart));
            m_lStart = t0;
            m_lOffset = static_cast<LONG>(o);
            ResetRenderCursor();
        }
        RenderLocked(t0, lWindowEnd, events, fSwing, m_lStart, m_lEnd, m_lOffset, L, plDropped);
        // The full window is taken off even when it was shortened: 200 left minus 500 gives -300,
        // and a value below 1 makes UpdatePlayState stop the cell.
        if (m_lRemaining != kUnbounded)
            m_lRemaining = Narrow(static_cast<LONGLONG>(m_lRemaining) - (static_cast<LONGLONG>(t1) - t0));
        return S_OK;
    });
}

HRESULT CPatternInstanceGroove::ChaseEvents(LONG lTime, CChaseSet& set)
{
    if (m_dwTriggerRequest == 0)
        return S_FALSE;
    return CallUnderPatternLock([&]() -> HRESULT {
        const LONG L = GetLength();
        if (L <= 0 || m_pPattern->GetEventCount() == 0)
            return S_FALSE;
        // The same origin as RenderLocked uses: start 5000, offset 2680 and L = 3840 give 3840.
        // The two must agree, or the chased values would belong to another place in the pattern.
        const LONG lOrigin = Narrow(static_cast<LONGLONG>(m_lStart) + m_lOffset - (m_lOffset != 0 ? L : 0));
        const BOOL bUnboundedAtZero = L == kUnbounded && m_lStart == 0 && m_lEnd == kUnbounded;
        ChaseLocked(lTime, set, lOrigin, m_lEnd, L, bUnboundedAtZero);
        return S_OK;
    });
}

HRESULT CPatternInstanceGroove::RenderGrooveClip(float* pBuffer, const WAVEFORMATEX* pFormat, LONGLONG llFirst,
                                                 LONGLONG llCount, LONG t0, LONG t1)
{
    const LONG L = GetLength();
    // Where the pattern's time zero lies for the cell (as the chase places it).
    const LONG lOrigin = Narrow(static_cast<LONGLONG>(m_lStart) + m_lOffset - (m_lOffset != 0 ? L : 0));
    HRESULT hr = RenderGrooveClipAt(pBuffer, pFormat, llFirst, llCount, m_lStart, m_lEnd, lOrigin);
    // A failed render leaves the count as it was; S_FALSE passes as success and counts the window.
    if (SUCCEEDED(hr) && m_lRemaining != kUnbounded)
        m_lRemaining = Narrow(static_cast<LONGLONG>(m_lRemaining) - (static_cast<LONGLONG>(t1) - t0));
    return hr;
}

HRESULT CPatternInstanceGroove::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    if (PersistTagVersion(dwTag) != 0)
        return JOV_E_UNKNOWNVERSION;
    const BOOL bSaving = pArchive->IsSaving();
    HRESULT hr = S_OK;

    // Saving and loading share one path: the locals start with the current values, and the
    // sequence of PERSIST_IO calls is the stored layout, so it must not be reordered.
    DWORD dwId = GetInstanceId();
    SHORT nChannel = m_nChannel;
    SHORT nPatternId = m_pPattern ? m_pPattern->GetId() : -1;
    if (bSaving && !m_pPattern)
        return E_UNEXPECTED;
    LONG lStart = m_lStart;
    LONG lEnd = m_lEnd;
    LONG lSelected = m_bSelected;
    LONG lTranspose = m_lTranspose;
    LONG lSync = m_bSync;
    LONG lTimeBase = m_lTimeBase;
    LONG lSlot = m_lSlot;
    LONG lLoopMode = m_lLoopMode;
    PERSIST_IO(dwId);
    PERSIST_IO(nChannel);
    PERSIST_IO(nPatternId);
    PERSIST_IO(lStart);
    PERSIST_IO(lEnd);
    PERSIST_IO(lSelected);
    PERSIST_IO(lTranspose);
    PERSIST_IO(lSync);
    // Three places in the layout that carry -1; what is read from them is dropped.
    for (int i = 0; i < 3; ++i)
    {
        LONG lReserved = -1;
        PERSIST_IO(lReserved);
    }
    PERSIST_IO(lTimeBase);
    PERSIST_IO(lSlot);
    PERSIST_IO(lLoopMode);
    if (bSaving)
        return S_OK;

    CPattern* pPattern = nullptr;
    // The pattern is looked up before any member changes, so an id that cannot be resolved leaves
    // the instance as it was.
    hr = FindPatternForLoad(nPatternId, m_pPatternSource, &pPattern);
    if (FAILED(hr))
        return hr;
    // The pattern must be in place before SetTranspose below, which passes the transposition on to
    // a groove pattern's clip.
    SetPattern(pPattern);
    SetInstanceId(dwId);
    // A stored channel outside 0 to 15 is loaded as -1, no override, so SetChannel does not refuse
    // it.
    SetChannel(nChannel >= 0 && nChannel <= 15 ? nChannel : -1);
    m_lStart = lStart;
    m_lEnd = lEnd;
    m_bSelected = lSelected ? 1 : 0;
    m_bSync = lSync ? 1 : 0;
    m_lTimeBase = TIMEBASE_TICKS;   // only timeline instances play in samples
    m_lSlot = lSlot;
    SetLoopMode(lLoopMode);
    SetTranspose(lTranspose);
    if (HasTriggerKey())
    {
        m_placement.note.bVelocity = 100;
        m_placement.note.bReleaseVelocity = 0;
    }
    ResetRenderCursor();
    return S_OK;
}
