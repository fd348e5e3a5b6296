// The tempo lane end to end on a virtual card: a tempo painted with the mouse in the bus lanes'
// tempo lane moves where the test instrument's note sounds when the transport plays the song,
// and one undo gives back the song's tempo map and the note's time, however often the song was
// played in between.

#include "CArrangeSplitterWnd.h"
#include "CArrangeViewBuses.h"
#include "CCommandHistory.h"
#include "CHScrollZoomMgr.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CNivoEvent.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CTempoMap.h"
#include "CTimeGrid.h"
#include "CTrack.h"
#include "CTransport.h"
#include "EngineTestSupport.h"
#include "Headless.h"
#include "PlayedOnACard.h"
#include "ShellOnACard.h"
#include "SyntheticInput.h"
#include "TestPlugIns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace
{
using TempoList = std::vector<std::pair<int, int>>;  // (tick, tempo)

constexpr LONG kNoteTick = 3840;  // a bar in: two seconds at the song's 120 BPM
constexpr LONG kRate = 44100;

class TempoLaneOnACard : public shelltest::ShellOnACard
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ShellOnACard::SetUp());
        m_card.PlayIntoMemory(1 << 24);
        // One track of the test instrument playing one note, a bar into the song.
        ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(0, FALSE, &CLSID_TestSynth1, 0, nullptr)));
        ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(0, &m_pTrack));
        CPattern* pPattern = nullptr;
        ASSERT_EQ(S_OK, m_pModel->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_MIDI));
        ASSERT_EQ(S_OK, pPattern->SetDuration(2 * kNoteTick));
        CNivoEvent note(NIVO_NOTE);
        note.SetTime(kNoteTick);
        note.note.bKey = 69;
        note.note.bVelocity = 127;
        note.note.dwDuration = 240;  // an eighth of a second at most
        ASSERT_TRUE(SUCCEEDED(pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr)));
        CPatternInstance clip(pPattern);
        ASSERT_EQ(S_OK, m_pTrack->AddPatternInstance(clip, FALSE, nullptr));
        ASSERT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
        m_pDoc->UpdateAllViews(nullptr, 0x8, nullptr);

        // The bus pane shown, a quarter note a fortieth of the width, the tempo tool on (the
        // automation display), a quarter-note grid.
        m_pBuses = m_pFrame->GetArrangeViewBuses();
        ASSERT_NE(nullptr, m_pBuses);
        ASSERT_NE(nullptr, m_pFrame->GetArrangeSplitter());
        m_pFrame->GetArrangeSplitter()->ShowBusPane(TRUE);
        m_pFrame->GetHScrollMgr().SetZoom(0.025);
        m_pFrame->SetAutomationMode(1, FALSE);
        m_pFrame->SetTempoLaneZoom(20000);
        m_pFrame->GetSnapper().SetGrid(CTimeGrid::kQuarterNote);
        HeadlessPumpMessages();
        ASSERT_TRUE(m_pBuses->IsSetUp());
        GetCommandHistory()->Clear();
    }

    TempoList Tempos()
    {
        TempoList list;
        const CTempoMap& map = m_pModel->GetTempoMap();
        for (size_t i = 0; i < map.size(); ++i)
            list.emplace_back(map[i].m_nTick, map[i].m_nTempo);
        return list;
    }

    // The frame of the song where the note starts sounding at the card: the song played from its
    // start for as many frames, then stopped. -1 when it is not heard by then.
    LONG NoteFrame(LONG lFrames)
    {
        const std::vector<int16_t> left = PlayLeftChannel(GetTransport(), m_card, 0, lFrames, enginetest::kWdmPrerollBuffers);
        HeadlessPumpMessages();
        // The card plays its preroll's silent buffers first.
        const size_t nPreroll = static_cast<size_t>(enginetest::kWdmPrerollBuffers * GetTransport()->GetBufferFrames());
        for (size_t f = 0; f < left.size(); ++f)
        {
            if (std::abs(static_cast<int>(left[f])) > 1000)
                return f < nPreroll ? -1 : static_cast<LONG>(f - nPreroll);
        }
        return -1;
    }

    // Frames of n beats at a tempo (BPM x 100).
    static double BeatFrames(double dBeats, int nTempo) { return dBeats * 60.0 * 100.0 / nTempo * kRate; }

    // A press, moves and a release of the left button in the bus lanes.
    void Drag(POINT from, POINT to)
    {
        SyntheticInput input;
        const HWND hWnd = m_pBuses->m_hWnd;
        input.After(1000).Mouse(WM_MOUSEMOVE, hWnd, from.x, from.y);
        input.After(10).Mouse(WM_LBUTTONDOWN, hWnd, from.x, from.y);
        for (int i = 1; i <= 8; ++i)
            input.After(20).Mouse(WM_MOUSEMOVE, hWnd, from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8);
        input.After(20).Mouse(WM_LBUTTONUP, hWnd, to.x, to.y);
        input.Run();
        HeadlessPumpMessages();
    }

    CTrack* m_pTrack = nullptr;
    CArrangeViewBuses* m_pBuses = nullptr;
};
}  // namespace

