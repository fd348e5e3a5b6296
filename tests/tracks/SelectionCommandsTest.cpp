// Combine, Split and Unlink of the clips selected on the arrangement: one command for the whole
// selection, undone and redone together; the audio Combine through the export operations.

#include "EditFixture.h"

#include "CSelectionMerge.h"
#include "CSelectionSecede.h"
#include "CSelectionSplit.h"
#include "AudioEventHooks.h"
#include "CombineAudioExport.h"

namespace
{
    using SelectionCommandsTest = EditFixture;

    // The song times of the events a track's timeline plays over a range.
    std::vector<LONG> Rendered(CTrack* pTrack, LONG t0, LONG t1)
    {
        std::vector<CNivoEvent> events;
        for (const CPatternInstance& source : *pTrack->GetTimeline())
        {
            // Renders from a copy, so the document's own clip keeps its render cursor and stays as
            // the test left it.
            CPatternInstance copy(source);
            // The copied cursor may stand anywhere, so it is reset to let the range be rendered
            // from its start.
            copy.ResetRenderCursor();
            copy.RenderEvents(t0, t1, events, 0.0f);
        }
        std::vector<LONG> times;
        for (const CNivoEvent& e : events)
            times.push_back(e.GetTime());
        // Clips are rendered one after another, so their events may be out of order. Sorting makes
        // the result independent of how the timeline is cut, and the lists before and after an
        // edit can be compared directly.
        std::sort(times.begin(), times.end());
        return times;
    }

    // Sets the flag straight on the instances, without going through the track's SelectInstance.
    void SelectAll(CTrack* pTrack)
    {
        for (CPatternInstance& instance : *pTrack->GetTimeline())
            instance.SetSelected(TRUE);
    }

    // Records what the export callbacks were asked to do, in order, with the last render request.
    // It is global because the callbacks are plain functions without captures.
    struct ExportLog
    {
        std::vector<std::string> calls;
        CombineAudioRender render{};
    };
    ExportLog g_export;
}

TEST_F(SelectionCommandsTest, SplitCutsOnlyWhereTheTimeLiesInsideAClip)
{
    CTrack* pTrack = AddTrack(u"1");
    CPattern* pPattern = AddPattern(0, 1920, {0, 480, 960, 1440});
    // The clip covers 1000 to 2920, so a cut at either of these times would leave an empty part.
    const LONG lId = Place(pTrack, pPattern, 1000);
    SelectAll(pTrack);
    const std::vector<LONG> before = Rendered(pTrack, 0, 10000);
    EXPECT_EQ((std::vector<LONG>{1000, 1480, 1960, 2440}), before);

    // At the clip's start or end nothing is split and no command is made.
    for (LONG lTime : {1000L, 2920L})
    {
        CSelectionSplit edge(m_pDoc, lTime);
        EXPECT_FALSE(edge.CanRun());
        // 1 means there was nothing to do, as opposed to an error code.
        EXPECT_EQ(1, edge.Run());
    }
    EXPECT_EQ(0, HistoryCount());

    // 1500 falls between the events at 1480 and 1960, so two events go to either part.
    CSelectionSplit split(m_pDoc, 1500);
    ASSERT_TRUE(split.CanRun());
    ASSERT_EQ(S_OK, split.Run());
    EXPECT_EQ(CString(u"Split Selected Clips"), LastLabel());
    ASSERT_EQ(2u, pTrack->GetTimeline()->size());
    // These references point into the timeline, so they are read only before Undo changes it.
    const CPatternInstance& left = (*pTrack->GetTimeline())[0];
    const CPatternInstance& right = (*pTrack->GetTimeline())[1];
    EXPECT_EQ(1000, left.GetStart());
    EXPECT_EQ(1500, left.GetEnd());
    EXPECT_EQ(1500, right.GetStart());
    EXPECT_EQ(2920, right.GetEnd());
    // The right part's events keep their song positions.
    EXPECT_EQ(before, Rendered(pTrack, 0, 10000));
    // The left part becomes the active clip. It has an id of its own, as the original clip is gone
    // from the track.
    EXPECT_EQ(static_cast<LONG>(left.GetInstanceId()), m_pDoc->GetActivePatternInstanceId());
    EXPECT_EQ(nullptr, pTrack->FindPatternInstance(lId));
    ASSERT_EQ(S_OK, Undo());
    ASSERT_EQ(1u, pTrack->GetTimeline()->size());
    // Undo must bring back the clip under its old id, not an equal clip under a new one.
    EXPECT_EQ(static_cast<DWORD>(lId), (*pTrack->GetTimeline())[0].GetInstanceId());
    ASSERT_EQ(S_OK, Redo());
    EXPECT_EQ(2u, pTrack->GetTimeline()->size());
}

