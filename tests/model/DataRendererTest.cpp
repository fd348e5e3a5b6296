/*
 * Checks how a renderer hands each time window of a document to its tracks, first with probe
 * tracks that log their calls and fail on request, then with real patterns, layers and a playing
 * transport. The probes write to one log shared through the fixture, so a test sets a failure on a
 * probe, renders, and reads the visiting order from the log. The later tests take the graph lock
 * by trying it, render and unlock, at first on the test's own thread and finally on a second one
 * while commands change the tracks. A renderer gets its document once that is set up and is
 * detached before the document is released.
 */
#include "CCommandHistory.h"
#include "CDataRenderer.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CNivoEventQueue.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTrackRenderer.h"
#include "InstrumentClassIds.h"
#include "CTransport.h"
#include "RenderChecks.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    // A track that records what it was asked and fails its render window on request (as a patch
    // event on a track without synth would).
    class CProbeTrack : public CTrack
    {
    public:
        CProbeTrack(CMidiDoc* pDocument, short nId, std::vector<short>* pLog) : CTrack(pDocument, nId), m_pLog(pLog) {}
        HRESULT RenderWindow(LONG, LONG, const TrackRenderContext&) override
        {
            // The ID is logged before the throw or the failing return, so the log counts the
            // attempts and not the successes.
            m_pLog->push_back(GetId());
            if (m_bThrow)
                throw static_cast<long>(E_ABORT);
            return m_hrRender;
        }
        // Shares m_hrRender with RenderWindow but ignores m_bThrow, so input can be made to fail
        // by result only.
        HRESULT ProcessInput(LONG) override
        {
            m_pLog->push_back(GetId());
            return m_hrRender;
        }
        HRESULT m_hrRender = S_OK;
        bool m_bThrow = false;
        // Borrowed from the fixture, whose log outlives the tracks: TearDown releases the document
        // while the fixture's members still exist.
        std::vector<short>* m_pLog;
    };

    class DataRendererTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Restarts the ID counters, so the IDs of a test do not depend on the tests run before
            // it in the same process.
            CMidiDoc::ResetIdCounters();
            ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&m_pDoc));
            for (int i = 0; i < 3; ++i)
            {
                // IDs are drawn in creation order, which lets the tests use m_tracks as the
                // expected visiting order.
                auto* pTrack = new CProbeTrack(m_pDoc, m_pDoc->NextTrackId(), &m_log);
                ASSERT_EQ(S_OK, pTrack->Init());
                ASSERT_EQ(S_OK, m_pDoc->AddTrack(pTrack, nullptr));
                m_tracks.push_back(pTrack);
            }
            m_renderer.SetDocument(m_pDoc);
        }
        void TearDown() override
        {
            // The renderer lets go of the document first; otherwise it would still point to it
            // after the release below.
            m_renderer.SetDocument(nullptr);
            CMidiDoc::ReleaseMidiDoc(&m_pDoc);
            DestroyTransport();
        }

        CMidiDoc* m_pDoc = nullptr;
        CDataRenderer m_renderer;
        std::vector<short> m_log;
        // Plain pointers for setting failures and reading IDs. The tests do not delete them, and
        // they are not to be used after TearDown has released the document.
        std::vector<CProbeTrack*> m_tracks;
    };
}

TEST_F(DataRendererTest, WithoutDocumentEveryOperationSucceeds)
{
    // A local renderer that was given no document, unlike the fixture's, which SetUp has already
    // attached to one.
    CDataRenderer renderer;
    EXPECT_EQ(S_OK, renderer.Locate(0));
    EXPECT_EQ(S_OK, renderer.OnStart(0));
    EXPECT_EQ(S_OK, renderer.OnStop(0));
    EXPECT_EQ(S_OK, renderer.OnLoop(0, 960));
    EXPECT_EQ(S_OK, renderer.NotifyPlayState(1));
    EXPECT_EQ(S_OK, renderer.ProcessInput(0));
    EXPECT_EQ(S_OK, renderer.RenderEvents(0, 960));
    EXPECT_EQ(S_OK, renderer.NotifyChains(0));
}

