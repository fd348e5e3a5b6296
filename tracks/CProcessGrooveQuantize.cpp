/*
 * Pulls the taken events of a pattern towards the points of a repeating groove. PrepareApply has
 * to run before Apply, since it checks the settings, works out the window and clears the anchor
 * and the cached offsets. Apply then passes copies of each event's start, duration and velocity
 * through SnapToGroove, compares the distance moved with the window, and blends old and new values
 * with InterpolateByStrength. The first snap fixes m_lAnchor, which stays for later patterns until
 * PrepareApply runs again. QuantizeToResolution is the alternative grid for events outside the
 * window.
 */
#include "CProcessGrooveQuantize.h"

#include "CGrooveTemplate.h"
#include "CMeterKeySigMap.h"
#include "CMidiDoc.h"
#include "CommonHelpers.h"
#include "ProcessCommandDialogs.h"
#include "WinUser.h"

#include <algorithm>
#include <vector>

namespace
{
    const long long kMaxTime = 0x7FFFFFFF;

    LONG ClampTime(long long t)
    {
        return static_cast<LONG>(std::clamp<long long>(t, 0, kMaxTime));
    }

    // Floor division (towards minus infinity) of a by a positive b.
    long long QuantizeFloorDiv(long long a, long long b)
    {
        // C++ division truncates towards zero, so a negative time with a remainder needs one less:
        // -1 / 960 gives 0 and becomes -1. Without this, times before the anchor would fall into
        // the wrong cycle.
        long long q = a / b;
        if ((a % b) != 0 && a < 0)
            --q;
        return q;
    }
}

bool CProcessGrooveQuantize::IsUsableGroove(const CGrooveTemplate* pGroove)
{
    // The last entry only closes the cycle, so n entries describe n - 1 points and two entries are
    // the least that give one point.
    if (!pGroove || !pGroove->Points || pGroove->PointCount < 2)
        return false;
    long long cycle = 0;
    for (LONG i = 0; i < pGroove->PointCount; ++i)
    {
        // A negative gap would make the summed offsets descend, and the binary search in
        // SnapToGroove needs them in ascending order.
        if (pGroove->Points[i].Gap < 0)
            return false;
        cycle += pGroove->Points[i].Gap;
    }
    // SnapToGroove divides by the cycle length, so it must not be zero.
    return cycle > 0;
}

LONG CProcessGrooveQuantize::InterpolateByStrength(LONG a, LONG b, LONG s)
{
    if (s == 0)
        return a;
    if (s == 100)
        return b;
    const long long d = static_cast<long long>(b) - a;
    // The product is formed in 64 bits and the division truncates towards zero, so both directions
    // move by the same amount: 100 towards 107 at 50 gives 350 / 100 = 3, thus 103, and 107
    // towards 100 gives 104.
    const long long moved = d * s / 100;
    return static_cast<LONG>(std::clamp<long long>(a + moved, -kMaxTime - 1, kMaxTime));
}

bool CProcessGrooveQuantize::PrepareApply()
{
    if (!IsUsableGroove(m_params.pGroove))
        return false;
    switch (m_params.nOutsideWindow)
    {
    case 0:
    case 2:
    case 3:
        break;
    case 1:
        // Choice 1 needs a grid to move to; without a positive resolution, events outside the
        // window are left alone instead.
        if (m_params.nResolution <= 0)
            m_params.nOutsideWindow = 0;
        break;
    default:
        m_params.nOutsideWindow = 0;
        break;
    }
    // The offsets are cached by the groove's address alone, so the cache is dropped here in case
    // the same address now holds different points.
    m_lAnchor = -1;
    m_pOffsetsOf = nullptr;
    // With all strengths at zero nothing is pulled, so no window is worked out.
    if (m_params.nTimeStrength == 0 && m_params.nDurationStrength == 0 && m_params.nVelocityStrength == 0)
        return true;
    // A resolution of 240 at sensitivity 50 gives 120 * 50 / 100 = 60 ticks to either side of a
    // point. A resolution of 0 gives a window of 0, which admits just the events already on a
    // point.
    m_lWindow = MulDivTrunc(m_params.nResolution / 2, m_params.nSensitivity, 100);
    return true;
}

