// Tempo edits and the live tempo map: edits while stopped, changes while playing and
// recording committed as one command at the stop, the control bar's range, and the live map
// changed by one thread while another converts through it; the document as time host.

#include "EditFixture.h"

#include "CAppConfig.h"
#include "CMeterKey.h"

#include <atomic>
#include <thread>

namespace
{
    class TempoEditsTest : public EditFixture
    {
    protected:
        std::vector<std::pair<int, int>> Song()
        {
            std::vector<std::pair<int, int>> changes;
            for (const CTempo& tempo : m_pDoc->GetTempoMap())
                changes.emplace_back(tempo.m_nTick, tempo.m_nTempo);
            return changes;
        }
        std::vector<std::pair<int, int>> Live()
        {
            std::vector<std::pair<int, int>> changes;
            CLiveTempoMap::CReadPin map = m_pDoc->GetLiveTempoMap().Read();
            for (const CTempo& tempo : *map)
                changes.emplace_back(tempo.m_nTick, tempo.m_nTempo);
            return changes;
        }
        // Starts the arrangement: playing and recording, the live map a copy of the song map.
        void StartRecording()
        {
            GetTransport()->SetPlayState(TRUE, TRUE);
            ASSERT_EQ(S_OK, m_pDoc->SnapshotTempoForEngine());
        }
        // The render thread's part of a tempo entered while playing, then the engine worker's
        // (the views' hint).
        void RenderTakesPendingTempo(int nTick)
        {
            GetTransport()->SetCurrentTick(nTick);
            const LONG lTempo = GetTransport()->TakePendingTempoChange();
            ASSERT_NE(0, lTempo);
            ASSERT_EQ(S_OK, m_pDoc->SetLiveTempo(nTick, lTempo));
            EXPECT_TRUE(m_pDoc->IsLiveTempoHintDue());
            EXPECT_EQ(S_OK, m_pDoc->PostLiveTempoHint());
        }
        void Stop(int nTick)
        {
            GetTransport()->SetPlayState(FALSE, FALSE);
            GetTransport()->SetCurrentTick(nTick);
            ASSERT_TRUE(SUCCEEDED(m_pDoc->OnTransportStopped()));
        }
    };
}

TEST_F(TempoEditsTest, TheTransportBarChangesTheSongWhileStoppedAndOnlyTheLiveMapWhilePlaying)
{
    // Stopped: the song's one change, without undo record.
    ASSERT_EQ(S_OK, m_pDoc->SetTempoFromUi(1920, 9000));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 9000}}), Song());
    EXPECT_EQ(0, HistoryCount());

    // Playing without recording: the live map follows, the song keeps its tempo, nothing to commit.
    GetTransport()->SetPlayState(TRUE, FALSE);
    ASSERT_EQ(S_OK, m_pDoc->SetTempoFromUi(0, 10000));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 9000}}), Song());
    RenderTakesPendingTempo(960);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 12000}, {960, 10000}}), Live());
    EXPECT_TRUE(m_pDoc->GetRecordedTempoChanges().empty());
    Stop(1000);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 9000}}), Song());
    EXPECT_EQ(0, HistoryCount());
    // Stopped, the live map holds the song's tempo at the stop.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 9000}}), Live());
    // Views are told of each live change by a posted message.
    bool bPosted = false;
    for (auto [uMessage, wParam] : ShellLog().posts)
        bPosted = bPosted || (uMessage == 0x8007 && wParam == 0x1000);
    EXPECT_TRUE(bPosted);
}

// A tempo entered while stopped changes the song at once and is not handed on as well: the
// next start (here recording) finds no pending change, so its first buffer neither replaces
// the song's later changes in the live map nor leaves a change to commit as a command at the
// stop.
TEST_F(TempoEditsTest, ATempoEnteredWhileStoppedIsNotAppliedAgainAtTheNextStart)
{
    ASSERT_EQ(S_OK, m_pDoc->SetSongTempoAt(3840, 9000, FALSE, nullptr));
    ASSERT_EQ(S_OK, m_pDoc->SetTempoFromUi(0, 15000));
    const std::vector<std::pair<int, int>> song{{0, 15000}, {3840, 9000}};
    ASSERT_EQ(song, Song());
    StartRecording();
    EXPECT_EQ(0, GetTransport()->TakePendingTempoChange());
    EXPECT_EQ(song, Live());
    Stop(5000);
    EXPECT_EQ(song, Song());
    EXPECT_EQ(0, HistoryCount());
}