TEST_F(DataRendererTest, TracksAreVisitedInAscendingIdOrder)
{
    EXPECT_EQ(S_OK, m_renderer.RenderEvents(0, 960));
    std::vector<short> want = {m_tracks[0]->GetId(), m_tracks[1]->GetId(), m_tracks[2]->GetId()};
    // Comparing whole vectors checks the order and also that each track was asked exactly once.
    EXPECT_EQ(want, m_log);
}

// A failure can reach the renderer as a result or as a thrown long. Both must come back as the
// return value of RenderEvents, count as one failure and leave the other tracks running.
TEST_F(DataRendererTest, OneTracksFailureIsConfinedToThatTrack)
{
    struct Case
    {
        HRESULT hr;
        bool bThrow;
        HRESULT want;
    };
    // The second case keeps S_OK as the track's result, so the E_ABORT it expects can come from
    // the exception alone.
    for (Case c : {Case{E_FAIL, false, E_FAIL}, Case{S_OK, true, E_ABORT}})
    {
        m_log.clear();
        // Taking the count also resets it; the value is dropped here so that each case starts from
        // zero.
        m_renderer.TakeFailureCount();
        // The failure sits on the first track visited, so that two tracks are still to come when
        // it happens.
        m_tracks[0]->m_hrRender = c.hr;
        m_tracks[0]->m_bThrow = c.bThrow;
        EXPECT_EQ(c.want, m_renderer.RenderEvents(0, 960));
        // The later tracks still rendered their window.
        ASSERT_EQ(3u, m_log.size());
        EXPECT_EQ(m_tracks[2]->GetId(), m_log.back());
        EXPECT_EQ(1, m_renderer.TakeFailureCount());
    }
    // Both switches go back to normal, because ProcessInput returns m_hrRender too and would fail
    // along with the rendering.
    m_tracks[0]->m_bThrow = false;
    m_tracks[0]->m_hrRender = S_OK;
    m_log.clear();
    EXPECT_EQ(S_OK, m_renderer.ProcessInput(0));
    EXPECT_EQ(3u, m_log.size());
    EXPECT_EQ(0, m_renderer.TakeFailureCount());
}

// Stands outside the fixture because it needs real tracks rather than probes, so it builds and
// takes down the document and the transport itself.
TEST(DataRendererPlayTest, AWindowReachesTheTracksOutputQueueWhileTheSongPlays)
{
    CMidiDoc::ResetIdCounters();
    ASSERT_NE(nullptr, GetTransport());
    CMidiDoc* pDoc = nullptr;
    ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&pDoc));
    // The first track has no instrument and its pattern holds a patch change.
    CTrack* pSynthless = nullptr;
    ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_SynthlessTrack, u"", &pSynthless));
    ASSERT_EQ(S_OK, pDoc->AddTrack(pSynthless, nullptr));
    CPattern* pPatchPattern = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(1, 0, &pPatchPattern));
    ASSERT_EQ(S_OK, pPatchPattern->SetDuration(1920));
    CNivoEvent patch(NIVO_PATCH);
    patch.SetTime(0);
    ASSERT_TRUE(SUCCEEDED(pPatchPattern->InsertEvent(patch, FALSE, nullptr, FALSE, nullptr)));
    ASSERT_EQ(S_OK, pDoc->AddPattern(pPatchPattern, nullptr));
    CPatternInstance patchInstance(pPatchPattern);
    ASSERT_EQ(S_OK, pSynthless->GetTimeline()->Insert(0, patchInstance));
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), nullptr, u"", &pTrack));
    ASSERT_EQ(S_OK, pDoc->AddTrack(pTrack, nullptr));
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(0, 0, &pPattern));
    ASSERT_EQ(S_OK, pPattern->SetDuration(1920));
    CNivoEvent note(NIVO_NOTE);
    // The note starts at 0, inside the window 0 to 960 rendered below, so one pass is enough to
    // bring it to the output queue.
    note.SetTime(0);
    note.note.bKey = 60;
    note.note.bVelocity = 100;
    note.note.dwDuration = 120;
    ASSERT_TRUE(SUCCEEDED(pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr)));
    ASSERT_EQ(S_OK, pDoc->AddPattern(pPattern, nullptr));
    CPatternInstance instance(pPattern);
    ASSERT_EQ(S_OK, pTrack->GetTimeline()->Insert(0, instance));

    CMidiDoc::SetOpenDocument(pDoc);
    CDataRenderer renderer;
    renderer.SetDocument(pDoc);
    CTrackRenderer* pTrackRenderer = pTrack->GetRenderer();
    ASSERT_NE(nullptr, pTrackRenderer);
    // Stopped: nothing of the arrangement plays.
    EXPECT_EQ(S_OK, renderer.RenderEvents(0, 960));
    // The window already covers the note at 0, so an empty queue shows that the stopped state held
    // it back and not its position.
    EXPECT_EQ(0, pTrackRenderer->GetOutputQueue()->GetCount());
    // Play is switched on before the renderer is located back to 0, and then the same window is
    // rendered a second time.
    GetTransport()->SetPlayState(TRUE, TRUE);
    EXPECT_EQ(S_OK, renderer.Locate(0));
    // The patch fails on the first track only: the second track still renders its note.
    EXPECT_TRUE(FAILED(renderer.RenderEvents(0, 960)));
    EXPECT_GT(pTrackRenderer->GetOutputQueue()->GetCount(), 0);
    // The count was not taken after the stopped pass, so a total of one also proves that the patch
    // did not fail there.
    EXPECT_EQ(1, renderer.TakeFailureCount());
    GetTransport()->SetPlayState(FALSE, FALSE);
    renderer.SetDocument(nullptr);
    CMidiDoc::SetOpenDocument(nullptr);
    CMidiDoc::ReleaseMidiDoc(&pDoc);
    DestroyTransport();
}

