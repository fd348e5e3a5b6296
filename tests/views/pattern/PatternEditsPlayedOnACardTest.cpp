// The program on a virtual card, started once for the tests of this file: notes painted and
// dragged on the pattern editor's grid, velocities brushed and a groove clip's slice gain painted,
// each with the mouse as a user does, then played by the transport. The track's test instrument
// gets the edited notes at their sample positions with their velocities; the card's samples
// show the notes where they were put, their levels following the velocities, and the slice's
// gain. Every test undoes its edits and leaves the program as it found it.

#include "CCommandHistory.h"
#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CGrooveEvent.h"
#include "CGrooveSliceTool.h"
#include "CMainFrame.h"
#include "CMvCommand.h"
#include "CPattern.h"
#include "CPatternEditorSplitter.h"
#include "CPatternEditorView.h"
#include "CPatternInstance.h"
#include "CTempoMap.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CVScrollMgr.h"
#include "CVelocityBrush.h"
#include "EngineTestSupport.h"
#include "Headless.h"
#include "LoopWave.h"
#include "PatternTracksOnACard.h"
#include "PlayedOnACard.h"
#include "SyntheticInput.h"
#include "TestPlugIns.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <tuple>
#include <vector>

namespace
{
constexpr LONG kRate = 44100;
constexpr LONG kBeat = 960;
constexpr LONG kBar = 4 * kBeat;

// A song position in samples at 120 beats per minute and 960 ticks a beat, the project's tempo.
LONGLONG SampleOf(LONG lTick)
{
    return static_cast<LONGLONG>(lTick) * kRate / (2 * kBeat);
}

// The started program: the card, two tracks of the test instrument with the second active, and
// a one-bar MIDI pattern on the second track from the song's start.
class StartedProgram : public patterntest::PatternTracksOnACard
{
public:
    void TestBody() override {}

    void Start()
    {
        ASSERT_NO_FATAL_FAILURE(SetUp());
        ASSERT_NO_FATAL_FAILURE(AddTwoTracks(true));
        ASSERT_EQ(S_OK, m_pModel->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &m_pPattern, PATTERN_MIDI));
        ASSERT_EQ(S_OK, m_pPattern->SetDuration(kBar));
        CPatternInstance instance(m_pPattern);
        ASSERT_EQ(S_OK, m_pTarget->AddPatternInstance(instance, FALSE, nullptr));
        ASSERT_NE(nullptr, m_pTarget->GetTimelineInstance(0));
        m_pDoc->UpdateAllViews(nullptr, 0x8, nullptr);
        ASSERT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
        DockInspectorHigh();
        m_pView = m_pFrame->GetPatternEditorView();
        ASSERT_NE(nullptr, m_pView);
        m_pSplitter = m_pView->GetSplitter();
        ASSERT_NE(nullptr, m_pSplitter);
        m_card.PlayIntoMemory(1 << 24);
        m_bStarted = true;
    }

    void End() { TearDown(); }

    using PatternTracksOnACard::m_card;
    using PatternTracksOnACard::m_hostFolder;
    using PatternTracksOnACard::m_pDoc;
    using PatternTracksOnACard::m_pFrame;
    using PatternTracksOnACard::m_pModel;
    using PatternTracksOnACard::m_pOther;
    using PatternTracksOnACard::m_pTarget;

    CPattern* m_pPattern = nullptr;
    CPatternEditorView* m_pView = nullptr;
    CPatternEditorSplitter* m_pSplitter = nullptr;
    bool m_bStarted = false;
};

