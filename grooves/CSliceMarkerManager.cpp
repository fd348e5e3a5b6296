/*
 * Keeps the markers that cut a clip's wave into slices, and builds the clip's events from them.
 * RebuildEvents drives the work: Refresh merges the user's markers with those derived from the
 * beat grid and the transients, then each enabled marker starts an event that runs to the next
 * one. Markers are held in order of position, which the merge and the slicing both rely on. Given
 * bUndo and a multi-step, list changes are made through recorded undo steps, otherwise directly.
 */
#include "CSliceMarkerManager.h"

#include "CGrooveClip.h"
#include "CGrooveEvent.h"
#include "CUndoInsertStep.h"
#include "CUndoRemoveStep.h"
#include "CUndoSetClipForm.h"
#include "CUndoSetSyncRepStartOnly.h"
#include "CWaveMem.h"
#include "UndoRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace
{
    // Records one undo step; a failure is swallowed (the multi-step was cancelled by it).
    bool RecordQuietly(CUndoMultiStep* pMultiStep, CUndoStep* pStep)
    {
        try
        {
            UndoRecord::Record(pMultiStep, pStep);
            return true;
        }
        catch (...)
        {
            return false;
        }
    }

    ULoopMarker MakeMarker(INT32 kind, LONGLONG position, INT32 samplePosition, INT32 disabled, INT32 moved,
                           LONGLONG sourcePosition)
    {
        ULoopMarker m{};
        m.kind = kind;
        m.position = position;
        m.samplePosition = samplePosition;
        m.disabled = disabled;
        m.moved = moved;
        m.sourcePosition = sourcePosition;
        return m;
    }

    INT32 ToFrame(LONGLONG position, double T)
    {
        // Rounds to the nearest frame and keeps the result within 32 bits. At 2621.44 units a
        // frame, position 1048576 is frame 400. A T of zero or less gives frame 0 instead of a
        // division.
        const LONGLONG f = T > 0 ? GrooveRound(position / T) : 0;
        return static_cast<INT32>(std::clamp<LONGLONG>(f, -2147483647LL - 1, 2147483647LL));
    }
}

double CSliceMarkerManager::TicksPerFrame() const
{
    // Uses the rate of the current wave format, or the clip's own value when there is no format or
    // its rate is 0. At tempo 120 and 48000 Hz a frame is 120 * 1048576 / 48000 = 2621.44 units.
    const WAVEFORMATEX* pFormat = m_pClip->GetWaveFormat(FALSE);
    if (!pFormat || pFormat->nSamplesPerSec == 0)
        return m_pClip->GetTicksPerSample();
    return m_pClip->GetTempo() * 1048576.0 / pFormat->nSamplesPerSec;
}

void CSliceMarkerManager::RescaleFrames(double factor)
{
    // Changes only the frames and leaves the positions as they were: Refresh later works out a
    // manual marker's position from its frame. A factor of 0.5 turns frame 1000 into 500.
    for (ULoopMarker& m : m_markers)
        m.samplePosition = static_cast<INT32>(std::clamp<LONGLONG>(GrooveRound(m.samplePosition * factor),
                                                                   -2147483647LL - 1, 2147483647LL));
}

int CSliceMarkerManager::InsertMarker(const ULoopMarker& marker, BOOL bUndo, CUndoMultiStep* pMultiStep)
{
    // Finds the first marker that is not earlier, so a marker at an occupied position goes in
    // front of the one already there. The result is the index, or -1 on failure.
    int index = 0;
    while (index < static_cast<int>(m_markers.size()) && m_markers[static_cast<size_t>(index)].position < marker.position)
        ++index;
    // Here the list is changed through the recorded step, so nothing is inserted directly as well.
    if (bUndo && pMultiStep)
    {
        if (!RecordQuietly(pMultiStep, new (std::nothrow) CUndoInsertStep<int, ULoopMarker>(&m_markers, index, marker)))
            return -1;
        return index;
    }
    return SUCCEEDED(m_markers.Insert(index, marker)) ? index : -1;
}