bool CProcessGrooveQuantize::SnapToGroove(const CGrooveTemplate* pGroove, LONG* plTime, LONG* plDuration,
                                          LONG* plVelocity)
{
    if (!plTime || !IsUsableGroove(pGroove))
        return false;
    const LONG n = pGroove->PointCount;
    const CGroovePoint* pEntries = pGroove->Points;
    const long long t = *plTime;

    // -1 marks an anchor not yet chosen. It is set from whichever time comes first, so the order
    // of calls within a run affects the result.
    if (m_lAnchor == -1)
    {
        // The cycle is laid from measure 1 in steps of its measures; the first snapped time of
        // the run fixes the cycle every later event keeps to.
        const ULONG beatValue = pGroove->BeatValue != 0 ? static_cast<ULONG>(pGroove->BeatValue) : 4u;
        // A groove shorter than one measure still counts as one, which also keeps the division
        // below from dividing by zero.
        const long long measures = std::max<long long>(1, static_cast<ULONG>(pGroove->LengthBeats) / beatValue);
        int nMeasure = 1;
        short nBeat = 1;
        short nTick = 0;
        const CMeterKeySigMap* pMeters = m_pDocument ? &m_pDocument->GetMeterKeySigMap() : nullptr;
        if (pMeters)
            pMeters->TicksToMbt(static_cast<int>(*plTime), &nMeasure, &nBeat, &nTick);
        // Rounds down to the first measure of its group: with cycles of 2 measures, an event in
        // measure 4 gives 2 * (3 / 2) + 1 = 3. Without a document the anchor is simply tick 0.
        const long long first = measures * ((std::max(nMeasure, 1) - 1) / measures) + 1;
        m_lAnchor = pMeters ? pMeters->MbtToTicks(static_cast<int>(std::min<long long>(first, 0x7FFFFFFF)), 1, 0) : 0;
    }

    // The points of one cycle from its start: point k lies at the sum of the gaps 0..k (made
    // once per groove, not per event).
    if (m_pOffsetsOf != pGroove || m_offsets.size() != static_cast<size_t>(n - 1))
    {
        // A failed allocation returns before any output is written, so the caller's values stay as
        // they were.
        try
        {
            m_offsets.resize(static_cast<size_t>(n - 1));
        }
        catch (...)
        {
            return false;
        }
        // Gaps 0, 240, 240, 480 give points at 0, 240 and 480. The last gap leads back to the
        // start of the next cycle, making it 960 long.
        long long sum = 0;
        for (LONG k = 0; k < n - 1; ++k)
        {
            sum += pEntries[k].Gap;
            m_offsets[static_cast<size_t>(k)] = sum;
        }
        m_lCycle = sum + pEntries[n - 1].Gap;
        m_pOffsetsOf = pGroove;
    }
    const std::vector<long long>& offsets = m_offsets;
    const long long cycle = m_lCycle;

    // The first point at or after the time (cur) and the point before it (prev), found by
    // arithmetic over whole cycles from the anchor, before it as after it.
    long long c = QuantizeFloorDiv(t - m_lAnchor, cycle);
    // The floor division keeps this within 0 to cycle - 1, also for times before the anchor.
    long long offset = t - (m_lAnchor + c * cycle);
    // With the points 0, 240, 480 and anchor 0, time 500 lies past the last point, so k is 3 and
    // wraps to point 0 of the next cycle: cur is 960, prev is 480, and 480 wins by 20 ticks
    // against 460.
    LONG k = static_cast<LONG>(std::lower_bound(offsets.begin(), offsets.end(), offset) - offsets.begin());
    if (k == n - 1)
    {
        // After the cycle's last point: the next cycle's first.
        ++c;
        k = 0;
    }
    const long long cur = m_lAnchor + c * cycle + offsets[static_cast<size_t>(k)];
    // Before point 0 comes the last point, index n - 2, of the cycle before; hence the c - 1 in
    // the next line.
    const LONG kPrev = k > 0 ? k - 1 : n - 2;
    const long long prev = m_lAnchor + (k > 0 ? c : c - 1) * cycle + offsets[static_cast<size_t>(kPrev)];
    const LONG iNext = k + 1;   // the entry leading from cur to the point after it

    long long target;
    long long duration;
    BYTE velocity;
    // A point's duration sits in its own entry, but its velocity is in the entry after it. A
    // stored duration of 0 means none is given, and the length is then derived from the spacing to
    // the following point.
    if ((prev > t ? prev - t : t - prev) < (cur > t ? cur - t : t - cur))
    {
        target = prev;
        duration = pEntries[kPrev].Duration != 0 ? pEntries[kPrev].Duration : cur - prev;
        velocity = pEntries[kPrev + 1].Velocity;
    }
    else
    {
        target = cur;
        duration = pEntries[k].Duration != 0 ? pEntries[k].Duration : static_cast<long long>(pEntries[iNext].Gap) - 1;
        velocity = pEntries[iNext].Velocity;
    }
    *plTime = ClampTime(target);
    if (plDuration)
        *plDuration = ClampTime(duration);
    if (plVelocity)
    {
        LONG v = velocity;
        // With this flag the stored byte is an offset added modulo 256, so large bytes act as
        // negative ones: 246 added to velocity 80 is 326, which masks to 70.
        if (pGroove->Flags & 0x0800)
            v = (v + *plVelocity) & 0xFF;
        *plVelocity = v;
    }
    return true;
}