class PatternEditsPlayedOnACard : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_pProgram = std::make_unique<StartedProgram>();
        s_pProgram->Start();
    }

    static void TearDownTestSuite()
    {
        if (s_pProgram)
            s_pProgram->End();
        s_pProgram.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_pProgram && s_pProgram->m_bStarted) << "the program did not start";
        StartedProgram& p = *s_pProgram;
        m_pFrame = p.m_pFrame;
        m_pModel = p.m_pModel;
        m_pView = p.m_pView;
        m_pSplitter = p.m_pSplitter;
        m_pPattern = p.m_pPattern;
        m_pTarget = p.m_pTarget;
        ASSERT_EQ(0, m_pPattern->GetEventCount());
        ShowPattern(m_pTarget);
        m_nHistory = History();
        m_dZoom = m_pSplitter->GetHScrollMgr().GetZoom();
    }

    // Whatever a test left: the transport stopped, its edits undone, the pattern shown again
    // at the zoom it had, from its start.
    void TearDown() override
    {
        if (!s_pProgram || !s_pProgram->m_bStarted)
            return;
        GetTransport()->Stop();
        if (m_pView->GetCapturingTool())
            ::SendMessage(m_pView->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
        ShowPattern(m_pTarget);
        m_pSplitter->GetHScrollMgr().SetZoom(m_dZoom);
        {
            CRect rc;
            m_pView->GetClientRect(&rc);
            int nCode = SB_THUMBTRACK;
            m_pSplitter->GetHScrollMgr().OnScroll(&nCode, 0, rc.Width(), kBar);
        }
        HeadlessPumpMessages();
        while (History() > m_nHistory && SUCCEEDED(GetCommandHistory()->Undo()))
            HeadlessPumpMessages();
        EXPECT_EQ(m_nHistory, History());
        EXPECT_EQ(0, m_pPattern->GetEventCount());
    }

    CVirtualSoundCard& Card() { return s_pProgram->m_card; }
    int History() { return GetCommandHistory()->GetPosition(); }
    CString LastCommand() { return GetCommandHistory()->GetCommandName(0); }
    void Undo()
    {
        ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
        HeadlessPumpMessages();
    }

    // The track's first clip shown in the editor, as a double click on the clip does.
    void ShowPattern(CTrack* pTrack)
    {
        CPatternInstance* pInstance = pTrack->GetTimelineInstance(0);
        ASSERT_NE(nullptr, pInstance);
        m_pModel->SetActivePatternInstanceNoUndo(static_cast<LONG>(pInstance->GetInstanceId()));
        ASSERT_EQ(S_OK, m_pModel->SetActivePattern(pInstance->GetPatternId(), nullptr));
        s_pProgram->m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
        HeadlessPumpMessages();
    }

    // The rows from a few above the key down shown.
    void ShowKey(int nKey)
    {
        CRect rc;
        m_pView->GetClientRect(&rc);
        const int nCode = SB_THUMBTRACK;
        m_pSplitter->GetVScrollMgr().OnScroll(&nCode, std::max(0, 127 - nKey - 4), rc.Height(), 128);
        HeadlessPumpMessages();
    }

    // The client point a pixel right of a tick, in the middle of a key's row.
    POINT At(LONG lTick, int nKey)
    {
        return POINT{m_pView->TickToClientX(lTick) + 2, m_pView->RowToClientY(127 - nKey) + m_pView->RowsToPixels(1) / 2};
    }

    // A press, a walk of moves and a release on the grid, as a person drags (a click when the
    // two points are one).
    void Drag(POINT from, POINT to, int nSteps = 8)
    {
        CRect rc;
        m_pView->GetClientRect(&rc);
        ASSERT_TRUE(rc.PtInRect(from) && rc.PtInRect(to)) << "the gesture lies in the grid";
        SyntheticInput input;
        const HWND hWnd = m_pView->m_hWnd;
        input.Mouse(WM_MOUSEMOVE, hWnd, from.x, from.y);
        input.After(10).Mouse(WM_LBUTTONDOWN, hWnd, from.x, from.y);
        const bool bMoves = from.x != to.x || from.y != to.y;
        for (int i = 1; bMoves && i <= nSteps; ++i)
            input.After(20).Mouse(WM_MOUSEMOVE, hWnd, from.x + (to.x - from.x) * i / nSteps, from.y + (to.y - from.y) * i / nSteps);
        input.After(20).Mouse(WM_LBUTTONUP, hWnd, to.x, to.y);
        input.Run();
        HeadlessPumpMessages();
    }

    using Note = std::tuple<LONG, int, int>;  // start, key, velocity
    std::vector<Note> Notes()
    {
        std::vector<Note> out;
        for (int i = 0; i < m_pPattern->GetEventCount(); ++i)
        {
            CNivoEvent e;
            m_pPattern->CopyEventAt(i, &e);
            if (e.IsNote())
                out.emplace_back(e.GetTime(), e.note.bKey, e.note.bVelocity);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // The left channel the card plays of the song from the tick on, for at least the frames
    // (the output's preroll comes first).
    std::vector<int16_t> Play(LONG lTick, LONG lFrames)
    {
        return PlayLeftChannel(GetTransport(), Card(), lTick, lFrames, enginetest::kWdmPrerollBuffers);
    }

    // The frames where a sound begins: a sample past the threshold after a thousand quiet ones.
    static std::vector<size_t> Onsets(const std::vector<int16_t>& played, int nThreshold)
    {
        std::vector<size_t> out;
        size_t nQuiet = 1000;
        for (size_t i = 0; i < played.size(); ++i)
        {
            if (std::abs(static_cast<int>(played[i])) <= nThreshold)
            {
                ++nQuiet;
                continue;
            }
            if (nQuiet >= 1000)
                out.push_back(i);
            nQuiet = 0;
        }
        return out;
    }

    static int Peak(const std::vector<int16_t>& played, size_t nFrom, size_t nTo)
    {
        int nPeak = 0;
        for (size_t i = nFrom; i < std::min(nTo, played.size()); ++i)
            nPeak = std::max(nPeak, std::abs(static_cast<int>(played[i])));
        return nPeak;
    }

    // What the instrument of the track recorded of the note of that number.
    struct Heard
    {
        LONG lTick, lKey, lVelocity, lBufferStart, lFrame;
    };
    static Heard HeardNote(CTrack* pTrack, LONG lIndex)
    {
        Heard heard{-1, -1, -1, -1, -1};
        ITestPlugIn* pTest = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
        if (!pTest)
            return heard;
        heard = Heard{pTest->Query(testplugins::kNoteTickAt, lIndex), pTest->Query(testplugins::kNoteKeyAt, lIndex),
                      pTest->Query(testplugins::kNoteVelocityAt, lIndex), pTest->Query(testplugins::kNoteBufferStartAt, lIndex),
                      pTest->Query(testplugins::kNoteFrameAt, lIndex)};
        pTest->Release();
        return heard;
    }
    static LONG NotesHeard(CTrack* pTrack)
    {
        ITestPlugIn* pTest = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
        if (!pTest)
            return -1;
        const LONG lCount = pTest->Query(testplugins::kNotes, 0);
        pTest->Release();
        return lCount;
    }

    static std::unique_ptr<StartedProgram> s_pProgram;
    CMainFrame* m_pFrame = nullptr;
    CMidiDoc* m_pModel = nullptr;
    CPatternEditorView* m_pView = nullptr;
    CPatternEditorSplitter* m_pSplitter = nullptr;
    CPattern* m_pPattern = nullptr;
    CTrack* m_pTarget = nullptr;
    int m_nHistory = 0;
    double m_dZoom = 0.0;
};

std::unique_ptr<StartedProgram> PatternEditsPlayedOnACard::s_pProgram;
}  // namespace

// Two notes clicked in with the notes tool on A4, on the second beat and the third, and the
// second dragged with the selection tool a beat right and two rows up: three commands, each
// taken back by undo. Played, the instrument gets both notes and starts each at the sample of
// its tick (the buffer's start plus the frame in it); at the card the two tones begin as far
// apart as their ticks are, the first where the song's sample is heard.
TEST_F(PatternEditsPlayedOnACard, NotesDrawnAndDraggedSoundAtTheSamplesOfTheirTicks)
{
    ASSERT_EQ(kBeat, m_pModel->GetTicksPerQuarter());
    ASSERT_EQ(12000, m_pModel->GetTempoMap().TempoAtTick(0));
    m_pFrame->SendMessage(WM_COMMAND, 33105, 0);
    ASSERT_EQ(CPatternEditorView::kNotesMode, m_pView->GetToolMode());
    ShowKey(71);
    Drag(At(kBeat + 10, 69), At(kBeat + 10, 69));
    Drag(At(2 * kBeat + 10, 69), At(2 * kBeat + 10, 69));
    ASSERT_EQ(m_nHistory + 2, History());
    EXPECT_EQ(CString(u"Draw Notes"), LastCommand());
    const std::vector<Note> drawn = Notes();
    ASSERT_EQ(2u, drawn.size());
    EXPECT_EQ(kBeat, std::get<0>(drawn[0]));
    EXPECT_EQ(2 * kBeat, std::get<0>(drawn[1]));
    CNivoEvent second;
    m_pPattern->CopyEventAt(1, &second);
    const LONG lDuration = static_cast<LONG>(second.note.dwDuration);
    ASSERT_GT(lDuration, 0);
    ASSERT_LT(lDuration, kBeat) << "a gap before the next note";

    m_pFrame->SendMessage(WM_COMMAND, 33104, 0);
    ASSERT_EQ(CPatternEditorView::kSelectionMode, m_pView->GetToolMode());
    // Taken by its middle: its edges belong to the crop tool.
    Drag(At(2 * kBeat + lDuration / 2, 69), At(3 * kBeat + lDuration / 2, 71));
    ASSERT_EQ(m_nHistory + 3, History());
    EXPECT_EQ(CString(u"Move Event in Pattern"), LastCommand());
    EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());
    const std::vector<Note> moved = Notes();
    ASSERT_EQ(2u, moved.size());
    EXPECT_EQ(drawn[0], moved[0]);
    EXPECT_EQ(Note(3 * kBeat, 71, std::get<2>(drawn[1])), moved[1]);

    const LONG lBefore = NotesHeard(m_pTarget);
    const std::vector<int16_t> played = Play(0, static_cast<LONG>(SampleOf(kBar)));
    ASSERT_EQ(lBefore + 2, NotesHeard(m_pTarget));
    struct Expected
    {
        LONG lTick;
        LONG lKey;
    };
    const Expected expected[] = {{kBeat, 69}, {3 * kBeat, 71}};
    for (LONG i = 0; i < 2; ++i)
    {
        const Heard heard = HeardNote(m_pTarget, lBefore + i);
        EXPECT_EQ(expected[i].lTick, heard.lTick) << i;
        EXPECT_EQ(expected[i].lKey, heard.lKey) << i;
        ASSERT_GE(heard.lBufferStart, 0) << i << ": the note sounded";
        EXPECT_GE(heard.lFrame, 0) << i;
        EXPECT_LT(heard.lFrame, GetTransport()->GetBufferFrames()) << i;
        EXPECT_EQ(SampleOf(expected[i].lTick), heard.lBufferStart + heard.lFrame) << i << ": its tick's sample";
    }

    const int nLoudest = Peak(played, 0, played.size());
    ASSERT_GT(nLoudest, 1000) << "the notes are heard";
    const std::vector<size_t> onsets = Onsets(played, nLoudest / 10);
    ASSERT_EQ(2u, onsets.size());
    EXPECT_EQ(static_cast<size_t>(SampleOf(3 * kBeat) - SampleOf(kBeat)), onsets[1] - onsets[0]);
    const LONG lPreroll = enginetest::kWdmPrerollBuffers * GetTransport()->GetBufferFrames();
    EXPECT_EQ(static_cast<size_t>(SampleOf(kBeat) + lPreroll), onsets[0]) << "after the output's preroll";
    // Each tone is the instrument's square of its key: high for half its period from its start.
    for (size_t i = 0; i < 2; ++i)
    {
        const LONG lPeriod = testplugins::TonePeriod(static_cast<int>(expected[i].lKey), kRate);
        EXPECT_GT(played[onsets[i] + static_cast<size_t>(lPeriod / 2) - 1], nLoudest / 2) << i;
        EXPECT_LT(played[onsets[i] + static_cast<size_t>(lPeriod / 2) + 1], -nLoudest / 2) << i;
    }

    Undo();
    EXPECT_EQ(drawn, Notes()) << "the move taken back";
    Undo();
    Undo();
    EXPECT_TRUE(Notes().empty());
}

