// The groove matrix's model on a document: its stored settings (class 0x6027 with its four
// versions, byte for byte, and the bad values it mends on loading), the snapping of a trigger
// time, the clicks on cells and grooves in both trigger modes, the trigger queue shared by the
// render, UI and MIDI threads, and what the model tells its views' listener; no window is made.

#include "EditFixture.h"
#include "TestMemStream.h"

#include "CGroovePane.h"
#include "CGroovePaneGrooveNames.h"
#include "CGroovePaneList.h"
#include "CGrooveTriggerQueue.h"
#include "CTimeGrid.h"
#include "IJovPersist.h"
#include "IGrooveMatrixListener.h"
#include "CGroovePaneRecorder.h"
#include "CoreShellHooks.h"
#include "PatternInstanceHooks.h"

#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
    // A listener without views: what the groove views install in the model.
    struct NoViews : IGrooveMatrixListener
    {
        void OnGrooveCellChanged(LONG) override {}
        void OnGrooveChanged(int) override {}
        void OnGrooveColumnsChanged(BOOL) override {}
    };

    // A listener that notes what it is told, as "cell 12", "groove 3", "columns width".
    struct NotingListener : IGrooveMatrixListener
    {
        void OnGrooveCellChanged(LONG lInstanceId) override { heard.push_back("cell " + std::to_string(lInstanceId)); }
        void OnGrooveChanged(int nGroove) override { heard.push_back("groove " + std::to_string(nGroove)); }
        void OnGrooveColumnsChanged(BOOL bWidth) override { heard.push_back(bWidth ? "columns width" : "columns"); }
        std::vector<std::string> Take() { return std::exchange(heard, {}); }

        std::vector<std::string> heard;
    };

    // The stored form, built by hand from the layout: little-endian integers, chunks of a 64-bit
    // length (header included) and a tag (class << 16 | version).
    struct Bytes
    {
        std::vector<BYTE> b;
        Bytes& I32(LONG v)
        {
            for (int i = 0; i < 4; ++i)
                b.push_back(static_cast<BYTE>((static_cast<DWORD>(v) >> (8 * i)) & 0xFF));
            return *this;
        }
        Bytes& Text(const char* psz)
        {
            const size_t n = std::strlen(psz) + 1;
            I32(static_cast<LONG>(n));
            b.insert(b.end(), psz, psz + n);
            return *this;
        }
        Bytes& Chunk(WORD wClass, WORD wVersion, const Bytes& payload)
        {
            const ULONGLONG cb = 12 + payload.b.size();
            for (int i = 0; i < 8; ++i)
                b.push_back(static_cast<BYTE>((cb >> (8 * i)) & 0xFF));
            const DWORD dwTag = MakePersistTag(wClass, wVersion);
            for (int i = 0; i < 4; ++i)
                b.push_back(static_cast<BYTE>((dwTag >> (8 * i)) & 0xFF));
            b.insert(b.end(), payload.b.begin(), payload.b.end());
            return *this;
        }
    };

    struct Layout
    {
        LONG lCurrent, lFirst, lSnapOn, lGrid;
        std::vector<const char*> names;
        LONG lWidth;
        Bytes extraSubChunk;   // appended after version 3 (a newer program's), empty for none
        WORD wOuterVersion = 3;
    };

    // The payload of each sub-chunk of a stored matrix, by version.
    std::map<WORD, std::vector<BYTE>> SubChunks(const std::vector<BYTE>& stored)
    {
        std::map<WORD, std::vector<BYTE>> out;
        auto u64 = [&](size_t at) {
            ULONGLONG v = 0;
            for (int i = 7; i >= 0; --i)
                v = (v << 8) | stored[at + i];
            return v;
        };
        for (size_t at = 12; at + 12 <= stored.size();)
        {
            const size_t cb = static_cast<size_t>(u64(at));
            if (cb < 12 || at + cb > stored.size())
                break;
            const WORD wVersion = static_cast<WORD>(stored[at + 8] | (stored[at + 9] << 8));
            out[wVersion].assign(stored.begin() + static_cast<std::ptrdiff_t>(at + 12),
                                 stored.begin() + static_cast<std::ptrdiff_t>(at + cb));
            at += cb;
        }
        return out;
    }

    std::vector<BYTE> Stored(const Layout& l)
    {
        Bytes names;
        names.I32(static_cast<LONG>(l.names.size()));
        for (const char* psz : l.names)
            names.Text(psz);
        Bytes v0;
        v0.I32(l.lCurrent).I32(0).I32(l.lFirst).I32(l.lSnapOn).I32(l.lGrid).Chunk(0x6028, 0, names);
        Bytes inner;
        inner.Chunk(0x6027, 0, v0).Chunk(0x6027, 1, Bytes()).Chunk(0x6027, 2, Bytes());
        inner.Chunk(0x6027, 3, Bytes().I32(l.lWidth));
        inner.b.insert(inner.b.end(), l.extraSubChunk.b.begin(), l.extraSubChunk.b.end());
        return Bytes().Chunk(0x6027, l.wOuterVersion, inner).b;
    }

    class GroovePaneModelTest : public EditFixture
    {
    protected:
        void SetUp() override
        {
            EditFixture::SetUp();
            m_pPane = GetGroovePane();
            ASSERT_EQ(m_pDoc, m_pPane->GetDocument());
        }
        void TearDown() override
        {
            ReleaseGroovePane();
            EditFixture::TearDown();
        }

        std::vector<BYTE> Save()
        {
            CTestMemStream stream;
            EXPECT_EQ(S_OK, m_pPane->GetPersist()->Save(&stream, TRUE));
            return stream.Data();
        }
        HRESULT Load(const std::vector<BYTE>& bytes)
        {
            CTestMemStream stream(bytes);
            return m_pPane->GetPersist()->Load(&stream);
        }

        // A track with a cell of a one-bar pattern in each of the grooves.
        CTrack* TrackWithCells(const std::vector<LONG>& grooves)
        {
            CTrack* pTrack = AddTrack();
            for (LONG lGroove : grooves)
            {
                CPatternInstanceGroove cell(AddPattern(m_nNextPattern++, 3840, {0}));
                cell.SetSlot(lGroove);
                EXPECT_EQ(S_OK, pTrack->GetGroovePane()->Insert(static_cast<int>(pTrack->GetGroovePane()->size()), cell));
            }
            return pTrack;
        }
        static CPatternInstanceGroove* Cell(CTrack* pTrack, LONG lGroove)
        {
            return pTrack->GetGrooveInstanceInSlot(lGroove);
        }

        CGroovePane* m_pPane = nullptr;
        NoViews m_views;
        short m_nNextPattern = 0;
    };
}