HRESULT CSliceMarkerManager::RemoveMarkerAt(int index, BOOL bUndo, CUndoMultiStep* pMultiStep)
{
    // The index is not checked here; callers pass one that exists.
    if (bUndo && pMultiStep)
        return RecordQuietly(pMultiStep, new (std::nothrow) CUndoRemoveStep<int, ULoopMarker>(&m_markers, index))
                   ? S_OK
                   : E_FAIL;
    return m_markers.Remove(index);
}

int CSliceMarkerManager::AddMarker(INT32 kind, LONGLONG position, INT32 disabled, INT32 moved, LONGLONG sourcePosition,
                                   BOOL bUndo, CUndoMultiStep* pMultiStep)
{
    const CWaveMem* pWave = m_pClip->GetWave();
    if (!pWave)
        return -1;
    const double T = TicksPerFrame();
    // Markers must lie before the end of the wave: 1000 frames at 2621.44 units refuse position
    // 2621440 and later.
    if (position >= pWave->GetFrames() * T)
        return -1;
    return InsertMarker(MakeMarker(kind, position, ToFrame(position, T), disabled, moved, sourcePosition), bUndo,
                        pMultiStep);
}

int CSliceMarkerManager::MoveMarker(int index, LONGLONG newPosition, BOOL bUndo, CUndoMultiStep* pMultiStep)
{
    const CWaveMem* pWave = m_pClip->GetWave();
    if (!pWave || index < 0 || index >= GetMarkerCount() ||
        newPosition >= pWave->GetFrames() * TicksPerFrame())
        return 0;
    // A copy, not a reference, because the marker is removed from the list before its values are
    // used again.
    const ULoopMarker old = GetMarker(index);
    if (FAILED(RemoveMarkerAt(index, bUndo, pMultiStep)))
        return 0;
    // At zero or below, the marker is only removed. Otherwise it may land at another index, since
    // the list stays sorted.
    if (newPosition > 0)
    {
        // The first move of an automatic marker records where it came from, and later moves keep
        // that record. Moved from 1000 to 1500 and then to 1700, it is manual with source 1000,
        // which stops Refresh from placing an automatic marker at 1000 again.
        const bool bFirstMove = old.kind == LOOP_MARKER_AUTOMATIC && !old.moved;
        AddMarker(LOOP_MARKER_MANUAL, newPosition, 0, bFirstMove ? 1 : old.moved,
                  bFirstMove ? old.position : old.sourcePosition, bUndo, pMultiStep);
    }
    return 1;
}

int CSliceMarkerManager::DeleteMarker(int index, BOOL bUndo, CUndoMultiStep* pMultiStep)
{
    if (index < 0 || index >= GetMarkerCount())
        return 0;
    ULoopMarker marker = GetMarker(index);
    // A manual marker can simply go. An automatic one would be derived again at the next Refresh,
    // so it stays in the list as disabled.
    if (marker.kind != LOOP_MARKER_AUTOMATIC)
    {
        RemoveMarkerAt(index, bUndo, pMultiStep);
        return 1;
    }
    if (bUndo && pMultiStep)
    {
        // With undo, the change of the flag is made as a removal and an insertion of the changed
        // copy, so that both are recorded.
        if (SUCCEEDED(RemoveMarkerAt(index, bUndo, pMultiStep)))
        {
            marker.disabled = 1;
            InsertMarker(marker, bUndo, pMultiStep);
        }
    }
    else
        m_markers[static_cast<size_t>(index)].disabled = 1;
    return 1;
}

void CSliceMarkerManager::ClearMarkers(BOOL bUndo, CUndoMultiStep* pMultiStep)
{
    if (!(bUndo && pMultiStep))
    {
        m_markers.clear();
        return;
    }
    // Runs from the back so that the indices still to be removed stay valid.
    for (int i = GetMarkerCount() - 1; i >= 0; --i)
        RemoveMarkerAt(i, bUndo, pMultiStep);
}

