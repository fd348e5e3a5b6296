/*
 * Exercises the document model through its own calls: containers and their IDs, the project's
 * audio format, layer links, undoable removal, instance queries and the lock shared with the
 * render. Objects come from a static create call and are then handed to the document, which holds
 * them from there on unless it refuses them or a command takes them over. Results are compared as
 * exact codes, because S_FALSE (nothing found or nothing to do) means something else than S_OK or
 * a failure. Most tests run on one thread; the last two set threads against the graph lock.
 */
#include "CAppConfig.h"
#include "IBus.h"
#include "CCommand.h"
#include "CCommandHistory.h"
#include "IBus.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CTempoMap.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTransport.h"
#include "InstrumentClassIds.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <set>

namespace
{
    // Google Test builds a new fixture object for each test, so only program-wide state could leak
    // between tests: the ID counters and the transport, which the set-up and tear-down deal with.
    class DocumentTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Must come before the document is created, because creation takes the bus IDs from
            // these counters. Reset later, the main bus would carry a number that depends on the
            // tests run before.
            CMidiDoc::ResetIdCounters();
            // The previous tear-down destroyed the transport, so this call has to yield one again
            // before the document is created and attached to it.
            ASSERT_NE(nullptr, GetTransport());
            ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&m_pDoc));
        }
        void TearDown() override
        {
            // A release sets the pointer to null, so a test that has already released the document
            // skips this; releasing null would only return E_INVALIDARG.
            if (m_pDoc)
                CMidiDoc::ReleaseMidiDoc(&m_pDoc);
            // Comes after the release, since the document is attached to the transport while it
            // lives.
            DestroyTransport();
        }

        // Creates a track under the next free ID and hands it to the document; the pointer
        // returned is only borrowed. The checks are EXPECT and not ASSERT because Google Test's
        // ASSERT macros need a function returning void, so a failure is recorded and the helper
        // still returns.
        CTrack* AddTrack(const CLSID* pClsid = &CLSID_SynthlessTrack)
        {
            CTrack* pTrack = nullptr;
            EXPECT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), pClsid, u"", &pTrack)));
            EXPECT_EQ(S_OK, m_pDoc->AddTrack(pTrack, nullptr));
            return pTrack;
        }

        // Owned by the fixture; null before the set-up and again after any release.
        CMidiDoc* m_pDoc = nullptr;
    };
}

TEST_F(DocumentTest, NewDocumentHasTheMainBusActiveAndFourAuxBuses)
{
    IBus* pMain = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetMainBus(&pMain));
    EXPECT_EQ(MIDIDOC_FIRST_MAINBUS_ID, pMain->GetId());
    EXPECT_EQ(pMain->GetId(), m_pDoc->GetActiveContainerId());
    ASSERT_EQ(4, m_pDoc->GetAuxBusCount());
    for (int i = 0; i < 4; ++i)
    {
        IBus* pAux = nullptr;
        ASSERT_EQ(S_OK, m_pDoc->GetAuxBusByIndex(i, &pAux));
        // Aux bus IDs are consecutive in index order, so index 3 holds the first aux ID plus 3.
        EXPECT_EQ(MIDIDOC_FIRST_AUXBUS_ID + i, pAux->GetId());
    }
    // No step here attached the document: creating it did.
    EXPECT_EQ(m_pDoc, GetTransport()->GetAttachedDocument());

    // A second document takes the next IDs: the counters are program-wide.
    CMidiDoc* pSecond = nullptr;
    ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&pSecond));
    ASSERT_EQ(S_OK, pSecond->GetMainBus(&pMain));
    EXPECT_EQ(MIDIDOC_FIRST_MAINBUS_ID + 1, pMain->GetId());
    EXPECT_EQ(S_OK, CMidiDoc::ReleaseMidiDoc(&pSecond));
    // The cleared pointer is what makes the repeated release below a refused call and not a second
    // delete.
    EXPECT_EQ(nullptr, pSecond);
    EXPECT_EQ(E_INVALIDARG, CMidiDoc::ReleaseMidiDoc(&pSecond));
}

