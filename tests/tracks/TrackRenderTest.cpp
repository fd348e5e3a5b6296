/*
 * Renders tracks window by window and compares the events that reach the output queue with tables
 * written by hand. The fixture owns a document and a render context; a test adds tracks, fills
 * patterns with events, places them on a timeline or in the groove pane, and then asks the track's
 * renderer for windows. The renderer keeps cursors between windows, so tests render in ascending
 * order and seek before they go back over ticks already played. The context is shared by the
 * renders of a test, so a switch set for one window stays set for the next. The last tests check
 * that rendering neither allocates nor blocks once warmed up, and that overflow is dropped and
 * counted.
 */
#include "CGroovePaneList.h"
#include "CMidiDoc.h"
#include "CNivoEventQueue.h"
#include "CPattern.h"
#include "CPatternInstanceGroove.h"
#include "PatternInstanceHooks.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTrackRenderer.h"
#include "CTransport.h"
#include "InstrumentClassIds.h"
#include "RenderChecks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory_resource>
#include <thread>
#include <vector>

namespace
{
    // One queued event in the form the expected tables use.
    struct Ev
    {
        // Song time in ticks, not pattern time: a note at 480 of an instance placed at 3840 shows
        // up as 4320.
        LONG lTime;
        // Holds one of the NIVO_ kinds; several tables write a plain 0 here for a note.
        LONG lKind;
        int nChannel;
        int nA;   // note key, controller or RPN number
        int nB;   // velocity, controller or RPN value
        bool operator==(const Ev& o) const
        {
            return lTime == o.lTime && lKind == o.lKind && nChannel == o.nChannel && nA == o.nA && nB == o.nB;
        }
    };

    // Found by gtest through the namespace of Ev, so that a failed comparison prints readable
    // events instead of raw bytes.
    std::ostream& operator<<(std::ostream& os, const Ev& e)
    {
        return os << "{" << e.lTime << ", kind " << e.lKind << ", ch " << e.nChannel << ", " << e.nA << ", " << e.nB << "}";
    }

    // Flattens the queue in its own order, so a comparison checks the order of events as well as
    // their content. Note durations are left out; the swing and step test reads those itself.
    std::vector<Ev> Events(CNivoEventQueue* pQueue)
    {
        std::vector<Ev> out;
        for (LONG i = 0; i < pQueue->GetCount(); ++i)
        {
            NivoEvent e;
            pQueue->GetAt(i, &e);
            // Both values start at 0 and stay so for a kind without a branch below, such as a
            // patch change, where only time, kind and channel can be compared.
            Ev ev{e.lTime, e.lKind, e.bChannel, 0, 0};
            if (e.lKind == NIVO_NOTE)
            {
                ev.nA = e.note.bKey;
                ev.nB = e.note.bVelocity;
            }
            else if (e.lKind == NIVO_CONTROLLER)
            {
                ev.nA = e.controller.bNumber;
                ev.nB = e.controller.bValue;
            }
            else if (e.lKind == NIVO_RPN || e.lKind == NIVO_NRPN)
            {
                ev.nA = e.rpn.wNumber;
                ev.nB = e.rpn.wValue;
            }
            else if (e.lKind == NIVO_WHEEL)
                ev.nA = e.wheel.nValue;
            out.push_back(ev);
        }
        return out;
    }

    // Key and velocity are cut to a byte, so arguments must lie between 0 and 255. The channel is
    // not set here; the tests expect the track to decide it.
    CNivoEvent Note(LONG lTime, int nKey, int nVelocity = 100, DWORD dwDuration = 120)
    {
        CNivoEvent e(NIVO_NOTE);
        e.SetTime(lTime);
        e.note.bKey = static_cast<BYTE>(nKey);
        e.note.bVelocity = static_cast<BYTE>(nVelocity);
        e.note.dwDuration = dwDuration;
        return e;
    }

    // Controller 7 (volume) at the time.
    CNivoEvent Volume(LONG lTime, int nValue)
    {
        CNivoEvent e(NIVO_CONTROLLER);
        e.SetTime(lTime);
        e.controller.bNumber = 7;
        e.controller.bValue = static_cast<BYTE>(nValue);
        return e;
    }

    // The handle is what TestMapping later sorts by range, so its number alone decides what the
    // point becomes: 100 gives a controller, 200 an RPN, 300 an NRPN and 1 a plain parameter.
    CNivoEvent Automation(LONG lTime, LONG lHandle, float fValue)
    {
        CNivoEvent e(NIVO_AUTOMATION);
        e.SetTime(lTime);
        e.automation.lParam = lHandle;
        e.automation.fValue = fValue;
        return e;
    }

    // Parameters 100.. map to controller 7, 200.. to RPN 5, 300.. to NRPN 9, the rest are plain.
    HRESULT TestMapping(CTrack*, DWORD dwHandle, LONG* plKind, LONG* plNumber)
    {
        *plKind = dwHandle >= 300 ? 3 : dwHandle >= 200 ? 2 : dwHandle >= 100 ? 1 : 0;
        *plNumber = dwHandle >= 300 ? 9 : dwHandle >= 200 ? 5 : 7;
        // Plain parameters are given number 7 too, so a caller has to look at the kind first: kind
        // 0 means that the number does not count.
        return S_OK;
    }