// A live change that finds the reserved room used up (the live map's or, while recording, the
// recorded list's) changes nothing and asks for room; once grown, the change is made and kept.
TEST_F(TempoEditsTest, ALiveChangeWithoutRoomChangesNothingUntilTheRoomIsGrown)
{
    StartRecording();
    int nTick = 0;
    HRESULT hr = S_OK;
    while (hr == S_OK)
    {
        nTick += 10;
        hr = m_pDoc->SetLiveTempo(nTick, 6000 + nTick);
    }
    ASSERT_EQ(E_OUTOFMEMORY, hr);
    const std::vector<std::pair<int, int>> before = Live();
    const size_t nRecorded = m_pDoc->GetRecordedTempoChanges().size();
    EXPECT_EQ(before.size() - 1, nRecorded);  // every change made was recorded
    EXPECT_TRUE(m_pDoc->IsLiveTempoRoomDue());
    EXPECT_EQ(before, Live());

    ASSERT_EQ(S_OK, m_pDoc->GrowLiveTempoRoom());
    EXPECT_FALSE(m_pDoc->IsLiveTempoRoomDue());
    EXPECT_EQ(S_FALSE, m_pDoc->GrowLiveTempoRoom());
    ASSERT_EQ(S_OK, m_pDoc->SetLiveTempo(nTick, 6000 + nTick));
    EXPECT_EQ(before.size() + 1, Live().size());
    EXPECT_EQ(std::make_pair(nTick, 6000 + nTick), Live().back());
    EXPECT_EQ(nRecorded + 1, m_pDoc->GetRecordedTempoChanges().size());
    Stop(nTick + 10);
}

TEST_F(TempoEditsTest, RecordedChangesBecomeOneCommandAtTheStop)
{
    // One song change: the last recorded tempo becomes the song's one tempo.
    StartRecording();
    for (auto [nTick, nTempo] : std::vector<std::pair<int, int>>{{960, 10000}, {1920, 11000}, {2880, 13000}})
    {
        ASSERT_EQ(S_OK, m_pDoc->SetTempoFromUi(nTick, nTempo));
        RenderTakesPendingTempo(nTick);
    }
    EXPECT_EQ(3u, m_pDoc->GetRecordedTempoChanges().size());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 12000}}), Song());
    Stop(3000);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 13000}}), Song());
    EXPECT_EQ(CString(u"Insert Tempo Changes"), LastLabel());
    EXPECT_TRUE(m_pDoc->GetRecordedTempoChanges().empty());
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 12000}}), Song());
    ASSERT_EQ(S_OK, Redo());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 13000}}), Song());

    // Two song changes: a change at 3840 replaces what followed it.
    ASSERT_EQ(S_OK, m_pDoc->SetSongTempoAt(7680, 9000, FALSE, nullptr));
    StartRecording();
    ASSERT_EQ(S_OK, m_pDoc->SetTempoFromUi(3840, 15000));
    RenderTakesPendingTempo(3840);
    Stop(4000);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 13000}, {3840, 15000}}), Song());
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 13000}, {7680, 9000}}), Song());
}

TEST_F(TempoEditsTest, ACommitWaitsWhileAnotherCommandIsOpenAndAReWirePanelDiscardsIt)
{
    StartRecording();
    ASSERT_EQ(S_OK, m_pDoc->SetTempoFromUi(960, 10000));
    RenderTakesPendingTempo(960);
    GetTransport()->SetPlayState(FALSE, FALSE);
    CMvCommand* pOther = nullptr;
    ASSERT_EQ(S_OK, CMvCommand::Open(&pOther, m_pDoc, CString(u"Other"), 0));
    EXPECT_EQ(E_FAIL, m_pDoc->CommitRecordedTempoChanges());
    EXPECT_EQ(1u, m_pDoc->GetRecordedTempoChanges().size());
    pOther->CancelAndDelete();

    CAppConfig* pConfig = GetAppConfig();
    ASSERT_NE(nullptr, pConfig);
    pConfig->SetReWirePanelMode(TRUE);
    EXPECT_EQ(S_FALSE, m_pDoc->CommitRecordedTempoChanges());
    pConfig->SetReWirePanelMode(FALSE);
    EXPECT_TRUE(m_pDoc->GetRecordedTempoChanges().empty());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 12000}}), Song());
}