TEST_F(DocumentTest, LookupsRefuseAbsentIdsAndPositions)
{
    CTrack* pTrack = AddTrack();
    CTrack* pOut = nullptr;
    EXPECT_EQ(E_INVALIDARG, m_pDoc->GetTrack(-1, &pOut));
    // The count is one past the last position: with one track, index 1 is refused and index 0 is
    // valid.
    EXPECT_EQ(E_INVALIDARG, m_pDoc->GetTrackByIndex(m_pDoc->GetTrackCount(), &pOut));
    EXPECT_EQ(E_INVALIDARG, m_pDoc->GetTrackByIndex(-1, &pOut));
    EXPECT_EQ(nullptr, pOut);
    ASSERT_EQ(S_OK, m_pDoc->GetTrackByIndex(0, &pOut));
    EXPECT_EQ(pTrack, pOut);
    CPattern* pPattern = nullptr;
    // No pattern has been added, so even position 0 is out of range.
    EXPECT_EQ(E_INVALIDARG, m_pDoc->GetPatternByIndex(0, &pPattern));
    // Starts at a value the call would not produce, so the -1 below proves that a failed lookup
    // writes its output. An unknown bus gives E_FAIL here, while a null output gives E_POINTER.
    int nIndex = 7;
    EXPECT_EQ(E_FAIL, m_pDoc->GetAuxBusIndex(1234, &nIndex));
    EXPECT_EQ(-1, nIndex);
    EXPECT_EQ(S_OK, m_pDoc->GetAuxBusIndex(MIDIDOC_FIRST_AUXBUS_ID + 2, &nIndex));
    EXPECT_EQ(2, nIndex);
    EXPECT_EQ(E_POINTER, m_pDoc->GetAuxBusIndex(MIDIDOC_FIRST_AUXBUS_ID, nullptr));
}

TEST_F(DocumentTest, ActiveContainerNamingNothingBecomesNone)
{
    CTrack* pTrack = AddTrack();
    EXPECT_EQ(S_OK, m_pDoc->SetActiveContainer(pTrack->GetId(), FALSE, nullptr));
    EXPECT_EQ(pTrack->GetId(), m_pDoc->GetActiveContainerId());
    // An ID of no container is refused after its step, which stores none.
    EXPECT_EQ(E_INVALIDARG, m_pDoc->SetActiveContainer(4321, FALSE, nullptr));
    // The refused call still replaced the track made active above, so a caller cannot take
    // E_INVALIDARG to mean that the state is as before.
    EXPECT_EQ(-1, m_pDoc->GetActiveContainerId());
    // The repair falls back to the main bus.
    IBus* pMain = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetMainBus(&pMain));
    EXPECT_EQ(pMain->GetId(), m_pDoc->GetValidActiveContainerId());
    EXPECT_EQ(E_INVALIDARG, m_pDoc->SetActivePattern(12, nullptr));
    EXPECT_EQ(-1, m_pDoc->GetActivePatternId());
}

