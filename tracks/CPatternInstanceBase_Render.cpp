// The render path of pattern instances: runs on the audio thread (see engine/README.md).
#include "CPatternInstanceBase.h"

#include "CPattern.h"
#include "PatternInstanceHooks.h"

namespace
{
    LONG ClampTransposedKey(LONG lKey)
    {
        // A transposed key is held at the ends of the MIDI range: key 120 raised by 12 gives 132
        // and plays as 127.
        return lKey < 0 ? 0 : (lKey > 127 ? 127 : lKey);
    }

    LONGLONG PositiveGridMod(LONGLONG v, LONGLONG m)
    {
        // The C++ remainder takes the sign of v, so a time before zero needs m added: -10 on a
        // grid of 240 gives 230.
        LONGLONG r = v % m;
        return r < 0 ? r + m : r;
    }
}

void CPatternInstanceBase::SeekRenderCursorLocked(LONG)
{
    // The time can be ignored here because RenderLocked works out the pass from t0 and skips the
    // events before the window by itself; starting at 0 only costs a longer walk.
    m_lRenderCursor = 0;
}

CRITICAL_SECTION* CPatternInstanceBase::GetPatternLock() const
{
    return m_pPattern->GetLock();
}

void CPatternInstanceBase::SeekRenderCursorToLoopPosition(LONG lLoopTicks)
{
    LONG p = lLoopTicks;
    // Events are stored in pattern ticks, while the position comes in scaled track ticks for a
    // step pattern.
    if (m_pPattern->GetType() == PATTERN_STEP)
        p = TrackToPatternTicks(p);
    const int nIndex = FindFirstEventAtOrAfter(p);
    // The count is tested before the event is read. An index equal to the count is stored as it
    // is; RenderLocked pulls it back to the last event.
    if (nIndex < m_pPattern->GetEventCount() && (*m_pPattern)[static_cast<size_t>(nIndex)].lTime >= m_pPattern->GetDuration())
        m_lRenderCursor = 0;
    else
        m_lRenderCursor = nIndex;
}

HRESULT CPatternInstanceBase::SeekRenderCursor(LONG lTime)
{
    if (!m_pPattern)
    {
        m_lRenderCursor = 0;
        return S_OK;
    }
    CRITICAL_SECTION* pLock = m_pPattern->GetLock();
    // A try instead of a wait, so an editor holding the lock cannot stall the audio thread.
    if (pLock && !TryEnterCriticalSection(pLock))
    {
        m_lRenderCursor = -1;   // the next render seeks
        return S_FALSE;
    }
    SeekRenderCursorLocked(lTime);
    if (pLock)
        LeaveCriticalSection(pLock);
    return S_OK;
}

