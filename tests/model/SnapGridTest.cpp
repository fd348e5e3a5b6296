// The snap grid through the document's time host, and the document's cached summaries and
// queries.

#include "IBus.h"
#include "EditFixture.h"

#include "CMeterKey.h"
#include "CTimeGrid.h"
#include "IBus.h"

#include <algorithm>

namespace
{
    class SnapGridTest : public EditFixture
    {
    protected:
        void Meter(int nBeats, int nBeatValue)
        {
            CMeterKey change(1, nBeats, nBeatValue, 0);
            ASSERT_EQ(S_OK, m_pDoc->InsertMeterKey(0, &change, FALSE, nullptr));
        }
        CSnapper Snapper(LONG lKind)
        {
            CSnapper snapper;
            snapper.SetGrid(lKind);
            return snapper;
        }
    };

    using QueriesTest = EditFixture;
}

TEST_F(SnapGridTest, TheTableAndItsLabels)
{
    EXPECT_EQ(1, CTimeGrid::GridTicks(99));
    EXPECT_EQ(std::u16string(), std::u16string(CTimeGrid::GridLabel(99)));
    EXPECT_EQ(480, CTimeGrid::GridFromLabel(u"Eighth Note"));
    EXPECT_EQ(0, CTimeGrid::GridFromLabel(u"eighth note"));
    EXPECT_EQ(15360, CTimeGrid::GridFromLabel(u"Measure"));
    EXPECT_EQ(23040, CTimeGrid::GridTicks(12));
    EXPECT_EQ(2, CTimeGrid::GridTicks(24));
    CSnapper snapper = Snapper(3);
    EXPECT_EQ(std::u16string(u"Quarter Note Triplet"), std::u16string(snapper.GetLabel()));
    EXPECT_EQ(std::u16string(u"1/4T"), std::u16string(snapper.GetShortLabel()));
    EXPECT_EQ(640, snapper.GetGridTicks());
    // The 25 kinds in table order, each with a label.
    for (int nRow = 0; nRow < CTimeGrid::kKindCount; ++nRow)
        EXPECT_NE(0, CTimeGrid::GridLabel(CTimeGrid::KindAt(nRow))[0]) << nRow;
}

TEST_F(SnapGridTest, SnappingInThreeFourAndSixEight)
{
    Meter(3, 2);
    ITimePropertyHost* pHost = m_pDoc;
    struct Case
    {
        LONG lKind;
        LONG lTime;
        int nMode;
        LONG lExpected;
    };
    const Case cases[] = {
        {0, 3000, 0, 2880},  {0, 3000, 2, 5760}, {0, 3000, 1, 2880},    // measures of 2880
        {0, 4400, 1, 5760},  {0, -50, 0, 0},                            // past the midpoint; below 0
        {2, 1440, 1, 1920},  {2, 960, 2, 1920},  {2, 1439, 1, 960},     // quarters; halves go up
        {3, 2880, 0, 2560},  {3, 2880, 1, 3200},                        // triplets count from tick 0
        {6, 250, 0, 240},    {6, 250, 2, 480},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.lExpected, Snapper(c.lKind).Snap(c.lTime, pHost, c.nMode)) << c.lKind << " " << c.lTime << " " << c.nMode;
    // A measure-long grid is bounded by the measure that holds the time.
    EXPECT_EQ(2880, Snapper(0).GridLengthAt(100, pHost));
    EXPECT_EQ(1920, Snapper(1).GridLengthAt(100, pHost));

    // Off: times stay (negative ones as 0) and the lengths are 1.
    CSnapper off = Snapper(2);
    off.SetSnapOn(FALSE);
    EXPECT_EQ(1441, off.Snap(1441, pHost, 1));
    EXPECT_EQ(0, off.Snap(-7, pHost, 1));
    EXPECT_EQ(1, off.GridLengthAt(0, pHost));
    EXPECT_EQ(1, off.GetGridTicks());

    // 6/8: a measure of 2880; dotted 4320, triplet 1920.
    CMeterKey sixEight(1, 6, 3, 0);
    ASSERT_EQ(S_OK, m_pDoc->InsertMeterKey(0, &sixEight, FALSE, nullptr));
    EXPECT_EQ(4320, Snapper(12).GridLengthAt(0, pHost));
    EXPECT_EQ(1920, Snapper(13).GridLengthAt(0, pHost));

    // Slice snapping has no clip to follow: the time stays.
    CGrooveClipSnapper slices(m_pDoc);
    slices.SetGrid(CTimeGrid::kSlice);
    EXPECT_EQ(1234, slices.Snap(1234, pHost, 1));
    EXPECT_EQ(2, slices.GetGridTicks());
    EXPECT_EQ(1, slices.GridLengthAt(0, pHost));
}

