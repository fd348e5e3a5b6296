// Track and bus edits, the active selections and their listeners: each command's effect and
// label, then undo and redo to the same state.

#include "EditFixture.h"

#include "CAppConfig.h"
#include "CMarker.h"
#include "IOutputBranch.h"

#include <functional>

namespace
{
    // What a command may change: the order, the tracks' names and masters, the active IDs.
    struct TrackState
    {
        std::vector<short> order;
        std::vector<std::u16string> names;
        std::vector<short> masters;
        short nActive;
        bool operator==(const TrackState&) const = default;
    };

    class TrackEditsTest : public EditFixture
    {
    protected:
        TrackState State()
        {
            TrackState state{Order(), {}, {}, m_pDoc->GetActiveContainerId()};
            for (short nId : state.order)
            {
                CTrack* pTrack = nullptr;
                m_pDoc->GetTrack(nId, &pTrack);
                state.names.emplace_back(pTrack->GetOwnName().GetString());
                state.masters.push_back(pTrack->GetMasterTrackId());
            }
            return state;
        }

        // Runs the command; its label and the state after it; then undo gives the state before
        // and redo the state after.
        void ExpectUndoable(const std::function<HRESULT()>& fnCommand, const char16_t* pszLabel)
        {
            const TrackState before = State();
            const int nDone = GetCommandHistory()->GetPosition();
            ASSERT_EQ(S_OK, fnCommand());
            EXPECT_EQ(nDone + 1, GetCommandHistory()->GetPosition());
            EXPECT_EQ(CString(pszLabel), LastLabel());
            const TrackState after = State();
            EXPECT_FALSE(before == after);
            ASSERT_EQ(S_OK, Undo());
            EXPECT_TRUE(before == State());
            ASSERT_EQ(S_OK, Redo());
            EXPECT_TRUE(after == State());
        }
    };

    struct RecordingListener : IActiveContainerListener
    {
        std::vector<std::string> calls;
        void OnTrackActivated(short) override { calls.push_back("track"); }
        void OnAuxBusActivated(short) override { calls.push_back("aux"); }
        void OnMainBusActivated(short) override { calls.push_back("main"); }
    };
}

TEST_F(TrackEditsTest, CommandTableChangesLabelsAndUndoesToTheSameState)
{
    CTrack* pA = AddTrack(u"Piano");
    CTrack* pB = AddTrack(u"Bass");
    CTrack* pC = AddTrack(u"Drums");
    ASSERT_EQ(S_OK, m_pDoc->SetActiveContainer(pA->GetId(), FALSE, nullptr));
    CTrack* pLayer = AddLayer(pA);
    ASSERT_NE(nullptr, pLayer);
    EXPECT_EQ(CString(u"Layer 1 (Piano)"), pLayer->GetOwnName());
    EXPECT_EQ((std::vector<short>{pA->GetId(), pLayer->GetId(), pB->GetId(), pC->GetId()}), Order());
    ASSERT_EQ(S_OK, m_pDoc->SetActiveContainer(pA->GetId(), FALSE, nullptr));

    // Clone: the copy goes after the active track and its layers, with the track's name.
    ExpectUndoable([&] { return m_pDoc->CloneInstrument(TRUE, nullptr); }, u"Clone Instrument");
    CTrack* pClone = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetTrackByIndex(2, &pClone));
    EXPECT_EQ(CString(u"Piano"), pClone->GetOwnName());
    EXPECT_EQ(pClone->GetId(), m_pDoc->GetActiveContainerId());
    EXPECT_NE(nullptr, pClone->GetSynth(0));

    // A second layer of the first track.
    ASSERT_EQ(S_OK, m_pDoc->SetActiveContainer(pA->GetId(), FALSE, nullptr));
    ExpectUndoable([&] { return m_pDoc->CreateLayer(TRUE, nullptr); }, u"Create Track Layer");
    CTrack* pLayer2 = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetTrackByIndex(1, &pLayer2));
    EXPECT_EQ(pA->GetId(), pLayer2->GetMasterTrackId());
    EXPECT_EQ(CString(u"Layer 2 (Piano)"), pLayer2->GetOwnName());
    EXPECT_EQ(2u, pA->GetLayerSet().size());

    // Renames: labels use the ordinary tracks' numbers.
    ExpectUndoable([&] { return m_pDoc->SetTrackName(0, u"Keys", TRUE); }, u"Change Track 1 Name to \"Keys\"");
    ExpectUndoable([&] { return m_pDoc->SetTrackName(2, u"Pad", TRUE); }, u"Change Layer 1.2 Name to \"Pad\"");

    // Move: the first track with its layers below the clone.
    const std::vector<short> before = Order();
    ExpectUndoable([&] { return m_pDoc->MoveTrack(0, 3); }, u"Move Track 1 to 2");
    EXPECT_EQ((std::vector<short>{before[3], before[0], before[1], before[2], before[4], before[5]}), Order());

    // Deleting a track with two layers removes three entries in one command.
    const int nCount = m_pDoc->GetTrackCount();
    ExpectUndoable([&] { return m_pDoc->DeleteTrack(pA->GetId(), TRUE, 16403); }, u"Delete Track 2");
    EXPECT_EQ(nCount - 3, m_pDoc->GetTrackCount());
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ(nCount, m_pDoc->GetTrackCount());
    EXPECT_EQ(2u, pA->GetLayerSet().size());
    EXPECT_EQ(pA->GetId(), pLayer2->GetMasterTrackId());

    // A layer alone is removed under its own label.
    ExpectUndoable([&] { return m_pDoc->DeleteTrack(pLayer->GetId(), TRUE, 16403); }, u"Remove Track Layer");
}