    // gtest builds a new fixture for each test, so the context and the pattern numbering start
    // afresh, while the transport, the open document and the id counters are global and are set up
    // and put back here.
    class TrackRenderTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Comes before the document is made, so that ids do not depend on which tests ran
            // earlier in the same process.
            CMidiDoc::ResetIdCounters();
            ASSERT_NE(nullptr, GetTransport());
            ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&m_pDoc));
            CMidiDoc::SetOpenDocument(m_pDoc);
            // The usual case is a playing song; tests of pattern mode or of a stopped transport
            // turn this off themselves.
            m_context.bArrangementPlaying = TRUE;
            m_context.pfnGetParamMidiMapping = TestMapping;
        }
        void TearDown() override
        {
            // Undoes SetUp in reverse: the global open document is cleared before the document is
            // released, so it never points at a released one, and the transport goes last.
            CMidiDoc::SetOpenDocument(nullptr);
            CMidiDoc::ReleaseMidiDoc(&m_pDoc);
            DestroyTransport();
        }

        // With no class given, the choice of instrument is left to CreateWithInstrument. The check
        // is SUCCEEDED rather than S_OK, so success codes other than S_OK are accepted as well.
        CTrack* AddTrack(const CLSID* pClsid = nullptr)
        {
            CTrack* pTrack = nullptr;
            EXPECT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), pClsid, u"", &pTrack)));
            EXPECT_EQ(S_OK, m_pDoc->AddTrack(pTrack, nullptr));
            return pTrack;
        }
        // The layer gets a track id of its own and joins the document like any other track; only
        // the master passed at creation ties the two together.
        CTrack* AddLayer(CTrack* pMaster)
        {
            CTrack* pLayer = nullptr;
            EXPECT_EQ(S_OK, CTrack::CreateLayerTrack(m_pDoc, m_pDoc->NextTrackId(), pMaster, &pLayer));
            EXPECT_EQ(S_OK, m_pDoc->AddTrack(pLayer, nullptr));
            return pLayer;
        }
        // Events are given in pattern time and inserted one by one. The default length of 3840
        // equals the span many tests place, so the pattern then plays exactly once; a shorter one
        // loops inside its instance.
        CPattern* AddPattern(const std::vector<CNivoEvent>& events, LONG lDuration = 3840)
        {
            CPattern* pPattern = nullptr;
            EXPECT_EQ(S_OK, CPattern::Create(m_nNextPattern++, 0, &pPattern));
            EXPECT_EQ(S_OK, pPattern->SetDuration(lDuration));
            for (const CNivoEvent& e : events)
                EXPECT_TRUE(SUCCEEDED(pPattern->InsertEvent(e, FALSE, nullptr, FALSE, nullptr)));
            EXPECT_EQ(S_OK, m_pDoc->AddPattern(pPattern, nullptr));
            return pPattern;
        }
        // Returns void because ASSERT_EQ leaves the function with a plain return. A failure here
        // therefore ends only the placing, not the calling test.
        void Place(CTrack* pTrack, CPattern* pPattern, LONG lStart, LONG lEnd)
        {
            CPatternInstance instance(pPattern);
            instance.SetEnd(lEnd);
            instance.SetStart(lStart);
            CTimeline* pTimeline = pTrack->GetTimeline();
            // The insert position is worked out from the instance, so its start and end must be
            // set before this line.
            ASSERT_EQ(S_OK, pTimeline->Insert(pTimeline->FindInsertIndex(instance), instance));
        }
        // Renders from t0 up to but not including t1: a note at 960 belongs to the window that
        // starts at 960, not to the one that ends there. It does not seek, and it returns the
        // queue even when the result code differs from the expected one.
        std::vector<Ev> Render(CTrack* pTrack, LONG t0, LONG t1, HRESULT hrExpected = S_OK)
        {
            CTrackRenderer* p = pTrack->GetRenderer();
            EXPECT_EQ(hrExpected, p->RenderWindow(t0, t1, m_context));
            return Events(p->GetOutputQueue());
        }

        CMidiDoc* m_pDoc = nullptr;
        // Passed to each Render call as it stands, so a test changes the fields it needs between
        // windows.
        TrackRenderContext m_context;
        // Next pattern id, counted from 0 in each test; code that creates a pattern without
        // AddPattern must draw from it too, or ids would clash.
        short m_nNextPattern = 0;
    };
}

// One pattern is placed twice with a gap between, which checks that events are shifted by the
// start of their instance and that the gap stays silent.
TEST_F(TrackRenderTest, WindowsOfATimelineGiveTheEventsOfEachWindowOnce)
{
    CTrack* pTrack = AddTrack();
    CPattern* pPattern = AddPattern({Note(0, 60), Note(480, 62), Note(960, 64), Note(1440, 65)}, 1920);
    Place(pTrack, pPattern, 0, 1920);
    Place(pTrack, pPattern, 3840, 5760);
    struct Window
    {
        LONG t0, t1;
        std::vector<Ev> expected;
    };
    // The windows join up without overlap and must stay in ascending order, since nothing seeks
    // between them.
    const Window windows[] = {
        {0, 960, {{0, 0, 0, 60, 100}, {480, 0, 0, 62, 100}}},
        {960, 1920, {{960, 0, 0, 64, 100}, {1440, 0, 0, 65, 100}}},
        {1920, 3840, {}},
        {3840, 4400, {{3840, 0, 0, 60, 100}, {4320, 0, 0, 62, 100}}},
    };
    for (const Window& w : windows)
        EXPECT_EQ(w.expected, Render(pTrack, w.t0, w.t1)) << w.t0;
}

// Sums beyond the key range are held at its ends: 120 + 20 = 140 becomes 127 and 5 - 20 = -15
// becomes 0, while 5 + 20 = 25 and 120 - 20 = 100 pass unchanged. Both tracks share one pattern,
// so the transpose must not be written back into its events.
TEST_F(TrackRenderTest, TransposeIsClampedAndTheTrackChannelIsForced)
{
    CTrack* pUp = AddTrack();
    CTrack* pDown = AddTrack();
    ASSERT_EQ(S_OK, pUp->SetInputTranspose(20));
    ASSERT_EQ(S_OK, pDown->SetInputTranspose(-20));
    ASSERT_EQ(S_OK, pDown->SetMidiChannel(9));
    CPattern* pPattern = AddPattern({Note(0, 120), Note(10, 5)});
    Place(pUp, pPattern, 0, 3840);
    Place(pDown, pPattern, 0, 3840);
    EXPECT_EQ((std::vector<Ev>{{0, 0, 0, 127, 100}, {10, 0, 0, 25, 100}}), Render(pUp, 0, 480));
    EXPECT_EQ((std::vector<Ev>{{0, 0, 9, 100, 100}, {10, 0, 9, 0, 100}}), Render(pDown, 0, 480));
}

