#include "CGrooveClip.h"
#include "CGrooveEvent.h"
#include "CSliceMarkerManager.h"
#include "CUndoMultiStep.h"
#include "CWaveMem.h"
#include "GrooveTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace GrooveTest;

namespace
{
constexpr LONGLONG kBeat = kGrooveBeatUnits;

// A one-event clip of `beats` beats over `frames` mono frames at 44100 Hz, host at 44100 Hz.
ClipPtr OneEventClip(CTempoHost* pHost, INT32 beats, INT32 frames)
{
    ClipPtr clip(MakeClip(pHost, frames, 1, 44100, [](INT32 i, int) { return (i % 100) / 100.0f; }, beats, 1));
    return clip;
}

std::vector<LONGLONG> Positions(const CSliceMarkerManager& m, bool bDisabled)
{
    std::vector<LONGLONG> out;
    for (int i = 0; i < m.GetMarkerCount(); ++i)
    {
        if ((m.GetMarker(i).disabled != 0) == bDisabled)
            out.push_back(m.GetMarker(i).position);
    }
    return out;
}
} // namespace

TEST(SliceMarkers, GridOfDivisions)
{
    struct Case
    {
        INT32 divisions;
        size_t count;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 3}, {5, 7}, {6, 15}, {7, 15}};
    for (const Case& c : cases)
    {
        CTempoHost host;
        ClipPtr clip = OneEventClip(&host, 2, 44100);
        clip->SetDivisions(c.divisions);
        clip->GetMarkerManager().Refresh(FALSE, nullptr);
        const std::vector<LONGLONG> grid = Positions(clip->GetMarkerManager(), false);
        ASSERT_EQ(c.count, grid.size()) << "divisions " << c.divisions;
        for (size_t k = 0; k < grid.size(); ++k)
            EXPECT_EQ(static_cast<LONGLONG>(2 * kBeat * (k + 1) / (c.count + 1)), grid[k]) << c.divisions;
    }
}

TEST(SliceMarkers, FiftyMillisecondsAroundMarkers)
{
    // 120 BPM at 44100 Hz: 50 ms is 2205 frames and 0.1 beat.
    CTempoHost host;
    ClipPtr clip = OneEventClip(&host, 4, 88200);
    clip->SetTransientSetting(100);
    CSliceMarkerManager& m = clip->GetMarkerManager();
    const double T = clip->GetTicksPerSample();
    ASSERT_EQ(0, m.AddMarker(LOOP_MARKER_MANUAL, 2 * kBeat, 0, 0, -1, FALSE, nullptr));
    clip->GetTransients() = {
        {1000, 90.0f},          // in the first 50 ms: dropped
        {3000, 90.0f},          // placed
        {44100 + 1000, 90.0f},  // just after the manual marker: dropped
        {44100 + 3000, 90.0f},  // placed
        {66150 - 1000, 90.0f},  // placed
        {66150 + 1000, 80.0f},  // too close after the transient before it: dropped
        {88200 - 500, 90.0f},   // placed (the end is no marker)
    };
    clip->SetTransientSetting(100);
    m.Refresh(FALSE, nullptr);
    const std::vector<LONGLONG> got = Positions(m, false);
    const std::vector<LONGLONG> want = {GrooveRound(3000 * T), 2 * kBeat, GrooveRound(47100 * T),
                                        GrooveRound(65150 * T), GrooveRound(87700 * T)};
    EXPECT_EQ(want, got);

    // A transient within 50 ms before the next manual marker is dropped too.
    clip->GetTransients() = {{44100 - 3000, 90.0f}, {44100 - 1000, 90.0f}};
    m.Refresh(FALSE, nullptr);
    EXPECT_EQ((std::vector<LONGLONG>{GrooveRound(41100 * T), 2 * kBeat}), Positions(m, false));

    // With a setting of 0 no transient is strong enough.
    clip->SetTransientSetting(0);
    clip->GetTransients() = {{22050, 100.0f}};
    m.Refresh(FALSE, nullptr);
    EXPECT_EQ((std::vector<LONGLONG>{2 * kBeat}), Positions(m, false));
}