TEST_F(TrackEditsTest, LabelNumbersCountOrdinaryTracksAndLayersAfterTheirMaster)
{
    CTrack* p1 = AddTrack(u"1");
    AddLayer(p1);
    AddLayer(p1);
    AddTrack(u"2");
    CTrack* p3 = AddTrack(u"3");
    AddLayer(p3);
    AddLayer(p3);
    CTrack* p4 = AddTrack(u"4");
    // A new layer goes right after its master: the second layer is the older one.
    CTrack* p3L2 = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetTrackByIndex(m_pDoc->IndexOfTrack(p3->GetId()) + 2, &p3L2));
    // The second layer of the third ordinary track: 3.2.
    ASSERT_EQ(S_OK, m_pDoc->SetTrackName(m_pDoc->IndexOfTrack(p3L2->GetId()), u"x", TRUE));
    EXPECT_EQ(CString(u"Change Layer 3.2 Name to \"x\""), LastLabel());
    EXPECT_EQ(CString(u"3.2"), m_pDoc->GetTrackNumberText(p3L2->GetId()));
    // The fourth ordinary track, four layers before it.
    ASSERT_EQ(S_OK, m_pDoc->SetTrackName(m_pDoc->IndexOfTrack(p4->GetId()), u"y", TRUE));
    EXPECT_EQ(CString(u"Change Track 4 Name to \"y\""), LastLabel());
    EXPECT_EQ(CString(u"4"), m_pDoc->GetTrackNumberText(p4->GetId()));
    // An unnamed track shows "Track %d" with its position.
    ASSERT_EQ(S_OK, m_pDoc->SetTrackName(m_pDoc->IndexOfTrack(p4->GetId()), u"", FALSE));
    EXPECT_EQ(CString(u"Track 8"), m_pDoc->GetContainerName(p4->GetId()));
    EXPECT_EQ(CString(), m_pDoc->GetContainerName(-1));
    EXPECT_EQ(CString(u"0"), m_pDoc->GetTrackNumberText(m_pDoc->GetAuxBusIds()[0]));
    // Bad positions are refused before anything is recorded.
    EXPECT_EQ(E_INVALIDARG, m_pDoc->SetTrackName(99, u"z", TRUE));
    EXPECT_EQ(E_INVALIDARG, m_pDoc->MoveTrack(0, 99));
    EXPECT_EQ(E_INVALIDARG, m_pDoc->DeleteTrackAt(-1, TRUE));
    EXPECT_EQ(E_INVALIDARG, m_pDoc->SetAuxBusName(4, u"z", TRUE));
}