// Values from 0 to 1 are scaled to the range of the target and rounded: 0.5 of 127 is 63.5 and
// gives 64, 0.5 of 16383 is 8191.5 and gives 8192. The point at 40 has a plain parameter and must
// leave no event in the queue.
TEST_F(TrackRenderTest, AutomationBecomesControllerRpnAndNrpnEvents)
{
    CTrack* pTrack = AddTrack();
    CPattern* pPattern = AddPattern({Automation(0, 100, 1.0f), Automation(10, 200, 1.0f), Automation(20, 100, 0.5f),
                                     Automation(30, 300, 0.5f), Automation(40, 1, 0.25f)});
    Place(pTrack, pPattern, 0, 3840);
    const std::vector<Ev> expected = {
        {0, NIVO_CONTROLLER, 0, 7, 127},
        {10, NIVO_RPN, 0, 5, 16383},
        {20, NIVO_CONTROLLER, 0, 7, 64},
        {30, NIVO_NRPN, 0, 9, 8192},
    };
    EXPECT_EQ(expected, Render(pTrack, 0, 960));
}

// The layer's note lies at 0 and the master's at 100, so delivery order and time order differ, and
// the table shows that time decides.
TEST_F(TrackRenderTest, ALayerRendersThroughItsMasterAfterTheMastersOwnEvents)
{
    CTrack* pMaster = AddTrack();
    CTrack* pLayer = AddLayer(pMaster);
    Place(pMaster, AddPattern({Note(100, 60)}), 0, 3840);
    Place(pLayer, AddPattern({Note(0, 72)}), 0, 3840);
    // Called directly, a layer renders nothing.
    EXPECT_EQ(0, pLayer->GetRenderer()->RenderWindow(0, 960, m_context));
    // The direct call reports success and leaves the queue empty, so a caller that renders every
    // track in turn does not hear the layer twice.
    EXPECT_EQ(0, pLayer->GetRenderer()->GetOutputQueue()->GetCount());
    // Time-sorted queue: the layer's earlier note comes first by time.
    EXPECT_EQ((std::vector<Ev>{{0, 0, 0, 72, 100}, {100, 0, 0, 60, 100}}), Render(pMaster, 0, 960));
}

TEST_F(TrackRenderTest, AnEditorHoldingTheTimelineSilencesItWithoutError)
{
    CTrack* pTrack = AddTrack();
    Place(pTrack, AddPattern({Note(0, 60)}), 0, 3840);
    std::vector<Ev> events;
    {
        CTimeline* pTimeline = pTrack->GetTimeline();
        // Stands for an edit in progress: the renderer must neither wait for this lock nor report
        // an error.
        pTimeline->GetLock().LockWrite();
        // The writer's own thread reads freely: try from another thread, as the audio thread does.
        HRESULT hr = E_FAIL;
        std::thread audio([&] {
            hr = pTrack->GetRenderer()->RenderWindow(0, 960, m_context);
            events = Events(pTrack->GetRenderer()->GetOutputQueue());
        });
        // The lock is released only after the join, so the whole window runs while it is held. The
        // join also makes it valid to read hr and events on this thread.
        audio.join();
        pTimeline->GetLock().UnlockWrite();
        EXPECT_EQ(0, hr);
    }
    EXPECT_TRUE(events.empty());
    // The silenced window has not used up the note: the same ticks rendered again, without a seek,
    // deliver it.
    EXPECT_EQ((std::vector<Ev>{{0, 0, 0, 60, 100}}), Render(pTrack, 0, 960));
}

TEST_F(TrackRenderTest, StopResetsControllersOnlyAfterEventsWereSent)
{
    CTrack* pTrack = AddTrack();
    Place(pTrack, AddPattern({Note(0, 60)}), 0, 3840);
    CTrackRenderer* p = pTrack->GetRenderer();
    // This window only serves to send something, which sets the flag that the stop looks at.
    Render(pTrack, 0, 960);
    ASSERT_TRUE(p->HaveEventsBeenSent());
    // The reset goes out through the track's live-input queue (the instrument's side is
    // checked where the engine plays, tests/engine/TrackPlaybackTest.cpp), never into the
    // output queue, which the next window clears before it delivers.
    p->GetOutputQueue()->Clear();
    // The queue was emptied just before, so a count of 0 afterwards shows that the stop itself put
    // nothing there.
    ASSERT_EQ(S_OK, p->OnTransportStop(960));
    EXPECT_EQ(0, p->GetOutputQueue()->GetCount());
    EXPECT_FALSE(p->HaveEventsBeenSent());
    // Nothing was sent since the first stop, so this one has nothing to reset; it must still
    // succeed and leave the flag clear.
    ASSERT_EQ(S_OK, p->OnTransportStop(960));
    EXPECT_EQ(0, p->GetOutputQueue()->GetCount());
    EXPECT_FALSE(p->HaveEventsBeenSent());
}

TEST_F(TrackRenderTest, CountInAndStoppedTransportDeliverNothing)
{
    CTrack* pTrack = AddTrack();
    Place(pTrack, AddPattern({Note(0, 60)}), 0, 3840);
    m_context.bCountInPending = TRUE;
    EXPECT_TRUE(Render(pTrack, 0, 960).empty());
    m_context.bCountInPending = FALSE;
    m_context.bArrangementPlaying = FALSE;
    // Puts the cursors back before the note, so that the silence below comes from the stopped
    // transport and not from a cursor that has already passed it.
    ASSERT_EQ(S_OK, pTrack->GetRenderer()->SeekRenderCursors(0));
    EXPECT_TRUE(Render(pTrack, 0, 960).empty());
}