bool CProcessGrooveQuantize::QuantizeToResolution(const CMeterKeySigMap* pMeters, LONG* plTime, LONG lResolution,
                                                  LONG lStrength, LONG* plNext)
{
    if (!plTime)
        return true;
    const long long t = *plTime;
    long long base = 0;
    // The grid restarts at the first beat of the time's measure, so measures that are no multiple
    // of the step do not shift the grid of later ones.
    if (t >= 0)
    {
        if (pMeters)
        {
            int nMeasure = 1;
            short nBeat = 1;
            short nTick = 0;
            pMeters->TicksToMbt(*plTime, &nMeasure, &nBeat, &nTick);
            base = pMeters->MbtToTicks(nMeasure, 1, 0);
        }
    }
    else
    {
        // Before tick 0 there are no measures to look up, so the length of measure 1 is repeated
        // backwards. The extra - 1 puts the base below the time: -100 with a measure of 3840 gives
        // base -3840, which keeps t - base from being negative.
        const long long measure = pMeters ? pMeters->MbtToTicks(2, 1, 0) : 0;
        base = measure != 0 ? (t / measure - 1) * measure : 0;
    }
    const long long r = lResolution;
    const long long twice = 2 * r;
    // The grid is walked in cells of two steps with a middle point. For step 240, base 0 and time
    // 700 the cell starts at 480 and mid is 720, so the target is 720 and the next point 960. A
    // resolution of 0 collapses the cell onto the time, which then stays put.
    const long long cell = twice > 0 ? base + ((t - base) / twice) * twice : t;
    const long long mid = cell + (twice * 50) / 100;
    long long lower, upper, after;
    if (mid >= t)
    {
        lower = cell;
        upper = mid;
        after = cell + twice;
    }
    else
    {
        lower = mid;
        upper = cell + twice;
        after = cell + 3 * r;
    }
    long long target, next;
    // A tie goes to the upper point: 600 between 480 and 720 becomes 720.
    if (t - lower < upper - t)
    {
        target = lower;
        next = upper;
    }
    else
    {
        target = upper;
        next = after;
    }
    const LONG lTarget = ClampTime(target);
    *plTime = ClampTime(InterpolateByStrength(*plTime, lTarget, lStrength));
    if (plNext)
        *plNext = ClampTime(next);
    return true;
}