TEST_F(TrackEditsTest, MovingATrackWithItsLayerBelowAnotherKeepsTheBlockTogether)
{
    CTrack* p1 = AddTrack(u"1");
    CTrack* pLayer = AddLayer(p1);
    CTrack* p2 = AddTrack(u"2");
    CTrack* p3 = AddTrack(u"3");
    ASSERT_EQ(S_OK, m_pDoc->MoveTrack(0, 3));
    EXPECT_EQ((std::vector<short>{p2->GetId(), p3->GetId(), p1->GetId(), pLayer->GetId()}), Order());
    EXPECT_EQ(CString(u"Move Track 1 to 3"), LastLabel());
    EXPECT_EQ(CString(u"3.1"), m_pDoc->GetTrackNumberText(pLayer->GetId()));
}

TEST_F(TrackEditsTest, AThousandTracksRefuseEveryNewTrack)
{
    for (int i = 0; i < MIDIDOC_MAX_TRACKS; ++i)
        AddTrack(u"", CLSID_SynthlessTrack);
    ASSERT_EQ(MIDIDOC_MAX_TRACKS, m_pDoc->GetTrackCount());
    CTrack* pFirst = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetTrackByIndex(0, &pFirst));
    ASSERT_EQ(S_OK, m_pDoc->SetActiveContainer(pFirst->GetId(), FALSE, nullptr));
    const int nCommands = HistoryCount();
    EXPECT_EQ(E_UNEXPECTED, m_pDoc->CloneInstrument(TRUE, nullptr));
    EXPECT_EQ(E_UNEXPECTED, m_pDoc->CreateLayer(TRUE, nullptr));
    EXPECT_EQ(E_UNEXPECTED, m_pDoc->AddLayer(pFirst->GetId(), nullptr, TRUE, nullptr));
    CTrack* pExtra = nullptr;
    ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), &CLSID_SynthlessTrack, u"", &pExtra)));
    EXPECT_EQ(E_UNEXPECTED, m_pDoc->AddTrack(pExtra, nullptr));
    CTrack::Delete(&pExtra);
    EXPECT_EQ(MIDIDOC_MAX_TRACKS, m_pDoc->GetTrackCount());
    EXPECT_EQ(nCommands, HistoryCount());
    EXPECT_FALSE(CMvCommand::IsOpen());
}

TEST_F(TrackEditsTest, DeletingTheActiveTrackActivatesItsNeighbourOrTheMainBus)
{
    CTrack* p1 = AddTrack(u"1");
    CTrack* p2 = AddTrack(u"2");
    ASSERT_EQ(S_OK, m_pDoc->SetActiveContainer(p2->GetId(), FALSE, nullptr));
    ASSERT_EQ(S_OK, m_pDoc->DeleteTrackAt(1, TRUE));
    EXPECT_EQ(p1->GetId(), m_pDoc->GetActiveContainerId());
    ASSERT_EQ(S_OK, m_pDoc->DeleteTrackAt(0, TRUE));
    EXPECT_TRUE(m_pDoc->IsMainBusId(m_pDoc->GetActiveContainerId()));
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ(p1->GetId(), m_pDoc->GetActiveContainerId());
}