// Neither pattern is on the timeline; both are handed to the renderer as extra instances, and the
// mode and the active id in the context decide which one sounds.
TEST_F(TrackRenderTest, PatternModePlaysTheActivePatternFromZero)
{
    CTrack* pTrack = AddTrack();
    CPattern* pActive = AddPattern({Note(0, 48), Note(480, 50)}, 960);
    CPattern* pOther = AddPattern({Note(0, 90)}, 960);
    CTrackRenderer* p = pTrack->GetRenderer();
    // The program's own instances draw no id from the counter that projects save.
    const DWORD dwCounter = CPatternInstanceBase::GetInstanceCounter();
    ASSERT_EQ(S_OK, p->AddActivePatternInstance(pActive));
    ASSERT_EQ(S_OK, p->AddActivePatternInstance(pOther));
    EXPECT_EQ(dwCounter, CPatternInstanceBase::GetInstanceCounter());
    m_context.bArrangementPlaying = FALSE;
    m_context.lPlayMode = TRACKRENDER_MODE_PATTERN;
    // Both instances are present, but only the one whose pattern has this id may play, so key 90
    // must not appear.
    m_context.nActivePatternId = pActive->GetId();
    EXPECT_EQ((std::vector<Ev>{{0, 0, 0, 48, 100}, {480, 0, 0, 50, 100}}), Render(pTrack, 0, 960));
    // Removes the active instances; without them pattern mode has nothing to play in the following
    // window.
    p->ClearExtraInstances();
    EXPECT_TRUE(Render(pTrack, 960, 1920).empty());

    // A preview of a pattern likewise, and it plays the pattern.
    ASSERT_EQ(S_OK, p->AddPreviewInstance(pOther));
    EXPECT_EQ(dwCounter, CPatternInstanceBase::GetInstanceCounter());
    m_context.lPlayMode = TRACKRENDER_MODE_PREVIEW;
    // The earlier windows ran up to 1920, so the preview needs the cursors back at 0. The active
    // id still names the other pattern, which shows that a preview does not go by it.
    ASSERT_EQ(S_OK, p->SeekRenderCursors(0));
    EXPECT_EQ((std::vector<Ev>{{0, 0, 0, 90, 100}}), Render(pTrack, 0, 960));
    p->ClearExtraInstances();
}

// Both tracks play the same pattern, so the difference in result can only come from the missing
// instrument.
TEST_F(TrackRenderTest, APatchChangeWithoutInstrumentFailsOnlyThatTrack)
{
    CTrack* pBad = AddTrack(&CLSID_SynthlessTrack);
    CTrack* pGood = AddTrack();
    CNivoEvent patch(NIVO_PATCH);
    patch.patch.bPatch = 5;
    patch.patch.nBank = -1;
    CPattern* pPattern = AddPattern({patch, Note(10, 60)});
    Place(pBad, pPattern, 0, 3840);
    Place(pGood, pPattern, 0, 3840);
    // The expected failure depends on the track having no synth, so the test is skipped where the
    // class does supply one.
    if (pBad->GetSynth(0))
        GTEST_SKIP() << "the synthless track has an instrument here";
    // The failure is reported by the return code of this track's own window; the other track is
    // rendered afterwards and must be unaffected.
    Render(pBad, 0, 960, E_UNEXPECTED);
    std::vector<Ev> good = Render(pGood, 0, 960);
    ASSERT_EQ(2u, good.size());
    EXPECT_EQ(NIVO_PATCH, good[0].lKind);
}

// Source 1 plays the groove pane alone, and the pane is empty here, so the placed note must not be
// heard.
TEST_F(TrackRenderTest, PlaySourceOneLeavesTheTimelineSilent)
{
    CTrack* pTrack = AddTrack();
    Place(pTrack, AddPattern({Note(0, 60)}), 0, 3840);
    pTrack->SetPlaySource(1);
    EXPECT_TRUE(Render(pTrack, 0, 960).empty());
}

TEST_F(TrackRenderTest, TheAutomationPatternPlaysWithTheTimelineButNotFromTheGroovePaneAlone)
{
    CTrack* pTrack = AddTrack();
    ASSERT_NE(nullptr, pTrack->GetAutomationInstance());
    CPattern* pAutomation = pTrack->GetAutomationPattern();
    // The point at 5000 lies behind the rendered window of 0 to 960 and must be missing from every
    // case.
    for (const CNivoEvent& e : {Automation(100, 100, 1.0f), Automation(200, 200, 0.5f), Automation(5000, 100, 0.0f)})
        ASSERT_TRUE(SUCCEEDED(pAutomation->InsertEvent(e, FALSE, nullptr, FALSE, nullptr)));
    const std::vector<Ev> played = {{100, NIVO_CONTROLLER, 0, 7, 127}, {200, NIVO_RPN, 0, 5, 8192}};
    struct Case
    {
        LONG lSource;
        BOOL bPlaying;
        std::vector<Ev> expected;
    };
    const Case cases[] = {
        {0, TRUE, played},
        {1, TRUE, {}},   // the groove pane alone: the automation pattern is not rendered
        {2, TRUE, played},
        {0, FALSE, {}},  // pattern mode does not play the song's automation
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(S_OK, pTrack->SetPlaySource(c.lSource));
        m_context.bArrangementPlaying = c.bPlaying;
        // Each case renders the same ticks on the same track, so without this seek the later cases
        // would start from cursors already moved.
        ASSERT_EQ(S_OK, pTrack->GetRenderer()->SeekRenderCursors(0));
        EXPECT_EQ(c.expected, Render(pTrack, 0, 960)) << "source " << c.lSource << " playing " << c.bPlaying;
    }
}

namespace
{
    // The MIDI recorder records parameter 200 of every track.
    BOOL RecordsParam200(DWORD dwParam, short) { return dwParam == 200; }
}

TEST_F(TrackRenderTest, AParameterTheRecorderRecordsIsNotPlayedFromTheAutomation)
{
    CTrack* pTrack = AddTrack();
    CPattern* pAutomation = pTrack->GetAutomationPattern();
    for (const CNivoEvent& e : {Automation(100, 100, 1.0f), Automation(200, 200, 0.5f)})
        ASSERT_TRUE(SUCCEEDED(pAutomation->InsertEvent(e, FALSE, nullptr, FALSE, nullptr)));
    // The hooks are global, so a copy is kept, one function is replaced in a second copy, and the
    // first is put back below, before the comparison.
    const PatternInstanceHooks saved = GetPatternInstanceHooks();
    PatternInstanceHooks hooks = saved;
    // The hook is asked with the track's parameter handle, 200, not with the RPN number 5 that the
    // handle maps to.
    hooks.pfnIsAutomationRecording = RecordsParam200;
    SetPatternInstanceHooks(&hooks);
    const std::vector<Ev> events = Render(pTrack, 0, 960);
    SetPatternInstanceHooks(&saved);
    EXPECT_EQ((std::vector<Ev>{{100, NIVO_CONTROLLER, 0, 7, 127}}), events);
}