void CSliceMarkerManager::ResetToAutomatic(BOOL bUndo, CUndoMultiStep* pMultiStep)
{
    for (int i = GetMarkerCount() - 1; i >= 0; --i)
    {
        const ULoopMarker& m = GetMarker(i);
        // Plain automatic markers stay. Those that a moved or disabled marker held back can return
        // at the next Refresh.
        if (m.kind == LOOP_MARKER_MANUAL || m.disabled || m.moved)
            RemoveMarkerAt(i, bUndo, pMultiStep);
    }
}

void CSliceMarkerManager::BuildWorkLists()
{
    // Must run before the markers are cleared, since the disabled and manual lists are copied from
    // them. Refresh compares only the heads of the grid, transient and manual lists, so each has
    // to be in ascending order.
    const double T = TicksPerFrame();
    m_disabled.clear();
    m_grid.clear();
    m_transients.clear();
    m_manual.clear();
    for (const ULoopMarker& m : m_markers)
    {
        if (m.disabled)
            m_disabled.push_back(MakeMarker(LOOP_MARKER_AUTOMATIC, m.position, m.samplePosition, 1, 0, -1));
    }
    const INT32 D = std::min(m_pClip->GetDivisions(), 6);
    const INT32 B = m_pClip->GetBeats();
    if (D > 0 && B > 0)
    {
        // The grid has d = 2^(D-3) lines a beat: D = 3 gives one, D = 5 four, and D = 1 one in
        // four beats. With 4 beats and D = 4, n is 8 and m runs from 1 to 7, half a beat apart.
        // Position 0 is left out because RebuildEvents adds the opening slice itself.
        const double d = std::ldexp(1.0, D - 3);
        const LONGLONG n = static_cast<LONGLONG>(d * B);
        for (LONGLONG m = 1; m < n; ++m)
        {
            const LONGLONG position =
                GrooveRound(m * (static_cast<double>(B) * kGrooveBeatUnits) / (d * B));
            m_grid.push_back(MakeMarker(LOOP_MARKER_AUTOMATIC, position, ToFrame(position, T), 0, 0, -1));
        }
    }
    // A higher setting lets weaker transients through: at 30, only strengths above 70 count.
    const float threshold = 100.0f - static_cast<float>(m_pClip->GetTransientSetting());
    for (const GrooveTransient& t : m_pClip->GetTransients())
    {
        if (t.strength > threshold)
            m_transients.push_back(MakeMarker(LOOP_MARKER_AUTOMATIC, GrooveRound(t.frame * T), t.frame, 0, 0, -1));
    }
    for (const ULoopMarker& m : m_markers)
    {
        if (m.kind == LOOP_MARKER_MANUAL)
            m_manual.push_back(MakeMarker(LOOP_MARKER_MANUAL, m.position, m.samplePosition, 0, m.moved, m.sourcePosition));
    }
}