TEST_F(TrackEditsTest, UndoingTheActiveTracksCreationLeavesTheMainBusActive)
{
    // A track made by its own command is active; made active once more without undo record
    // after an aux bus was, undoing its creation still leaves a container that exists.
    EXPECT_TRUE(m_pDoc->IsMainBusId(m_pDoc->GetActiveContainerId()));
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), &CLSID_EditTestSynth, u"", &pTrack));
    const short nId = pTrack->GetId();
    ASSERT_EQ(S_OK, m_pDoc->InsertTrackUndoable(0, nullptr, pTrack, CString(u"New Track"), TRUE, nullptr));
    EXPECT_EQ(nId, m_pDoc->GetActiveContainerId());
    ASSERT_EQ(S_OK, Undo());
    EXPECT_TRUE(m_pDoc->IsMainBusId(m_pDoc->GetActiveContainerId()));
    ASSERT_EQ(S_OK, Redo());
    EXPECT_EQ(nId, m_pDoc->GetActiveContainerId());
    ASSERT_EQ(S_OK, m_pDoc->ActivateAuxBusAt(0, nullptr));
    ASSERT_EQ(S_OK, m_pDoc->SetActiveContainer(nId, FALSE, nullptr));
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ(0, m_pDoc->GetTrackCount());
    EXPECT_TRUE(m_pDoc->IsMainBusId(m_pDoc->GetActiveContainerId()));
}

TEST_F(TrackEditsTest, ListenersHearByTheKindsOfTheOldAndNewContainer)
{
    CTrack* p1 = AddTrack(u"1");
    CTrack* p2 = AddTrack(u"2");
    RecordingListener listener;
    ASSERT_EQ(S_OK, m_pDoc->AddActiveContainerListener(&listener));
    IBus* pMain = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetMainBus(&pMain));
    const short nAux = m_pDoc->GetAuxBusIds()[0];
    const short nAux2 = m_pDoc->GetAuxBusIds()[1];

    struct Step
    {
        short nId;
        BOOL bAnyway;
        std::vector<std::string> heard;
    };
    const Step steps[] = {
        {p1->GetId(), FALSE, {"track"}},   // main bus -> track
        {p2->GetId(), FALSE, {}},          // track -> track: nobody
        {p2->GetId(), TRUE, {"track"}},    // ... unless told anyway
        {nAux, FALSE, {"aux"}},            // track -> aux bus
        {nAux2, FALSE, {}},                // aux -> aux
        {pMain->GetId(), FALSE, {"main"}}, // aux -> main
        {pMain->GetId(), FALSE, {}},       // main -> main with tracks
    };
    for (const Step& step : steps)
    {
        listener.calls.clear();
        EXPECT_EQ(S_OK, m_pDoc->SetActiveContainer(step.nId, step.bAnyway, nullptr));
        EXPECT_EQ(step.heard, listener.calls) << step.nId;
    }
    EXPECT_EQ(E_INVALIDARG, m_pDoc->SetActiveContainer(-1, FALSE, nullptr));
    EXPECT_EQ(E_INVALIDARG, m_pDoc->NotifyActiveContainerListeners(4321));
    EXPECT_EQ(E_INVALIDARG, m_pDoc->ActivateTrackAt(2, nullptr));
    EXPECT_EQ(E_INVALIDARG, m_pDoc->ActivateMainBus(1, nullptr));
    ASSERT_EQ(S_OK, m_pDoc->ActivateAuxBusAt(3, nullptr));
    EXPECT_EQ(m_pDoc->GetAuxBusIds()[3], m_pDoc->GetActiveContainerId());

    // Without tracks the main bus is always announced.
    ASSERT_EQ(S_OK, m_pDoc->DeleteTrackAt(1, FALSE));
    ASSERT_EQ(S_OK, m_pDoc->DeleteTrackAt(0, FALSE));
    ASSERT_EQ(S_OK, m_pDoc->ActivateMainBus(0, nullptr));
    listener.calls.clear();
    ASSERT_EQ(S_OK, m_pDoc->ActivateMainBus(0, nullptr));
    EXPECT_EQ((std::vector<std::string>{"main"}), listener.calls);
    m_pDoc->RemoveActiveContainerListener(&listener);
}