// ---------------------------------------------------------------------------------------------
// The pass as the transport runs it: under the document's graph lock (tried), on its own thread.

namespace
{
    // Builds a pattern of 16 notes, one each 60 from 0 to 900, with rising keys: the note at 900
    // gets key 48 + 15 = 63. Each lasts 30 and so ends before the next begins. The pattern is
    // added to the document before it is returned, and the tracks only refer to it.
    CPattern* MakeNotePattern(CMidiDoc* pDoc, short nId)
    {
        CPattern* pPattern = nullptr;
        EXPECT_EQ(S_OK, CPattern::Create(nId, 0, &pPattern));
        EXPECT_EQ(S_OK, pPattern->SetDuration(960));
        for (LONG t = 0; t < 960; t += 60)
        {
            CNivoEvent note(NIVO_NOTE);
            note.SetTime(t);
            note.note.bKey = static_cast<BYTE>(48 + t / 60);
            note.note.bVelocity = 100;
            note.note.dwDuration = 30;
            EXPECT_TRUE(SUCCEEDED(pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr)));
        }
        CNivoEvent volume(NIVO_CONTROLLER);
        volume.SetTime(10);
        volume.controller.bNumber = 7;
        volume.controller.bValue = 100;
        EXPECT_TRUE(SUCCEEDED(pPattern->InsertEvent(volume, FALSE, nullptr, FALSE, nullptr)));
        EXPECT_EQ(S_OK, pDoc->AddPattern(pPattern, nullptr));
        return pPattern;
    }

    // A new track (a layer of the master when one is given) playing the pattern, not yet in the
    // document.
    CTrack* MakePlayingTrack(CMidiDoc* pDoc, CPattern* pPattern, CTrack* pMaster)
    {
        CTrack* pTrack = nullptr;
        if (pMaster)
            EXPECT_EQ(S_OK, CTrack::CreateLayerTrack(pDoc, pDoc->NextTrackId(), pMaster, &pTrack));
        else
            EXPECT_EQ(S_OK, CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), nullptr, u"", &pTrack));
        // The EXPECT above does not leave the function, so a failed creation gets here; the edit
        // loop turns the null into E_OUTOFMEMORY.
        if (!pTrack)
            return nullptr;
        CPatternInstance instance(pPattern);
        // The end is the largest LONG, so the instance also spans windows far beyond the pattern's
        // duration of 960, such as those from 3000 on.
        instance.SetEnd(0x7FFFFFFF);
        instance.SetStart(0);
        EXPECT_EQ(S_OK, pTrack->GetTimeline()->Insert(0, instance));
        return pTrack;
    }

    class DataRendererPassTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            CMidiDoc::ResetIdCounters();
            ASSERT_NE(nullptr, GetTransport());
            ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&m_pDoc));
            CMidiDoc::SetOpenDocument(m_pDoc);
            m_pPattern = MakeNotePattern(m_pDoc, 0);
            m_renderer.SetDocument(m_pDoc);
            // Play starts last, when the document, the pattern and the renderer are all in place.
            GetTransport()->SetPlayState(TRUE, TRUE);
        }
        void TearDown() override
        {
            GetTransport()->SetPlayState(FALSE, FALSE);
            m_renderer.SetDocument(nullptr);
            // The history is emptied while the document still exists, because its commands hold
            // tracks that were taken out of that document.
            m_history.Clear();
            CMidiDoc::SetOpenDocument(nullptr);
            CMidiDoc::ReleaseMidiDoc(&m_pDoc);
            DestroyTransport();
        }

        // One window as the transport's render pass runs it: nothing when the graph lock is busy.
        BOOL RenderWindow(LONG t0, LONG t1)
        {
            CCritSecPtr& graph = m_pDoc->GetGraphLock();
            // A busy lock makes the call return FALSE at once instead of waiting, and the caller
            // decides whether to try the window again.
            if (!graph.TryLock())
                return FALSE;
            // EXPECT rather than ASSERT: an ASSERT would return on failure and leave the graph
            // lock held.
            EXPECT_TRUE(SUCCEEDED(m_renderer.RenderEvents(t0, t1)));
            graph.Unlock();
            return TRUE;
        }

        CMidiDoc* m_pDoc = nullptr;
        CPattern* m_pPattern = nullptr;
        CDataRenderer m_renderer;
        CCommandHistory m_history;
    };
}