int CPatternInstanceBase::FindFirstEventAtOrAfter(LONG lPatternTime) const
{
    const CPattern& pattern = *m_pPattern;
    int lo = 0;
    int hi = pattern.GetEventCount();
    // Binary search; the events must be sorted by time. Events before lo are earlier than the
    // time, events from hi on are not. With times 0, 240, 240, 480 and a search for 240 the result
    // is 1, the first of the equal ones; a time past the last event gives the count.
    while (lo < hi)
    {
        int mid = lo + (hi - lo) / 2;
        if (pattern[static_cast<size_t>(mid)].lTime < lPatternTime)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

CNivoEvent* CPatternInstanceBase::AppendRendered(std::vector<CNivoEvent>& events, const CNivoEvent& e, LONGLONG llTime,
                                                 LONG* plDropped) const
{
    // With a drop counter the caller must have reserved the capacity: push_back then stays within
    // it and does not allocate.
    if (plDropped && events.size() >= events.capacity())
    {
        ++*plDropped;
        return nullptr;
    }
    events.push_back(e);
    CNivoEvent& copy = events.back();
    copy.lTime = static_cast<LONG>(llTime);
    // Automation keeps the channel it was stored with; -1 means the instance has no override.
    if (copy.lKind != NIVO_AUTOMATION && m_nChannel != -1)
        copy.bChannel = static_cast<BYTE>(m_nChannel);
    if (copy.lKind == NIVO_NOTE && m_lTranspose != 0)
        copy.note.bKey = static_cast<BYTE>(ClampTransposedKey(static_cast<LONG>(copy.note.bKey) + m_lTranspose));
    // The pointer is into the vector and holds only until the next append that makes it grow.
    return &copy;
}

void CPatternInstanceBase::RenderLocked(LONG t0, LONG t1, std::vector<CNivoEvent>& events, float fSwing, LONG lStart,
                                        LONG lEnd, LONG lOffset, LONG lLength, LONG* plDropped)
{
    const CPattern& pattern = *m_pPattern;
    const int nCount = pattern.GetEventCount();
    const BOOL bStep = pattern.GetType() == PATTERN_STEP;
    const LONGLONG L = lLength;
    auto scaled = [&](LONG t) -> LONGLONG { return bStep ? PatternToTrackTicks(t) : t; };

    if (m_lRenderCursor == -1)
        SeekRenderCursorLocked(t0);
    // The cursor may equal the count after a seek or lie past the end once events were removed, so
    // it is clamped to a valid index. This needs at least one event.
    int i = m_lRenderCursor < 0 ? 0 : (m_lRenderCursor > nCount - 1 ? nCount - 1 : m_lRenderCursor);

    // O is how far the pattern's time zero of pass 0 lies before the start. With L = 3840 and an
    // offset of 960, O is 2880: the cell opens with the last 960 ticks of the pattern, and the
    // next pass begins 960 ticks after the start.
    const LONGLONG O = lOffset != 0 ? L - lOffset : 0;
    const LONG lSwingSetting = pattern.GetSwing();
    const BOOL bSwing = lSwingSetting > 0 && fSwing != 0.0f;
    // M is the reach back before t0: an event whose stored time is up to M ticks early is still
    // looked at, because swing or a flam may move it into this window.
    LONGLONG M = 0;
    if (bStep)
    {
        // One whole step, which covers a flam delay, held at 239 below.
        M = PatternToTrackTicks(240);
    }
    else if (bSwing)
    {
        const LONG g = SwingGrid(lSwingSetting);
        const LONG lThird = static_cast<LONG>(g / 3.0);
        const LONG lTwoThirds = static_cast<LONG>(g * 2.0 / 3.0);
        M = static_cast<LONGLONG>((lTwoThirds - lThird) * static_cast<double>(fSwing));
    }
    // The swing grid of the notes: the swing setting, or for a step pattern the step length
    // (10 - multiplier; multipliers of 10 and above keep doubling the grid).
    const LONG g = bSwing ? SwingGrid(bStep ? 10 - pattern.GetStepMult() : lSwingSetting) : 0;
    // Notes in the middle third of a grid cell are drawn towards its two-thirds point. A grid of
    // 240 gives the bounds 80 and 160.
    const LONG lThird = static_cast<LONG>(g / 3.0);
    const LONG lTwoThirds = static_cast<LONG>(g * 2.0 / 3.0);

    const PatternInstanceHooks& hooks = GetPatternInstanceHooks();
    const BOOL bRecordingInto = hooks.pfnIsRecordingIntoPattern(pattern.GetId());
    const DWORD dwId = GetInstanceId();
    const BOOL bUnboundedAtZero = lLength == kUnbounded && lStart == 0 && lEnd == kUnbounded;

    // The pass that holds t0, counted from the shifted origin. L must be above 0, for this
    // division and for the walk to move forward.
    LONGLONG n = (static_cast<LONGLONG>(t0) + O - lStart) / L;
    int nFirst = -1;
    for (;;)
    {
        const CNivoEvent& e = pattern[static_cast<size_t>(i)];
        LONGLONG T = lStart - O + n * L + scaled(e.lTime);
        // Times rise along the walk, so the first event at or past either limit ends it. The test
        // uses the time before swing.
        if (T >= t1 || T >= lEnd)
            break;
        do
        {
            if (T + M < t0 || T < lStart)
                break;
            if (bRecordingInto)
                break;
            if (e.lKind == NIVO_AUTOMATION && hooks.pfnIsRecordingParam(dwId, e.automation.lParam))
                break;
            const BOOL bNote = e.lKind == NIVO_NOTE;
            if (bNote && g > 0)
            {
                // The grid is counted from the track's time zero, not the pattern's. On a grid of
                // 240 with fSwing 0.5, a note at p = 100 moves by (160 - 100) * 0.5 = 30 ticks.
                const LONGLONG p = PositiveGridMod(T, g);
                if (lThird <= p && p < lTwoThirds)
                    T += static_cast<LONGLONG>((lTwoThirds - p) * static_cast<double>(fSwing));
            }
            // Swing pushed the note out of this window. The first such index is remembered so that
            // the cursor can go back to it after the loop.
            if (T >= t1)
            {
                if (nFirst == -1)
                    nFirst = i;
                break;
            }
            // Step gate: the pattern's gate, the note's own above 240, one tick more than a
            // step for a note gated above 240; notes longer than a step keep the rest.
            LONGLONG llGated = 0;
            if (bNote && bStep)
            {
                LONG G = pattern.GetStepGate();
                if (G > 240)
                    G = e.note.bGate;
                else if (e.note.bGate > 240)
                    G = 241;
                // Scaling truncates, so a short gate could come out as 0; a note lasts at least
                // one tick. Unscaled, a gate of 120 on a note of duration 480 gives 120 + 240 =
                // 360.
                llGated = PatternToTrackTicks(G);
                if (llGated < 1)
                    llGated = 1;
                const LONGLONG llRest = static_cast<LONGLONG>(e.note.dwDuration) - 240;
                if (llRest > 0)
                    llGated += PatternToTrackTicks(static_cast<LONG>(llRest > 0x7FFFFFFF ? 0x7FFFFFFF : llRest));
            }
            auto cutAtEnd = [&](CNivoEvent& note, LONGLONG llTime) {
                // A note at 900 lasting 200 with an end of 1000 is shortened to 100. The sum is
                // 64-bit because the duration is an unsigned 32-bit value.
                if (llTime + static_cast<LONGLONG>(note.note.dwDuration) > lEnd)
                    note.note.dwDuration = static_cast<DWORD>(lEnd - llTime);
            };
            // An event met again from an earlier window lies before t0 here and is not appended
            // twice, though its flam may still be due.
            if (T >= t0)
            {
                CNivoEvent* pCopy = AppendRendered(events, e, T, plDropped);
                if (pCopy && bNote)
                {
                    if (bStep)
                        pCopy->note.dwDuration = static_cast<DWORD>(llGated > 0xFFFFFFFFLL ? 0xFFFFFFFFLL : llGated);
                    cutAtEnd(*pCopy, T);
                }
            }
            if (bNote && bStep && e.note.bFlam)
            {
                LONG F = pattern.GetStepFlam();
                if (F > 239)
                    F = 239;
                if (F > 0)
                {
                    const LONGLONG FT = T + PatternToTrackTicks(F);
                    // The flam is tested against the window on its own, since the note and its
                    // flam can fall into different windows.
                    if (t0 <= FT && FT < t1)
                    {
                        if (CNivoEvent* pCopy = AppendRendered(events, e, FT, plDropped))
                        {
                            pCopy->note.dwDuration = static_cast<DWORD>(llGated > 0xFFFFFFFFLL ? 0xFFFFFFFFLL : llGated);
                            cutAtEnd(*pCopy, FT);
                        }
                    }
                    else if (FT >= t1 && nFirst == -1)
                    {
                        nFirst = i;
                    }
                }
            }
            m_lRenderCursor = i;
        } while (false);

        ++i;
        // Events at or past the loop length belong to no pass, so the walk goes on with the first
        // event of the next one.
        if (i >= nCount || scaled(pattern[static_cast<size_t>(i)].lTime) >= L)
        {
            if (bUnboundedAtZero)
                break;
            ++n;
            i = 0;
            m_lRenderCursor = 0;
        }
    }
    // Takes precedence over the cursor set in the loop, so the events held back are met again.
    if (nFirst != -1)
        m_lRenderCursor = nFirst;
}

void CPatternInstanceBase::ChaseLocked(LONG lTime, CChaseSet& set, LONG lOrigin, LONG lEnd, LONG lLength, BOOL bUnboundedAtZero)
{
    const CPattern& pattern = *m_pPattern;
    const int nCount = pattern.GetEventCount();
    const BOOL bStep = pattern.GetType() == PATTERN_STEP;
    const LONGLONG L = lLength;
    // Passes that end more than a whole pass before the time cannot hold the latest value of
    // any target: the walk starts one full pass before the time.
    LONGLONG k = 0;
    if (!bUnboundedAtZero && lTime > lOrigin)
    {
        // With origin 0, L = 1000 and time 3500 the walk starts at pass 2: a target last changed
        // at pattern time 800 has its latest value at 2800, not in pass 3.
        k = (static_cast<LONGLONG>(lTime) - lOrigin) / L - 1;
        if (k < 0)
            k = 0;
    }
    // The only way out for a looping pattern is an event past the time or the end, so an empty
    // pattern must be turned away by the caller.
    for (;;)
    {
        for (int i = 0; i < nCount; ++i)
        {
            const CNivoEvent& e = pattern[static_cast<size_t>(i)];
            const LONGLONG et = bStep ? PatternToTrackTicks(e.lTime) : e.lTime;
            const LONGLONG T = lOrigin + k * L + et;
            if (T > lTime || T >= lEnd)
                return;
            if (e.lKind == NIVO_NOTE || et >= L)
                continue;
            CNivoEvent entry(e);
            entry.lTime = static_cast<LONG>(T);
            // The order compares targets only, so this finds an entry of the same target whatever
            // its time or value.
            auto it = set.find(entry);
            if (it == set.end())
            {
                set.insert(entry);
                continue;
            }
            // The set may already hold a later value; at equal times the event walked last wins.
            if (T < it->lTime)
                continue;
            // A later value of the same target takes the entry's node: nothing is allocated.
            auto node = set.extract(it);
            // Elements of a set are const in place; a node taken out may be changed.
            node.value() = entry;
            set.insert(std::move(node));
        }
        if (bUnboundedAtZero)
            return;
        ++k;
    }
}