TEST_F(QueriesTest, SummariesAreCachedUntilInvalidated)
{
    // No tracks, nothing switched.
    EXPECT_TRUE(m_pDoc->IsNothingMuted());
    EXPECT_TRUE(m_pDoc->AreAllTracksBypassed());
    EXPECT_FALSE(m_pDoc->IsAnyTrackBypassed());
    EXPECT_TRUE(m_pDoc->IsNoTrackSelected());
    EXPECT_TRUE(m_pDoc->IsNoTrackSoloed());

    CTrack* pTrack = AddTrack(u"1");
    EXPECT_FALSE(m_pDoc->AreAllTracksBypassed());
    EXPECT_TRUE(m_pDoc->IsNothingMuted());
    // A mute stored behind the track's back: the old answer stays until the summary is
    // invalidated (the track's own mute switch invalidates it).
    DWORD dwFirst = 0;
    ASSERT_EQ(S_OK, pTrack->GetOutputBlock(&dwFirst));
    ASSERT_EQ(S_OK, pTrack->StoreParamValue(dwFirst + TRACK_PARAM_MUTE, 1.0f));
    EXPECT_TRUE(pTrack->IsMuted(0));
    EXPECT_TRUE(m_pDoc->IsNothingMuted());
    m_pDoc->InvalidateSoloCache();
    EXPECT_FALSE(m_pDoc->IsNothingMuted());
    ASSERT_EQ(S_OK, m_pDoc->UnmuteAll());
    EXPECT_FALSE(pTrack->IsMuted(0));
    EXPECT_TRUE(m_pDoc->IsNothingMuted());
    pTrack->SetSelected(TRUE);
    EXPECT_FALSE(m_pDoc->IsNoTrackSelected());
    ASSERT_EQ(S_OK, m_pDoc->DeselectAllTracks());
    EXPECT_TRUE(m_pDoc->IsNoTrackSelected());
}