// A brush stroke with the velocity tool over the second of two notes gives it the velocity of
// the stroke's height, one command. Played, the instrument gets each note's velocity and the
// card's tones stand to each other as the velocities do; undo gives the drawn velocity back.
TEST_F(PatternEditsPlayedOnACard, ABrushedVelocityIsHeardAtTheCard)
{
    m_pFrame->SendMessage(WM_COMMAND, 33105, 0);
    ShowKey(69);
    Drag(At(kBeat + 10, 69), At(kBeat + 10, 69));
    Drag(At(3 * kBeat + 10, 69), At(3 * kBeat + 10, 69));
    const std::vector<Note> drawn = Notes();
    ASSERT_EQ(2u, drawn.size());
    const int nDrawn = std::get<2>(drawn[1]);
    ASSERT_EQ(m_nHistory + 2, History());

    m_pFrame->SendMessage(WM_COMMAND, 33106, 0);
    ASSERT_EQ(CPatternEditorView::kAutomationMode, m_pView->GetToolMode());
    ASSERT_EQ(4, m_pView->GetLaneParamKind()) << "the lane shows velocities";
    ASSERT_EQ(128, m_pView->GetLaneParamType());
    CRect rc;
    m_pView->GetClientRect(&rc);
    // The height that reads the velocity farthest from the drawn one, a loud or a soft note.
    const int y = nDrawn < 64 ? rc.Height() / 10 : rc.Height() * 3 / 4;
    const int nBrushed = m_pView->GetVelocityBrush()->VelocityAtY(y);
    ASSERT_GT(std::abs(nBrushed - nDrawn), 30);
    Drag(POINT{m_pView->TickToClientX(3 * kBeat - 100), y}, POINT{m_pView->TickToClientX(3 * kBeat + 100), y}, 4);
    ASSERT_EQ(m_nHistory + 3, History());
    EXPECT_EQ(CString(u"Reshape Velocities"), LastCommand());
    const std::vector<Note> brushed = Notes();
    ASSERT_EQ(2u, brushed.size());
    EXPECT_EQ(drawn[0], brushed[0]);
    EXPECT_EQ(Note(3 * kBeat, 69, nBrushed), brushed[1]);

    const LONG lBefore = NotesHeard(m_pTarget);
    const std::vector<int16_t> played = Play(0, static_cast<LONG>(SampleOf(kBar)));
    ASSERT_EQ(lBefore + 2, NotesHeard(m_pTarget));
    EXPECT_EQ(std::get<2>(drawn[0]), HeardNote(m_pTarget, lBefore).lVelocity);
    EXPECT_EQ(nBrushed, HeardNote(m_pTarget, lBefore + 1).lVelocity);
    const int nLoudest = Peak(played, 0, played.size());
    ASSERT_GT(nLoudest, 1000);
    const std::vector<size_t> onsets = Onsets(played, nLoudest / 10);
    ASSERT_EQ(2u, onsets.size());
    const size_t nLength = 2000;  // shorter than either note
    const double dFirst = Peak(played, onsets[0], onsets[0] + nLength);
    const double dSecond = Peak(played, onsets[1], onsets[1] + nLength);
    EXPECT_NEAR(static_cast<double>(nBrushed) / nDrawn, dSecond / dFirst, 0.01) << "the levels follow the velocities";

    Undo();
    EXPECT_EQ(drawn, Notes());
}