TEST_F(GroovePaneModelTest, StoresItsSettingsInTheFourVersionsByteForByte)
{
    m_pPane->AppendGrooveName(CString(u"Intro"));
    m_pPane->AppendGrooveName(CString());
    m_pPane->AppendGrooveName(CString(u"Drop"));
    m_pPane->SetCurrentGroove(2);
    m_pPane->SetFirstVisibleGroove(1);
    m_pPane->SetTriggerGrid(CTimeGrid::kQuarterNote);
    m_pPane->SetTriggerSnapOn(FALSE);
    m_pPane->SetCellWidth(97);
    // Versions 0 and 3 as laid out by hand (versions 1 and 2, the remote-control sets, have
    // their own test beside the sets).
    const std::vector<BYTE> expected = Save();
    std::map<WORD, std::vector<BYTE>> stored = SubChunks(expected);
    std::map<WORD, std::vector<BYTE>> layout = SubChunks(Stored({2, 1, 0, CTimeGrid::kQuarterNote, {"Intro", "", "Drop"}, 97}));
    EXPECT_EQ(4u, stored.size());
    EXPECT_EQ(layout[0], stored[0]);
    EXPECT_EQ(layout[3], stored[3]);
    EXPECT_EQ(MakePersistTag(0x6027, 3), static_cast<DWORD>(expected[8] | (expected[9] << 8) | (expected[10] << 16) | (expected[11] << 24)));

    // A fresh document reads them back and writes the same bytes.
    ASSERT_EQ(S_OK, m_pPane->DetachDocument());
    ASSERT_EQ(S_OK, m_pPane->AttachDocument(m_pDoc));
    EXPECT_EQ(0, m_pPane->GetGrooveCount(FALSE));
    m_pPane->SetCellWidth(47);
    ASSERT_EQ(S_OK, Load(expected));
    EXPECT_EQ(3, m_pPane->GetGrooveCount(TRUE));
    EXPECT_EQ(CString(u"Drop"), m_pPane->GetGrooveName(2));
    EXPECT_EQ(2, m_pPane->GetCurrentGroove());
    EXPECT_EQ(97, m_pPane->GetCellWidth());
    EXPECT_FALSE(m_pPane->IsTriggerSnapOn());
    EXPECT_EQ(expected, Save());
}

TEST_F(GroovePaneModelTest, LoadingMendsBadValuesAndSkipsWhatItCannotRead)
{
    struct Case
    {
        const char* what;
        Layout stored;
        HRESULT hr;
        LONG lWidth, lGrid;
        BOOL bSnapOn;
    };
    Bytes newer;
    newer.Chunk(0x6027, 4, Bytes().I32(12345).I32(678));
    const Case cases[] = {
        {"a width of 0 would divide by zero", {0, 0, 1, 2, {}, 0}, S_OK, 73, 2, TRUE},
        {"a negative width", {0, 0, 1, 2, {}, -40}, S_OK, 73, 2, TRUE},
        {"a grid past the 25-entry table", {0, 0, 1, 25, {}, 47}, S_OK, 47, 0, TRUE},
        {"a negative grid", {0, 0, 0, -1, {}, 47}, S_OK, 47, 0, FALSE},
        {"a newer program's sub-chunk", {0, 0, 1, 6, {"a"}, 97, newer, 4}, S_OK, 97, 6, TRUE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_pPane->SetCellWidth(73);
        EXPECT_EQ(c.hr, Load(Stored(c.stored)));
        EXPECT_EQ(c.lWidth, m_pPane->GetCellWidth());
        EXPECT_EQ(c.lGrid, m_pPane->GetTriggerGrid());
        EXPECT_EQ(c.bSnapOn, m_pPane->IsTriggerSnapOn());
    }

    // The short chunk earlier projects stored (one reserved word, or none) leaves a matrix
    // without settings of its own.
    for (const Bytes& payload : {Bytes(), Bytes().I32(0)})
    {
        m_pPane->AppendGrooveName(CString(u"old"));
        m_pPane->SetCurrentGroove(4);
        EXPECT_EQ(S_OK, Load(Bytes().Chunk(0x6027, 0, payload).b));
        EXPECT_EQ(0, m_pPane->GetGrooveCount(FALSE));
        EXPECT_EQ(0, m_pPane->GetCurrentGroove());
    }

    // A names count the chunk cannot hold, and a chunk cut short, fail without a crash.
    Bytes names;
    names.I32(1000000).Text("only");
    Bytes v0;
    v0.I32(0).I32(0).I32(0).I32(1).I32(0).Chunk(0x6028, 0, names);
    EXPECT_TRUE(FAILED(Load(Bytes().Chunk(0x6027, 0, v0).b)));
    std::vector<BYTE> cut = Stored({0, 0, 1, 0, {"x"}, 73});
    cut.resize(cut.size() - 3);
    EXPECT_TRUE(FAILED(Load(cut)));
}

TEST_F(GroovePaneModelTest, ATriggerTimeSnapsToTheNextGridPointOnceTheGrooveViewsListen)
{
    struct Case
    {
        LONG lGrid;
        BOOL bSnapOn;
        LONG lAt, lSnapped;
    };
    const Case cases[] = {
        {CTimeGrid::kMeasure, TRUE, 3840, 3840},   // a bar line keeps itself
        {CTimeGrid::kMeasure, TRUE, 3841, 7680},
        {CTimeGrid::kMeasure, TRUE, 10, 3840},
        {CTimeGrid::kQuarterNote, TRUE, 960, 1920}, // any other grid point waits for the next
        {CTimeGrid::kQuarterNote, TRUE, 100, 960},
        {CTimeGrid::kMeasure, FALSE, -5, 0},
        {CTimeGrid::kMeasure, FALSE, 1000, 1000},
    };
    // Without the groove views' listener every time is its own.
    EXPECT_EQ(3841, m_pPane->SnapTriggerTime(3841));
    m_pPane->SetListener(&m_views);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lAt);
        m_pPane->SetTriggerGrid(c.lGrid);
        m_pPane->SetTriggerSnapOn(c.bSnapOn);
        EXPECT_EQ(c.lSnapped, m_pPane->SnapTriggerTime(c.lAt));
    }
    // Nor without a document.
    m_pPane->SetTriggerGrid(CTimeGrid::kMeasure);
    ASSERT_EQ(S_OK, m_pPane->DetachDocument());
    EXPECT_EQ(3841, m_pPane->SnapTriggerTime(3841));
    m_pPane->SetListener(nullptr);
}