TEST_F(DocumentTest, FirstAudioPatternFixesTheProjectFormat)
{
    // The transport's rate is the one the first audio pattern will fix, so it is set before any
    // pattern is added.
    GetTransport()->SetSampleRate(48000);
    // Unset, the format answers with the settings.
    EXPECT_FALSE(m_pDoc->HasAudioFormat());
    // The stored rate tells "unset" as -1, while the project rate below always gives a usable
    // number.
    EXPECT_EQ(-1, m_pDoc->GetStoredSampleRate());
    EXPECT_EQ(GetAppConfig()->GetSampleRate(), m_pDoc->GetProjectSampleRate());
    EXPECT_EQ(GetAppConfig()->GetDefaultBitDepth(), m_pDoc->GetProjectBitDepth());
    CPattern* pMidi = nullptr;
    // The second argument is the pattern type: adding type 0 leaves the format unset, adding type
    // 3 further down fixes it.
    ASSERT_EQ(S_OK, CPattern::Create(0, 0, &pMidi));
    ASSERT_EQ(S_OK, m_pDoc->AddPattern(pMidi, nullptr));
    EXPECT_FALSE(m_pDoc->HasAudioFormat());
    EXPECT_FALSE(m_pDoc->HasAudioContent());

    CPattern* pAudio = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(1, 3, &pAudio));
    ASSERT_EQ(S_OK, m_pDoc->AddPattern(pAudio, nullptr));
    EXPECT_EQ(48000, m_pDoc->GetProjectSampleRate());
    EXPECT_GT(m_pDoc->GetProjectBitDepth(), 0);

    // The transport moves to 96000 before the second audio pattern is added; the project must stay
    // at 48000, because only the first one fixes the format.
    GetTransport()->SetSampleRate(96000);
    CPattern* pLater = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(2, 3, &pLater));
    ASSERT_EQ(S_OK, m_pDoc->AddPattern(pLater, nullptr));
    EXPECT_EQ(48000, m_pDoc->GetProjectSampleRate());
    EXPECT_TRUE(m_pDoc->HasAudioContent());
    // Audio in the project keeps the format; cleared, it is fixed afresh at the current rate.
    EXPECT_EQ(S_FALSE, m_pDoc->ForgetUnusedAudioFormat());
    // Unlike the call above, this one clears the format even though two audio patterns are still
    // in the document.
    m_pDoc->ClearAudioFormat();
    EXPECT_FALSE(m_pDoc->HasAudioFormat());
    // Takes the transport's rate at the time of the call, so the same content that was fixed at
    // 48000 now gets 96000.
    m_pDoc->FixAudioFormat();
    EXPECT_EQ(96000, m_pDoc->GetProjectSampleRate());
}

// Closing removes the project folder when nothing was put into it, and leaves one with files.
TEST_F(DocumentTest, ClosingRemovesAnEmptyProjectFolderOnly)
{
    const std::filesystem::path root = std::filesystem::path(TestEnvironment::ScratchDir()) / "close";
    const std::filesystem::path empty = root / "empty";
    const std::filesystem::path used = root / "used";
    std::filesystem::create_directories(empty);
    std::filesystem::create_directories(used);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the document is closed.
    std::ofstream(used / "take (1).wav") << "RIFF";
    for (const std::filesystem::path& folder : {empty, used})
    {
        CMidiDoc* pDoc = nullptr;
        ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&pDoc));
        pDoc->SetPathName(CString(folder.string().c_str()));
        // Closing deals with the folder but leaves the object alive, so it is deleted separately
        // afterwards.
        EXPECT_EQ(S_OK, pDoc->Close());
        delete pDoc;
    }
    EXPECT_FALSE(std::filesystem::exists(empty));
    EXPECT_TRUE(std::filesystem::exists(used / "take (1).wav"));
}

TEST_F(DocumentTest, TrackBeyondTheLimitIsRefusedAndNothingChanges)
{
    for (int i = 0; i < MIDIDOC_MAX_TRACKS; ++i)
        AddTrack();
    EXPECT_EQ(MIDIDOC_MAX_TRACKS, m_pDoc->GetTrackCount());
    CTrack* pExtra = nullptr;
    ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), &CLSID_SynthlessTrack, u"", &pExtra));
    // The limit is checked when a track is added, not when it is created: the extra track exists
    // and has an ID, but the document will not take it.
    EXPECT_EQ(E_UNEXPECTED, m_pDoc->AddTrack(pExtra, nullptr));
    EXPECT_EQ(MIDIDOC_MAX_TRACKS, m_pDoc->GetTrackCount());
    // The count and the ID map are both checked, so a refused track cannot be left behind in the
    // map alone.
    EXPECT_EQ(MIDIDOC_MAX_TRACKS, static_cast<int>(m_pDoc->GetTrackMap().size()));
    // A refused track stays with the caller, who has to delete it.
    CTrack::Delete(&pExtra);
}