TEST(SliceMarkers, DeletedAndMovedAutomaticMarkersStayThatWay)
{
    CTempoHost host;
    ClipPtr clip = OneEventClip(&host, 2, 44100);
    clip->SetDivisions(4);
    CSliceMarkerManager& m = clip->GetMarkerManager();
    ASSERT_EQ(S_OK, m.RebuildEvents(FALSE, nullptr));
    EXPECT_EQ(4, clip->GetEventCount());

    // Deleting the automatic marker at 1 beat only disables it, also after later merges.
    ASSERT_EQ(1, m.DeleteMarker(1, FALSE, nullptr));
    ASSERT_EQ(S_OK, m.RebuildEvents(FALSE, nullptr));
    EXPECT_EQ((std::vector<LONGLONG>{kBeat}), Positions(m, true));
    EXPECT_EQ((std::vector<LONGLONG>{kBeat / 2, 3 * kBeat / 2}), Positions(m, false));
    ASSERT_EQ(3, clip->GetEventCount());
    EXPECT_EQ(11025, clip->GetEvent(1)->GetStart(GROOVE_UNIT_FRAMES));
    EXPECT_EQ(22050, clip->GetEvent(1)->GetLength(GROOVE_UNIT_FRAMES, FALSE));

    // Moving the automatic marker at 1.5 beats suppresses the grid there from now on.
    ASSERT_EQ(1, m.MoveMarker(2, 7 * kBeat / 4, FALSE, nullptr));
    m.Refresh(FALSE, nullptr);
    const std::vector<LONGLONG> enabled = Positions(m, false);
    ASSERT_EQ(2u, enabled.size());
    EXPECT_EQ(kBeat / 2, enabled[0]);
    EXPECT_NEAR(7 * kBeat / 4, enabled[1], 3000);
    const ULoopMarker& moved = m.GetMarker(2);
    EXPECT_EQ(LOOP_MARKER_MANUAL, moved.kind);
    EXPECT_EQ(1, moved.moved);
    EXPECT_EQ(3 * kBeat / 2, moved.sourcePosition);

    // Back to automatic: the grid returns.
    m.ResetToAutomatic(FALSE, nullptr);
    m.Refresh(FALSE, nullptr);
    EXPECT_EQ((std::vector<LONGLONG>{kBeat / 2, kBeat, 3 * kBeat / 2}), Positions(m, false));

    // Bad arguments change nothing.
    EXPECT_EQ(0, m.DeleteMarker(9, FALSE, nullptr));
    EXPECT_EQ(0, m.MoveMarker(-1, kBeat, FALSE, nullptr));
    EXPECT_EQ(0, m.MoveMarker(0, 2 * kBeat, FALSE, nullptr));
    EXPECT_EQ(-1, m.AddMarker(LOOP_MARKER_MANUAL, 2 * kBeat, 0, 0, -1, FALSE, nullptr));
    // Moving to 0 deletes.
    EXPECT_EQ(1, m.MoveMarker(0, 0, FALSE, nullptr));
    EXPECT_EQ(2, m.GetMarkerCount());
}

TEST(SliceMarkers, DisabledMarkerBeyondSixtyEightBeats)
{
    // 80 beats at 15360 frames a beat: one frame is exactly 4096 units, so 2^32 units are
    // 1048576 frames. A transient exactly 2^32 units after a disabled marker must not be taken
    // for it.
    CTempoHost host;
    ClipPtr clip = OneEventClip(&host, 80, 80 * 15360);
    ASSERT_DOUBLE_EQ(4096.0, clip->GetTicksPerSample());
    clip->SetDivisions(3);
    clip->SetTransientSetting(100);
    CSliceMarkerManager& m = clip->GetMarkerManager();
    m.Refresh(FALSE, nullptr);
    ASSERT_EQ(79, m.GetMarkerCount());
    ASSERT_EQ(1, m.DeleteMarker(0, FALSE, nullptr));
    clip->GetTransients() = {{15360 + 1048576, 95.0f}};
    m.Refresh(FALSE, nullptr);
    EXPECT_EQ((std::vector<LONGLONG>{kBeat}), Positions(m, true));
    const std::vector<LONGLONG> enabled = Positions(m, false);
    EXPECT_NE(enabled.end(), std::find(enabled.begin(), enabled.end(), kBeat + (1LL << 32)));
    EXPECT_EQ(79u, enabled.size());
}