TEST_F(DataRendererPassTest, AWarmedUpPassNeitherAllocatesNorWaits)
{
    CTrack* pMaster = MakePlayingTrack(m_pDoc, m_pPattern, nullptr);
    ASSERT_EQ(S_OK, m_pDoc->AddTrack(pMaster, nullptr));
    ASSERT_EQ(S_OK, m_pDoc->AddTrack(MakePlayingTrack(m_pDoc, m_pPattern, pMaster), nullptr));
    ASSERT_EQ(S_OK, m_pDoc->AddTrack(MakePlayingTrack(m_pDoc, m_pPattern, nullptr), nullptr));
    // Plays 1920 in windows of 23 in the order of a real run: locate, start, input and window in
    // turn, loop, stop. The step does not divide the length: the 84th window runs from 1909 to
    // 1932, across the end.
    auto play = [&](LONG lStart) {
        ASSERT_EQ(S_OK, m_renderer.Locate(lStart));
        ASSERT_EQ(S_OK, m_renderer.OnStart(lStart));
        for (LONG t = lStart; t < lStart + 1920; t += 23)
        {
            ASSERT_EQ(S_OK, m_renderer.ProcessInput(t));
            ASSERT_TRUE(RenderWindow(t, t + 23));
        }
        ASSERT_EQ(S_OK, m_renderer.OnLoop(lStart, lStart + 1920));
        ASSERT_EQ(S_OK, m_renderer.OnStop(lStart + 1920));
    };
    play(0);
    // Drops what the set-up and the first run counted. That run is the warm-up, in which
    // allocations are still allowed; the two after it start elsewhere and must manage without.
    RenderChecks::Take();
    play(100);
    play(3000);
    const RENDER_CHECK_COUNTS counts = RenderChecks::Take();
    EXPECT_EQ(0, counts.llAllocations);
    EXPECT_EQ(0, counts.llBlockingWaits);
    EXPECT_EQ(0, m_renderer.TakeFailureCount());
}