TEST_F(DocumentTest, RestoredCountersStayAboveTheLoadedIds)
{
    CTrack* pTrack = AddTrack();
    ASSERT_EQ(MIDIDOC_FIRST_TRACK_ID, pTrack->GetId());
    // The inputs are LONG because a file can hold numbers beyond a short, and the results are
    // short like the IDs themselves. With one track, one main bus and four aux buses present, the
    // lowest valid counters are the first IDs plus 1, 1 and 4.
    struct Case
    {
        LONG track, main, aux;
        short wantTrack, wantMain, wantAux;
    };
    const Case cases[] = {
        // A stale file: counters at or below what the document holds.
        {MIDIDOC_FIRST_TRACK_ID, MIDIDOC_FIRST_MAINBUS_ID, MIDIDOC_FIRST_AUXBUS_ID, MIDIDOC_FIRST_TRACK_ID + 1,
         MIDIDOC_FIRST_MAINBUS_ID + 1, MIDIDOC_FIRST_AUXBUS_ID + 4},
        // Garbage: negative and far too small.
        {-5, 0, -1, MIDIDOC_FIRST_TRACK_ID + 1, MIDIDOC_FIRST_MAINBUS_ID + 1, MIDIDOC_FIRST_AUXBUS_ID + 4},
        // A sound file with larger counters keeps them.
        {2000, 6000, 9000, 2000, 6000, 9000},
        // Beyond the 16-bit range: the top.
        {100000, 6000, 9000, 0x7FFF, 6000, 9000},
    };
    for (const Case& c : cases)
    {
        // Each counter is settled on its own: in the last row the track value 100000 is cut to
        // 0x7FFF (32767), while 6000 and 9000 pass unchanged.
        m_pDoc->RestoreIdCounters(c.track, c.main, c.aux);
        short t = 0, m = 0, a = 0;
        CMidiDoc::GetIdCounters(&t, &m, &a);
        EXPECT_EQ(c.wantTrack, t);
        EXPECT_EQ(c.wantMain, m);
        EXPECT_EQ(c.wantAux, a);
    }
}

TEST_F(DocumentTest, TrackIdsNeverWrapToNegativeOrCollide)
{
    // 0x7FFE is one below the largest short. The zeros for the buses are only placeholders, since
    // a counter is raised above the IDs in use anyway.
    m_pDoc->RestoreIdCounters(0x7FFE, 0, 0);
    short a = m_pDoc->NextTrackId();
    EXPECT_EQ(0x7FFE, a);
    CTrack* pTrack = nullptr;
    // The ID is given directly and not drawn from the counter, so the counter still points at
    // 0x7FFF when that ID becomes taken. One step further, a short would wrap to -32768.
    ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(m_pDoc, 0x7FFF, &CLSID_SynthlessTrack, u"", &pTrack));
    ASSERT_EQ(S_OK, m_pDoc->AddTrack(pTrack, nullptr));
    // The counter stands at the top, which is taken: the lowest free ID from the first track ID on.
    short nNext = m_pDoc->NextTrackId();
    EXPECT_EQ(MIDIDOC_FIRST_TRACK_ID, nNext);
    EXPECT_FALSE(m_pDoc->IsContainerId(nNext));
}

TEST_F(DocumentTest, SwingOutsideZeroToOneIsRefused)
{
    EXPECT_EQ(S_OK, m_pDoc->SetSwing(0.25f));
    EXPECT_EQ(E_INVALIDARG, m_pDoc->SetSwing(1.5f));
    EXPECT_EQ(E_INVALIDARG, m_pDoc->SetSwing(-0.1f));
    // NaN compares false with both bounds, so a test for "below 0 or above 1" would let it
    // through; the range check has to refuse it as well.
    EXPECT_EQ(E_INVALIDARG, m_pDoc->SetSwing(std::nanf("")));
    // The refused values left the last accepted one in place.
    EXPECT_FLOAT_EQ(0.25f, m_pDoc->GetSwing());
}