TEST_F(SelectionCommandsTest, CombiningMidiClipsWithAGapKeepsTheSongPositions)
{
    CTrack* pTrack = AddTrack(u"1");
    CPattern* pA = AddPattern(0, 960, {0, 480});
    CPattern* pB = AddPattern(1, 960, {0});
    // A controller beside the notes shows that combining carries over other events as well.
    ASSERT_EQ(S_OK, pB->InsertEvent(Controller(240, 7, 100), FALSE, nullptr, FALSE, nullptr));
    Place(pTrack, pA, 0);
    Place(pTrack, pB, 3840);
    SelectAll(pTrack);
    // Taken before the merge, since the two source clips are replaced by one.
    const std::vector<LONG> before = Rendered(pTrack, 0, 10000);
    const int nPatterns = m_pDoc->GetPatternCount();

    CSelectionMerge merge(m_pDoc);
    ASSERT_TRUE(merge.CanRun());
    ASSERT_EQ(S_OK, merge.Run());
    EXPECT_EQ(CString(u"Combine Selected Clips"), LastLabel());
    ASSERT_EQ(1u, pTrack->GetTimeline()->size());
    const CPatternInstance& combined = (*pTrack->GetTimeline())[0];
    EXPECT_EQ(0, combined.GetStart());
    // The combined clip reaches from the first start to the last end, 3840 + 960 = 4800, with the
    // gap kept as silence.
    EXPECT_EQ(4800, combined.GetEnd());
    CPattern* pNew = combined.GetPattern();
    ASSERT_NE(nullptr, pNew);
    EXPECT_EQ(4800, pNew->GetDuration());
    // Events are shifted by their old clip's distance from the new start: the second clip's 0 and
    // 240 become 3840 and 4080.
    EXPECT_EQ((std::vector<LONG>{0, 480, 3840, 4080}), Times(pNew));
    EXPECT_EQ(before, Rendered(pTrack, 0, 10000));
    EXPECT_EQ(pNew->GetId(), m_pDoc->GetActivePatternId());
    EXPECT_EQ(static_cast<LONG>(combined.GetInstanceId()), m_pDoc->GetActivePatternInstanceId());
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ(2u, pTrack->GetTimeline()->size());
    // Undo must also remove the pattern the merge created, not just put the two clips back.
    EXPECT_EQ(nPatterns, m_pDoc->GetPatternCount());
    ASSERT_EQ(S_OK, Redo());
    EXPECT_EQ(1u, pTrack->GetTimeline()->size());
    EXPECT_EQ(before, Rendered(pTrack, 0, 10000));
}

TEST_F(SelectionCommandsTest, AMidiClipAndAnAudioClipAreNoGroupToCombine)
{
    CTrack* pTrack = AddTrack(u"1");
    Place(pTrack, AddPattern(0, 960, {0}), 0);
    // The two clips are of different kinds, so neither kind has the two clips that a combine
    // needs.
    Place(pTrack, AddPattern(1, 960, {}, PATTERN_AUDIO), 1920);
    SelectAll(pTrack);
    CSelectionMerge merge(m_pDoc);
    EXPECT_FALSE(merge.CanRun());
    EXPECT_EQ(1, merge.Run());
    EXPECT_EQ(0, HistoryCount());
    EXPECT_EQ(2u, pTrack->GetTimeline()->size());
}