// The parameter is a plain one under TestMapping, so its automation ends in the track's own value
// and not in the queue; that is why the test reads GetParamValue.
TEST_F(TrackRenderTest, StartTakesTheAutomatedValueInForceAtThePosition)
{
    CTrack* pTrack = AddTrack();
    constexpr DWORD kVolume = 1;
    ASSERT_TRUE(pTrack->HasParam(kVolume));
    CPattern* pAutomation = pTrack->GetAutomationPattern();
    for (const CNivoEvent& e : {Automation(0, kVolume, 0.25f), Automation(2000, kVolume, 0.75f)})
        ASSERT_TRUE(SUCCEEDED(pAutomation->InsertEvent(e, FALSE, nullptr, FALSE, nullptr)));
    // At 1000 the point at 0 is the last one passed, so its 0.25 holds; the point at 2000 is still
    // ahead and must not be used.
    ASSERT_EQ(S_OK, pTrack->GetRenderer()->OnTransportStart(1000, m_context));
    float fValue = 0.0f;
    ASSERT_EQ(S_OK, pTrack->GetParamValue(kVolume, &fValue));
    EXPECT_FLOAT_EQ(0.25f, fValue);
    // Played on, the later point takes over.
    ASSERT_EQ(S_OK, pTrack->SeekRenderCursors(1000));
    // The window runs across 2000, which applies the second point. The returned events are
    // ignored, since a plain parameter adds none.
    Render(pTrack, 1000, 2400);
    ASSERT_EQ(S_OK, pTrack->GetParamValue(kVolume, &fValue));
    EXPECT_FLOAT_EQ(0.75f, fValue);
}

// The instance of 2880 ticks holds three passes of the 960 tick pattern, so the note at 720
// returns at 720 + 960 = 1680 and 720 + 1920 = 2640.
TEST_F(TrackRenderTest, ALoopedInstanceRepeatsItsPatternAcrossWindows)
{
    CTrack* pTrack = AddTrack();
    Place(pTrack, AddPattern({Note(0, 60), Note(720, 67)}, 960), 0, 2880);
    std::vector<Ev> all;
    // Steps of 500 do not divide 960, so passes begin in the middle of windows: the one from 500
    // to 1000 holds the end of the first pass and the start of the second. The last windows lie
    // past 2880 and must add nothing.
    for (LONG t0 = 0; t0 < 3840; t0 += 500)
    {
        std::vector<Ev> w = Render(pTrack, t0, t0 + 500);
        all.insert(all.end(), w.begin(), w.end());
    }
    const std::vector<Ev> expected = {{0, 0, 0, 60, 100},    {720, 0, 0, 67, 100},  {960, 0, 0, 60, 100},
                                      {1680, 0, 0, 67, 100}, {1920, 0, 0, 60, 100}, {2640, 0, 0, 67, 100}};
    EXPECT_EQ(expected, all);
}

TEST_F(TrackRenderTest, StartChasesControllersInForceAtThePosition)
{
    CTrack* pTrack = AddTrack();
    const CNivoEvent volume = Volume(0, 90);
    const CNivoEvent later = Volume(2000, 30);
    Place(pTrack, AddPattern({volume, Note(100, 60), later}), 0, 3840);
    CTrackRenderer* p = pTrack->GetRenderer();
    ASSERT_EQ(S_OK, p->OnTransportStart(1000, m_context));
    // No window is rendered: the start itself fills the queue. The value 90 set at 0 is sent with
    // the start time 1000, the note at 100 is not repeated, and the value at 2000 is not yet in
    // force.
    EXPECT_EQ((std::vector<Ev>{{1000, NIVO_CONTROLLER, 0, 7, 90}}), Events(p->GetOutputQueue()));
}

// The instance covers 960 to 1920 and the windows are 480 long, so two lie before it, two inside
// it and one after it.
TEST_F(TrackRenderTest, ATriggerKeyAnnouncesItsInstanceAndItsEntry)
{
    CTrack* pTrack = AddTrack();
    CPattern* pPattern = AddPattern({Note(0, 60)}, 960);
    pPattern->SetTriggerKey(36);
    Place(pTrack, pPattern, 960, 1920);
    std::vector<std::vector<Ev>> windows;
    for (LONG t0 = 0; t0 < 2400; t0 += 480)
        windows.push_back(Render(pTrack, t0, t0 + 480));
    ASSERT_EQ(5u, windows.size());
    // Before the instance: its placement without length, once.
    ASSERT_EQ(1u, windows[0].size());
    EXPECT_EQ(36, windows[0][0].nA);
    // Still ahead of the instance, but it was announced one window earlier, and the announcement
    // is not repeated.
    EXPECT_TRUE(windows[1].empty());
    // Entering it: the placement again (now with its length), then the pattern's own note.
    ASSERT_EQ(2u, windows[2].size());
    EXPECT_EQ(36, windows[2][0].nA);
    EXPECT_EQ(960, windows[2][0].lTime);
    // Both events fall on tick 960, so only the queue order shows that the announcement comes
    // before the pattern's own note.
    EXPECT_EQ((Ev{960, 0, 0, 60, 100}), windows[2][1]);
    EXPECT_TRUE(windows[3].empty());
    EXPECT_TRUE(windows[4].empty());
}