TEST_F(TempoEditsTest, TheLiveMapIsGuardedByTheTransportsState)
{
    GetTransport()->SetPlayState(TRUE, TRUE);
    EXPECT_EQ(E_UNEXPECTED, m_pDoc->ResetLiveTempoMap(0));
    GetTransport()->SetPlayState(FALSE, FALSE);
    EXPECT_EQ(E_UNEXPECTED, m_pDoc->SnapshotTempoForEngine());
    ASSERT_EQ(S_OK, m_pDoc->SetSongTempoAt(960, 6000, FALSE, nullptr));
    ASSERT_EQ(S_OK, m_pDoc->ResetLiveTempoMap(1000));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 6000}}), Live());
    // A tempo of 0 or below is refused everywhere it can enter.
    EXPECT_EQ(E_INVALIDARG, m_pDoc->SetTempoAt(0, 0, m_pDoc->GetTempoMap(), TRUE, nullptr));
    EXPECT_EQ(E_INVALIDARG, m_pDoc->SetTempoFromUi(0, -5));
    EXPECT_EQ(E_INVALIDARG, m_pDoc->SetLiveTempo(0, 0));
    EXPECT_EQ(0, HistoryCount());
}

TEST_F(TempoEditsTest, DeleteAndControlBarEditsWithTheirLabels)
{
    ASSERT_EQ(S_OK, m_pDoc->SetSongTempoAt(1920, 9000, TRUE, nullptr));
    EXPECT_EQ(CString(u"Insert 90.00 BPM Tempo"), LastLabel());
    // Deleting the first change moves the second to tick 0.
    ASSERT_EQ(S_OK, m_pDoc->DeleteTempo(0, TRUE, nullptr));
    EXPECT_EQ(CString(u"Delete Tempo"), LastLabel());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 9000}}), Song());
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 12000}, {1920, 9000}}), Song());
    EXPECT_EQ(E_INVALIDARG, m_pDoc->DeleteTempo(2, TRUE, nullptr));
    // The only change deleted becomes 120 BPM.
    ASSERT_EQ(S_OK, m_pDoc->DeleteTempo(1, TRUE, nullptr));
    ASSERT_EQ(S_OK, m_pDoc->SetTempoFromControlBar(0, 6000, FALSE));
    ASSERT_EQ(S_OK, m_pDoc->DeleteTempo(0, FALSE, nullptr));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 12000}}), Song());

    // The control bar's range is 800 to 100000.
    struct Case
    {
        int nTempo;
        HRESULT hr;
    };
    for (const Case& c : {Case{799, E_INVALIDARG}, Case{800, S_OK}, Case{100000, S_OK}, Case{100001, E_INVALIDARG},
                          Case{100000, S_FALSE}})
        EXPECT_EQ(c.hr, m_pDoc->SetTempoFromControlBar(0, c.nTempo, TRUE)) << c.nTempo;
    EXPECT_EQ(CString(u"Change Tempo from 8.0 to 1000.0"), LastLabel());
    EXPECT_EQ(E_INVALIDARG, m_pDoc->SetTempoFromControlBar(1, 9000, TRUE));
    ASSERT_EQ(S_OK, m_pDoc->ClearTempoSelection());
    ASSERT_EQ(S_OK, m_pDoc->SetTempoSelected(0, TRUE));
    EXPECT_TRUE(m_pDoc->GetTempoMap()[0].IsSelected());
}

TEST_F(TempoEditsTest, LiveChangesOnOneThreadWhileAnotherConverts)
{
    // The song at 120 BPM; the render thread raises the tempo step by step while another
    // thread converts through the time host and the transport. Every conversion sees a whole
    // map: the frame of a tick never goes back as the tempo only rises.
    for (int i = 1; i <= 40; ++i)
        ASSERT_EQ(S_OK, m_pDoc->SetSongTempoAt(i * 960, 12000, FALSE, nullptr));
    StartRecording();
    std::atomic<bool> bDone{false};
    std::atomic<int> nChanges{0};
    std::thread render([&] {
        for (int i = 1; i <= 2000; ++i)
        {
            const int nTick = (i % 40) * 960;
            GetTransport()->SetCurrentTick(nTick);
            if (m_pDoc->SetLiveTempo(nTick, 12000 + i) == S_OK)
                ++nChanges;
        }
        bDone = true;
    });
    ITimePropertyHost* pHost = m_pDoc->GetTimePropertyHost();
    int nReads = 0;
    while (!bDone || nReads < 100)
    {
        LONGLONG llFrames = 0;
        pHost->TicksToFrames(&llFrames, 38400);
        EXPECT_GT(llFrames, 0);
        EXPECT_LE(llFrames, 501);
        LONGLONG llSample = 0;
        ASSERT_EQ(S_OK, GetTransport()->TickToSample(38400, &llSample));
        EXPECT_LE(llSample, 20 * 44100);
        EXPECT_GT(m_pDoc->GetLiveTempoMap().GetCount(), 0);
        ++nReads;
    }
    render.join();
    EXPECT_GT(nChanges.load(), 0);
    Stop(0);
}