TEST(SliceMarkers, RebuildCutsAtTheMarkers)
{
    CTempoHost host;
    ClipPtr clip = OneEventClip(&host, 2, 44100);
    CSliceMarkerManager& m = clip->GetMarkerManager();
    // No marker: one event over the whole audio.
    ASSERT_EQ(S_OK, m.RebuildEvents(FALSE, nullptr));
    ASSERT_EQ(1, clip->GetEventCount());
    EXPECT_EQ(44100, clip->GetEvent(0)->GetLength(GROOVE_UNIT_FRAMES, FALSE));
    EXPECT_EQ(2 * kBeat, clip->GetEvent(0)->GetLength(GROOVE_UNIT_FIXED, FALSE));
    EXPECT_EQ(1, clip->GetSliced());
    EXPECT_EQ(1, clip->GetLooping());

    // A first marker at 0 makes no extra event.
    m.AddMarker(LOOP_MARKER_MANUAL, 0, 0, 0, -1, FALSE, nullptr);
    m.AddMarker(LOOP_MARKER_MANUAL, kBeat / 2, 0, 0, -1, FALSE, nullptr);
    ASSERT_EQ(S_OK, m.RebuildEvents(FALSE, nullptr));
    ASSERT_EQ(2, clip->GetEventCount());
    EXPECT_EQ(0, clip->GetEvent(0)->GetStart(GROOVE_UNIT_FRAMES));
    EXPECT_EQ(11025, clip->GetEvent(1)->GetStart(GROOVE_UNIT_FRAMES));
    EXPECT_EQ(11025, clip->GetEvent(1)->GetFirstFrame());
    EXPECT_EQ(33075, clip->GetEvent(1)->GetLength(GROOVE_UNIT_FRAMES, FALSE));
    EXPECT_EQ(kBeat / 2, clip->GetEvent(1)->GetStart(GROOVE_UNIT_FIXED));
    EXPECT_EQ(3 * kBeat / 2, clip->GetEvent(1)->GetLength(GROOVE_UNIT_FIXED, FALSE));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(i, clip->GetEvent(i)->GetIndex());
    EXPECT_EQ(2 * kBeat, clip->GetLength(GROOVE_UNIT_FIXED));
    EXPECT_EQ(44100, clip->GetLength(GROOVE_UNIT_FRAMES));

    // Per-slice settings carry over to the slices that cover the same audio.
    clip->GetEvent(1)->SetTranspose(5);
    clip->GetEvent(1)->SetGain(0.5f);
    m.AddMarker(LOOP_MARKER_MANUAL, kBeat, 0, 0, -1, FALSE, nullptr);
    ASSERT_EQ(S_OK, m.RebuildEvents(FALSE, nullptr));
    ASSERT_EQ(3, clip->GetEventCount());
    EXPECT_EQ(0, clip->GetEvent(0)->GetTranspose());
    EXPECT_EQ(5, clip->GetEvent(1)->GetTranspose());
    EXPECT_EQ(5, clip->GetEvent(2)->GetTranspose());
    EXPECT_FLOAT_EQ(0.5f, clip->GetEvent(2)->GetGain());

    // With undo and a command the start-only flag follows the event count.
    {
        CUndoMultiStep steps;
        m.ClearMarkers(FALSE, nullptr);
        clip->SetStartOnly(0);
        ASSERT_EQ(S_OK, m.RebuildEvents(TRUE, &steps));
        EXPECT_EQ(1, clip->GetEventCount());
        EXPECT_EQ(1, clip->GetStartOnly());
        ASSERT_EQ(S_OK, steps.Undo());
        EXPECT_EQ(0, clip->GetStartOnly());
        EXPECT_EQ(3, clip->GetEventCount());
        ASSERT_EQ(S_OK, steps.Redo());
        EXPECT_EQ(1, clip->GetEventCount());
    }

    // No audio: E_FAIL; no marker can be added.
    ClipPtr bare(new CGrooveClip(&host, nullptr));
    EXPECT_EQ(E_FAIL, bare->GetMarkerManager().RebuildEvents(FALSE, nullptr));
    EXPECT_EQ(-1, bare->GetMarkerManager().AddMarker(LOOP_MARKER_MANUAL, kBeat, 0, 0, -1, FALSE, nullptr));
}