void CSliceMarkerManager::Refresh(BOOL bUndo, CUndoMultiStep* pMultiStep)
{
    BuildWorkLists();
    const double T = TicksPerFrame();
    // No automatic marker within 50 ms (at the clip's tempo) of the one placed before it or of
    // the next manual marker.
    const LONGLONG E = static_cast<LONGLONG>(m_pClip->GetTicksPerSample() * m_pClip->GetHostSampleRate() * 0.05);
    // Starting at -1 keeps automatic markers out of the first E units of the clip too.
    LONGLONG P = -1;
    ClearMarkers(bUndo, pMultiStep);

    size_t g = 0, t = 0, m = 0;
    for (;;)
    {
        // Worked out from the frame, so a manual marker stays on its place in the wave when the
        // tempo changes. With none left, the infinite position lets every automatic candidate come
        // first.
        const LONGLONG manualPos = m < m_manual.size() ? GrooveRound(m_manual[m].samplePosition * T) : kGrooveInfinite;
        const bool bGrid = g < m_grid.size();
        const bool bTransient = t < m_transients.size();
        if (m >= m_manual.size() && !bGrid && !bTransient)
            break;
        // The automatic candidate: the earlier of grid and transient (the transient on a tie).
        const bool bTakeTransient =
            bTransient && (!bGrid || m_transients[t].position <= m_grid[g].position);
        const LONGLONG autoPos =
            bTakeTransient ? m_transients[t].position : (bGrid ? m_grid[g].position : kGrooveInfinite);
        // Manual markers are placed without a distance check and win a tie with an automatic
        // candidate.
        if (m < m_manual.size() && manualPos <= autoPos)
        {
            const ULoopMarker& mm = m_manual[m];
            InsertMarker(MakeMarker(LOOP_MARKER_MANUAL, manualPos, mm.samplePosition, 0, mm.moved, mm.sourcePosition),
                         bUndo, pMultiStep);
            P = manualPos;
            ++m;
            continue;
        }
        // The cursor moves on before the tests below, so a rejected candidate cannot come up again
        // and the loop ends.
        const ULoopMarker candidate = bTakeTransient ? m_transients[t] : m_grid[g];
        if (bTakeTransient)
            ++t;
        else
            ++g;
        // With E = 100, the last marker at 1000 and the next manual one at 1300, only candidates
        // from 1101 to 1199 pass.
        if (!(candidate.position > P + E && candidate.position < manualPos - E))
            continue;
        // One unit of difference is allowed for rounding. A disabled marker survives only if a
        // candidate meets it here; P is not moved, so it keeps no later candidate away.
        auto disabled = std::find_if(m_disabled.begin(), m_disabled.end(), [&](const ULoopMarker& d) {
            return std::llabs(d.position - candidate.position) < 2;
        });
        if (disabled != m_disabled.end())
        {
            InsertMarker(MakeMarker(LOOP_MARKER_AUTOMATIC, disabled->position, disabled->samplePosition, 1, 0, -1), bUndo,
                         pMultiStep);
            continue;
        }
        // Skips the spot that a moved marker came from, as the user has already taken that marker
        // elsewhere.
        const bool bSuppressed = std::any_of(m_manual.begin(), m_manual.end(), [&](const ULoopMarker& mm) {
            return mm.moved && std::llabs(mm.sourcePosition - candidate.position) <= 1;
        });
        if (bSuppressed)
            continue;
        InsertMarker(candidate, bUndo, pMultiStep);
        P = candidate.position;
    }
}

HRESULT CSliceMarkerManager::MakeEvent(LONGLONG f, LONGLONG g, LONGLONG N, CGrooveEvent** ppEvent)
{
    *ppEvent = nullptr;
    CWaveMem* pWave = m_pClip->GetWave();
    CGrooveEvent* pEvent = new (std::nothrow) CGrooveEvent;
    if (!pEvent)
        return E_OUTOFMEMORY;
    const WAVEFORMATEX* pLoaded = m_pClip->GetWaveFormat(TRUE);
    const WAVEFORMATEX* pCurrent = m_pClip->GetWaveFormat(FALSE);
    // Converts current frames to frames of the loaded format: with 44100 Hz loaded and 48000 Hz
    // current, frame 48000 becomes 44100.
    const double r = pCurrent->nSamplesPerSec ? static_cast<double>(pLoaded->nSamplesPerSec) / pCurrent->nSamplesPerSec : 1.0;
    const double B = m_pClip->GetBeats();
    const double points = m_pClip->GetOverviewPoints();
    pEvent->SetSlice(1);
    pEvent->AttachWave(pWave, static_cast<INT32>(f));
    // N must be above 0, which RebuildEvents checks first. The start is the same share of the
    // clip's beats as f is of the wave: frame 24000 of 96000 in a clip of 4 beats lies at beat 1.
    pEvent->SetStart(GrooveRound(static_cast<double>(f) / N * B * kGrooveBeatUnits), GROOVE_UNIT_FIXED);
    pEvent->SetLength(GrooveRound(B * (g - f) / N * kGrooveBeatUnits), GROOVE_UNIT_FIXED);
    pEvent->SetStart(f, GROOVE_UNIT_FRAMES);
    pEvent->SetLength(g - f, GROOVE_UNIT_FRAMES);
    const INT32 loadedStart = static_cast<INT32>(GrooveRound(f * r));
    pEvent->SetLoaded(loadedStart, static_cast<INT32>(GrooveRound((g - f) * r)), 0, loadedStart);
    pEvent->SetOverview(static_cast<INT32>(GrooveRound(points * f / N)), static_cast<INT32>(GrooveRound(points * (g - f) / N)));
    *ppEvent = pEvent;
    return S_OK;
}