TEST_F(TrackEditsTest, OmniFollowsTheActiveTrackSelectingOnlyIt)
{
    CTrack* p1 = AddTrack(u"1");
    CTrack* p2 = AddTrack(u"2");
    p1->SetSelected(TRUE);
    CAppConfig* pConfig = GetAppConfig();
    ASSERT_NE(nullptr, pConfig);
    const LONG lBefore = pConfig->GetXOmniFollowsActiveTrack();
    pConfig->SetXOmniFollowsActiveTrack(1);
    ASSERT_EQ(S_OK, m_pDoc->SetActiveContainer(p2->GetId(), FALSE, nullptr));
    EXPECT_FALSE(p1->IsSelected());
    EXPECT_TRUE(p2->IsSelected());
    EXPECT_FALSE(m_pDoc->IsNoTrackSelected());
    pConfig->SetXOmniFollowsActiveTrack(lBefore);
}

TEST_F(TrackEditsTest, ActivatingAnInstanceActivatesItsPatternAndUndoRestoresBoth)
{
    CTrack* pTrack = AddTrack(u"1");
    CPattern* p5 = AddPattern(5, 960, {0});
    AddPattern(7, 960, {0});
    // An instance whose counter is 3 and pattern 5.
    CPatternInstance::SetInstanceCounter(3);
    const LONG lId = Place(pTrack, p5, 0);
    ASSERT_EQ(3 * 65536 + 5, lId);
    ASSERT_EQ(S_OK, m_pDoc->SetActivePattern(7, nullptr));
    CMvCommand* pCommand = nullptr;
    ASSERT_EQ(S_OK, CMvCommand::Open(&pCommand, m_pDoc, CString(u"Activate"), 0));
    ASSERT_EQ(S_OK, m_pDoc->SetActivePatternInstance(lId, pCommand));
    ASSERT_EQ(S_OK, pCommand->Submit(GetCommandHistory()));
    EXPECT_EQ(5, m_pDoc->GetActivePatternId());
    EXPECT_EQ(lId, m_pDoc->GetActivePatternInstanceId());
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ(7, m_pDoc->GetActivePatternId());
    EXPECT_EQ(-1, m_pDoc->GetActivePatternInstanceId());
    EXPECT_EQ(E_UNEXPECTED, m_pDoc->SetActivePatternInstance(lId + 65536, nullptr));
    // The edit target follows the instance.
    ASSERT_EQ(S_OK, m_pDoc->SetActivePatternInstance(lId, nullptr));
    CTrack* pTarget = nullptr;
    short nChannel = 0;
    ASSERT_EQ(S_OK, m_pDoc->GetEditTargetTrack(&pTarget, &nChannel));
    EXPECT_EQ(pTrack, pTarget);
}

TEST_F(TrackEditsTest, MarkersKeepTickOrderAndSwingStaysInItsRange)
{
    ASSERT_EQ(S_OK, m_pDoc->InsertMarker(CMarker(u"A", 960), TRUE, nullptr));
    EXPECT_EQ(CString(u"Insert Marker \"A\""), LastLabel());
    ASSERT_EQ(S_OK, m_pDoc->InsertMarker(CMarker(u"B", 960), FALSE, nullptr));
    ASSERT_EQ(S_OK, m_pDoc->InsertMarker(CMarker(u"C", 0), FALSE, nullptr));
    ASSERT_EQ(S_OK, m_pDoc->InsertMarker(CMarker(u"D", 960), TRUE, nullptr));
    std::vector<std::u16string> names;
    for (const CMarker& marker : m_pDoc->GetMarkers())
        names.emplace_back(marker.GetName());
    EXPECT_EQ((std::vector<std::u16string>{u"C", u"A", u"B", u"D"}), names);
    ASSERT_EQ(S_OK, m_pDoc->DeleteMarker(0, TRUE));
    EXPECT_EQ(CString(u"Delete Marker \"C\""), LastLabel());
    EXPECT_EQ(E_INVALIDARG, m_pDoc->DeleteMarker(3, TRUE));
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ(4u, m_pDoc->GetMarkers().size());
    // A name keeps at most 63 characters.
    EXPECT_EQ(63u, std::u16string(CMarker(std::u16string(80, u'x').c_str(), 0).GetName()).size());

    ASSERT_EQ(S_OK, m_pDoc->SetSwing(0.25f));
    EXPECT_EQ(E_INVALIDARG, m_pDoc->SetSwing(1.5f));
    EXPECT_FLOAT_EQ(0.25f, m_pDoc->GetSwing());
}