// A window scans only the instances that have not ended, yet edits made while the song plays
// reach the trigger announcements from the next window on, as they did when every window
// scanned the whole timeline: an instance inserted ahead is announced, then entered; one moved
// from behind the playhead to ahead of it is entered again; a pattern that gains a trigger key
// has its instance announced, then entered.
TEST_F(TrackRenderTest, TriggerAnnouncementsFollowEditsMadeWhilePlaying)
{
    struct Announced
    {
        // Start of the window that delivered the event, kept apart from the event's time because
        // an announcement made ahead carries the start of its instance: window 1440 delivers one
        // for 1920.
        LONG lWindow;
        LONG lTime;
        int nKey;
        bool operator==(const Announced& o) const { return lWindow == o.lWindow && lTime == o.lTime && nKey == o.nKey; }
    };
    enum EEdit
    {
        kInsertAhead,
        kMoveFromBehind,
        kPatternGainsKey
    };
    struct Case
    {
        const char* what;
        EEdit edit;
        std::vector<Announced> expected;
    };
    // An instance ahead gives two entries, one when it is announced and one when it is entered.
    // The moved one gives only the entry, since its pattern was already announced and played
    // earlier in the run.
    const Case cases[] = {
        {"an instance inserted ahead", kInsertAhead, {{1440, 1920, 36}, {1920, 1920, 36}}},
        {"an instance moved from behind to ahead", kMoveFromBehind, {{1920, 1920, 36}}},
        {"a pattern gaining a trigger key", kPatternGainsKey, {{1440, 2400, 40}, {2400, 2400, 40}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CTrack* pTrack = AddTrack();
        // Both patterns have no events, so any note in the queue must be a trigger announcement.
        CPattern* pKeyed = AddPattern({}, 480);
        pKeyed->SetTriggerKey(36);
        CPattern* pPlain = AddPattern({}, 480);
        Place(pTrack, pKeyed, 0, 480);
        Place(pTrack, pPlain, 2400, 2880);
        // Three windows bring the playhead to 1440, well past the end of the first instance at
        // 480, before the edit is made.
        for (LONG t0 = 0; t0 < 1440; t0 += 480)
            Render(pTrack, t0, t0 + 480);
        CTimeline* pTimeline = pTrack->GetTimeline();
        switch (c.edit)
        {
        case kInsertAhead:
            Place(pTrack, pKeyed, 1920, 2400);
            break;
        case kMoveFromBehind:
        {
            // The instance is changed as a copy and written back to its index. At 1920 it still
            // starts before the other one at 2400, so the timeline stays sorted without a new
            // insert.
            CPatternInstance moved;
            ASSERT_EQ(S_OK, pTimeline->CopyInstanceAt(0, &moved));
            ASSERT_TRUE(SUCCEEDED(moved.MoveTo(1920)));
            ASSERT_EQ(S_OK, pTimeline->Set(0, moved));
            break;
        }
        case kPatternGainsKey:
            pPlain->SetTriggerKey(40);
            break;
        }
        std::vector<Announced> announced;
        for (LONG t0 = 1440; t0 < 3360; t0 += 480)
        {
            for (const Ev& e : Render(pTrack, t0, t0 + 480))
            {
                if (e.lKind == NIVO_NOTE)
                    announced.push_back(Announced{t0, e.lTime, e.nA});
            }
        }
        EXPECT_EQ(c.expected, announced);
        pPlain->SetTriggerKey(-1);
    }
}

namespace
{
    // Rounds up to a multiple of 960 for times from 0 on: 100 becomes 1059 / 960 = 1 beat, that is
    // 960, while 960 itself stays 960.
    LONG SnapToBeat(LONG t) { return (t + 959) / 960 * 960; }
}

// With the snap, a launch at any tick from 1 to 960 begins at 960, so the notes at 0 and 480 sound
// at 960 and 1440. The cell plays once, so the windows up to 3100 add nothing more.
TEST_F(TrackRenderTest, ALaunchedGrooveCellPlaysFromTheNextBeat)
{
    PatternInstanceHooks hooks = GetPatternInstanceHooks();
    hooks.pfnSnapTriggerTime = SnapToBeat;
    SetPatternInstanceHooks(&hooks);
    CTrack* pTrack = AddTrack();
    pTrack->SetPlaySource(1);
    CPattern* pPattern = AddPattern({Note(0, 60), Note(480, 62)}, 960);
    CPatternInstanceGroove cell(pPattern);
    cell.SetLoopMode(CPatternInstanceGroove::LOOP_ONCE);
    // The cell is launched before it goes into the pane, so it is already running when the first
    // window is rendered.
    ASSERT_EQ(S_OK, cell.Trigger(1, 0));
    ASSERT_EQ(S_OK, pTrack->GetGroovePane()->Insert(0, cell));
    std::vector<Ev> all;
    for (LONG t0 = 100; t0 < 3000; t0 += 500)
    {
        std::vector<Ev> w = Render(pTrack, t0, t0 + 500);
        all.insert(all.end(), w.begin(), w.end());
    }
    EXPECT_EQ((std::vector<Ev>{{960, 0, 0, 60, 100}, {1440, 0, 0, 62, 100}}), all);
    SetPatternInstanceHooks(nullptr);
}

TEST_F(TrackRenderTest, ALaunchedGrooveCellSeeksAndChasesWithTheTimeline)
{
    CTrack* pTrack = AddTrack();
    pTrack->SetPlaySource(1);
    CPattern* pPattern = AddPattern({Volume(0, 90), Note(0, 60), Note(480, 62), Volume(600, 30)}, 960);
    CPatternInstanceGroove cell(pPattern);
    ASSERT_EQ(S_OK, cell.Trigger(1, 0));
    ASSERT_EQ(S_OK, pTrack->GetGroovePane()->Insert(0, cell));
    CTrackRenderer* p = pTrack->GetRenderer();
    // Launched at 0 and looping: one pass and a half.
    std::vector<Ev> played = Render(pTrack, 0, 1500);
    // The first pass gives all 4 events. The second gives the controller and the note at 960 and
    // the note at 1440; its last controller, at 1560, lies beyond the window.
    ASSERT_EQ(7u, played.size());
    EXPECT_EQ((Ev{1440, 0, 0, 62, 100}), played.back());

    // A locate back into the first pass plays on from there, not from where the cursor was.
    ASSERT_EQ(S_OK, pTrack->SeekRenderCursors(300));
    EXPECT_EQ((std::vector<Ev>{{480, 0, 0, 62, 100}, {600, NIVO_CONTROLLER, 0, 7, 30}}), Render(pTrack, 300, 700));

    // A start inside the second pass chases the controller in force there, after the loop.
    ASSERT_EQ(S_OK, p->OnTransportStart(1100, m_context));
    // Tick 1100 is 140 ticks into the second pass, where the value 90 from the pattern's start is
    // in force. The 30 sent at 600 belongs to the first pass and must not win.
    EXPECT_EQ((std::vector<Ev>{{1100, NIVO_CONTROLLER, 0, 7, 90}}), Events(p->GetOutputQueue()));
    ASSERT_EQ(S_OK, pTrack->SeekRenderCursors(1100));
    // Pattern times 480 and 600 are moved on by one pass of 960. The chased controller is not sent
    // again, because it lies before the window.
    EXPECT_EQ((std::vector<Ev>{{1440, 0, 0, 62, 100}, {1560, NIVO_CONTROLLER, 0, 7, 30}}), Render(pTrack, 1100, 1600));

    // A cell nobody launched chases nothing.
    CPatternInstanceGroove idle(pPattern);
    idle.SetSlot(1);
    ASSERT_EQ(S_OK, pTrack->GetGroovePane()->Insert(1, idle));
    // The stop goes to the cell held by the pane. With it stopped and the second one never
    // launched, the start finds no running cell to chase.
    pTrack->GetGroovePane()->at(0).Stop(-1, 0);
    ASSERT_EQ(S_OK, p->OnTransportStart(100, m_context));
    EXPECT_TRUE(Events(p->GetOutputQueue()).empty());
}

TEST_F(TrackRenderTest, TheContextComesFromTheTransportAndTheDocument)
{
    CPattern* pPattern = AddPattern({Note(0, 60)});
    ASSERT_EQ(S_OK, m_pDoc->SetSwing(0.5f));
    ASSERT_EQ(S_OK, m_pDoc->SetActivePattern(pPattern->GetId(), nullptr));
    ASSERT_EQ(S_OK, GetTransport()->SetPlayMode(TRACKRENDER_MODE_PATTERN));
    TrackRenderContext context;
    // Set to the opposite of the expected value, so the check below fails if BuildContext leaves
    // the field untouched.
    context.bCountInPending = TRUE;
    CTrackRenderer::BuildContext(m_pDoc, &context);
    EXPECT_FALSE(context.bCountInPending);
    EXPECT_EQ(GetTransport()->IsSongPlay(), context.bArrangementPlaying);
    // The mode counts once the transport plays (tests/engine/TrackPlaybackTest.cpp plays it).
    ASSERT_FALSE(GetTransport()->IsPlaying());
    EXPECT_EQ(0, context.lPlayMode);
    EXPECT_FLOAT_EQ(0.5f, context.fSwing);
    EXPECT_EQ(pPattern->GetId(), context.nActivePatternId);
}

namespace
{
    // Like the event form above but with the duration, which is what a step gate changes.
    struct Timed
    {
        LONG lTime;
        int nKey;
        DWORD dwDuration;
        bool operator==(const Timed& o) const { return lTime == o.lTime && nKey == o.nKey && dwDuration == o.dwDuration; }
    };
    std::ostream& operator<<(std::ostream& os, const Timed& t)
    {
        return os << "{" << t.lTime << ", " << t.nKey << ", " << t.dwDuration << "}";
    }
}

// Swing needs both the pattern's setting and the document's amount. A note at 240 has 80 ticks to
// go to 320, and half of that moves it to 280; 400 lies outside the range and stays.
TEST_F(TrackRenderTest, SwingAndStepGateAndFlamReachTheQueue)
{
    struct Case
    {
        const char* name;
        LONG lType;
        LONG lSwing;
        float fDocumentSwing;
        std::vector<CNivoEvent> notes;
        std::vector<Timed> expected;
    };
    CNivoEvent flam = Note(0, 60, 100, 240);
    flam.note.bFlam = 1;
    const Case cases[] = {
        // Off-beats between 160 and 320 of each 480 move halfway to 320.
        {"swing", 0, 2, 0.5f, {Note(0, 60), Note(240, 61), Note(400, 62), Note(720, 63)},
         {{0, 60, 120}, {280, 61, 120}, {400, 62, 120}, {760, 63, 120}}},
        // Step pattern: gate 120 of a 240 step; the flagged note sounds again 120 later.
        {"step gate and flam", 2, 0, 0.0f, {flam, Note(480, 62, 100, 240)}, {{0, 60, 120}, {120, 60, 120}, {480, 62, 120}}},
    };
    for (const Case& c : cases)
    {
        CTrack* pTrack = AddTrack();
        CPattern* pPattern = nullptr;
        // Created here and not through AddPattern, because that helper makes patterns of type 0
        // only.
        ASSERT_EQ(S_OK, CPattern::Create(m_nNextPattern++, c.lType, &pPattern));
        ASSERT_EQ(S_OK, pPattern->SetDuration(960));
        if (c.lSwing)
        {
            ASSERT_EQ(S_OK, pPattern->SetSwing(c.lSwing));
        }
        if (c.lType == 2)
        {
            ASSERT_EQ(S_OK, pPattern->SetStepGate(120));
            ASSERT_EQ(S_OK, pPattern->SetStepFlam(120));
        }
        for (const CNivoEvent& e : c.notes)
            ASSERT_TRUE(SUCCEEDED(pPattern->InsertEvent(e, FALSE, nullptr, FALSE, nullptr)));
        ASSERT_EQ(S_OK, m_pDoc->AddPattern(pPattern, nullptr));
        Place(pTrack, pPattern, 0, 960);
        m_context.fSwing = c.fDocumentSwing;
        std::vector<Timed> all;
        // Windows of 100 ticks put the second stroke of the flam, at 120, in the window after the
        // one that holds its note, so it has to survive the window edge.
        for (LONG t0 = 0; t0 < 960; t0 += 100)
        {
            ASSERT_EQ(0, pTrack->GetRenderer()->RenderWindow(t0, t0 + 100, m_context));
            CNivoEventQueue* pQueue = pTrack->GetRenderer()->GetOutputQueue();
            for (LONG i = 0; i < pQueue->GetCount(); ++i)
            {
                // The note fields are read without looking at the kind, which holds only as long
                // as the cases contain nothing but notes.
                NivoEvent e;
                pQueue->GetAt(i, &e);
                all.push_back({e.lTime, e.note.bKey, e.note.dwDuration});
            }
        }
        EXPECT_EQ(c.expected, all) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// The render path's rules: no allocation and no blocking lock once warmed up, and a window
// larger than the lists is cut, never grown (engine/README.md).

TEST_F(TrackRenderTest, WarmedUpWindowsAndTransportNoticesNeitherAllocateNorWait)
{
    // The material brings together notes, a loop, a controller, a patch change, mapped automation,
    // a trigger key and a layer, so that these paths all run while allocations are being counted.
    CTrack* pMaster = AddTrack();
    CTrack* pLayer = AddLayer(pMaster);
    CNivoEvent volume(NIVO_CONTROLLER);
    volume.SetTime(100);
    volume.controller.bNumber = 7;
    volume.controller.bValue = 90;
    CNivoEvent patch(NIVO_PATCH);
    patch.SetTime(300);
    patch.patch.bPatch = 5;
    patch.patch.nBank = -1;
    Place(pMaster, AddPattern({Note(0, 60), volume, Automation(200, 100, 0.5f), patch, Automation(400, 200, 0.25f),
                               Note(480, 62)}, 960),
          0, 15360);
    CPattern* pTriggered = AddPattern({Note(0, 48)}, 960);
    pTriggered->SetTriggerKey(36);
    Place(pMaster, pTriggered, 1920, 3840);
    Place(pLayer, AddPattern({Note(240, 72)}, 960), 0, 15360);
    // The master's own automation, played and chased. (Envelopes of plain parameters end in
    // the plug-ins' own envelope lists, whose locks and storage are the plug-ins'.)
    for (const CNivoEvent& e : {Automation(150, 100, 0.5f), Automation(350, 300, 0.75f), Automation(2500, 100, 0.25f)})
        ASSERT_TRUE(SUCCEEDED(pMaster->GetAutomationPattern()->InsertEvent(e, FALSE, nullptr, FALSE, nullptr)));
    // The chase collects into an arena, as the data renderer gives it.
    std::vector<std::byte> arenaBytes(64 * 1024);
    // The null resource behind the buffer throws instead of turning to the heap, so a chase that
    // needs more than the 64 KiB fails rather than allocating unnoticed.
    std::pmr::monotonic_buffer_resource arena(arenaBytes.data(), arenaBytes.size(), std::pmr::null_memory_resource());
    m_context.pChaseMemory = &arena;
    LONG lSent = 0;
    // An ASSERT in here leaves only the lambda, so the test goes on to its final checks after a
    // failure.
    auto play = [&](LONG lStart) {
        // Makes the whole buffer available again, so each start chases into an empty arena and the
        // plays do not add up.
        arena.release();
        ASSERT_TRUE(SUCCEEDED(pMaster->OnStart(lStart, m_context)));
        for (LONG t = lStart; t < lStart + 3840; t += 120)
        {
            ASSERT_EQ(S_OK, pMaster->RenderWindow(t, t + 120, m_context));
            // The layer is called directly as well; it must succeed and stay silent, as its events
            // are rendered with the master.
            ASSERT_EQ(S_OK, pLayer->RenderWindow(t, t + 120, m_context));
            lSent += pMaster->GetRenderer()->GetOutputQueue()->GetCount();
        }
        ASSERT_EQ(S_OK, pMaster->OnLoop(lStart, lStart + 3840));
        ASSERT_EQ(S_OK, pMaster->SeekRenderCursors(lStart + 960));
        ASSERT_EQ(S_OK, pMaster->OnStop(lStart + 960));
    };
    // The first run may allocate while lists grow to their size. The Take that follows throws its
    // counts away, so only the two later runs are measured.
    play(0);
    RenderChecks::Take();
    play(480);
    // 1000 is not a multiple of 120, so these windows cut the patterns at other places than the
    // first two runs did.
    play(1000);
    const RENDER_CHECK_COUNTS counts = RenderChecks::Take();
    // Without this, the zero counts below would also pass if nothing had been rendered at all.
    EXPECT_GT(lSent, 0);
    EXPECT_EQ(0, counts.llAllocations);
    EXPECT_EQ(0, counts.llBlockingWaits);
    EXPECT_EQ(0, pMaster->GetRenderer()->GetDroppedEventCount());
}

// The test relies on kEventCapacity being below 700; otherwise nothing would be cut.
TEST_F(TrackRenderTest, AWindowBeyondTheListsCapacityIsCutAndCountedWithoutAllocating)
{
    CTrack* pTrack = AddTrack();
    // 700 notes in the first ten ticks of each pass.
    std::vector<CNivoEvent> notes;
    // Times run from 0 to 9 and keys from 30 to 99, so no two notes share both time and key and
    // none can be taken for a duplicate.
    for (int i = 0; i < 700; ++i)
        notes.push_back(Note(i % 10, 30 + i / 10));
    Place(pTrack, AddPattern(notes, 960), 0, 15360);
    CTrackRenderer* p = pTrack->GetRenderer();
    Render(pTrack, 0, 120);
    RenderChecks::Take();
    // Starts at 960, the second pass of the loop, and so meets the same 700 notes with lists that
    // have already been filled once.
    std::vector<Ev> events = Render(pTrack, 960, 1080);
    const RENDER_CHECK_COUNTS counts = RenderChecks::Take();
    EXPECT_EQ(0, counts.llAllocations);
    EXPECT_EQ(0, counts.llBlockingWaits);
    // Each of the two windows kept the list's capacity and dropped the rest.
    EXPECT_EQ(static_cast<size_t>(CTrackRenderer::kEventCapacity), events.size());
    // The count adds up over windows and is not reset by a new one, hence the factor 2 for the
    // first and the second pass.
    EXPECT_EQ(2 * (700 - CTrackRenderer::kEventCapacity), p->GetDroppedEventCount());
    // Sized for it off the render path, the next pass plays whole.
    ASSERT_EQ(S_OK, p->ReserveEvents(1024));
    // Room for 1024 events covers the 700 of the third pass. The reserve is made between windows
    // because growing the lists may allocate.
    EXPECT_EQ(700u, Render(pTrack, 1920, 2040).size());
}