TEST(SliceMarkers, MarkerEditsUndoAndRedo)
{
    CTempoHost host;
    ClipPtr clip = OneEventClip(&host, 2, 44100);
    clip->SetDivisions(4);
    CSliceMarkerManager& m = clip->GetMarkerManager();
    m.Refresh(FALSE, nullptr);
    const std::vector<LONGLONG> grid = Positions(m, false);

    CUndoMultiStep add;
    EXPECT_EQ(0, m.AddMarker(LOOP_MARKER_MANUAL, kBeat / 4, 0, 0, -1, TRUE, &add));
    EXPECT_EQ(4, m.GetMarkerCount());
    ASSERT_EQ(S_OK, add.Undo());
    EXPECT_EQ(grid, Positions(m, false));
    ASSERT_EQ(S_OK, add.Redo());
    EXPECT_EQ(4, m.GetMarkerCount());
    ASSERT_EQ(S_OK, add.Undo());

    CUndoMultiStep del;
    EXPECT_EQ(1, m.DeleteMarker(0, TRUE, &del));
    EXPECT_EQ((std::vector<LONGLONG>{kBeat / 2}), Positions(m, true));
    ASSERT_EQ(S_OK, del.Undo());
    EXPECT_EQ(grid, Positions(m, false));
    EXPECT_TRUE(Positions(m, true).empty());
    ASSERT_EQ(S_OK, del.Redo());
    EXPECT_EQ((std::vector<LONGLONG>{kBeat / 2}), Positions(m, true));
    ASSERT_EQ(S_OK, del.Undo());

    CUndoMultiStep move;
    EXPECT_EQ(1, m.MoveMarker(1, 5 * kBeat / 4, TRUE, &move));
    EXPECT_EQ(1, m.GetMarker(1).moved);
    ASSERT_EQ(S_OK, move.Undo());
    EXPECT_EQ(grid, Positions(m, false));
    EXPECT_EQ(0, m.GetMarker(1).moved);

    CUndoMultiStep clear;
    m.ClearMarkers(TRUE, &clear);
    EXPECT_EQ(0, m.GetMarkerCount());
    ASSERT_EQ(S_OK, clear.Undo());
    EXPECT_EQ(grid, Positions(m, false));
}

// Markers given one by one are all kept while they lie inside the audio, in order, and a merge
// keeps every manual one: two at one tick, one on the last unit before the end, thousands of
// them. At the audio's end and past it they are refused (-1) and the list is left as it was;
// the audio's end is its frames at the clip's own tempo, whatever length a pattern shows.
TEST(SliceMarkers, EveryMarkerInsideTheAudioIsKeptAndNoneAtOrPastItsEnd)
{
    const LONGLONG kEnd = 2 * kBeat; // two beats over one second: the clip's tempo is 120
    const LONGLONG kUnitsPerFrame = kEnd / 44100;
    const struct
    {
        const char* pszWhat;
        std::vector<LONGLONG> given;
        std::vector<LONGLONG> kept;
    } cases[] = {
        {"two at the same tick", {kBeat / 2, kBeat / 2, kBeat}, {kBeat / 2, kBeat / 2, kBeat}},
        {"the last unit before the end", {kEnd - 1}, {kEnd - 1}},
        {"at the end", {kBeat, kEnd}, {kBeat}},
        {"past the end", {kEnd + kBeat, kBeat / 4, 3 * kBeat}, {kBeat / 4}},
        {"given out of order", {kBeat, kBeat / 4, kBeat / 2}, {kBeat / 4, kBeat / 2, kBeat}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszWhat);
        CTempoHost host;
        ClipPtr clip = OneEventClip(&host, 2, 44100);
        ASSERT_DOUBLE_EQ(120.0, clip->GetTempo());
        CSliceMarkerManager& m = clip->GetMarkerManager();
        for (LONGLONG position : c.given)
        {
            const bool bInside = position < kEnd;
            EXPECT_EQ(bInside, m.AddMarker(LOOP_MARKER_MANUAL, position, 0, 0, -1, FALSE, nullptr) >= 0) << position;
        }
        EXPECT_EQ(c.kept, Positions(m, false));
        // A merge places manual markers by their frames: each within half a frame of where it was.
        m.Refresh(FALSE, nullptr);
        const std::vector<LONGLONG> merged = Positions(m, false);
        ASSERT_EQ(c.kept.size(), merged.size()) << "after a merge";
        for (size_t i = 0; i < merged.size(); ++i)
            EXPECT_LE(std::llabs(merged[i] - c.kept[i]), kUnitsPerFrame / 2 + 1) << "after a merge, marker " << i;
    }

    // More markers than any small buffer would hold, evenly over the audio, the last one unit
    // before its end; the same markers a merge later.
    CTempoHost host;
    ClipPtr clip = OneEventClip(&host, 2, 44100);
    CSliceMarkerManager& m = clip->GetMarkerManager();
    constexpr int kCount = 4096;
    std::vector<LONGLONG> given;
    for (int i = 1; i <= kCount; ++i)
        given.push_back(kEnd * i / kCount - (i == kCount ? 1 : 0));
    for (LONGLONG position : given)
        ASSERT_GE(m.AddMarker(LOOP_MARKER_MANUAL, position, 0, 0, -1, FALSE, nullptr), 0) << position;
    EXPECT_EQ(given, Positions(m, false));
    m.Refresh(FALSE, nullptr);
    EXPECT_EQ(kCount, m.GetMarkerCount());
}