TEST_F(TrackEditsTest, ParameterEditsWithoutCommandLeaveNothingToUndo)
{
    CTrack* pTrack = AddTrack(u"1");
    DWORD dwFirst = 0;
    ASSERT_EQ(S_OK, pTrack->GetOutputBlock(&dwFirst));
    const DWORD dwHandle = dwFirst + 1;
    float fBefore = 0.0f;
    ASSERT_EQ(S_OK, pTrack->GetParamValueOf(dwHandle, &fBefore));
    ASSERT_EQ(S_OK, m_pDoc->SetTrackParam(pTrack->GetId(), dwHandle, 0.25f, FALSE));
    float fAfter = 0.0f;
    ASSERT_EQ(S_OK, pTrack->GetParamValueOf(dwHandle, &fAfter));
    EXPECT_FLOAT_EQ(0.25f, fAfter);
    EXPECT_EQ(0, HistoryCount());
    // A bus's parameter and name change alike: nothing is recorded.
    IBus* pAux = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetAuxBus(m_pDoc->GetAuxBusIds()[0], &pAux));
    ASSERT_EQ(S_OK, m_pDoc->SetAuxBusParam(pAux->GetId(), 3, 0.25f, FALSE));
    ASSERT_EQ(S_OK, pAux->GetParamValue(3, &fAfter));
    EXPECT_FLOAT_EQ(0.25f, fAfter);
    ASSERT_EQ(S_OK, m_pDoc->SetAuxBusName(0, u"FX", FALSE));
    EXPECT_EQ(CString(u"FX"), pAux->GetName());
    EXPECT_EQ(0, HistoryCount());
    EXPECT_FALSE(CMvCommand::IsOpen());
}

// An aux bus is fed while an output of a playing track sends into it: not through a track
// whose outputs are all off, nor through the send of another bus.
TEST_F(TrackEditsTest, AnAuxBusIsFedByTheSendsOfPlayingTracks)
{
    CTrack* pTrack = AddTrack(u"Lead");
    ASSERT_EQ(2, pTrack->GetOwnOutputCount());
    IBus* pSecond = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetAuxBusByIndex(1, &pSecond));
    IBus* pFirst = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetAuxBusByIndex(0, &pFirst));
    // The sends start from the track's registered switch values: every send off first.
    for (int i = 0; i < 2; ++i)
        for (int s = 0; s < OUTPUT_BRANCH_SEND_COUNT; ++s)
            ASSERT_TRUE(SUCCEEDED(pTrack->GetOutputBranch(i)->SetSendEnabled(s, FALSE)));
    EXPECT_FALSE(m_pDoc->IsAuxBusFed(pSecond->GetId()));
    ASSERT_EQ(S_OK, pTrack->GetOutputBranch(1)->SetSendEnabled(1, TRUE));
    EXPECT_TRUE(m_pDoc->IsAuxBusFed(pSecond->GetId()));
    EXPECT_FALSE(m_pDoc->IsAuxBusFed(pFirst->GetId()));
    EXPECT_FALSE(m_pDoc->IsAuxBusFed(pTrack->GetId()));
    // Every output off: the track is bypassed and feeds nothing.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(S_OK, pTrack->GetOutputBranch(i)->SetBypass(TRUE));
    ASSERT_TRUE(pTrack->IsBypassed());
    EXPECT_FALSE(m_pDoc->IsAuxBusFed(pSecond->GetId()));
}