HRESULT CSliceMarkerManager::RebuildEvents(BOOL bUndo, CUndoMultiStep* pMultiStep)
{
    Refresh(bUndo, pMultiStep);
    // Copied before the events are cleared, so that CopySliceSettings can still read the old
    // slices' settings.
    CGrooveClip* pCopy = CGrooveClip::CGrooveClipCopy(m_pClip, TRUE, FALSE);
    m_pClip->ClearEvents(bUndo, pMultiStep);
    CWaveMem* pWave = m_pClip->GetWave();
    HRESULT hr = S_OK;
    if (!pWave)
        hr = E_FAIL;
    const LONGLONG N = pWave ? pWave->GetFrames() : 0;
    const double T = TicksPerFrame();

    // The frame of the first marker that is not disabled at or after index i, or N.
    auto nextFrame = [&](int i) -> LONGLONG {
        for (; i < GetMarkerCount(); ++i)
        {
            if (!GetMarker(i).disabled)
                return GrooveRound(GetMarker(i).position / T);
        }
        return N;
    };
    if (SUCCEEDED(hr) && N <= 0)
        hr = E_UNEXPECTED;
    for (int i = 0; SUCCEEDED(hr) && i < GetMarkerCount(); ++i)
    {
        // A disabled marker starts no slice, and nextFrame passes over it too, so the slice before
        // it runs on.
        if (GetMarker(i).disabled)
            continue;
        const LONGLONG f = GrooveRound(GetMarker(i).position / T);
        if (f > N || f < 0)
        {
            hr = E_UNEXPECTED;
            break;
        }
        // The check above guarantees f <= N, which std::clamp needs of its bounds. With 96000
        // frames and markers at 24000, 48000 (disabled) and 72000, the slices are 24000 to 72000
        // and 72000 to 96000.
        const LONGLONG g = std::clamp(nextFrame(i + 1), f, N);
        CGrooveEvent* pEvent = nullptr;
        hr = MakeEvent(f, g, N, &pEvent);
        if (SUCCEEDED(hr))
        {
            hr = m_pClip->AppendEvent(pEvent, pEvent->GetStart(GROOVE_UNIT_FIXED), FALSE, bUndo, pMultiStep);
            // The clip takes the event only on success. The frame start is then set once more, as
            // CopySliceSettings compares these starts for equality.
            if (FAILED(hr))
                delete pEvent;
            else
                pEvent->SetStart(f, GROOVE_UNIT_FRAMES);
        }
    }
    // Covers the wave from frame 0 to the first enabled marker, or all of it when there is none.
    if (SUCCEEDED(hr) &&
        (GetMarkerCount() == 0 || GetMarker(0).position != 0 || GetMarker(0).disabled))
    {
        CGrooveEvent* pEvent = nullptr;
        hr = MakeEvent(0, nextFrame(0), N, &pEvent);
        if (SUCCEEDED(hr))
        {
            hr = m_pClip->InsertEvent(pEvent, 0, FALSE, bUndo, pMultiStep);
            if (FAILED(hr))
                delete pEvent;
            else
                pEvent->SetStart(0, GROOVE_UNIT_FRAMES);
        }
    }
    if (pCopy)
    {
        // Settings are carried over only after a complete rebuild, but the copy is released either
        // way.
        if (SUCCEEDED(hr) && !pCopy->HasNoEvents())
            CopySliceSettings(pCopy);
        pCopy->Release();
    }
    if (FAILED(hr))
        return hr;

    // The clip loops, sliced, over the length of its events; with undo as a step, so that
    // undoing the rebuild gives back the length the restored events were made for.
    const GrooveClipForm before = GrooveClipForm::Of(m_pClip);
    GrooveClipForm after = before;
    after.looping = 1;
    after.sliced = 1;
    if (!m_pClip->HasNoEvents())
    {
        // The clip ends where its last event ends. For 4 beats at tempo 120 and a host rate of
        // 48000 that is 48000 * (4 / 120) * 60 = 96000 frames.
        after.lengthFixed = m_pClip->GetEvent(m_pClip->GetEventCount() - 1)->GetEnd(GROOVE_UNIT_FIXED, FALSE);
        after.lengthFrames = GrooveRound(m_pClip->GetHostSampleRate() *
                                         (static_cast<double>(after.lengthFixed) / kGrooveBeatUnits / m_pClip->GetTempo()) * 60.0);
    }
    if (bUndo && pMultiStep)
        RecordQuietly(pMultiStep, new (std::nothrow) CUndoSetClipForm(m_pClip, after, before));
    else
        after.ApplyTo(m_pClip);
    // The start-only flag is 1 for a single slice and 0 otherwise; without bUndo it keeps its
    // value.
    if (bUndo)
    {
        const INT32 startOnly = m_pClip->GetEventCount() == 1 ? 1 : 0;
        if (pMultiStep)
            RecordQuietly(pMultiStep,
                          new (std::nothrow) CUndoSetSyncRepStartOnly(m_pClip, startOnly, m_pClip->GetStartOnly()));
        else
            m_pClip->SetStartOnly(startOnly);
    }
    return S_OK;
}