TEST_F(GroovePaneModelTest, AClickStartsACellAndStopsTheOthersOfItsTrackInPlayStopMode)
{
    CTrack* pTrack = TrackWithCells({0, 1});
    CTrack* pOther = TrackWithCells({0});
    ASSERT_EQ(0, pTrack->GetPlaySource());

    // An idle cell starts; its track plays the matrix (or both with keepArrangement).
    m_pPane->TriggerCell(Cell(pTrack, 0), 0, 0, FALSE, FALSE, FALSE);
    EXPECT_EQ(1u, Cell(pTrack, 0)->GetTriggerRequest());
    EXPECT_EQ(1, pTrack->GetPlaySource());
    EXPECT_EQ(0u, Cell(pOther, 0)->GetTriggerRequest());
    EXPECT_EQ(static_cast<LONG>(Cell(pTrack, 0)->GetInstanceId()), m_pDoc->GetActivePatternInstanceId());

    // The next cell of the track starts and the first one stops (the transport stands still: at once).
    m_pPane->TriggerCell(Cell(pTrack, 1), 0, 1, FALSE, FALSE, TRUE);
    EXPECT_EQ(0u, Cell(pTrack, 0)->GetTriggerRequest());
    EXPECT_EQ(1u, Cell(pTrack, 1)->GetTriggerRequest());
    EXPECT_EQ(2, pTrack->GetPlaySource());

    // A second click on the started cell stops only it.
    m_pPane->TriggerCell(Cell(pTrack, 1), 0, 1, FALSE, FALSE, FALSE);
    EXPECT_EQ(0u, Cell(pTrack, 1)->GetTriggerRequest());

    // On a track that plays the arrangement only, a requested cell stops at once.
    m_pPane->TriggerCell(Cell(pOther, 0), 1, 0, FALSE, FALSE, FALSE);
    ASSERT_EQ(S_OK, pOther->SetPlaySource(0));
    m_pPane->TriggerCell(Cell(pOther, 0), 1, 0, FALSE, FALSE, FALSE);
    EXPECT_EQ(0u, Cell(pOther, 0)->GetTriggerRequest());
    EXPECT_EQ(CPatternInstanceGroove::STATE_IDLE, Cell(pOther, 0)->GetPlayState());
}

TEST_F(GroovePaneModelTest, InPlayRetriggerModeASecondClickRestartsTheCell)
{
    CTrack* pTrack = TrackWithCells({3});
    m_pPane->SetTriggerMode(0);
    m_pPane->TriggerCell(Cell(pTrack, 3), 0, 3, FALSE, FALSE, FALSE);
    m_pPane->TriggerCell(Cell(pTrack, 3), 0, 3, FALSE, FALSE, FALSE);
    EXPECT_EQ(1u, Cell(pTrack, 3)->GetTriggerRequest());
    EXPECT_EQ(CPatternInstanceGroove::STATE_RETRIGGER, Cell(pTrack, 3)->GetPlayState());
    m_pPane->SetTriggerMode(1);
}