TEST_F(SelectionCommandsTest, AudioClipsRenderThroughTheExportWithTheOtherTracksBypassed)
{
    CTrack* pTrack = AddTrack(u"Drums");
    // A second track, so there is something to bypass while the first is rendered.
    AddTrack(u"Other");
    Place(pTrack, AddPattern(0, 960, {}, PATTERN_AUDIO), 0);
    Place(pTrack, AddPattern(1, 960, {}, PATTERN_AUDIO), 1920);
    // A play source other than 0, so the test can see it switched for the render and put back
    // afterwards.
    ASSERT_EQ(S_OK, pTrack->SetPlaySource(2));
    SelectAll(pTrack);
    g_export = ExportLog();
    // The callbacks log their calls and render nothing. Bypass hands out a state pointer, and the
    // matching call must bring the same pointer back, or the log reads "unbypass?".
    static const CombineAudioExport s_export = {
        [](CMidiDoc*, CTrack* pSpare, void** ppState) -> HRESULT {
            g_export.calls.push_back("bypass " + std::to_string(pSpare->GetId()));
            *ppState = &g_export;
            return S_OK;
        },
        [](CMidiDoc*, void* pState) -> HRESULT {
            g_export.calls.push_back(pState == &g_export ? "unbypass" : "unbypass?");
            return S_OK;
        },
        [](const CombineAudioRender& render) -> HRESULT {
            g_export.calls.push_back("render");
            g_export.render = render;
            // The play source while rendering: the timeline alone.
            g_export.calls.push_back("source " + std::to_string(render.pTrack->GetPlaySource()));
            return S_OK;
        },
    };
    SetCombineAudioExport(&s_export);
    CSelectionMerge merge(m_pDoc);
    ASSERT_TRUE(merge.CanRun());
    // The rendered file cannot become an audio pattern yet (no audio events): the combine fails
    // after the render and leaves everything as it was.
    EXPECT_EQ(E_NOTIMPL, merge.Run());
    SetCombineAudioExport(nullptr);
    // The bypass names the track to be spared, and the tracks are released after the render even
    // though the combine as a whole fails.
    const std::vector<std::string> expected{"bypass " + std::to_string(pTrack->GetId()), "render", "source 0", "unbypass"};
    EXPECT_EQ(expected, g_export.calls);
    EXPECT_EQ(0, g_export.render.lStart);
    // The range ends with the last clip: 1920 + 960 = 2880.
    EXPECT_EQ(2880, g_export.render.lEnd);
    // Neither clip has an audio event, so both count as stereo.
    EXPECT_EQ(2, g_export.render.nChannels);
    EXPECT_EQ(CString(u"Combining Audio On Track 1 (Drums) ... "), g_export.render.strCaption);
    // Looks for the file name within the path, so the folder in front of it doesn't matter.
    EXPECT_NE(-1, g_export.render.strPath.Find(u"Drums(ID1000) Merged Audio (1).wav"));
    EXPECT_EQ(2, pTrack->GetPlaySource());
    EXPECT_EQ(2u, pTrack->GetTimeline()->size());
    EXPECT_EQ(2, m_pDoc->GetPatternCount());
    EXPECT_EQ(0, HistoryCount());
    EXPECT_FALSE(CMvCommand::IsOpen());

    // Without export operations nothing is rendered or bypassed.
    EXPECT_EQ(E_NOTIMPL, merge.Run());
    EXPECT_EQ(2, pTrack->GetPlaySource());
}