void CSliceMarkerManager::CopySliceSettings(CGrooveClip* pOldClip)
{
    if (!pOldClip || pOldClip->HasNoEvents())
        return;
    const int nNew = m_pClip->GetEventCount();
    const int nOld = pOldClip->GetEventCount();
    auto copy = [](CGrooveEvent* pTo, const CGrooveEvent* pFrom) {
        pTo->SetTranspose(pFrom->GetTranspose());
        pTo->SetGain(pFrom->GetGain());
        pTo->SetPan(pFrom->GetPan());
    };
    // With equal counts the slices are paired by index, even if their starts have moved.
    if (nNew == nOld)
    {
        for (int i = 0; i < nNew; ++i)
            copy(m_pClip->GetEvent(i), pOldClip->GetEvent(i));
        return;
    }
    // The cursor only moves forward, so both clips' events must be in order of start. Each new
    // slice takes the settings of the old one it begins in: with old starts 0, 1000 and 2000, a
    // new slice at 500 copies from the first and one at 1000 from the second.
    int cursor = 0;
    for (int i = 0; i < nNew; ++i)
    {
        CGrooveEvent* pEvent = m_pClip->GetEvent(i);
        const LONGLONG start = pEvent->GetStart(GROOVE_UNIT_FRAMES);
        // An equal start is accepted before any end is looked at, so an old slice of zero length
        // can still be matched. Beyond the last old slice, the cursor stays on it.
        if (start != pOldClip->GetEvent(cursor)->GetStart(GROOVE_UNIT_FRAMES))
        {
            while (cursor < nOld - 1 && start >= pOldClip->GetEvent(cursor)->GetEnd(GROOVE_UNIT_FRAMES, FALSE))
                ++cursor;
        }
        copy(pEvent, pOldClip->GetEvent(cursor));
    }
}