TEST_F(DocumentTest, DamagedLayerLinksAreRepairedAndTheRootWalkEnds)
{
    CTrack* pA = AddTrack(&CLSID_NullSynth);
    CTrack* pB = AddTrack(&CLSID_NullSynth);
    CTrack* pC = AddTrack(&CLSID_NullSynth);
    CTrack* pD = AddTrack(&CLSID_NullSynth);
    // As a damaged file could leave them: A and B masters of each other, C a layer of the layer
    // A, D its own master.
    pA->SetMasterTrackIdRaw(pB->GetId());
    // This closes the loop: a walk from A goes to B and back to A, and one from C enters the same
    // loop through A.
    pB->SetMasterTrackIdRaw(pA->GetId());
    pC->SetMasterTrackIdRaw(pA->GetId());
    pD->SetMasterTrackIdRaw(pD->GetId());
    // With no ordinary track at the end of the chain the walk has to stop and give null, or it
    // would run for ever.
    EXPECT_EQ(nullptr, pA->GetRootTrack());
    EXPECT_EQ(nullptr, pC->GetRootTrack());
    EXPECT_EQ(nullptr, pD->GetRootTrack());
    // A layer's synth is looked up through its root, so without a root there is none to return.
    EXPECT_EQ(nullptr, pC->GetSynth(0));

    EXPECT_EQ(S_OK, m_pDoc->RepairLayerLinks());
    // Every chain now ends at an ordinary track one link away, and the layer sets agree.
    for (CTrack* p : {pA, pB, pC, pD})
    {
        CTrack* pRoot = p->GetRootTrack();
        ASSERT_NE(nullptr, pRoot);
        EXPECT_FALSE(pRoot->IsLayer());
        // Which of A and B becomes the ordinary track is left open; the loop only demands that
        // each result is consistent. A layer must be listed by its root and have no layers of its
        // own.
        if (p->IsLayer())
        {
            EXPECT_EQ(pRoot, p->GetMasterTrack());
            EXPECT_EQ(1u, pRoot->GetLayerSet().count(p->GetId()));
            EXPECT_TRUE(p->GetLayerSet().empty());
        }
    }
    // D named only itself, so the sole way to mend it is to make it an ordinary track.
    EXPECT_FALSE(pD->IsLayer());
    // A second run returns S_FALSE, which shows that the first one left nothing to repair.
    EXPECT_EQ(S_FALSE, m_pDoc->RepairLayerLinks());
}

TEST_F(DocumentTest, RepairRestoresMissingLayerSetEntries)
{
    CTrack* pMaster = AddTrack(&CLSID_NullSynth);
    CTrack* pLayer = nullptr;
    ASSERT_EQ(S_OK, CTrack::CreateLayerTrack(m_pDoc, m_pDoc->NextTrackId(), pMaster, &pLayer));
    ASSERT_EQ(S_OK, m_pDoc->AddTrack(pLayer, nullptr));
    // Only the master's set is spoiled; the layer still names its master. The repair has to
    // rebuild the set from the layers' links, adding the lost entry and dropping the one with no
    // track.
    pMaster->RemoveLayerId(pLayer->GetId());
    pMaster->AddLayerId(999);   // names no track
    EXPECT_EQ(S_OK, m_pDoc->RepairLayerLinks());
    EXPECT_EQ(1u, pMaster->GetLayerSet().size());
    EXPECT_EQ(1u, pMaster->GetLayerSet().count(pLayer->GetId()));
    EXPECT_EQ(pMaster, pLayer->GetRootTrack());
}

TEST_F(DocumentTest, RemovingATrackIsUndoneAndRedone)
{
    CTrack* pTrack = AddTrack();
    short nId = pTrack->GetId();
    // Collects the undo step of the removal. As a local it is destroyed when the test body ends,
    // before the tear-down releases the document.
    CCommand command(u"Delete", 8, 0, 0, 0, 0);
    ASSERT_EQ(S_OK, m_pDoc->RemoveTrack(nId, &command));
    EXPECT_EQ(0, m_pDoc->GetTrackCount());
    ASSERT_EQ(S_OK, command.Undo());
    CTrack* pBack = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetTrack(nId, &pBack));
    // Undo brings back the very same object, not a copy, so pointers to a removed track stay good
    // while its command lives.
    EXPECT_EQ(pTrack, pBack);
    EXPECT_EQ(1, m_pDoc->GetTrackCount());
    ASSERT_EQ(S_OK, command.Redo());
    EXPECT_EQ(0, m_pDoc->GetTrackCount());
    // The command owns the removed track now and frees it with its steps.
}