TEST_F(GroovePaneModelTest, AGrooveTogglesOnItsCellsOnly)
{
    CTrack* pA = TrackWithCells({0, 2});
    CTrack* pB = TrackWithCells({2});
    CTrack* pFrozenless = TrackWithCells({5});
    (void)pFrozenless;

    // A groove without cells starts nothing, but still asks the other cells to stop.
    m_pPane->TriggerCell(Cell(pA, 0), 0, 0, FALSE, FALSE, FALSE);
    EXPECT_EQ(0, m_pPane->ToggleGroove(7, FALSE, 0, FALSE, TRUE));
    EXPECT_EQ(0u, Cell(pA, 0)->GetTriggerRequest());

    EXPECT_EQ(1, m_pPane->ToggleGroove(2, FALSE, 0, FALSE, TRUE));
    BOOL bAgree = 5;
    EXPECT_EQ(1, m_pPane->GetGrooveTriggerState(2, &bAgree));
    EXPECT_EQ(TRUE, bAgree);
    EXPECT_EQ(1u, Cell(pB, 2)->GetTriggerRequest());
    EXPECT_EQ(0u, Cell(pA, 0)->GetTriggerRequest());
    EXPECT_EQ(0, m_pPane->ToggleGroove(2, FALSE, 0, FALSE, TRUE));
    EXPECT_EQ(0, m_pPane->GetGrooveTriggerState(2, nullptr));

    // Without a document nothing is triggered.
    ASSERT_EQ(S_OK, m_pPane->DetachDocument());
    EXPECT_EQ(0, m_pPane->ToggleGroove(2, FALSE, 0, FALSE, TRUE));
    EXPECT_EQ(E_FAIL, m_pPane->TriggerSelectedCells(TRUE));
}

// A trigger from another thread only queues: the cell starts when the UI thread runs the queue,
// a cell deleted before then is skipped, and a groove's toggle is queued the same way.
TEST_F(GroovePaneModelTest, ARemoteTriggerRunsOnTheUiThreadAndSkipsADeletedCell)
{
    CTrack* pTrack = TrackWithCells({0, 1});
    CTrack* pOther = TrackWithCells({1});
    const DWORD dwFirst = Cell(pTrack, 0)->GetInstanceId();
    const DWORD dwGone = Cell(pOther, 1)->GetInstanceId();
    m_pPane->PostTriggerCell(dwFirst, FALSE, FALSE, TRUE);
    m_pPane->PostTriggerCell(dwGone, FALSE, FALSE, FALSE);
    EXPECT_EQ(0u, Cell(pTrack, 0)->GetTriggerRequest()) << "nothing happens on the posting thread";
    ASSERT_EQ(S_OK, pOther->RemoveGrooveInstance(static_cast<LONG>(dwGone), FALSE, nullptr));
    EXPECT_EQ(1, m_pPane->RunRemoteTriggers());
    EXPECT_EQ(1u, Cell(pTrack, 0)->GetTriggerRequest());
    EXPECT_EQ(2, pTrack->GetPlaySource());

    m_pPane->PostToggleGroove(1, FALSE, FALSE);
    EXPECT_EQ(0u, Cell(pTrack, 1)->GetTriggerRequest());
    EXPECT_EQ(1, m_pPane->RunRemoteTriggers());
    EXPECT_NE(0u, Cell(pTrack, 1)->GetTriggerRequest());
    EXPECT_EQ(0, m_pPane->RunRemoteTriggers());
}

// Remote values on a MIDI input thread while the UI deletes and re-inserts cells and runs the
// queue: every trigger is run, skipped or dropped, and nothing is met half-edited (clean under
// ThreadSanitizer).
TEST_F(GroovePaneModelTest, RemoteTriggersBesideUiEditsDoNotRace)
{
    CTrack* pTrack = TrackWithCells({0, 1, 2, 3});
    std::vector<DWORD> ids;
    for (LONG g = 0; g < 4; ++g)
        ids.push_back(Cell(pTrack, g)->GetInstanceId());
    constexpr int kPosts = 3000;
    // The main window's post from any thread, as PostMessage is; counted.
    static std::atomic<int> s_nPosts{0};
    s_nPosts = 0;
    static CoreShellHooks hooks;
    hooks = GetCoreShellHooks();
    hooks.pfnPostMainWindowMessage = [](UINT, WPARAM wParam, LPARAM) -> BOOL {
        if (wParam == 0x800)
            ++s_nPosts;
        return TRUE;
    };
    const CoreShellHooks* pFixtureHooks = &GetCoreShellHooks();
    SetCoreShellHooks(&hooks);
    std::atomic<bool> bDone{false};
    std::thread midi([&] {
        for (int i = 0; i < kPosts; ++i)
        {
            if (i % 2)
                m_pPane->PostTriggerCell(ids[static_cast<size_t>(i) % ids.size()], i % 3 == 0, FALSE, FALSE);
            else
                m_pPane->PostToggleGroove(i % 4, FALSE, FALSE);
        }
        bDone = true;
    });
    int nRun = 0;
    for (int i = 0; !bDone.load() || i < 10; ++i)
    {
        // The UI edits: a cell out and back in, then the queue run.
        CPatternInstanceGroove copy;
        ASSERT_EQ(S_OK, pTrack->GetGroovePane()->CopyCellAt(0, &copy));
        ASSERT_EQ(S_OK, pTrack->RemoveGrooveInstance(static_cast<LONG>(copy.GetInstanceId()), FALSE, nullptr));
        nRun += m_pPane->RunRemoteTriggers();
        ASSERT_EQ(S_OK, pTrack->AddGrooveInstance(copy, FALSE, nullptr));
        nRun += m_pPane->RunRemoteTriggers();
    }
    midi.join();
    nRun += m_pPane->RunRemoteTriggers();
    const LONG lDropped = m_pPane->TakeDroppedRemoteTriggers();
    EXPECT_LE(nRun + lDropped, kPosts);
    EXPECT_GT(nRun, 0);
    EXPECT_EQ(4u, pTrack->GetGroovePane()->size());
    EXPECT_EQ(kPosts - lDropped, s_nPosts.load()) << "each queued trigger wakes the main window";
    SetCoreShellHooks(pFixtureHooks);
}