// A groove loop of four beats, sixteenth slices of a steady square, imported at the fifth bar
// (one command) and shown in the editor: a drag with the slice tool three quarters down the slice
// gain lane across the second beat halves its slices' gain, one command. Played, the card's
// samples of the second beat are that much quieter and the other beats as before; undo gives
// the gain back, then takes the import away.
TEST_F(PatternEditsPlayedOnACard, APaintedSliceGainIsHeardAtTheCard)
{
    constexpr LONG kFrames = 2 * kRate;    // four beats at 120 beats per minute
    constexpr LONG kLoopAt = 4 * kBar;
    constexpr LONG kBeatFrames = kRate / 2;
    std::vector<int16_t> samples(2 * static_cast<size_t>(kFrames));
    for (size_t f = 0; f < static_cast<size_t>(kFrames); ++f)
        samples[2 * f] = samples[2 * f + 1] = static_cast<int16_t>(f % 100 < 50 ? 12000 : -12000);
    const std::string wav = s_pProgram->m_hostFolder + "/Square.wav";
    std::ofstream(wav, std::ios::binary) << LoopWaveBytes(samples, 4);
    const int nTracks = m_pModel->GetTrackCount();
    ASSERT_EQ(S_OK, GetTransport()->Locate(kLoopAt));
    ASSERT_EQ(S_OK, s_pProgram->m_pDoc->ImportFile(CString(WindowsPathFromHost(wav.c_str()).c_str()), 0, FALSE, FALSE));
    HeadlessPumpMessages();
    ASSERT_EQ(nTracks + 1, m_pModel->GetTrackCount());
    ASSERT_EQ(m_nHistory + 1, History());
    // The engine's graph takes the new track in (S_FALSE: the engine's worker already did).
    ASSERT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    CTrack* pLoopTrack = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(m_pModel->GetTrackCount() - 1, &pLoopTrack));
    ASSERT_EQ(1u, pLoopTrack->GetTimeline()->size());
    CPatternInstance& clip = (*pLoopTrack->GetTimeline())[0];
    ASSERT_EQ(PATTERN_GROOVE, clip.GetPatternType());
    ASSERT_EQ(kLoopAt, clip.GetStart());
    CGrooveClip* pGroove = GetTransport()->GetGrooveClipManager()->FindClip(static_cast<ULONG>(clip.GetPatternId()));
    ASSERT_NE(nullptr, pGroove);
    ASSERT_EQ(16, pGroove->GetEventCount()) << "a slice a sixteenth";
    auto gains = [&] {
        std::vector<float> out;
        for (int i = 0; i < pGroove->GetEventCount(); ++i)
            out.push_back(pGroove->GetEvent(i)->GetGain());
        return out;
    };
    const std::vector<float> unity(16, 1.0f);
    ASSERT_EQ(unity, gains());

    // The beats' levels at the card before: the loop's onset, then the middle of every beat
    // (away from the slices' edges).
    const std::vector<int16_t> before = Play(kLoopAt, kFrames + kRate / 4);
    const int nLoudest = Peak(before, 0, before.size());
    ASSERT_GT(nLoudest, 1000) << "the loop is heard";
    const std::vector<size_t> onsets = Onsets(before, nLoudest / 10);
    ASSERT_FALSE(onsets.empty());
    auto beatLevels = [&](const std::vector<int16_t>& played) {
        std::vector<int> out;
        for (LONG b = 0; b < 4; ++b)
        {
            const size_t nStart = onsets[0] + static_cast<size_t>(b * kBeatFrames);
            out.push_back(Peak(played, nStart + 2000, nStart + kBeatFrames - 2000));
        }
        return out;
    };
    const std::vector<int> levels = beatLevels(before);
    for (int nLevel : levels)
        EXPECT_NEAR(nLoudest, nLevel, nLoudest / 50);

    ShowPattern(pLoopTrack);
    m_pFrame->SendMessage(WM_COMMAND, 33106, 0);
    ASSERT_EQ(CPatternEditorView::kAutomationMode, m_pView->GetToolMode());
    ASSERT_TRUE(m_pView->GetGrooveSliceTool()->IsEnabled());
    m_pView->SetLaneKind(CGrooveSliceTool::kSliceLaneKind, FALSE);
    m_pView->SetLaneParam(CGrooveSliceTool::kGainParam);
    m_pSplitter->GetHScrollMgr().SetZoom(0.25);
    {
        CRect rc;
        m_pView->GetClientRect(&rc);
        int nCode = SB_THUMBTRACK;
        m_pSplitter->GetHScrollMgr().OnScroll(&nCode, 0, rc.Width(), kBar);
    }
    HeadlessPumpMessages();
    CRect rc;
    m_pView->GetClientRect(&rc);
    const int y = 3 * rc.Height() / 4;
    const float fGain = 2.0f * m_pView->GetGrooveSliceTool()->ValueAtY(y);
    ASSERT_NEAR(0.5f, fGain, 0.05f);
    Drag(POINT{m_pView->TickToClientX(kBeat + 60), y}, POINT{m_pView->TickToClientX(2 * kBeat - 60), y});
    ASSERT_EQ(m_nHistory + 2, History());
    EXPECT_EQ(CString(u"Adjust pattern slice properties"), LastCommand());
    const std::vector<float> painted = gains();
    ASSERT_EQ(16u, painted.size());
    for (size_t i = 0; i < painted.size(); ++i)
        ASSERT_FLOAT_EQ(i / 4 == 1 ? fGain : 1.0f, painted[i]) << "slice " << i;

    const std::vector<int16_t> after = Play(kLoopAt, kFrames + kRate / 4);
    const std::vector<int> quieter = beatLevels(after);
    for (size_t b = 0; b < 4; ++b)
    {
        const double dExpected = (b == 1 ? fGain : 1.0) * levels[b];
        EXPECT_NEAR(dExpected, quieter[b], levels[b] / 100.0) << "beat " << b + 1;
    }

    Undo();
    EXPECT_EQ(unity, gains());
    ShowPattern(m_pTarget);
    Undo();
    EXPECT_EQ(nTracks, m_pModel->GetTrackCount());
}