TEST_F(DocumentTest, InstancesOnTimelinesAreFoundAndSetTheSongLength)
{
    CTrack* pTrack = AddTrack();
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(0, 0, &pPattern));
    ASSERT_EQ(S_OK, pPattern->SetDuration(960));
    ASSERT_EQ(S_OK, m_pDoc->AddPattern(pPattern, nullptr));
    CPattern* pUnused = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(1, 0, &pUnused));
    ASSERT_EQ(S_OK, m_pDoc->AddPattern(pUnused, nullptr));

    CPatternInstance instance(pPattern);
    // The instance is moved before it is inserted, because the insert index is worked out from its
    // position.
    ASSERT_EQ(S_OK, instance.MoveTo(1920));
    CTimeline* pTimeline = pTrack->GetTimeline();
    ASSERT_NE(nullptr, pTimeline);
    ASSERT_EQ(S_OK, pTimeline->Insert(pTimeline->FindInsertIndex(instance), instance));
    // The ID also finds the entry in the timeline, so the inserted one carries the same ID as this
    // local.
    LONG lId = static_cast<LONG>(instance.GetInstanceId());

    ASSERT_EQ(S_OK, m_pDoc->RecalcSongLength());
    EXPECT_EQ(1920 + 960, m_pDoc->GetSongLength());
    CPatternInstance* pFound = nullptr;
    CTrack* pOwner = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->FindPatternInstance(lId, &pFound, &pOwner));
    EXPECT_EQ(pTrack, pOwner);
    EXPECT_EQ(1920, pFound->GetStart());
    // A valid call that finds nothing gives S_FALSE; one without outputs, as below, is an error.
    EXPECT_EQ(S_FALSE, m_pDoc->FindPatternInstance(lId + 1, &pFound, &pOwner));
    EXPECT_EQ(E_INVALIDARG, m_pDoc->FindPatternInstance(lId, nullptr, nullptr));
    CPatternInstanceBase* pAny = nullptr;
    EXPECT_EQ(S_OK, m_pDoc->FindAnyInstance(lId, &pAny, nullptr));
    int nCount = 0;
    // The 0 is the pattern's ID, as are the members of the two sets below, not a position or a
    // count.
    ASSERT_EQ(S_OK, m_pDoc->CountTracksUsingPattern(0, &nCount));
    EXPECT_EQ(1, nCount);
    std::set<short> inUse, notInUse;
    ASSERT_EQ(S_OK, m_pDoc->CollectUnusedPatterns(&inUse, &notInUse));
    EXPECT_EQ(std::set<short>{0}, inUse);
    EXPECT_EQ(std::set<short>{1}, notInUse);

    // The active instance names an existing instance or nothing.
    ASSERT_EQ(S_OK, pTimeline->Remove(0));
    // Run after the only instance has been removed, so no instance ID can be valid and the active
    // one must be -1.
    ASSERT_EQ(S_OK, m_pDoc->ValidateActiveIds());
    EXPECT_EQ(-1, m_pDoc->GetActivePatternInstanceId());
    ASSERT_EQ(S_OK, m_pDoc->RecalcSongLength());
    EXPECT_EQ(0, m_pDoc->GetSongLength());
}