TEST_F(GroovePaneModelTest, TheQueueKeepsRecordsNotDueYetAndDropsWhatDoesNotFit)
{
    CTrack* pTrack = TrackWithCells({0, 1});
    const DWORD dwLater = Cell(pTrack, 0)->GetInstanceId();
    const DWORD dwDue = Cell(pTrack, 1)->GetInstanceId();
    const LONG lNow = GetAudioTransport()->GetPlayPosition(FALSE);
    m_pPane->QueueTrigger({dwLater, lNow + 3840, 1});
    m_pPane->QueueTrigger({dwDue, lNow - 5, 1});
    m_pPane->QueueTrigger({0x7FFF0000, lNow - 5, 0});   // a cell no track has
    m_pPane->ProcessTriggerQueue();
    const std::vector<GrooveTriggerRecord>& pending = m_pPane->GetPendingTriggers();
    ASSERT_EQ(2u, pending.size());
    EXPECT_EQ(dwLater, pending[0].dwInstanceId);
    EXPECT_EQ(0x7FFF0000u, pending[1].dwInstanceId);

    // The queue itself: a full queue refuses and counts; draining frees the room.
    CGrooveTriggerQueue queue;
    for (size_t i = 0; i < CGrooveTriggerQueue::kCapacity; ++i)
        ASSERT_TRUE(queue.Push({static_cast<DWORD>(i), 0, 1}));
    EXPECT_FALSE(queue.Push({99999, 0, 1}));
    EXPECT_EQ(1, queue.TakeDropped());
    EXPECT_EQ(0, queue.TakeDropped());
    GrooveTriggerRecord r{};
    ASSERT_TRUE(queue.Pop(&r));
    EXPECT_EQ(0u, r.dwInstanceId);
    EXPECT_TRUE(queue.Push({77, 0, 1}));
}

// A cell's start reported by the render side through the hooks the model installs: the time
// snapped to the next bar, the record queued, and once due the cell and the grooves' trigger
// states reach the views' listener; a full queue has every cell repainted. Edits of the current
// groove and of the columns reach it too.
TEST_F(GroovePaneModelTest, WhatTheRenderSideAndTheEditsChangeReachesTheViewsListener)
{
    CTrack* pTrack = TrackWithCells({0, 1});
    const DWORD dwCell = Cell(pTrack, 1)->GetInstanceId();
    const PatternInstanceHooks& hooks = GetPatternInstanceHooks();
    ASSERT_NE(nullptr, hooks.pfnSnapTriggerTime);
    ASSERT_NE(nullptr, hooks.pfnQueueTrigger);
    NotingListener views;
    m_pPane->SetListener(&views);
    m_pPane->SetTriggerGrid(CTimeGrid::kMeasure);

    const LONG lNow = GetAudioTransport()->GetPlayPosition(FALSE);
    const LONG lStart = hooks.pfnSnapTriggerTime(lNow + 1);
    EXPECT_EQ(lNow + 3840, lStart) << "a start waits for the next bar";
    hooks.pfnQueueTrigger(dwCell, lStart, 1);
    m_pPane->ProcessTriggerQueue();
    EXPECT_TRUE(views.Take().empty()) << "not due yet";
    ASSERT_EQ(1u, m_pPane->GetPendingTriggers().size());
    hooks.pfnQueueTrigger(dwCell, lNow - 1, 0);
    m_pPane->ProcessTriggerQueue();
    const std::string cell = "cell " + std::to_string(dwCell);
    EXPECT_EQ((std::vector<std::string>{cell, "groove -1"}), views.Take());

    for (size_t i = 0; i <= CGrooveTriggerQueue::kCapacity; ++i)
        hooks.pfnQueueTrigger(0x7FFF0000, lNow + 3840, 1);
    m_pPane->ProcessTriggerQueue();
    EXPECT_EQ((std::vector<std::string>{"cell -1", "groove -1"}), views.Take());

    m_pPane->SetCurrentGroove(3);
    EXPECT_EQ((std::vector<std::string>{"groove 0", "groove 3"}), views.Take());
    m_pPane->SetCurrentGroove(3);
    m_pPane->SetCellWidth(m_pPane->GetCellWidth());
    EXPECT_TRUE(views.Take().empty()) << "nothing changed";
    m_pPane->SetCellWidth(47);
    ASSERT_EQ(S_OK, m_pPane->InsertGroove(1, TRUE, nullptr));
    EXPECT_EQ((std::vector<std::string>{"columns width", "columns"}), views.Take());

    // Without the listener nothing is snapped and nothing is told.
    m_pPane->SetListener(nullptr);
    EXPECT_EQ(lNow + 1, hooks.pfnSnapTriggerTime(lNow + 1));
    hooks.pfnQueueTrigger(dwCell, lNow - 1, 1);
    m_pPane->ProcessTriggerQueue();
    EXPECT_TRUE(views.Take().empty());
}