TEST_F(DataRendererPassTest, RenderingGoesOnWhileTracksAndLayersAreAddedDeletedAndUndone)
{
    // A short history makes commands drop out during the test, so tracks are also deleted while
    // the other thread renders.
    m_history.SetDepth(6);
    std::atomic<bool> bStop{false};
    std::atomic<long> lWindows{0};
    std::atomic<long> lEdits{0};
    // A few windows per edit, as a device asks for buffers at its pace: the edits never wait
    // long for the graph lock.
    std::thread audio([&] {
        LONG t = 0;
        long lSeen = -1;
        int nThisEdit = 0;
        while (!bStop.load())
        {
            const long lNow = lEdits.load();
            if (lNow != lSeen)
            {
                lSeen = lNow;
                nThisEdit = 0;
            }
            // At most four windows per edit. A window refused by the busy lock is not counted and
            // t stays put, so the same window is tried again.
            if (nThisEdit < 4 && RenderWindow(t, t + 23))
            {
                lWindows.fetch_add(1);
                ++nThisEdit;
                // Wraps the position round: after the window at 15341, the sum 15364 becomes 4.
                t = (t + 23) % 15360;
            }
            std::this_thread::yield();
        }
    });
    // Commands that add tracks and layers of them, delete masters and layers alike, and are
    // undone and redone; old ones fall out of the history (their tracks are deleted then). Run
    // under the thread sanitizer, the pass and the edits share nothing unguarded.
    std::vector<short> ids;
    HRESULT hrEdits = S_OK;
    // The edits begin once the pass runs: started late on a busy machine, it could otherwise
    // find them all done.
    EXPECT_TRUE(Waits::Until([&] { return lWindows.load() > 0; }));
    // One edit, chosen by i % 4: 0 adds a track, 1 adds a track or a layer, 2 removes one, 3
    // submits an empty command and then undoes. With 40 tracks or more, rounds 0 and 1 remove as
    // well.
    auto edit = [&](int i) -> HRESULT {
        CMvCommand* pCommand = nullptr;
        HRESULT hr = CMvCommand::Open(&pCommand, m_pDoc, CString(u"Edit"), 0);
        if (FAILED(hr))
            return hr;
        const bool bAdd = i % 4 < 2 && m_pDoc->GetTrackCount() < 40;
        if (bAdd)
        {
            CTrack* pMaster = nullptr;
            for (short nId : ids)
            {
                CTrack* p = nullptr;
                // IDs stay in the list after a removal or an undo, so each is looked up again. Of
                // the masters that match, the last one wins.
                if (i % 4 == 1 && m_pDoc->GetTrack(nId, &p) == S_OK && p && !p->IsLayer() && (i + nId) % 3 == 0)
                    pMaster = p;
            }
            CTrack* pTrack = MakePlayingTrack(m_pDoc, m_pPattern, pMaster);
            hr = pTrack ? m_pDoc->AddTrack(pTrack, pCommand) : E_OUTOFMEMORY;
            if (SUCCEEDED(hr))
                ids.push_back(pTrack->GetId());
        }
        else if (i % 4 != 3 && !ids.empty())
        {
            const short nId = ids[static_cast<size_t>(i) % ids.size()];
            CTrack* p = nullptr;
            // When the track is already gone, hr keeps the success from Open and the command is
            // submitted without a change.
            if (m_pDoc->GetTrack(nId, &p) == S_OK)
                hr = m_pDoc->RemoveTrack(nId, pCommand);
        }
        if (FAILED(hr))
        {
            pCommand->CancelAndDelete();
            return hr;
        }
        hr = pCommand->Submit(&m_history);
        if (SUCCEEDED(hr) && i % 4 == 3)
        {
            m_history.Undo();
            m_history.Undo();
            // Rounds 3 and 11 redo one of the two undone steps, while 7 and 15 leave both undone,
            // so the next command follows an undo.
            if (i % 8 == 3)
                m_history.Redo();
        }
        return hr;
    };
    for (int i = 0; i < 300 && SUCCEEDED(hrEdits); ++i)
    {
        hrEdits = edit(i);
        // The transport's state changes under the pass too, as play, stop and the modes do.
        GetTransport()->SetPlayMode(i % 3 == 0 ? TRACKRENDER_MODE_PATTERN : 0);
        GetTransport()->SetPlayState(TRUE, i % 5 != 0);
        // Raising the count after the edit grants the other thread its next four windows.
        lEdits.fetch_add(1);
    }
    bStop.store(true);
    // The thread uses this function's locals by reference, so it is joined before the results are
    // checked. Until then failures go to hrEdits or an EXPECT, because leaving with a joinable
    // thread would end the process.
    audio.join();
    EXPECT_TRUE(SUCCEEDED(hrEdits));
    EXPECT_GT(lWindows.load(), 0);
    // Every track left in the document still renders.
    EXPECT_TRUE(RenderWindow(0, 960));
    EXPECT_EQ(0, m_renderer.TakeFailureCount());
}