TEST_F(DocumentTest, InstanceSelectionSpansAndAutomationNames)
{
    CTrack* pTrack = AddTrack();
    // The index counts from 0 and the label from 1, so index 2 gives the "Track 3" expected below
    // for a track created with an empty name.
    pTrack->SetMasterIndex(2);
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(0, 0, &pPattern));
    ASSERT_EQ(S_OK, pPattern->SetDuration(960));
    ASSERT_EQ(S_OK, m_pDoc->AddPattern(pPattern, nullptr));
    CTimeline* pTimeline = pTrack->GetTimeline();
    for (LONG start : {0, 3840})
    {
        CPatternInstance instance(pPattern);
        // SUCCEEDED also accepts S_FALSE, and the first round moves the instance to 0.
        ASSERT_TRUE(SUCCEEDED(instance.MoveTo(start)));
        ASSERT_EQ(S_OK, pTimeline->Insert(pTimeline->FindInsertIndex(instance), instance));
    }
    LONG lStart = -1, lEnd = -1;
    EXPECT_EQ(S_FALSE, m_pDoc->GetSelectedInstancesRange(&lStart, &lEnd));
    EXPECT_FALSE(m_pDoc->AnyInstanceSelected());
    m_pDoc->SelectAllInstances(TRUE);
    ASSERT_EQ(S_OK, m_pDoc->GetSelectedInstancesRange(&lStart, &lEnd));
    EXPECT_EQ(0, lStart);
    // The range runs from the earliest start to the latest end: 3840 + 960 = 4800.
    EXPECT_EQ(3840 + 960, lEnd);
    int nState = -1;
    // Entry 1 is the instance at 3840, as the timeline is kept in order of start. Toggling it off
    // reports state 0 and leaves only the first selected, so the end falls from 4800 to 960.
    ASSERT_EQ(S_OK, m_pDoc->ToggleInstanceSelected(static_cast<LONG>((*pTimeline)[1].GetInstanceId()), &nState));
    EXPECT_EQ(0, nState);
    ASSERT_EQ(S_OK, m_pDoc->GetSelectedInstancesRange(&lStart, &lEnd));
    EXPECT_EQ(960, lEnd);

    CPattern* pAutomation = nullptr;
    CString label;
    ASSERT_EQ(S_OK, m_pDoc->GetContainerAutomation(pTrack->GetId(), &pAutomation, &label));
    EXPECT_EQ(pTrack->GetAutomationPattern(), pAutomation);
    EXPECT_EQ(CString(u"Track 3"), label);
    EXPECT_EQ(E_UNEXPECTED, m_pDoc->GetContainerAutomation(4321, &pAutomation, &label));
}

TEST_F(DocumentTest, InputPulsesWithoutPulsePluginsAreNotRequested)
{
    CTrack* pTrack = AddTrack();
    EXPECT_EQ(E_INVALIDARG, m_pDoc->SetTrackInputPulse(-1, TRUE));
    EXPECT_EQ(E_INVALIDARG, m_pDoc->SetTrackInputPulse(4321, TRUE));
    // The 1 equals S_FALSE: the track exists and the call does not fail, but no request is set,
    // unlike the refusals above for IDs that name no track.
    EXPECT_EQ(1, m_pDoc->SetTrackInputPulse(pTrack->GetId(), TRUE));
    EXPECT_FALSE(pTrack->GetInputPulseRequest());
    // The bit of value 2 in the play mode must stay clear when no track requests pulses.
    EXPECT_EQ(0, GetTransport()->GetPlayMode() & 2);
}

TEST_F(DocumentTest, RemovedLayerHeldByACommandOutlivesItsDocument)
{
    CTrack* pMaster = AddTrack(&CLSID_NullSynth);
    CTrack* pLayer = nullptr;
    ASSERT_EQ(S_OK, CTrack::CreateLayerTrack(m_pDoc, m_pDoc->NextTrackId(), pMaster, &pLayer));
    ASSERT_EQ(S_OK, m_pDoc->AddTrack(pLayer, nullptr));
    // Allocated on the heap so that it can be deleted after the document, the reverse of the usual
    // order.
    auto* pCommand = new CCommand(u"Delete", 8, 0, 0, 0, 0);
    ASSERT_EQ(S_OK, m_pDoc->RemoveTrack(pLayer->GetId(), pCommand));
    // Also nulls the fixture's pointer, so the tear-down does not release the document twice.
    ASSERT_EQ(S_OK, CMidiDoc::ReleaseMidiDoc(&m_pDoc));
    // The layer is still alive because the command holds it, but its document pointer is stale. It
    // may be compared here, not followed.
    EXPECT_FALSE(CMidiDoc::IsLiveDocument(pLayer->GetDocument()));
    // The step frees the layer without reaching the document that is gone.
    delete pCommand;
}