// Render, UI and MIDI producers beside the UI consumer: every record arrives once, in each
// producer's order, and nobody waits (ThreadSanitizer checks the slots' hand-over).
TEST(GrooveTriggerQueueThreads, ThreeProducersAndTheConsumerNeverLoseOrReorderARecord)
{
    CGrooveTriggerQueue queue;
    constexpr LONG kPerProducer = 20000;
    constexpr int kProducers = 3;
    std::atomic<int> nStarted{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
    {
        producers.emplace_back([&, p] {
            nStarted.fetch_add(1);
            for (LONG i = 0; i < kPerProducer;)
            {
                if (queue.Push({static_cast<DWORD>(p), i, 1}))
                    ++i;
                else
                    std::this_thread::yield();
            }
        });
    }
    LONG next[kProducers] = {};
    LONG lReceived = 0;
    while (lReceived < kProducers * kPerProducer)
    {
        GrooveTriggerRecord r{};
        if (!queue.Pop(&r))
        {
            std::this_thread::yield();
            continue;
        }
        ASSERT_LT(r.dwInstanceId, static_cast<DWORD>(kProducers));
        ASSERT_EQ(next[r.dwInstanceId], r.lTime);
        ++next[r.dwInstanceId];
        ++lReceived;
    }
    for (std::thread& t : producers)
        t.join();
    GrooveTriggerRecord r{};
    EXPECT_FALSE(queue.Pop(&r));
    EXPECT_GT(queue.TakeDropped(), -1);
}

namespace
{
    // The recorder driven as the render thread drives it: the recorder sees the track's cells,
    // then they advance through the window; the cells' stops reach it through their hooks.
    class GroovePaneRecorderTest : public GroovePaneModelTest
    {
    protected:
        void Advance(CTrack* pTrack, LONG t0, LONG t1)
        {
            GetPatternInstanceHooks().pfnProcessTriggers(pTrack->GetId(), pTrack->GetGroovePane());
            for (size_t i = 0; i < pTrack->GetGroovePane()->size(); ++i)
                pTrack->GetGroovePane()->at(i).UpdatePlayState(pTrack->GetId(), t0, t1);
        }
        // A pass from the stopped transport's position (the song start).
        void Begin()
        {
            ASSERT_EQ(S_OK, m_pPane->GetRecorder()->BeginRecording());
            ASSERT_EQ(0, m_pPane->GetRecorder()->GetPassStart());
        }
        // The timeline as (start, end, pattern id).
        static std::vector<std::array<LONG, 3>> Timeline(CTrack* pTrack)
        {
            std::vector<std::array<LONG, 3>> out;
            for (const CPatternInstance& instance : *pTrack->GetTimeline())
                out.push_back({instance.GetStart(), instance.GetEnd(), instance.GetPatternId()});
            return out;
        }
    };
}

TEST_F(GroovePaneRecorderTest, APassFilesEachCellFromItsStartToItsStopAsOneUndoableStep)
{
    CTrack* pTrack = TrackWithCells({0, 1});
    CPatternInstanceGroove* pFirst = Cell(pTrack, 0);
    CPatternInstanceGroove* pSecond = Cell(pTrack, 1);
    const LONG lFirst = pFirst->GetPatternId();
    const LONG lSecond = pSecond->GetPatternId();
    Begin();
    ASSERT_EQ(S_OK, pFirst->Trigger(1, 0));
    Advance(pTrack, 1000, 1100);
    ASSERT_EQ(CPatternInstanceGroove::STATE_PLAYING, pFirst->GetPlayState());
    Advance(pTrack, 1100, 1200);
    pFirst->Stop(pTrack->GetId(), 5000);
    ASSERT_EQ(S_OK, pSecond->Trigger(1, 0));
    Advance(pTrack, 5000, 5100);
    Advance(pTrack, 5100, 5200);   // the recorder sees it playing from the next window on
    ASSERT_TRUE(Timeline(pTrack).empty()) << "nothing reaches the arrangement before the pass ends";

    const int nBefore = GetCommandHistory()->GetPosition();
    EXPECT_EQ(S_OK, m_pPane->GetRecorder()->FinishRecording(7680, nullptr));
    // Still playing at the end: its instance ends there.
    using Row = std::array<LONG, 3>;
    EXPECT_EQ((std::vector<Row>{{1000, 5000, lFirst}, {5000, 7680, lSecond}}), Timeline(pTrack));
    EXPECT_EQ(nBefore + 1, GetCommandHistory()->GetPosition());
    EXPECT_EQ(CString(u"Vuvado Viroru Record"), GetCommandHistory()->GetCommandName(nBefore));
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_TRUE(Timeline(pTrack).empty());
    // No pass: nothing to finish.
    EXPECT_EQ(S_FALSE, m_pPane->GetRecorder()->FinishRecording(9000, nullptr));
}

// While a command other than the MIDI recorder's recording is open, a finishing pass cannot
// open its own and files nothing into the other one; the next pass begins empty.
TEST_F(GroovePaneRecorderTest, AnotherOpenCommandTakesNothingOfThePass)
{
    CTrack* pTrack = TrackWithCells({0});
    CPatternInstanceGroove* pCell = Cell(pTrack, 0);
    const LONG lPattern = pCell->GetPatternId();
    Begin();
    ASSERT_EQ(S_OK, pCell->Trigger(1, 0));
    Advance(pTrack, 0, 100);
    Advance(pTrack, 100, 200);
    CMvCommand* pOther = nullptr;
    ASSERT_EQ(S_OK, CMvCommand::Open(&pOther, m_pDoc, CString(u"Other"), 0));
    ASSERT_NE(nullptr, pOther);
    EXPECT_EQ(S_FALSE, m_pPane->GetRecorder()->FinishRecording(3000, nullptr));
    pOther->CancelAndDelete();
    EXPECT_TRUE(Timeline(pTrack).empty()) << "nothing of the pass went into the other command";
    const int nBefore = GetCommandHistory()->GetPosition();

    Begin();
    Advance(pTrack, 200, 300);
    EXPECT_EQ(S_OK, m_pPane->GetRecorder()->FinishRecording(3000, nullptr));
    using Row = std::array<LONG, 3>;
    EXPECT_EQ((std::vector<Row>{{0, 3000, lPattern}}), Timeline(pTrack)) << "the playing cell, from the pass start, once";
    EXPECT_EQ(CString(u"Vuvado Viroru Record"), GetCommandHistory()->GetCommandName(nBefore));
}

TEST_F(GroovePaneRecorderTest, ARestartEndsTheTakeAndALoopPassKeepsTheLastLapOnly)
{
    CTrack* pTrack = TrackWithCells({2});
    CPatternInstanceGroove* pCell = Cell(pTrack, 2);
    const LONG lPattern = pCell->GetPatternId();
    using Row = std::array<LONG, 3>;

    // A restart during the pass: the first take ends where the second begins.
    Begin();
    ASSERT_EQ(S_OK, pCell->Trigger(1, 0));
    Advance(pTrack, 0, 100);
    Advance(pTrack, 100, 200);
    GetPatternInstanceHooks().pfnRecordTrigger(pCell->GetInstanceId(), 1920);
    EXPECT_EQ(S_OK, m_pPane->GetRecorder()->FinishRecording(3000, nullptr));
    EXPECT_EQ((std::vector<Row>{{0, 1920, lPattern}, {1920, 3000, lPattern}}), Timeline(pTrack));
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    pCell->Stop(-1, 0);

    // Looping over the first bar and stopped inside it: once, from the last lap, cut at the loop end.
    ASSERT_TRUE(SUCCEEDED(GetAudioTransport()->SetLoop(0, 3840, TRUE, FALSE)));
    Begin();
    ASSERT_EQ(S_OK, pCell->Trigger(1, 0));
    Advance(pTrack, 0, 100);
    Advance(pTrack, 100, 200);
    GetPatternInstanceHooks().pfnRecordTrigger(pCell->GetInstanceId(), 960);
    GetPatternInstanceHooks().pfnRecordTrigger(pCell->GetInstanceId(), 2880);
    EXPECT_EQ(S_OK, m_pPane->GetRecorder()->FinishRecording(3000, nullptr));
    EXPECT_EQ((std::vector<Row>{{2880, 3840, lPattern}}), Timeline(pTrack));
    ASSERT_TRUE(SUCCEEDED(GetAudioTransport()->SetLoop(0, 3840, FALSE, FALSE)));
}

namespace
{
    // Groove to pattern id of a track's cells.
    std::map<LONG, short> Slots(CTrack* pTrack)
    {
        std::map<LONG, short> out;
        pTrack->ForEachGrooveInstance([&](CPatternInstanceGroove& cell) { out[cell.GetSlot()] = cell.GetPatternId(); });
        return out;
    }
}

TEST_F(GroovePaneModelTest, NameEditsStayInsideTheListAndUndo)
{
    EXPECT_EQ(64, m_pPane->GetGrooveCount(TRUE));
    EXPECT_EQ(0, m_pPane->GetGrooveCount(FALSE));
    EXPECT_TRUE(m_pPane->GetGrooveName(5).IsEmpty());
    EXPECT_FALSE(m_pPane->HasGrooveName(5));
    EXPECT_EQ(E_FAIL, m_pPane->RenameGroove(0, CString(u"x"), TRUE, nullptr));

    m_pPane->AppendGrooveName(CString(u"A"));
    m_pPane->AppendGrooveName(CString(u"B"));
    // A name goes only before an existing one; appending adds at the end.
    EXPECT_EQ(E_FAIL, m_pPane->InsertGrooveName(2, CString(u"C"), TRUE, nullptr));
    EXPECT_EQ(E_FAIL, m_pPane->RemoveGrooveName(-1, TRUE, nullptr));
    const int nBefore = GetCommandHistory()->GetPosition();
    ASSERT_EQ(S_OK, m_pPane->RenameGroove(1, CString(u"Bridge"), TRUE, nullptr));
    ASSERT_EQ(S_OK, m_pPane->InsertGrooveName(0, CString(u"Intro"), TRUE, nullptr));
    EXPECT_EQ(CString(u"Intro"), m_pPane->GetGrooveName(0));
    EXPECT_EQ(CString(u"Bridge"), m_pPane->GetGrooveName(2));
    EXPECT_EQ(nBefore + 2, GetCommandHistory()->GetPosition());
    EXPECT_EQ(CString(u"Renamed Groove in Vuvado Viroru"), GetCommandHistory()->GetCommandName(nBefore));
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(2, m_pPane->GetGrooveCount(FALSE));
    EXPECT_EQ(CString(u"B"), m_pPane->GetGrooveName(1));
}

TEST_F(GroovePaneModelTest, ColumnEditsMoveTheCellsOfWholeGroovesInOneStep)
{
    CTrack* pA = TrackWithCells({2, 5});
    CTrack* pB = TrackWithCells({2});
    const std::map<LONG, short> a = Slots(pA);
    const std::map<LONG, short> b = Slots(pB);

    const int nBefore = GetCommandHistory()->GetPosition();
    ASSERT_EQ(S_OK, m_pPane->SwapGrooves(2, 5, TRUE, nullptr));
    EXPECT_EQ((std::map<LONG, short>{{2, a.at(5)}, {5, a.at(2)}}), Slots(pA));
    EXPECT_EQ((std::map<LONG, short>{{5, b.at(2)}}), Slots(pB));
    EXPECT_EQ(nBefore + 1, GetCommandHistory()->GetPosition());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(a, Slots(pA));
    EXPECT_EQ(b, Slots(pB));
    EXPECT_EQ(E_FAIL, m_pPane->SwapGrooves(2, 64, TRUE, nullptr));

    CTrack* pC = TrackWithCells({3, 4, 7});
    const std::map<LONG, short> c = Slots(pC);
    ASSERT_EQ(S_OK, m_pPane->InsertGroove(3, TRUE, nullptr));
    EXPECT_EQ((std::map<LONG, short>{{4, c.at(3)}, {5, c.at(4)}, {8, c.at(7)}}), Slots(pC));
    EXPECT_EQ(65, m_pPane->GetGrooveCount(TRUE));
    EXPECT_EQ(CString(u"Insert Groove"), GetCommandHistory()->GetCommandName(GetCommandHistory()->GetPosition() - 1));
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(c, Slots(pC));
    EXPECT_EQ(64, m_pPane->GetGrooveCount(TRUE));

    // Removing groove 3: its cell goes, the ones right of it move left.
    ASSERT_EQ(S_OK, m_pPane->RemoveGroove(3, TRUE, nullptr));
    EXPECT_EQ((std::map<LONG, short>{{3, c.at(4)}, {6, c.at(7)}}), Slots(pC));
    EXPECT_EQ((std::map<LONG, short>{{2, a.at(2)}, {4, a.at(5)}}), Slots(pA));
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(c, Slots(pC));

    // Clearing groove 2 labels its command with the 1-based number.
    EXPECT_EQ(1, m_pPane->ClearGroove(2));
    EXPECT_EQ(CString(u"Clear Groove 3"), GetCommandHistory()->GetCommandName(GetCommandHistory()->GetPosition() - 1));
    EXPECT_EQ((std::map<LONG, short>{{5, a.at(5)}}), Slots(pA));
    EXPECT_TRUE(Slots(pB).empty());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(b, Slots(pB));
}

TEST_F(GroovePaneModelTest, KeyboardNavigationFindsNeighboursAndWraps)
{
    CTrack* pFirst = TrackWithCells({2, 6});
    CTrack* pEmpty = TrackWithCells({});
    CTrack* pLast = TrackWithCells({5, 8});
    struct Case
    {
        CTrack* pTrack;
        int nGroove;
        int nWhich;   // 0 nearest, 1 right, -1 left
        LONG lExpected;
    };
    const Case cases[] = {
        {pFirst, 4, 0, 2},    // between 2 and 6: the left one on a tie
        {pLast, 2, 0, 8},     // the left candidate wraps to 8; 2 - 8 is not above 5 - 2
        {pLast, 5, 0, 5},     // a cell in the groove itself
        {pLast, 8, 1, 5},     // right of the last wraps to the first
        {pLast, 5, -1, 8},    // left of the first wraps to the last
        {pLast, 5, 1, 8},
        {pFirst, 6, -1, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.nGroove << " " << c.nWhich);
        CPatternInstanceGroove* pCell = c.nWhich == 0 ? m_pPane->FindNearestCell(c.pTrack, c.nGroove)
                                                      : m_pPane->FindCellInDirection(c.pTrack, c.nGroove, c.nWhich > 0);
        ASSERT_NE(nullptr, pCell);
        EXPECT_EQ(c.lExpected, pCell->GetSlot());
    }
    EXPECT_EQ(nullptr, m_pPane->FindNearestCell(pEmpty, 3));
    EXPECT_EQ(nullptr, m_pPane->FindCellInDirection(pEmpty, 3, TRUE));

    // Tracks with cells, wrapping past the track without any; a row that is gone starts at an end.
    EXPECT_EQ(pLast, m_pPane->FindNextTrackWithCells(0, TRUE));
    EXPECT_EQ(pFirst, m_pPane->FindNextTrackWithCells(2, TRUE));
    EXPECT_EQ(pLast, m_pPane->FindNextTrackWithCells(0, FALSE));
    EXPECT_EQ(pFirst, m_pPane->FindNextTrackWithCells(-1, TRUE));
    EXPECT_EQ(pLast, m_pPane->FindNextTrackWithCells(-1, FALSE));
    pLast->GetGroovePane()->clear();
    EXPECT_EQ(nullptr, m_pPane->FindNextTrackWithCells(0, TRUE)) << "no other track has a cell";
}

// The header's reorder moves a groove's name and cells alike; a drop at the end (or on the last
// groove's far side) moves it to the end, where the swap of cells alone once left them behind.
TEST_F(GroovePaneModelTest, AReorderMovesTheNameAndTheCellsTogether)
{
    for (const char16_t* psz : {u"A", u"B", u"C", u"D"})
        m_pPane->AppendGrooveName(CString(psz));
    CTrack* pTrack = TrackWithCells({0, 1, 3});
    const std::map<LONG, short> cells = Slots(pTrack);
    struct Case
    {
        int nFrom, nBefore;
        const char16_t* pszOrder;
        std::map<LONG, short> expected;
    };
    const Case cases[] = {
        {0, 4, u"BCDA", {{0, cells.at(1)}, {2, cells.at(3)}, {3, cells.at(0)}}},   // to the end
        {3, 0, u"DABC", {{0, cells.at(3)}, {1, cells.at(0)}, {2, cells.at(1)}}},
        {1, 3, u"ACBD", {{0, cells.at(0)}, {2, cells.at(1)}, {3, cells.at(3)}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.nFrom * 10 + c.nBefore);
        const int nBefore = GetCommandHistory()->GetPosition();
        ASSERT_EQ(S_OK, m_pPane->MoveGroove(c.nFrom, c.nBefore));
        CString order;
        for (int i = 0; i < m_pPane->GetGrooveCount(FALSE); ++i)
            order += m_pPane->GetGrooveName(i);
        EXPECT_EQ(CString(c.pszOrder), order);
        EXPECT_EQ(c.expected, Slots(pTrack));
        EXPECT_EQ(nBefore + 1, GetCommandHistory()->GetPosition());
        EXPECT_EQ(CString(u"Reorder Grooves"), GetCommandHistory()->GetCommandName(nBefore));
        ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
        EXPECT_EQ(cells, Slots(pTrack));
        EXPECT_EQ(CString(u"A"), m_pPane->GetGrooveName(0));
    }
    EXPECT_EQ(S_FALSE, m_pPane->MoveGroove(2, 3)) << "a drop before the next groove stays";
    EXPECT_EQ(E_FAIL, m_pPane->MoveGroove(4, 0));
    EXPECT_EQ(E_FAIL, m_pPane->MoveGroove(0, 5));
}