// The render is mono only when every clip is: an audio clip as its event's channels say, a
// clip without audio as stereo.
TEST_F(SelectionCommandsTest, TheAudioCombineRendersMonoOnlyWhenEveryClipIsMono)
{
    // A test event is its channel count.
    AudioEventHooks hooks{};
    // The pattern handles its event as an opaque pointer, so an int can take its place as long as
    // both hooks cast it back. Without the delete hook the int would not be released as the type
    // it was allocated as.
    hooks.pfnDelete = [](CAudEvent* p) { delete reinterpret_cast<int*>(p); };
    hooks.pfnGetChannelCount = [](CAudEvent* p) { return *reinterpret_cast<int*>(p); };
    SetAudioEventHooks(&hooks);
    static const CombineAudioExport s_export = {
        [](CMidiDoc*, CTrack*, void**) -> HRESULT { return S_OK; },
        [](CMidiDoc*, void*) -> HRESULT { return S_OK; },
        [](const CombineAudioRender& render) -> HRESULT {
            g_export.render = render;
            // Failing here ends the combine right after the channel count is recorded, so the
            // cases don't change the clips.
            return E_FAIL;
        },
    };
    SetCombineAudioExport(&s_export);
    // Gathers the patterns that hold a test event, so these can be detached while the hooks are
    // still set.
    std::vector<CPattern*> withEvents;
    const struct
    {
        std::vector<int> clips;   // channels of each clip's event, 0: no event
        int nRendered;
    } cases[] = {
        {{1, 1}, 1},
        {{1, 2}, 2},
        {{2, 1, 1}, 2},
        {{1, 0}, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.clips.size() * 10 + c.nRendered);
        CTrack* pTrack = AddTrack(u"Vox");
        for (size_t i = 0; i < c.clips.size(); ++i)
        {
            // The cases share one document, so a fixed id would clash with the patterns of earlier
            // cases.
            CPattern* pPattern = AddPattern(CPattern::GetNextFreeId(), 960, {}, PATTERN_AUDIO);
            if (c.clips[i])
            {
                pPattern->SetAudioEvent(reinterpret_cast<CAudEvent*>(new int(c.clips[i])));
                withEvents.push_back(pPattern);
            }
            // Clips of 960 placed 1920 apart don't touch, so the combine also spans gaps.
            Place(pTrack, pPattern, static_cast<LONG>(1920 * i));
        }
        SelectAll(pTrack);
        g_export = ExportLog();
        CSelectionMerge merge(m_pDoc);
        ASSERT_TRUE(merge.CanRun());
        EXPECT_EQ(E_FAIL, merge.Run());
        EXPECT_EQ(c.nRendered, g_export.render.nChannels);
        // The track stays in the document, so its clips are deselected or they would join the next
        // case's merge.
        for (CPatternInstance& instance : *pTrack->GetTimeline())
            instance.SetSelected(FALSE);
    }
    SetCombineAudioExport(nullptr);
    // Events are detached before the hooks go, as the hooks know how to release them. The hook
    // table is a local, so it must also be unset before the test returns.
    for (CPattern* pPattern : withEvents)
        pPattern->SetAudioEvent(nullptr);
    SetAudioEventHooks(nullptr);
}

TEST_F(SelectionCommandsTest, UnlinkGivesSharedClipsPatternsOfTheirOwn)
{
    CTrack* p1 = AddTrack(u"1");
    CTrack* p2 = AddTrack(u"2");
    CPattern* pShared = AddPattern(0, 960, {0}, PATTERN_MIDI, u"Shared");
    CPattern* pAlone = AddPattern(1, 960, {0}, PATTERN_MIDI, u"Alone");
    const LONG lA = Place(p1, pShared, 0);
    const LONG lB = Place(p2, pShared, 960);
    const LONG lAlone = Place(p2, pAlone, 3840);

    // A clip whose pattern no other clip plays stays.
    p2->SelectInstance(lAlone, TRUE);
    CSelectionSecede alone(m_pDoc);
    EXPECT_FALSE(alone.CanRun());
    EXPECT_EQ(1, alone.Run());
    EXPECT_EQ(0, HistoryCount());

    // The lone clip stays selected as well, so the command must pass over it while it handles the
    // shared pair.
    p1->SelectInstance(lA, TRUE);
    p2->SelectInstance(lB, TRUE);
    CSelectionSecede secede(m_pDoc);
    ASSERT_TRUE(secede.CanRun());
    // The result is the last track's: after the first clip took a copy, the second one's pattern
    // is its own (1), but the command holds the change.
    EXPECT_EQ(1, secede.Run());
    EXPECT_EQ(1, HistoryCount());
    EXPECT_EQ(CString(u"Unlink Selected Clips"), LastLabel());
    // A set keeps distinct ids: the shared pattern, its copy and the lone one make 3. Without the
    // unlink it would hold 2, and copying for both shared clips would leave the original unused.
    std::set<short> patterns;
    for (CTrack* pTrack : {p1, p2})
    {
        for (const CPatternInstance& instance : *pTrack->GetTimeline())
            patterns.insert(instance.GetPatternId());
    }
    EXPECT_EQ(3u, patterns.size());
    EXPECT_EQ(3, m_pDoc->GetPatternCount());
    CPattern* pActive = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetActivePattern(&pActive));
    // The active pattern is the copy. Its name is read before Undo, which takes the copy out of
    // the document.
    EXPECT_EQ(CString(u"Copy of Shared"), pActive->GetName());
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ(2, m_pDoc->GetPatternCount());
    // Both clips play pattern 0 again, so one Undo covers the two tracks.
    EXPECT_EQ(0, (*p1->GetTimeline())[0].GetPatternId());
    EXPECT_EQ(0, p2->FindPatternInstance(lB)->GetPatternId());
}