TEST_F(DocumentTest, TrackMapChangesWaitWhileTheGraphLockIsHeld)
{
    // Hands control between the threads: 1 means the lock is held, 2 tells the holder to let go.
    std::atomic<int> stage{0};
    // One thread both takes and frees the lock, and it is neither the main thread nor the adder,
    // so the adder really has to wait for another owner.
    std::thread holder([&] {
        m_pDoc->GetGraphLock().Lock();
        stage = 1;
        while (stage != 2)
            std::this_thread::yield();
        m_pDoc->GetGraphLock().Unlock();
    });
    while (stage != 1)
        std::this_thread::yield();
    CTrack* pTrack = nullptr;
    // Runs while the lock is held elsewhere, so creating a track and drawing its ID must not need
    // that lock; the main thread would otherwise wait here and never reach stage 2. Only adding is
    // put on a thread of its own.
    ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), &CLSID_SynthlessTrack, u"", &pTrack));
    std::atomic<bool> bAdded{false};
    std::thread adder([&] {
        m_pDoc->AddTrack(pTrack, nullptr);
        bAdded = true;
    });
    // Gives the adder time to reach the lock. If adding waits as it must, the flag stays false
    // however the threads are scheduled.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(bAdded);
    // Has to precede the joins: the adder waits for the lock, and the holder frees it only at
    // stage 2.
    stage = 2;
    adder.join();
    holder.join();
    EXPECT_TRUE(bAdded);
    EXPECT_EQ(1, m_pDoc->GetTrackCount());
}

// The render reads the song map while the transport is stopped (its loop) or plays patterns,
// after trying the graph lock; every way the map changes holds that lock: an edit, its undo
// and redo, the fast clear, a reset.
TEST_F(DocumentTest, SongTempoChangesHoldTheGraphLockTheRenderReadsUnder)
{
    std::atomic<bool> bStop{false};
    std::atomic<int> nReads{0};
    std::thread render([&] {
        CCritSecPtr& graph = m_pDoc->GetGraphLock();
        while (!bStop.load())
        {
            // The reader never blocks on the lock; it skips the round and tries again, so the
            // edits can hold it at any time.
            if (!graph.TryLock())
                continue;
            const CTempoMap& map = m_pDoc->GetSongTempoMap();
            LONGLONG llSum = 0;
            // Converts 100 positions, ticks 0 to 95040, across the whole stretch being edited.
            // Tick 0 may add nothing, but the later ones make the sum positive.
            for (int nTick = 0; nTick < 96000; nTick += 960)
                llSum += map.TicksToSamples64(nTick, 48000);
            graph.Unlock();
            EXPECT_GT(llSum, 0);
            nReads.fetch_add(1);
        }
    });
    CTempoMap& song = m_pDoc->GetSongTempoMap();
    for (int nRound = 0; nRound < 20; ++nRound)
    {
        // Sets 40 changes at ticks 960 to 38400 with tempos 6100 to 10000, so the map grows
        // repeatedly while it is being read.
        for (int i = 1; i <= 40; ++i)
            ASSERT_EQ(S_OK, m_pDoc->SetSongTempoAt(i * 960, 6000 + i * 100, TRUE, nullptr));
        ASSERT_EQ(S_OK, song.ClearFrom(960, TRUE, nullptr));
        // Undoes the clear, the latest change recorded. It was given no command of its own and so
        // went to the shared history, where this undo and the redo find it.
        ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
        ASSERT_EQ(S_OK, GetCommandHistory()->Redo());
        ASSERT_EQ(S_OK, song.Reset());
        ASSERT_EQ(1u, song.size());
        // Each round starts with an empty history, as the recorded steps belong to a map that has
        // just been reset.
        GetCommandHistory()->Clear();
    }
    // The edits ran beside reads, not after them.
    while (nReads.load() < 2)
        std::this_thread::yield();
    // The render loop has no other way out, so this must be set before the join.
    bStop = true;
    render.join();
}