// A level stroke on the quarter-note grid from half a bar in to the note writes a faster tempo
// there: the note sounds as much earlier as the two beats before it are shorter. Played, then
// undone once, the map is the song's one tempo again and the note sounds two seconds in; redone,
// the faster tempo is back in the map and at the card.
TEST_F(TempoLaneOnACard, APaintedTempoMovesTheNoteAndOneUndoRestoresTheMapAndTheTiming)
{
    ASSERT_EQ(kRate, GetTransport()->GetSampleRate());
    const TempoList before = Tempos();
    ASSERT_EQ((TempoList{{0, 12000}}), before);
    const LONG lSong = static_cast<LONG>(std::lround(BeatFrames(4, 12000)));
    ASSERT_EQ(2 * kRate, lSong);
    // Each run goes on past the note's end: a note still sounding at a stop sounds on.
    const LONG lFrames = lSong + kRate / 4;
    ASSERT_EQ(lSong, NoteFrame(lFrames)) << "the note at the song's tempo";

    CRect lane;
    m_pBuses->GetTempoLaneRect(&lane);
    ASSERT_GT(lane.Height(), 8);
    const int y = lane.top + lane.Height() / 4;
    const int nHistory = GetCommandHistory()->GetPosition();
    Drag(POINT{m_pBuses->TimeToClientX(kNoteTick / 2) + 2, y}, POINT{m_pBuses->TimeToClientX(kNoteTick) + 2, y});
    ASSERT_EQ(nHistory + 1, GetCommandHistory()->GetPosition()) << "the stroke is one command";
    EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());
    const int nTempo = m_pModel->GetTempoMap().TempoAtTick(kNoteTick / 2);
    ASSERT_GT(nTempo, 14000) << "a faster tempo, well apart from the song's";
    // One change per grid cell of the stroke; the running tempo followed at the now time, where
    // the last run stopped (a change of the same tempo there).
    const TempoList painted = Tempos();
    ASSERT_GE(painted.size(), 4u);
    EXPECT_EQ((TempoList{{0, 12000}, {1920, nTempo}, {2880, nTempo}, {3840, nTempo}}), TempoList(painted.begin(), painted.begin() + 4));
    for (size_t i = 4; i < painted.size(); ++i)
        EXPECT_EQ(nTempo, painted[i].second) << painted[i].first;
    const LONG lPainted = static_cast<LONG>(std::lround(BeatFrames(2, 12000) + BeatFrames(2, nTempo)));

    // Played twice: what a run leaves behind changes neither the map nor the next run.
    EXPECT_NEAR(lPainted, NoteFrame(lFrames), 1);
    EXPECT_EQ(painted, Tempos());
    EXPECT_NEAR(lPainted, NoteFrame(lFrames), 1);
    EXPECT_EQ(painted, Tempos());
    EXPECT_EQ(nHistory + 1, GetCommandHistory()->GetPosition()) << "playing adds no command";

    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    HeadlessPumpMessages();
    EXPECT_EQ(before, Tempos());
    EXPECT_EQ(lSong, NoteFrame(lFrames));
    EXPECT_EQ(before, Tempos());

    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Redo()));
    HeadlessPumpMessages();
    EXPECT_EQ(painted, Tempos());
    EXPECT_NEAR(lPainted, NoteFrame(lFrames), 1);
}