TEST_F(TempoEditsTest, TheDocumentAnswersAsTimeHost)
{
    ITimePropertyHostProvider* pProvider = m_pDoc;
    ITimePropertyHost* pHost = pProvider->GetTimePropertyHost();
    ASSERT_EQ(m_pDoc, pHost);
    EXPECT_EQ(960, pHost->GetTicksPerQuarter());
    EXPECT_EQ(44100, pHost->GetSampleRate());
    auto ticks = [&](int m, int b, int t) {
        int n = 0;
        return pHost->MbtToTicks(&n, m, b, t);
    };
    int nOut = -1;
    EXPECT_EQ(0, pHost->GetPreviousBeat(&nOut, 0));
    EXPECT_EQ(ticks(4, 4, 0), pHost->GetPreviousBeat(&nOut, ticks(5, 1, 0)));
    EXPECT_EQ(ticks(5, 2, 0), pHost->GetPreviousBeat(&nOut, ticks(5, 3, 0)));
    EXPECT_EQ(ticks(5, 3, 0), pHost->GetPreviousBeat(&nOut, ticks(5, 3, 10)));
    EXPECT_EQ(ticks(5, 3, 0), nOut);
    EXPECT_EQ(ticks(5, 4, 0), pHost->GetNextBeat(&nOut, ticks(5, 3, 10)));
    int m = 0, b = 0, t = 0;
    ASSERT_EQ(S_OK, pHost->ParseMbt(u"3", &m, &b, &t));
    EXPECT_EQ(3, m);
    EXPECT_EQ(1, b);
    EXPECT_EQ(0, t);
    // A beat beyond the measure comes back normalised.
    ASSERT_EQ(S_OK, pHost->ParseMbt(u"2.5.10", &m, &b, &t));
    EXPECT_EQ(3, m);
    EXPECT_EQ(1, b);
    EXPECT_EQ(10, t);
    WCHAR text[CMeterKeySigMap::kMbtChars] = {};
    ASSERT_EQ(S_OK, pHost->FormatMbt(ticks(5, 3, 10), text, TRUE));
    EXPECT_EQ(std::u16string(u"5:03:010"), std::u16string(text));
    // 25 frames a second at 120 BPM: frame 2.5 falls on tick 192 and rounds up.
    LONGLONG llFrames = 0;
    EXPECT_EQ(3, pHost->TicksToFrames(&llFrames, 192));
    EXPECT_EQ(3, llFrames);
    EXPECT_EQ(2, pHost->TicksToFrames(&llFrames, 191));
    EXPECT_EQ(77, pHost->FramesToTicks(1));
    int h = 0, mi = 0, s = 0, f = 0;
    ASSERT_EQ(S_OK, pHost->FramesToSmpte(25 * 61 + 3, &h, &mi, &s, &f));
    EXPECT_EQ(1, mi);
    EXPECT_EQ(1, s);
    EXPECT_EQ(3, f);
    EXPECT_EQ(25 * 61 + 3, pHost->SmpteToFrames(0, 1, 1, 3));
    // The frames follow the live map: tick 96 is 1.25 frames at 120 BPM, 2.5 at 60 BPM.
    EXPECT_EQ(1, pHost->TicksToFrames(&llFrames, 96));
    ASSERT_EQ(S_OK, m_pDoc->SetSongTempoAt(0, 6000, FALSE, nullptr));
    EXPECT_EQ(1, pHost->TicksToFrames(&llFrames, 96));
    ASSERT_EQ(S_OK, m_pDoc->ResetLiveTempoMap(0));
    EXPECT_EQ(3, pHost->TicksToFrames(&llFrames, 96));
}