HRESULT CProcessGrooveQuantize::Apply(CPattern* pPattern, BOOL bAllEvents)
{
    if (!pPattern)
        return E_FAIL;
    // Success rather than failure, so that a pattern of another type does not count as an error.
    if (pPattern->GetType() != PATTERN_MIDI)
        return S_OK;
    const GrooveQuantizeParams& p = m_params;
    if (!IsUsableGroove(p.pGroove))
        return E_FAIL;
    const CMeterKeySigMap* pMeters = m_pDocument ? &m_pDocument->GetMeterKeySigMap() : nullptr;
    HRESULT hr = ChangeTaken(pPattern, bAllEvents, [&](std::vector<CNivoEvent>& taken, LONG, LONG) -> HRESULT {
        for (CNivoEvent& e : taken)
        {
            const bool bNote = e.IsNote() != FALSE;
            if (p.bOnlyNotes && !bNote)
                continue;
            const LONG t0 = e.GetTime();
            const DWORD dwDuration = bNote ? e.note.dwDuration : 0;   // a copy: the event's fields are packed
            const LONG lDuration = static_cast<LONG>(std::min<DWORD>(dwDuration, 0x7FFFFFFF));
            const LONG lVelocity = bNote ? e.note.bVelocity : 0;
            LONG lTarget = t0;
            LONG lTargetDuration = lDuration;
            LONG lTargetVelocity = lVelocity;
            if (!SnapToGroove(p.pGroove, &lTarget, &lTargetDuration, &lTargetVelocity))
                continue;
            // The snap above proposes a duration from the start point. Unless the groove has
            // kDuration8Bit set and that proposal is non-zero, the note's end is snapped as well:
            // points at 0, 240 and 480 turn a note at 230 lasting 260 into start 240, end 480,
            // duration 240.
            if (bNote && lDuration > 0 && p.nDurationStrength != 0 &&
                !((p.pGroove->Flags & CGrooveTemplate::kDuration8Bit) && lTargetDuration != 0))
            {
                LONG lEnd = ClampTime(static_cast<long long>(t0) + lDuration);
                SnapToGroove(p.pGroove, &lEnd, nullptr, nullptr);
                // If start and end land on the same point, the proposal from the start point is
                // kept, since the difference would be no length.
                if (lTarget < lEnd)
                    lTargetDuration = lEnd - lTarget;
            }
            // Measured from the original start to the full target, before any strength is applied.
            // A distance equal to the window still counts as inside.
            const long long distance = static_cast<long long>(t0) - lTarget;
            if ((distance < 0 ? -distance : distance) > m_lWindow)
            {
                if (p.nOutsideWindow == 0)
                    continue;
                if (p.nOutsideWindow == 1)
                {
                    // Outside the window the start alone moves towards the resolution's grid;
                    // duration and velocity stay.
                    LONG lTime = t0;
                    QuantizeToResolution(pMeters, &lTime, p.nResolution, p.nTimeStrength, nullptr);
                    e.SetTime(lTime);
                    continue;
                }
            }
            if (p.nTimeStrength != 0)
                e.SetTime(ClampTime(InterpolateByStrength(t0, lTarget, p.nTimeStrength)));
            // A note of zero length, or a target of zero, keeps its duration.
            if (bNote && lDuration > 0 && p.nDurationStrength != 0 && lTargetDuration > 0)
                e.note.dwDuration =
                    static_cast<DWORD>(ClampTime(InterpolateByStrength(lDuration, lTargetDuration, p.nDurationStrength)));
            // A target velocity of 0 means no change, not silence. Where velocity is blended, the
            // release velocity is cleared with it.
            if (bNote && lVelocity > 0 && p.nVelocityStrength != 0 && lTargetVelocity != 0)
            {
                e.note.bVelocity = static_cast<BYTE>(
                    std::clamp<LONG>(InterpolateByStrength(lVelocity, lTargetVelocity, p.nVelocityStrength), 0, 127));
                e.note.bReleaseVelocity = 0;
            }
        }
        return S_OK;
    });
    if (SUCCEEDED(hr))
        RefreshViews();
    return hr;
}

int CProcessGrooveQuantize::AskParameters()
{
    // A local copy, so that cancelling the dialog leaves the settings of the previous run intact.
    GrooveQuantizeParams params;
    if (GetProcessCommandDialogs().pfnGrooveQuantize(&params) != IDOK)
        return S_FALSE;
    m_params = params;
    return PrepareApply() ? 0 : E_FAIL;
}