TEST_F(QueriesTest, EditTargetsAndAutomationValues)
{
    CTrack* pTrack = AddTrack(u"1");
    CPattern* pPattern = AddPattern(0, 960, {0}, PATTERN_MIDI, u"Melody");
    EXPECT_TRUE(m_pDoc->HasPatternOfType(PATTERN_MIDI));
    EXPECT_FALSE(m_pDoc->HasPatternOfType(PATTERN_STEP));
    const LONG lId = Place(pTrack, pPattern, 0);

    CPattern* pTarget = nullptr;
    CString name;
    // Without an active instance the container's automation is edited.
    ASSERT_EQ(S_OK, m_pDoc->GetEditTarget(pTrack->GetId(), &pTarget, &name));
    EXPECT_EQ(pTrack->GetAutomationPattern(), pTarget);
    ASSERT_EQ(S_OK, m_pDoc->SetActivePatternInstance(lId, nullptr));
    ASSERT_EQ(S_OK, m_pDoc->GetEditTarget(pTrack->GetId(), &pTarget, &name));
    EXPECT_EQ(pPattern, pTarget);
    EXPECT_EQ(CString(u"Melody"), name);
    EXPECT_EQ(E_INVALIDARG, m_pDoc->GetEditTarget(pTrack->GetId(), nullptr, nullptr));

    // Two handles and three values: nothing is inserted.
    EXPECT_EQ(E_UNEXPECTED, m_pDoc->SetAutomationValues(pTrack->GetId(), {1, 2}, {0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(E_INVALIDARG, m_pDoc->SetAutomationValues(pTrack->GetId(), {}, {}));
    EXPECT_EQ(1, pPattern->GetEventCount());
    ASSERT_EQ(0, m_pDoc->SetAutomationValues(pTrack->GetId(), {1, 2}, {0.1f, 0.2f}));
    EXPECT_EQ(3, pPattern->GetEventCount());

    // The groove-pane play mode.
    BOOL bAll = FALSE;
    EXPECT_FALSE(m_pDoc->AnyTrackInGrooveMode(&bAll));
    EXPECT_FALSE(bAll);
    ASSERT_EQ(S_OK, pTrack->SetPlaySource(2));
    EXPECT_TRUE(m_pDoc->AnyTrackInGrooveMode(&bAll));
    EXPECT_TRUE(bAll);
    EXPECT_EQ(0, pTrack->SetPlaySource(2));
    // The parameters of a track's outputs.
    std::vector<CString> labels;
    std::vector<DWORD> handles;
    ASSERT_EQ(S_OK, m_pDoc->GetParamTarget(-1, pTrack->GetId(), &labels, &handles));
    EXPECT_FALSE(handles.empty());
    EXPECT_EQ(labels.size(), handles.size());
    EXPECT_EQ(E_INVALIDARG, m_pDoc->GetParamTarget(-1, -1, &labels, &handles));
}

TEST_F(QueriesTest, ParameterGroupsAndTheInstrumentsIdentities)
{
    CTrack* pTrack = AddTrack(u"1");
    ISynthWrap* pSynth = pTrack->GetSynth(0);
    ASSERT_NE(nullptr, pSynth);

    CLSID classId = GUID_NULL;
    GUID instanceId = GUID_NULL;
    EXPECT_EQ(E_POINTER, pTrack->GetSynthIds(0, nullptr, &instanceId));
    EXPECT_EQ(E_UNEXPECTED, pTrack->GetSynthIds(1, &classId, &instanceId));
    ASSERT_EQ(S_OK, pTrack->GetSynthIds(0, &classId, &instanceId));
    EXPECT_TRUE(IsEqualGUID(pSynth->GetClassId(), classId));
    EXPECT_TRUE(IsEqualGUID(pSynth->GetInstanceId(), instanceId));

    // The track's sources, among them its outputs, named by the track; its set and group.
    std::vector<CControlParamSet::CSourceId> sources;
    std::vector<CString> names;
    CControlParamSet* pSet = nullptr;
    CControlParamSet::CSourceId synthIds = {}, group = {};
    ASSERT_EQ(S_OK, m_pDoc->GetContainerParamGroup(pTrack->GetId(), &sources, &names, &pSet, &synthIds, &group));
    EXPECT_EQ(pTrack->GetParamView(), pSet);
    EXPECT_TRUE(IsEqualGUID(classId, synthIds.source));
    EXPECT_TRUE(IsEqualGUID(instanceId, synthIds.identity));
    EXPECT_TRUE(IsEqualGUID(GUID_TrackOutputsSource, group.source));
    ASSERT_EQ(sources.size(), names.size());
    const auto it = std::find_if(sources.begin(), sources.end(),
                                 [](const auto& id) { return IsEqualGUID(id.source, GUID_TrackOutputsSource); });
    ASSERT_NE(sources.end(), it);
    EXPECT_EQ(pSet->GetSourceName(it->source, it->identity), names[it - sources.begin()]);

    // The outputs' block: its range, and only its listed parameters with readable labels.
    DWORD range[2] = {};
    std::vector<CString> labels;
    std::vector<DWORD> handles;
    ASSERT_EQ(S_OK, pSet->ListSourceParams(GUID_TrackOutputsSource, GUID_NULL, &labels, &handles, range));
    DWORD dwFirst = 0;
    ASSERT_EQ(S_OK, pTrack->GetOutputBlock(&dwFirst));
    EXPECT_EQ(dwFirst, range[0]);
    ASSERT_FALSE(handles.empty());
    EXPECT_EQ(labels.size(), handles.size());
    for (DWORD dwHandle : handles)
    {
        EXPECT_GE(dwHandle, range[0]);
        EXPECT_LT(dwHandle, range[0] + range[1]);
        EXPECT_TRUE(pSet->GetEntry(dwHandle)->listed);
    }
    EXPECT_EQ(S_FALSE, pSet->ListSourceParams(GUID_MainBusSource, GUID_NULL, &labels, &handles, range));

    // An ID naming neither a track nor an aux bus answers with the main bus, its set and group.
    IBus* pMain = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetMainBus(&pMain));
    EXPECT_EQ(S_OK, m_pDoc->GetContainerParamGroup(1234, &sources, &names, &pSet, &synthIds, &group));
    EXPECT_EQ(pMain->GetParamSet(), pSet);
    EXPECT_TRUE(IsEqualGUID(GUID_MainBusSource, group.source));
    EXPECT_TRUE(IsEqualGUID(GUID_NULL, synthIds.source));

    // No wrapper to report to; no track hosts a ReWire device, so nothing is reported.
    EXPECT_EQ(E_FAIL, m_pDoc->ReportUsedReWireDevices(nullptr));
    EXPECT_EQ(S_OK, m_pDoc->ReportUsedReWireDevices(pSynth));
}
