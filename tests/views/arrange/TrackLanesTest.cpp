// The track lanes in the started program, on the data project (two tracks, "Bass" and "Keys",
// each playing a pattern of its own from tick 0): the gestures a user makes with the mouse and
// the keys, given as input to the lanes' window, each one command that undo takes back.

#include "CArrangeSplitterWnd.h"
#include "CArrangeViewTracks.h"
#include "CCropTool.h"
#include "COurScrollBar.h"
#include "CEditContext.h"
#include "CCommandHistory.h"
#include "AutomationParamMenu.h"
#include "CHScrollZoomMgr.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CMorvaDoc.h"
#include "CMvDocTemplate.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CTimeGrid.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CVScrollMgr.h"
#include "SharedShell.h"
#include "ShellTestApp.h"
#include "SyntheticInput.h"
#include "TestPlugIns.h"
#include "LoopWave.h"
#include "ClipboardApi.h"
#include "MenuApi.h"
#include "CPatternDataSource.h"
#include "CPatternDragData.h"
#include "CPatternEditorView.h"
#include "CTabInspectorBar.h"
#include "COleDataObject.h"
#include "CArrangeTimeScaleView.h"
#include "CCmdUI.h"
#include "SkinColors.h"
#include "CAppConfig.h"
#include "CTransport.h"
#include "CNivoChain.h"
#include "CRecorder.h"
#include "ControllerNames.h"
#include "ResStrings.h"
#include "INivoNameList.h"
#include "PlugInTestSupport.h"
#include "TestPlugInIds.h"
#include "ManualOverviews.h"
#include "ReferencePicture.h"
#include "TestEnvironment.h"
#include "TextContrast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
struct Clip
{
    LONG start;
    LONG end;
    short pattern;
    bool operator==(const Clip& o) const { return start == o.start && end == o.end && pattern == o.pattern; }
};

void PrintTo(const Clip& c, std::ostream* os)
{
    *os << "[" << c.start << ".." << c.end << " p" << c.pattern << "]";
}

class TrackLanes : public shelltest::SharedShell
{
protected:
    static void SetUpTestSuite() { StartForSuite(); }
    static void TearDownTestSuite() { EndForSuite(); }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Resume());
        ASSERT_NO_FATAL_FAILURE(OpenDataProject("/projects/TwoMidiTracks.mvp"));
        m_pLanes = m_pFrame->GetArrangeViewTracks();
        ASSERT_NE(nullptr, m_pLanes);
        // A bar is about a tenth of the lanes' width.
        m_pFrame->GetHScrollMgr().SetZoom(0.1);
        HeadlessPumpMessages();
        ASSERT_EQ(2, Model()->GetTrackCount());
        m_nHistory = History();
    }

    CMidiDoc* Model() { return m_pDoc->GetMidiDoc(); }
    int History() { return GetCommandHistory()->GetPosition(); }

    std::vector<Clip> Clips(int nLane)
    {
        std::vector<Clip> clips;
        CTrack* pTrack = nullptr;
        if (FAILED(Model()->GetTrackByIndex(nLane, &pTrack)) || !pTrack)
            return clips;
        for (const CPatternInstance& instance : *pTrack->GetTimeline())
            clips.push_back({instance.GetStart(), instance.GetEnd(), instance.GetPatternId()});
        return clips;
    }

    // A client point of the lanes: the lane's strip at a time.
    POINT At(int nLane, LONG lTick)
    {
        return POINT{m_pLanes->TimeToClientX(lTick), m_pLanes->RowsToPixels(nLane - m_pLanes->GetTopLane()) + 18};
    }
    LONG Bar() { return 4 * Model()->GetTicksPerQuarter(); }

    // A press, a walk of moves and a release, as a person drags.
    void Drag(POINT from, POINT to, UINT vkHeld = 0, UINT vkAlsoHeld = 0)
    {
        SyntheticInput input;
        HWND hWnd = m_pLanes->m_hWnd;
        if (vkHeld)
            input.Key(vkHeld, true);
        if (vkAlsoHeld)
            input.Key(vkAlsoHeld, true);
        input.Mouse(WM_MOUSEMOVE, hWnd, from.x, from.y);
        input.After(10).Mouse(WM_LBUTTONDOWN, hWnd, from.x, from.y);
        for (int i = 1; i <= 8; ++i)
        {
            const int x = from.x + (to.x - from.x) * i / 8;
            const int y = from.y + (to.y - from.y) * i / 8;
            input.After(20).Mouse(WM_MOUSEMOVE, hWnd, x, y);
        }
        input.After(20).Mouse(WM_LBUTTONUP, hWnd, to.x, to.y);
        if (vkAlsoHeld)
            input.After(10).Key(vkAlsoHeld, false);
        if (vkHeld)
            input.After(10).Key(vkHeld, false);
        input.Run();
        HeadlessPumpMessages();
    }
    // Another window's drag of what the source offers (begun with a press on a window that does
    // nothing with it: the main window's, or the one given) onto the lanes: moves to the point,
    // Esc there when asked, the release.
    void DragInFromOutside(CPatternDataSource& source, POINT to, bool bEscape = false, CWnd* pFrom = nullptr)
    {
        CPatternDragData* pPayload = GetTransport()->GetDragPayload();
        ASSERT_NE(nullptr, pPayload);
        pPayload->SetDragInProgress(TRUE);
        SyntheticInput input;
        HWND hLanes = m_pLanes->m_hWnd;
        input.Mouse(WM_LBUTTONDOWN, (pFrom ? pFrom : static_cast<CWnd*>(m_pFrame))->m_hWnd, 10, 5);
        input.After(10).Do([&] {
            source.DoDragDrop(DROPEFFECT_COPY);
            pPayload->SetDragInProgress(FALSE);
        });
        for (int i = 1; i <= 6; ++i)
            input.After(20).Mouse(WM_MOUSEMOVE, hLanes, to.x * i / 6, to.y);
        if (bEscape)
            input.After(20).Press(VK_ESCAPE);
        input.After(20).Mouse(WM_LBUTTONUP, hLanes, to.x, to.y);
        input.Run();
        HeadlessPumpMessages();
    }
    // A key as the program's message loop takes it: through the main window's accelerators to
    // the edit focus.
    void TypeKey(UINT vk, std::initializer_list<UINT> modifiers = {})
    {
        m_pFrame->SetFocus();
        for (UINT m : modifiers)
            HeadlessKeyInput(m, TRUE);
        HeadlessKeyInput(vk, TRUE);
        HeadlessKeyInput(vk, FALSE);
        for (UINT m : modifiers)
            HeadlessKeyInput(m, FALSE);
        MSG msg;
        for (int nGuard = 0; nGuard < 1000 && ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE); ++nGuard)
            m_pApp->PumpMessage();
    }
    void Undo()
    {
        ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
        HeadlessPumpMessages();
    }

    // The automation areas shown, the first lane's showing a controller: its automation pattern,
    // or null.
    CPattern* ShowControllerLane(LONG lController)
    {
        m_pFrame->SetAutomationMode(1, TRUE);
        HeadlessPumpMessages();
        EXPECT_TRUE(m_pLanes->IsShowingAutomation());
        short nId = -1;
        CPattern* pAutomation = m_pLanes->GetLaneAutomation(0, &nId);
        if (pAutomation)
        {
            pAutomation->SetLaneKind(nId, 4);
            pAutomation->SetLaneParam(nId, lController);
        }
        return pAutomation;
    }

    CArrangeViewTracks* m_pLanes = nullptr;
    int m_nHistory = 0;
};
}

TEST_F(TrackLanes, DraggingAClipToAnotherLaneAndBarIsOneCommandThatUndoTakesBack)
{
    const std::vector<Clip> bass = Clips(0);
    const std::vector<Clip> keys = Clips(1);
    ASSERT_EQ(1u, bass.size());
    ASSERT_EQ(1u, keys.size());
    const LONG lLength = bass[0].end - bass[0].start;

    Drag(At(0, 200), At(1, Bar() + 200));
    EXPECT_TRUE(Clips(0).empty());
    const std::vector<Clip> moved = Clips(1);
    ASSERT_EQ(2u, moved.size());
    EXPECT_NE(moved.end(), std::find(moved.begin(), moved.end(), Clip{Bar(), Bar() + lLength, bass[0].pattern}))
        << ::testing::PrintToString(moved);
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());

    Undo();
    EXPECT_EQ(bass, Clips(0));
    EXPECT_EQ(keys, Clips(1));
}


TEST_F(TrackLanes, ACtrlDragOfTwoSelectedClipsCopiesBothAsOneCommand)
{
    const std::vector<Clip> bass = Clips(0);
    const std::vector<Clip> keys = Clips(1);
    // Both clips selected: a click on one, a Ctrl-click on the other.
    {
        SyntheticInput input;
        const POINT b = At(0, 200), k = At(1, 200);
        input.Click(m_pLanes->m_hWnd, b.x, b.y);
        input.After(600).Key(VK_CONTROL, true).Click(m_pLanes->m_hWnd, k.x, k.y).Key(VK_CONTROL, false);
        input.Run();
    }
    Drag(At(0, 200), At(0, 2 * Bar() + 200), VK_CONTROL);
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(CString(u"Copy and Drag 2 Pattern Instances"), GetCommandHistory()->GetCommandName(History() - 1));
    const std::vector<Clip> bassAfter = Clips(0);
    const std::vector<Clip> keysAfter = Clips(1);
    ASSERT_EQ(2u, bassAfter.size());
    ASSERT_EQ(2u, keysAfter.size());
    EXPECT_EQ(bass[0], bassAfter[0]);
    EXPECT_EQ(keys[0], keysAfter[0]);
    const LONG lLength = bass[0].end - bass[0].start;
    EXPECT_EQ((Clip{2 * Bar(), 2 * Bar() + lLength, bass[0].pattern}), bassAfter[1]);
    EXPECT_EQ(2 * Bar(), keysAfter[1].start);
    EXPECT_EQ(keys[0].pattern, keysAfter[1].pattern);  // without Alt the copies play the same patterns

    Undo();
    EXPECT_EQ(bass, Clips(0));
    EXPECT_EQ(keys, Clips(1));
}

TEST_F(TrackLanes, DraggingAnEndEdgeTrimsTheClipAsOneCommand)
{
    m_pFrame->GetSnapper().SetGrid(CTimeGrid::kQuarterNote);
    const std::vector<Clip> bass = Clips(0);
    const LONG lQuarter = Model()->GetTicksPerQuarter();
    POINT edge = At(0, bass[0].end);
    edge.x -= 2;  // inside the end zone
    POINT to = At(0, bass[0].end - 2 * lQuarter);
    to.x -= 2;
    // The pointer rests on the edge first, so that the crop tool shows its cursor and takes
    // the press.
    Drag(edge, to);
    EXPECT_EQ((std::vector<Clip>{{bass[0].start, bass[0].end - 2 * lQuarter, bass[0].pattern}}), Clips(0));
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(CString(u"Change Pattern End Time"), GetCommandHistory()->GetCommandName(History() - 1));
    EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());
    Undo();
    EXPECT_EQ(bass, Clips(0));
}

TEST_F(TrackLanes, ALassoSelectsTheClipsItCoversAndDeleteRemovesThemAsOneCommand)
{
    const std::vector<Clip> bass = Clips(0);
    const std::vector<Clip> keys = Clips(1);
    // From empty space right of both clips, up and left over both.
    Drag(At(1, 2 * Bar()), POINT{At(0, 200).x, At(0, 200).y - 10});
    EXPECT_EQ(m_nHistory, History());  // selecting is no command
    std::vector<CMidiDoc::CSelectedInstances> selected;
    ASSERT_EQ(S_OK, Model()->GetSelectedPatternInstances(&selected));
    size_t nSelected = 0;
    for (const auto& entry : selected)
        nSelected += entry.instanceIds.size();
    EXPECT_EQ(2u, nSelected);

    TypeKey(VK_DELETE);
    EXPECT_TRUE(Clips(0).empty());
    EXPECT_TRUE(Clips(1).empty());
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(CString(u"Delete 2 Patterns from Arrangement"), GetCommandHistory()->GetCommandName(History() - 1));
    Undo();
    EXPECT_EQ(bass, Clips(0));
    EXPECT_EQ(keys, Clips(1));
}

TEST_F(TrackLanes, ArrowKeysNudgeTheSelectionByAGridStepOrALaneAsCommands)
{
    const std::vector<Clip> bass = Clips(0);
    const LONG lLength = bass[0].end - bass[0].start;
    {
        SyntheticInput input;
        const POINT b = At(0, 200);
        input.Click(m_pLanes->m_hWnd, b.x, b.y);
        input.Run();
    }
    TypeKey(VK_RIGHT);
    TypeKey(VK_DOWN);
    EXPECT_TRUE(Clips(0).empty());
    const std::vector<Clip> keys = Clips(1);
    ASSERT_EQ(2u, keys.size());
    EXPECT_NE(keys.end(), std::find(keys.begin(), keys.end(), Clip{Bar(), Bar() + lLength, bass[0].pattern}))
        << ::testing::PrintToString(keys);
    EXPECT_EQ(m_nHistory + 2, History());

    // With snapping off a nudge is one tick.
    m_pFrame->GetSnapper().SetSnapOn(FALSE);
    EXPECT_EQ(1, m_pLanes->OnEditCommand(32808));
    EXPECT_NE(Clips(1).end(), std::find(Clips(1).begin(), Clips(1).end(), Clip{Bar() - 1, Bar() - 1 + lLength, bass[0].pattern}));
    Undo();
    Undo();
    Undo();
    EXPECT_EQ(bass, Clips(0));
}

TEST_F(TrackLanes, EscapeDuringADragLeavesNoChangeAndNoCommand)
{
    const std::vector<Clip> bass = Clips(0);
    const std::vector<Clip> keys = Clips(1);
    for (UINT vkHeld : {0u, static_cast<UINT>(VK_CONTROL)})
    {
        SyntheticInput input;
        HWND hWnd = m_pLanes->m_hWnd;
        const POINT from = At(0, 200), to = At(1, 2 * Bar());
        if (vkHeld)
            input.Key(vkHeld, true);
        input.Mouse(WM_MOUSEMOVE, hWnd, from.x, from.y);
        input.After(10).Mouse(WM_LBUTTONDOWN, hWnd, from.x, from.y);
        for (int i = 1; i <= 6; ++i)
            input.After(20).Mouse(WM_MOUSEMOVE, hWnd, from.x + (to.x - from.x) * i / 6, from.y + (to.y - from.y) * i / 6);
        input.After(20).Press(VK_ESCAPE);
        input.After(20).Mouse(WM_LBUTTONUP, hWnd, to.x, to.y);
        if (vkHeld)
            input.After(10).Key(vkHeld, false);
        input.Run();
        HeadlessPumpMessages();
        EXPECT_EQ(bass, Clips(0)) << vkHeld;
        EXPECT_EQ(keys, Clips(1)) << vkHeld;
        EXPECT_EQ(m_nHistory, History()) << vkHeld;
        EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand()) << vkHeld;
        EXPECT_EQ(nullptr, m_pLanes->GetOpenMoveCommand());
        EXPECT_EQ(nullptr, m_pLanes->GetOpenDragCommand());
    }
}

namespace
{
int s_nFailAtEntry = -1;
HRESULT FailAtEntry(int nEntry)
{
    return nEntry == s_nFailAtEntry ? E_FAIL : S_OK;
}
}

TEST_F(TrackLanes, AFailureAtTheThirdTrackOfAMoveLeavesTheSavedProjectAsItWas)
{
    // Four tracks, each with a selected clip; a move across lanes fails at the third.
    CMidiDoc* pModel = Model();
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(SUCCEEDED(pModel->AddTrack(pModel->GetTrackCount(), FALSE, nullptr, 0, nullptr)));
        CTrack* pSource = nullptr;
        CTrack* pTrack = nullptr;
        ASSERT_EQ(S_OK, pModel->GetTrackByIndex(i, &pSource));
        ASSERT_EQ(S_OK, pModel->GetTrackByIndex(pModel->GetTrackCount() - 1, &pTrack));
        CPatternInstance copy(*pSource->GetTimelineInstance(0), TRUE);
        ASSERT_TRUE(SUCCEEDED(pTrack->AddPatternInstance(copy, FALSE, nullptr)));
    }
    pModel->SelectAllInstances(TRUE);
    const std::string path = m_hostFolder + "/Moves.mvp";
    auto save = [&](const std::string& file) {
        ASSERT_TRUE(m_pDoc->DoSave(CString(WindowsPathFromHost(file.c_str()).c_str()), FALSE));
    };
    auto read = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    save(path);
    const std::string before = read(path);
    const int nHistory = History();
    s_nFailAtEntry = 2;
    CArrangeViewBase::SetMoveStepHookForTest(&FailAtEntry);
    for (BOOL bCommand : {FALSE, TRUE})
    {
        int nTime = static_cast<int>(Bar());
        int nLanes = -1;
        EXPECT_TRUE(FAILED(m_pLanes->MoveSelection(&nTime, &nLanes, bCommand, FALSE, nullptr, nullptr))) << bCommand;
        EXPECT_EQ(0, nTime);
        EXPECT_EQ(0, nLanes);
        EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());
        EXPECT_EQ(nHistory, History());
        save(path);
        EXPECT_TRUE(before == read(path)) << (bCommand ? "as a command" : "as a preview");
    }
    CArrangeViewBase::SetMoveStepHookForTest(nullptr);
    // Without the failure the same move goes through: the hook was what stopped it.
    int nTime = static_cast<int>(Bar());
    int nLanes = 0;
    EXPECT_EQ(S_OK, m_pLanes->MoveSelection(&nTime, &nLanes, TRUE, FALSE, nullptr, nullptr));
    EXPECT_EQ(nHistory + 1, History());
}

TEST(TrackLanesRange, TheRangeIsOneAndAHalfTimesTheLatestTimeAtLeast61440AndClamped)
{
    struct Case
    {
        LONGLONG latest;
        LONG range;
    };
    const Case cases[] = {{0, 61440}, {40960, 61440}, {100000, 150000}, {0x7FFFFFFFLL, 0x7FFFFFFF}, {0x60000000LL, 0x7FFFFFFF}};
    for (const Case& c : cases)
        EXPECT_EQ(c.range, CArrangeViewBase::ContentLengthFor(c.latest)) << c.latest;
}

// After a drag, the song as it is rendered brings the track's instrument its note at the new
// place: the test instrument of a third track hears the clip's one note a bar later.
TEST_F(TrackLanes, AfterADragTheInstrumentGetsTheNoteAtTheNewTime)
{
    const testplugins::CScopedTestPlugIns registered;
    ASSERT_TRUE(registered.Ok());
    CMidiDoc* pModel = Model();
    ASSERT_TRUE(SUCCEEDED(pModel->AddTrack(pModel->GetTrackCount(), FALSE, &CLSID_TestSynth1, 0, nullptr)));
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, pModel->GetTrackByIndex(2, &pTrack));
    ASSERT_NE(nullptr, pTrack->GetSynth(0));
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, pModel->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_MIDI));
    ASSERT_EQ(S_OK, pPattern->SetDuration(Bar()));
    CNivoEvent note(NIVO_NOTE);
    note.SetTime(0);
    note.note.bKey = 69;
    note.note.bVelocity = 64;
    note.note.dwDuration = 480;
    ASSERT_TRUE(SUCCEEDED(pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr)));
    CPatternInstance instance(pPattern);
    ASSERT_EQ(S_OK, pTrack->AddPatternInstance(instance, FALSE, nullptr));
    m_pLanes->Invalidate(FALSE);
    HeadlessPumpMessages();

    Drag(At(2, 200), At(2, Bar() + 200));
    ASSERT_EQ(1u, Clips(2).size());
    EXPECT_EQ(Bar(), Clips(2)[0].start);

    // File > Export renders the song offline through the instrument.
    GetAppConfig()->SetExportFolder(CString(WindowsPathFromHost(m_hostFolder.c_str()).c_str()));
    ASSERT_TRUE(SUCCEEDED(GetTransport()->CloseAudioDevice()));
    SyntheticInput input;
    input.After(20).Do([] {
        HWND hDialog = ::GetActiveWindow();
        ASSERT_NE(nullptr, ::GetDlgItem(hDialog, cmb13)) << "the export dialog is open";
        ::SetDlgItemText(hDialog, cmb13, u"Moved");
    });
    input.Press(VK_RETURN);
    m_pApp->m_pMainWnd->SendMessage(WM_COMMAND, 32826, 0);
    input.Run();
    ITestPlugIn* pTest = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
    ASSERT_NE(nullptr, pTest);
    EXPECT_EQ(1, pTest->Query(testplugins::kNotes, 0));
    EXPECT_EQ(Bar(), pTest->Query(testplugins::kLastNoteTick, 0));
    EXPECT_EQ(69, pTest->Query(testplugins::kLastNoteKey, 0));
    pTest->Release();
}

// The trims' limits: at least 100 ticks stay, no start before 0, an end never before start +
// 100; a refused trim changes nothing.
TEST_F(TrackLanes, TrimsStopAtTheShortestLengthAndTheStartOfTheSong)
{
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(0, &pTrack));
    const LONG lId = static_cast<LONG>(pTrack->GetTimelineInstance(0)->GetInstanceId());
    struct Case
    {
        LONG start, end;
        bool bStart;  // trim the start (else the end)
        int nDelta;
        int nApplied;
    };
    const Case cases[] = {
        {0, 120, true, 40, 20},      // 100 ticks remain
        {50, 1000, true, -80, -50},  // not before 0
        {50, 1000, true, 300, 300},
        {0, 120, false, -40, -20},   // the end stops 100 after the start
        {0, 1000, false, 500, 500},
        {0, 100, true, 10, 0},       // already the shortest: nothing
    };
    for (const Case& c : cases)
    {
        CInstanceChange change;
        change.start = c.start;
        change.end = c.end;
        pTrack->EditPatternInstance(lId, change, FALSE, nullptr);
        CPatternInstance* pInstance = pTrack->FindPatternInstance(lId);
        ASSERT_NE(nullptr, pInstance);
        ASSERT_EQ(c.start, pInstance->GetStart());
        ASSERT_EQ(c.end, pInstance->GetEnd());
        Model()->SelectAllInstances(FALSE);
        Model()->SelectPatternInstance(lId, TRUE);
        const int nApplied = c.bStart ? m_pLanes->MoveSelectionStarts(c.nDelta, FALSE) : m_pLanes->MoveSelectionEnds(c.nDelta, FALSE);
        EXPECT_EQ(c.nApplied, nApplied) << c.start << ".." << c.end << (c.bStart ? " start " : " end ") << c.nDelta;
        pInstance = pTrack->FindPatternInstance(lId);
        EXPECT_EQ(c.bStart ? c.start + c.nApplied : c.start, pInstance->GetStart());
        EXPECT_EQ(c.bStart ? c.end : c.end + c.nApplied, pInstance->GetEnd());
    }
}

// A crop of an audio clip's end stops at its last sample: dragged a quarter note past the end
// of its audio, the clip keeps the audio's length (the crop's command records no change), and dragged
// back in, it shortens as any clip does.
TEST_F(TrackLanes, CroppingAnAudioClipsEndStopsAtTheEndOfItsAudio)
{
    const std::string folder = TestEnvironment::ScratchDir() + "/lanes-audio-crop";
    shelltest::ManualOverviews overviews(folder);
    const std::vector<int16_t> samples(2 * 44100, 1000);  // a second, stereo
    const std::string take = folder + "/second.wav";
    std::ofstream(take, std::ios::binary) << LoopWaveBytes(samples, 0);
    CTrack* pKeys = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(1, &pKeys));
    CPattern* pAudio = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pAudio, PATTERN_AUDIO));
    ASSERT_EQ(S_OK, pAudio->LoadAudioFile(CString(WindowsPathFromHost(take.c_str()).c_str())));
    CPatternInstance instance(pAudio);
    ASSERT_EQ(S_OK, instance.MoveTo(2 * Bar()));
    ASSERT_EQ(S_OK, pKeys->AddPatternInstance(instance, FALSE, nullptr));
    const LONG lId = static_cast<LONG>(instance.GetInstanceId());
    HeadlessPumpMessages();
    m_pFrame->GetSnapper().SetGrid(CTimeGrid::kQuarterNote);
    CPatternInstance* pClip = pKeys->FindPatternInstance(lId);
    ASSERT_NE(nullptr, pClip);
    const LONG lStart = pClip->GetStart();
    const LONG lEnd = pClip->GetEnd();
    const LONGLONG llAudioEnd = pClip->GetLoopStartSample() + pClip->GetAudioLength();
    ASSERT_LE(pClip->GetEndSample(), llAudioEnd);
    ASSERT_GT(lEnd - lStart, Model()->GetTicksPerQuarter());

    // The clip in the left half of the lanes, so that a drag past its end does not scroll them.
    m_pFrame->GetHScrollMgr().SetPosition(lStart - Model()->GetTicksPerQuarter());
    HeadlessPumpMessages();
    POINT edge = At(1, lEnd);
    edge.x -= 2;  // inside the end zone
    POINT to = At(1, lEnd + Model()->GetTicksPerQuarter());
    CRect rcClient;
    m_pLanes->GetClientRect(&rcClient);
    ASSERT_LT(to.x, rcClient.right);
    Drag(edge, to);
    pClip = pKeys->FindPatternInstance(lId);
    ASSERT_NE(nullptr, pClip);
    EXPECT_EQ(lStart, pClip->GetStart());
    EXPECT_EQ(lEnd, pClip->GetEnd()) << "not past the end of the audio";
    EXPECT_LE(pClip->GetEndSample(), llAudioEnd);
    EXPECT_EQ(m_nHistory, History());

    // Shortened by a quarter note: one command, and undo gives the whole audio back.
    const LONG lQuarter = Model()->GetTicksPerQuarter();
    edge = At(1, lEnd);
    edge.x -= 2;
    edge.y += 6;  // a few pixels lower: the second press is no double click
    to = At(1, lEnd - lQuarter);
    to.x -= 2;
    to.y += 6;
    Drag(edge, to);
    pClip = pKeys->FindPatternInstance(lId);
    ASSERT_NE(nullptr, pClip);
    EXPECT_LT(pClip->GetEnd(), lEnd);
    EXPECT_EQ(m_nHistory + 1, History());
    Undo();
    EXPECT_EQ(lEnd, pKeys->FindPatternInstance(lId)->GetEnd());
}

// Trimming the starts of clips on two tracks with snapping: each track's first clip puts that
// track's starts on the grid, whatever the other track's clip started at.
TEST_F(TrackLanes, ASnappedStartTrimPutsEachTracksFirstClipOnTheGrid)
{
    m_pFrame->GetSnapper().SetGrid(CTimeGrid::kQuarterNote);
    const LONG q = Model()->GetTicksPerQuarter();
    struct Placed
    {
        int nLane;
        LONG start, end;
    };
    const Placed placed[] = {{0, 0, 4 * q}, {1, 100, 4 * q + 100}};
    std::vector<LONG> ids;
    for (const Placed& p : placed)
    {
        CTrack* pTrack = nullptr;
        ASSERT_EQ(S_OK, Model()->GetTrackByIndex(p.nLane, &pTrack));
        const LONG lId = static_cast<LONG>(pTrack->GetTimelineInstance(0)->GetInstanceId());
        CInstanceChange change;
        change.start = p.start;
        change.end = p.end;
        ASSERT_EQ(S_OK, pTrack->EditPatternInstance(lId, change, FALSE, nullptr));
        ids.push_back(lId);
    }
    Model()->SelectAllInstances(TRUE);
    EXPECT_EQ(static_cast<int>(q), m_pLanes->MoveSelectionStarts(static_cast<int>(q), TRUE));
    EXPECT_EQ(q, Clips(0)[0].start);
    EXPECT_EQ(q, Clips(1)[0].start) << "the Keys clip on the grid too, not at " << 100 + q;
    EXPECT_EQ(4 * q + 100, Clips(1)[0].end);
}

// A move's limits: lanes stay within the tracks, no clip starts before 0; the preview reports
// what it applied.
TEST_F(TrackLanes, MovesAreLimitedToTheLanesAndTheStartOfTheSong)
{
    CMidiDoc* pModel = Model();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(SUCCEEDED(pModel->AddTrack(pModel->GetTrackCount(), FALSE, nullptr, 0, nullptr)));
    ASSERT_EQ(5, pModel->GetTrackCount());
    // Clips on lanes 0 and 3 (the second moved from lane 1, starting at 480).
    CTrack* pKeys = nullptr;
    CTrack* pFourth = nullptr;
    ASSERT_EQ(S_OK, pModel->GetTrackByIndex(1, &pKeys));
    ASSERT_EQ(S_OK, pModel->GetTrackByIndex(3, &pFourth));
    CPatternInstance moved(*pKeys->GetTimelineInstance(0), TRUE);
    ASSERT_EQ(S_OK, moved.MoveTo(480));
    ASSERT_EQ(S_OK, pFourth->AddPatternInstance(moved, FALSE, nullptr));
    ASSERT_EQ(S_OK, pKeys->RemovePatternInstance(static_cast<LONG>(pKeys->GetTimelineInstance(0)->GetInstanceId()), FALSE, nullptr));
    struct Case
    {
        int nTime, nLanes;
        int nWantTime, nWantLanes;
    };
    const Case cases[] = {{0, -2, 0, 0}, {0, 10, 0, 1}, {-1000, 0, 0, 0}, {960, 1, 960, 1}};
    for (const Case& c : cases)
    {
        pModel->SelectAllInstances(TRUE);
        int nTime = c.nTime;
        int nLanes = c.nLanes;
        m_pLanes->MoveSelection(&nTime, &nLanes, FALSE, FALSE, nullptr, nullptr);
        EXPECT_EQ(c.nWantTime, nTime) << c.nTime << ", " << c.nLanes;
        EXPECT_EQ(c.nWantLanes, nLanes) << c.nTime << ", " << c.nLanes;
        // Back again for the next case.
        nTime = -nTime;
        nLanes = -nLanes;
        m_pLanes->MoveSelection(&nTime, &nLanes, FALSE, FALSE, nullptr, nullptr);
    }
    // The clip at 480 on its own: moving it by -1000 stops at -480.
    pModel->SelectAllInstances(FALSE);
    pModel->SelectPatternInstance(static_cast<LONG>(pFourth->GetTimelineInstance(0)->GetInstanceId()), TRUE);
    int nTime = -1000;
    int nLanes = 0;
    EXPECT_EQ(S_OK, m_pLanes->MoveSelection(&nTime, &nLanes, FALSE, FALSE, nullptr, nullptr));
    EXPECT_EQ(-480, nTime);
    EXPECT_EQ(0, pFourth->GetTimelineInstance(0)->GetStart());
    EXPECT_EQ(m_nHistory, History());  // previews are no commands
}

// With the automation display on, a drag in a lane's automation area paints its envelope on the
// grid as one command; the clips stay where they are.
TEST_F(TrackLanes, PaintingInTheAutomationAreaWritesTheEnvelopeAsOneCommand)
{
    CPattern* pAutomation = ShowControllerLane(7);
    ASSERT_NE(nullptr, pAutomation);
    m_pFrame->GetSnapper().SetGrid(CTimeGrid::kQuarterNote);
    CRect rc;
    m_pLanes->GetAutomationRect(&rc, 0);
    ASSERT_FALSE(rc.IsRectEmpty()) << "the zoomed lane has an automation area";
    const std::vector<Clip> bass = Clips(0);
    const int nBefore = pAutomation->GetEventCount();

    Drag(POINT{m_pLanes->TimeToClientX(0), rc.bottom - 1}, POINT{m_pLanes->TimeToClientX(Bar()), rc.top + 1});
    EXPECT_EQ(bass, Clips(0));
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(CString(u"Draw Automation"), GetCommandHistory()->GetCommandName(History() - 1));
    std::vector<std::pair<LONG, int>> points;
    for (int i = 0; i < pAutomation->GetEventCount(); ++i)
    {
        CNivoEvent event;
        ASSERT_EQ(S_OK, pAutomation->CopyEventAt(i, &event));
        if (event.GetKind() == NIVO_CONTROLLER && event.controller.bNumber == 7)
            points.emplace_back(event.GetTime(), event.controller.bValue);
    }
    ASSERT_GE(points.size(), 3u) << "a point per quarter note";
    for (size_t i = 1; i < points.size(); ++i)
    {
        EXPECT_EQ(points[i - 1].first + Model()->GetTicksPerQuarter(), points[i].first);
        EXPECT_GE(points[i].second, points[i - 1].second) << "the drag rose";
    }
    Undo();
    EXPECT_EQ(nBefore, pAutomation->GetEventCount());
}

// A lasso over the lanes' automation areas selects the events of the parameter each lane shows
// whose step it covers (the other parameter's event at the same time stays as it was); with Ctrl
// a second lasso adds what it covers and keeps the rest.
TEST_F(TrackLanes, ALassoOverTheAutomationSelectsTheEventsItCovers)
{
    m_pFrame->ToggleTrackLaneZoom(-1);
    HeadlessPumpMessages();
    short nBass = -1;
    CPattern* pBass = m_pLanes->GetLaneAutomation(0, &nBass);
    ASSERT_NE(nullptr, pBass);
    pBass->SetLaneKind(nBass, 1);
    pBass->SetLaneParam(nBass, 1);
    const LONG q = Model()->GetTicksPerQuarter();
    struct Point
    {
        LONG lTime;
        LONG lParam;
        bool bAfterFirst;   // selected after the first lasso
        bool bAfterSecond;  // and after the Ctrl lasso
    };
    const Point points[] = {{q, 1, false, false}, {3 * q, 1, true, true}, {3 * q + 10, 2, false, false}, {8 * q, 1, false, true}};
    for (const Point& p : points)
    {
        CNivoEvent e(NIVO_AUTOMATION);
        e.SetTime(p.lTime);
        e.automation.lParam = p.lParam;
        e.automation.fValue = 0.5f;
        ASSERT_TRUE(SUCCEEDED(pBass->InsertEvent(e, FALSE, nullptr, FALSE, nullptr)));
    }
    auto expectSelected = [&](bool Point::*pmAfter) {
        for (const Point& p : points)
        {
            SCOPED_TRACE(testing::Message() << p.lTime << " param " << p.lParam);
            int nFound = 0;
            for (int i = 0; i < pBass->GetEventCount(); ++i)
            {
                CNivoEvent e;
                ASSERT_EQ(S_OK, pBass->CopyEventAt(i, &e));
                if (e.GetKind() == NIVO_AUTOMATION && e.GetTime() == p.lTime && e.automation.lParam == p.lParam)
                {
                    ++nFound;
                    EXPECT_EQ(p.*pmAfter, e.IsSelected() != FALSE);
                }
            }
            EXPECT_EQ(1, nFound);
        }
    };
    CRect area;
    m_pLanes->GetAutomationRect(&area, 0);
    ASSERT_FALSE(area.IsRectEmpty());
    // From empty space above the envelope's level.
    Drag(POINT{m_pLanes->TimeToClientX(2 * q), area.top + 2}, POINT{m_pLanes->TimeToClientX(4 * q), area.bottom - 2});
    expectSelected(&Point::bAfterFirst);
    Drag(POINT{m_pLanes->TimeToClientX(7 * q), area.top + 2}, POINT{m_pLanes->TimeToClientX(9 * q), area.bottom - 2}, VK_CONTROL);
    expectSelected(&Point::bAfterSecond);
    EXPECT_EQ(m_nHistory, History());
}

// Parameter automation dragged in the zoomed lanes with the selection tool (the automation tool
// off): a press selects the event under the pointer, a drag to the next lane and a bar later
// moves it into that lane's automation as one command, and the lane there turns to show its
// parameter; undo brings back event and lane. A Ctrl-drag copies the event one bar on as one
// command "Copy and Drag Automation", the original kept.
TEST_F(TrackLanes, DraggedParameterAutomationMovesOrCopiesAndTheTargetLaneShowsIt)
{
    m_pFrame->ToggleTrackLaneZoom(-1);
    HeadlessPumpMessages();
    ASSERT_FALSE(m_pLanes->IsShowingAutomation()) << "the automation tool stays off";
    m_pFrame->GetSnapper().SetGrid(CTimeGrid::kQuarterNote);
    short nBass = -1;
    short nKeys = -1;
    CPattern* pBass = m_pLanes->GetLaneAutomation(0, &nBass);
    CPattern* pKeys = m_pLanes->GetLaneAutomation(1, &nKeys);
    ASSERT_NE(nullptr, pBass);
    ASSERT_NE(nullptr, pKeys);
    ASSERT_NE(pBass, pKeys);
    const LONG q = Model()->GetTicksPerQuarter();
    pBass->SetLaneKind(nBass, 1);
    pBass->SetLaneParam(nBass, 0);
    pKeys->SetLaneKind(nKeys, 4);
    pKeys->SetLaneParam(nKeys, 7);
    CNivoEvent parameter(NIVO_AUTOMATION);
    parameter.SetTime(q);
    parameter.automation.lParam = 0;
    parameter.automation.fValue = 0.75f;
    ASSERT_EQ(S_OK, pBass->InsertEvent(parameter, FALSE, nullptr, FALSE, nullptr));
    auto times = [](CPattern* pPattern) {
        std::vector<LONG> out;
        for (int i = 0; i < pPattern->GetEventCount(); ++i)
        {
            CNivoEvent event;
            if (pPattern->CopyEventAt(i, &event) == S_OK && event.GetKind() == NIVO_AUTOMATION)
                out.push_back(event.GetTime());
        }
        return out;
    };
    auto setting = [](CPattern* pPattern, short nId) {
        return std::make_pair(pPattern->GetLaneKind(nId), pPattern->GetLaneParam(nId));
    };
    // A point in the event's step, below its level: the lane's automation area, a few pixels
    // right of the event.
    auto eventPoint = [&](int nLane, LONG lTime) {
        CRect rc;
        m_pLanes->GetAutomationRect(&rc, nLane);
        return POINT{m_pLanes->TimeToClientX(lTime) + 3, rc.bottom - 3};
    };
    CRect rc;
    m_pLanes->GetAutomationRect(&rc, 0);
    ASSERT_FALSE(rc.IsRectEmpty());

    // A right click on the event selects it, for the context menu that follows.
    const POINT from = eventPoint(0, q);
    {
        SyntheticInput input;
        const HWND hWnd = m_pLanes->m_hWnd;
        input.Do([] { HeadlessQueueMenuChoice(0); });  // the menu dismissed
        input.Mouse(WM_MOUSEMOVE, hWnd, from.x, from.y);
        input.After(10).Mouse(WM_RBUTTONDOWN, hWnd, from.x, from.y);
        input.After(10).Mouse(WM_RBUTTONUP, hWnd, from.x, from.y);
        input.Run();
        HeadlessPumpMessages();
    }
    std::vector<CMidiDoc::CSelectedAutomation> selected;
    ASSERT_EQ(S_OK, Model()->GetSelectedTrackAutomation(&selected));
    ASSERT_EQ(1u, selected.size());
    EXPECT_EQ(nBass, selected[0].nContainerId);
    EXPECT_EQ(1u, selected[0].eventIndexes.size());
    EXPECT_EQ(m_nHistory, History());

    Drag(from, POINT{m_pLanes->TimeToClientX(q + Bar()) + 3, eventPoint(1, q).y});
    EXPECT_EQ(std::vector<LONG>{}, times(pBass));
    EXPECT_EQ(std::vector<LONG>{q + Bar()}, times(pKeys));
    EXPECT_EQ(std::make_pair(LONG{1}, LONG{0}), setting(pKeys, nKeys)) << "the target lane shows the moved parameter";
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(LoadResString(316), GetCommandHistory()->GetCommandName(History() - 1));
    EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());
    Undo();
    EXPECT_EQ(std::vector<LONG>{q}, times(pBass));
    EXPECT_EQ(std::vector<LONG>{}, times(pKeys));
    EXPECT_EQ(std::make_pair(LONG{4}, LONG{7}), setting(pKeys, nKeys));

    // The copy-drag: the copy goes a bar on, the original stays. Pressed a few pixels away from
    // the last press, so that the two presses do not make a double click.
    const POINT again{from.x + 6, from.y - 6};
    Drag(again, POINT{m_pLanes->TimeToClientX(q + Bar()) + 9, again.y}, VK_CONTROL);
    EXPECT_EQ((std::vector<LONG>{q, q + Bar()}), times(pBass));
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(LoadResString(17002), GetCommandHistory()->GetCommandName(History() - 1));
    Undo();
    EXPECT_EQ(std::vector<LONG>{q}, times(pBass));
}

// Automation moved onto a frozen track's lane, or within it in time, is refused only when that
// track lacks one of the parameters moved: a refused move reports both deltas 0 and records
// nothing; an allowed one is a command.
TEST_F(TrackLanes, AutomationOnFrozenTracksMovesOnlyWithParametersTheTrackHas)
{
    CTrack* pKeys = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(1, &pKeys));
    ASSERT_EQ(S_OK, pKeys->Freeze());
    ASSERT_TRUE(pKeys->IsFrozen());
    HeadlessPumpMessages();
    DWORD dwHas = 0;
    while (dwHas < 4096 && !pKeys->HasParam(dwHas))
        ++dwHas;
    ASSERT_LT(dwHas, 4096u);
    const DWORD dwLacks = 0x7FFFFF00;
    ASSERT_FALSE(pKeys->HasParam(dwLacks));
    CPattern* pBassAutomation = m_pLanes->GetLaneAutomation(0, nullptr);
    CPattern* pKeysAutomation = m_pLanes->GetLaneAutomation(1, nullptr);
    ASSERT_NE(nullptr, pBassAutomation);
    ASSERT_NE(nullptr, pKeysAutomation);
    struct Case
    {
        int nFromLane;
        int nTime, nLanes;
        DWORD dwParam;
        bool bMoves;
    };
    const Case cases[] = {
        {1, 960, 0, dwLacks, false},  // in time on the frozen lane
        {1, 960, 0, dwHas, true},
        {0, 0, 1, dwLacks, false},    // onto the frozen lane
        {0, 0, 1, dwHas, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "lane " << c.nFromLane << " by " << c.nTime << "/" << c.nLanes << " param " << c.dwParam);
        for (CPattern* p : {pBassAutomation, pKeysAutomation})
            while (p->GetEventCount() > 0)
                p->DeleteEvent(0, FALSE, nullptr);
        CNivoEvent parameter(NIVO_AUTOMATION);
        parameter.SetTime(960);
        parameter.automation.lParam = static_cast<LONG>(c.dwParam);
        parameter.automation.fValue = 0.5f;
        parameter.SetSelected(TRUE);
        CPattern* pFrom = c.nFromLane == 0 ? pBassAutomation : pKeysAutomation;
        ASSERT_EQ(S_OK, pFrom->InsertEvent(parameter, FALSE, nullptr, FALSE, nullptr));
        const int nHistory = History();
        int nTime = c.nTime;
        int nLanes = c.nLanes;
        m_pLanes->MoveSelection(&nTime, &nLanes, TRUE, FALSE, nullptr, nullptr);
        CNivoEvent moved;
        ASSERT_EQ(S_OK, pKeysAutomation->GetEventCount() > 0 ? pKeysAutomation->CopyEventAt(0, &moved) : pBassAutomation->CopyEventAt(0, &moved));
        if (c.bMoves)
        {
            EXPECT_EQ((std::pair<int, int>{c.nTime, c.nLanes}), (std::pair<int, int>{nTime, nLanes}));
            EXPECT_EQ(1, pKeysAutomation->GetEventCount());
            EXPECT_EQ(960 + c.nTime, moved.GetTime());
            EXPECT_EQ(nHistory + 1, History());
        }
        else
        {
            EXPECT_EQ((std::pair<int, int>{0, 0}), (std::pair<int, int>{nTime, nLanes}));
            EXPECT_EQ(1, pFrom->GetEventCount());
            EXPECT_EQ(960, moved.GetTime());
            EXPECT_EQ(nHistory, History());
        }
    }
}

// Files dropped from the desktop: a ".WAV" reaches the import (a new pattern, placed at the
// drop's snapped time, which becomes the play position); ".midi" is not taken; a ".mid" that
// does not parse says so and changes nothing.
TEST_F(TrackLanes, DroppedFilesReachTheImportByTheirExtension)
{
    std::vector<int16_t> samples(2 * 4410);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>((i * 37) % 2000 - 1000);
    const std::string wav = m_hostFolder + "/Drop.WAV";
    std::ofstream(wav, std::ios::binary) << LoopWaveBytes(samples, 0);
    const std::string midi = m_hostFolder + "/Drop.midi";
    const std::string broken = m_hostFolder + "/Broken.mid";
    std::ofstream(midi, std::ios::binary) << "MThd";
    std::ofstream(broken, std::ios::binary) << "not a standard MIDI file";
    auto drop = [&](const std::string& path, POINT pt) {
        const CString strPath(WindowsPathFromHost(path.c_str()).c_str());
        LPCWSTR files[] = {strPath};
        ASSERT_TRUE(HeadlessDropFiles(m_pLanes->m_hWnd, files, 1, pt));
        HeadlessPumpMessages();
    };
    const int nPatterns = Model()->GetPatternCount();

    drop(midi, At(1, Bar() + 100));
    EXPECT_EQ(nPatterns, Model()->GetPatternCount());
    EXPECT_EQ(m_nHistory, History());

    drop(broken, At(1, Bar() + 100));
    EXPECT_EQ(nPatterns, Model()->GetPatternCount());
    EXPECT_EQ(2, Model()->GetTrackCount());
    EXPECT_FALSE(shelltest::LastMessageBoxText().IsEmpty()) << "the failed import says so";

    drop(wav, At(1, 2 * Bar() + 100));
    EXPECT_EQ(nPatterns + 1, Model()->GetPatternCount());
    EXPECT_EQ(2 * Bar(), GetTransport()->GetCurrentTick());  // the snapped drop time
    EXPECT_EQ(Model()->TrackIdAt(1), Model()->GetActiveContainerId()) << "the lane under the drop";
}

// The wheel scrolls a lane per notch (half a notch nothing), G centres on the now time but never
// left of the start, and Ctrl+Shift+Right zooms straight in to the most.
TEST_F(TrackLanes, TheWheelScrollsLanesGCentresOnNowAndCtrlShiftRightZoomsToTheMost)
{
    CMidiDoc* pModel = Model();
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(SUCCEEDED(pModel->AddTrack(pModel->GetTrackCount(), FALSE, nullptr, 0, nullptr)));
    m_pDoc->UpdateAllViews(nullptr, 0x89, nullptr);
    HeadlessPumpMessages();
    CVScrollMgr& rows = m_pFrame->GetTrackRowsMgr();
    ASSERT_EQ(0, rows.GetTop());
    CRect rc;
    m_pLanes->GetClientRect(&rc);
    CPoint ptScreen = rc.CenterPoint();
    m_pLanes->ClientToScreen(&ptScreen);
    EXPECT_EQ(1, m_pLanes->HandleMouseWheel(0, -120, ptScreen));
    EXPECT_EQ(1, rows.GetTop());
    EXPECT_EQ(1, m_pLanes->HandleMouseWheel(0, 60, ptScreen));
    EXPECT_EQ(1, rows.GetTop());
    EXPECT_EQ(0, m_pLanes->HandleMouseWheel(0, -120, CPoint(-5000, -5000)));
    EXPECT_EQ(1, rows.GetTop());

    // A click makes the lanes the edit focus, which the keys reach.
    {
        SyntheticInput input;
        const POINT empty = At(3, Bar());
        input.Click(m_pLanes->m_hWnd, empty.x, empty.y);
        input.Run();
    }
    ASSERT_EQ(S_OK, GetTransport()->Locate(1000));
    TypeKey('G');
    EXPECT_EQ(0, m_pFrame->GetHScrollMgr().GetPosition());
    ASSERT_EQ(S_OK, GetTransport()->Locate(40000));
    TypeKey('G');
    EXPECT_EQ(40000 - m_pFrame->GetHScrollMgr().GetPage() / 2, m_pFrame->GetHScrollMgr().GetPosition());

    TypeKey(VK_RIGHT, {VK_CONTROL, VK_SHIFT});
    EXPECT_DOUBLE_EQ(m_pFrame->GetHScrollMgr().GetMaxZoom(), m_pFrame->GetHScrollMgr().GetZoom());
}

// The overlay over the lanes: the border down the left, along the bottom and up the right
// edge; while the arrangement's scroll bar drags its zoom, one XOR line at the time the zoom is
// anchored at, gone when the drag ends; and the edit focus's corner brackets while the lanes are
// the active edit target.
TEST_F(TrackLanes, TheOverlayDrawsTheBorderTheZoomAnchorAndTheFocusBrackets)
{
    CArrangeSplitterWnd* pSplitter = m_pFrame->GetArrangeSplitter();
    ASSERT_NE(nullptr, pSplitter);
    COurScrollBar* pBar = pSplitter->GetPaneScrollBar(0, CArrangeSplitterWnd::kArrangeColumn);
    ASSERT_NE(nullptr, pBar);
    const HWND hWnd = m_pLanes->m_hWnd;
    CRect rc;
    m_pLanes->GetClientRect(&rc);
    auto paint = [&] {
        m_pLanes->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        HeadlessPumpMessages();
    };
    auto row = [&](int y) {
        std::vector<COLORREF> pixels;
        for (int x = 0; x < rc.Width(); ++x)
            pixels.push_back(HeadlessGetPixel(hWnd, x, y));
        return pixels;
    };
    m_pDoc->GetEditContext().SetActiveTarget(nullptr);
    ASSERT_EQ(S_OK, GetTransport()->Locate(Bar()));  // the now line away from the edges
    paint();

    const COLORREF crBorder = GetSkinColor(145);
    const int yMid = rc.Height() / 2;
    EXPECT_EQ(crBorder, HeadlessGetPixel(hWnd, 0, yMid));
    EXPECT_EQ(crBorder, HeadlessGetPixel(hWnd, rc.Width() - 1, yMid));
    EXPECT_EQ(crBorder, HeadlessGetPixel(hWnd, rc.Width() / 2, rc.Height() - 1));
    EXPECT_EQ(crBorder, HeadlessGetPixel(hWnd, rc.Width() - 1, 0));
    EXPECT_NE(crBorder, HeadlessGetPixel(hWnd, rc.Width() / 2, 0)) << "no line along the top";

    // The zoom drag of the bar: one column of the row changes, at the anchor's time.
    const std::vector<COLORREF> before = row(yMid);
    const CPoint handle = pBar->GetZoomHandleRect().CenterPoint();
    pBar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(handle.x, handle.y));
    paint();
    const int xAnchor = m_pLanes->TimeToClientX(pBar->GetZoomTime());
    ASSERT_GT(xAnchor, 0);
    ASSERT_LT(xAnchor, rc.Width() - 1);
    const std::vector<COLORREF> during = row(yMid);
    std::vector<int> changed;
    for (int x = 0; x < rc.Width(); ++x)
        if (during[static_cast<size_t>(x)] != before[static_cast<size_t>(x)])
            changed.push_back(x);
    EXPECT_EQ(std::vector<int>{xAnchor}, changed);
    pBar->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(handle.x, handle.y));
    HeadlessPumpMessages();
    m_pFrame->GetHScrollMgr().SetZoom(0.1);
    m_pFrame->GetHScrollMgr().SetPosition(0);
    paint();
    EXPECT_EQ(before, row(yMid)) << "the anchor's line went with the drag";

    // The focus brackets: in the corners while the lanes are the active edit target.
    const COLORREF crCorner = HeadlessGetPixel(hWnd, 3, 1);
    m_pDoc->GetEditContext().SetActiveTarget(m_pLanes);
    paint();
    EXPECT_NE(crCorner, HeadlessGetPixel(hWnd, 3, 1));
    EXPECT_NE(HeadlessGetPixel(hWnd, rc.Width() / 2, 1), HeadlessGetPixel(hWnd, 3, 1)) << "only the corners";
    m_pDoc->GetEditContext().SetActiveTarget(nullptr);
    paint();
    EXPECT_EQ(crCorner, HeadlessGetPixel(hWnd, 3, 1));
}

// A double click on a clip makes it and its pattern the active ones and the pattern editor shows
// that pattern (its notes drawn in place of the empty state), also when the clip was the
// active one already; a double click on empty space leaves the editor empty again. None is a
// command.
TEST_F(TrackLanes, ADoubleClickOnAClipShowsItsPatternInTheEditor)
{
    CPatternEditorView* pEditor = m_pFrame->GetPatternEditorView();
    ASSERT_NE(nullptr, pEditor);
    // Room for a few octaves of rows, whatever height the bar opened at.
    m_pFrame->GetTabInspectorBar()->SetDockedHeight(480);
    m_pFrame->RecalcLayout();
    // The pixels of the notes' fill, every other one across and down.
    auto notePixels = [&] {
        pEditor->UpdateWindow();
        CRect rc;
        pEditor->GetClientRect(&rc);
        int n = 0;
        for (int y = rc.top; y < rc.bottom; y += 2)
            for (int x = rc.left; x < rc.right; x += 2)
                n += HeadlessGetPixel(pEditor->m_hWnd, x, y) == GetSkinColor(89) ? 1 : 0;
        return n;
    };
    auto doubleClick = [&](POINT pt) {
        SyntheticInput input;
        input.Mouse(WM_MOUSEMOVE, m_pLanes->m_hWnd, pt.x, pt.y);
        input.After(10).Click(m_pLanes->m_hWnd, pt.x, pt.y);
        input.After(50).Click(m_pLanes->m_hWnd, pt.x, pt.y);
        // Past the double-click time, so that the next script's clicks start afresh.
        input.After(::GetDoubleClickTime() + 10).Do([] {});
        input.Run();
        HeadlessPumpMessages();
    };
    CTrack* pKeys = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(1, &pKeys));
    const CPatternInstance* pClip = pKeys->GetTimelineInstance(0);
    ASSERT_NE(nullptr, pClip);
    const LONG lClip = static_cast<LONG>(pClip->GetInstanceId());
    const short nPattern = pClip->GetPatternId();
    // Nothing shown; then, as a save and a reopen leave it, the clip active without its pattern.
    const struct
    {
        LONG lActiveBefore;
        const char* pszWhat;
    } starts[] = {{-1, "no clip active"}, {lClip, "the clip active but not its pattern"}};
    for (const auto& start : starts)
    {
        ASSERT_EQ(S_OK, Model()->SetActivePattern(-1, nullptr));
        Model()->SetActivePatternInstanceNoUndo(start.lActiveBefore);
        m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
        HeadlessPumpMessages();
        EXPECT_EQ(0, notePixels()) << start.pszWhat << ": the editor is empty";

        doubleClick(At(1, Bar() / 2));
        EXPECT_EQ(lClip, Model()->GetActivePatternInstanceId()) << start.pszWhat;
        EXPECT_EQ(nPattern, Model()->GetActivePatternId()) << start.pszWhat;
        EXPECT_GT(notePixels(), 100) << start.pszWhat << ": the editor draws the pattern's notes";
    }
    doubleClick(At(3, Bar()));
    EXPECT_EQ(-1, Model()->GetActivePatternInstanceId());
    EXPECT_EQ(-1, Model()->GetActivePatternId());
    EXPECT_EQ(0, notePixels()) << "empty space: the editor is empty again";
    EXPECT_EQ(m_nHistory, History());
}

// The right-click menu: over two overlapping clips "Bring to Front" selects the one under the
// clicked one; its Delete removes the selection as one command.
TEST_F(TrackLanes, TheRightClickMenuBringsAClipToFrontAndDeletes)
{
    CTrack* pBass = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(0, &pBass));
    const DWORD dwFirst = pBass->GetTimelineInstance(0)->GetInstanceId();
    CPatternInstance over(*pBass->GetTimelineInstance(0), TRUE);
    ASSERT_EQ(S_OK, over.MoveTo(Bar() / 2));
    ASSERT_EQ(S_OK, pBass->AddPatternInstance(over, FALSE, nullptr));
    m_pLanes->Invalidate(FALSE);
    HeadlessPumpMessages();
    const std::vector<Clip> before = Clips(0);
    ASSERT_EQ(2u, before.size());

    // The clip on top under the click, and the one it covers.
    const POINT pt = At(0, Bar() * 3 / 4);
    CPatternInstance* pTop = m_pLanes->GetInstanceAtPoint(CPoint(pt));
    ASSERT_NE(nullptr, pTop);
    const LONG lTop = static_cast<LONG>(pTop->GetInstanceId());
    const LONG lUnder = lTop == static_cast<LONG>(dwFirst) ? static_cast<LONG>(pBass->GetTimelineInstance(1)->GetInstanceId())
                                                           : static_cast<LONG>(dwFirst);
    // One script (one clock), the two right clicks further apart than a double click.
    SyntheticInput input;
    HWND hWnd = m_pLanes->m_hWnd;
    input.Do([] { HeadlessQueueMenuChoice(CArrangeViewTracks::kMenuBase + CArrangeViewBase::kBringToFrontOffset); });
    input.Mouse(WM_MOUSEMOVE, hWnd, pt.x, pt.y);
    input.After(10).Mouse(WM_RBUTTONDOWN, hWnd, pt.x, pt.y);
    input.After(10).Mouse(WM_RBUTTONUP, hWnd, pt.x, pt.y);
    input.After(::GetDoubleClickTime() + 10).Do([&] {
        std::vector<CMidiDoc::CSelectedInstances> selected;
        ASSERT_EQ(S_OK, Model()->GetSelectedPatternInstances(&selected));
        ASSERT_EQ(1u, selected.size());
        EXPECT_EQ((std::vector<LONG>{lUnder}), selected[0].instanceIds) << "brought to front: the covered clip alone";
        CPatternInstance* pFront = m_pLanes->GetInstanceAtPoint(CPoint(pt));
        ASSERT_NE(nullptr, pFront);
        EXPECT_EQ(lUnder, static_cast<LONG>(pFront->GetInstanceId())) << "and now on top under the pointer";
        EXPECT_EQ(m_nHistory, History());
        HeadlessQueueMenuChoice(CArrangeViewTracks::kMenuBase + 4);
    });
    // A right click on the clip now on top (selected) keeps the selection; Delete removes it.
    input.After(10).Mouse(WM_RBUTTONDOWN, hWnd, pt.x, pt.y);
    input.After(10).Mouse(WM_RBUTTONUP, hWnd, pt.x, pt.y);
    input.Run();
    HeadlessPumpMessages();
    EXPECT_EQ(m_nHistory + 1, History());
    ASSERT_EQ(1u, Clips(0).size());
    EXPECT_EQ(lTop, static_cast<LONG>(pBass->GetTimelineInstance(0)->GetInstanceId())) << "the clip brought to front went, the other stays";
    Undo();
    EXPECT_EQ(before, Clips(0));
}

// A pattern dragged in from another window (a filled payload): the instance follows the
// pointer and the drop makes it one command; Esc takes it out again.
TEST_F(TrackLanes, APatternDraggedInFromOutsideIsDroppedAsOneCommandAndEscTakesItOut)
{
    const std::vector<Clip> bass = Clips(0);
    const std::vector<Clip> keys = Clips(1);
    const short nPattern = keys[0].pattern;
    CPatternDragData* pPayload = GetTransport()->GetDragPayload();
    ASSERT_NE(nullptr, pPayload);
    // The other window's drag begins with a press on the main window, which does nothing with it
    // (the ruler would take two presses at one point for a double click and open its dialog).
    int nOwner = 0;  // some other window's drag
    for (bool bEscape : {true, false})
    {
        CPatternDataSource source;
        ASSERT_EQ(S_OK, source.Offer(pPayload, {CPatternDragDrop(nPattern, u"Keys", 0, 0, -1)}, &nOwner));
        DragInFromOutside(source, At(0, Bar() + 100), bEscape);
        if (bEscape)
        {
            EXPECT_EQ(bass, Clips(0));
            EXPECT_EQ(m_nHistory, History());
            EXPECT_TRUE(m_pLanes->GetDraggedIds().empty());
            continue;
        }
        const std::vector<Clip> dropped = Clips(0);
        ASSERT_EQ(2u, dropped.size());
        EXPECT_EQ(bass[0], dropped[0]);
        EXPECT_EQ(Bar(), dropped[1].start);
        EXPECT_EQ(nPattern, dropped[1].pattern);
        EXPECT_EQ(m_nHistory + 1, History());
        EXPECT_EQ(CString(u"Drop Pattern In Arrangement"), GetCommandHistory()->GetCommandName(History() - 1));
        EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());
    }
    Undo();
    EXPECT_EQ(bass, Clips(0));
    EXPECT_EQ(keys, Clips(1));
}

// Patterns dragged in from rows of another view (the groove matrix's cells of two tracks, the
// press on the first row) keep their rows' distance: dropped with the pointer on a lane, the
// first row's pattern lands on that lane and the second's on the lane below, each at the
// snapped pointer time, as one command.
TEST_F(TrackLanes, PatternsFromSeveralRowsOfAnotherViewKeepTheirRows)
{
    ASSERT_TRUE(SUCCEEDED(Model()->AddTrack(2, FALSE, nullptr, nullptr, nullptr)));
    HeadlessPumpMessages();
    const short nBassPattern = Clips(0)[0].pattern;
    const short nKeysPattern = Clips(1)[0].pattern;
    m_nHistory = History();
    CPatternDragData* pPayload = GetTransport()->GetDragPayload();
    ASSERT_NE(nullptr, pPayload);
    int nOwner = 0;
    for (int nLane : {0, 1})
    {
        SCOPED_TRACE(testing::Message() << "dropped on lane " << nLane);
        std::vector<std::vector<Clip>> before;
        for (int i = 0; i < 3; ++i)
            before.push_back(Clips(i));
        CPatternDataSource source;
        ASSERT_EQ(S_OK, source.Offer(pPayload, {CPatternDragDrop(nBassPattern, u"", 0, 0, 0), CPatternDragDrop(nKeysPattern, u"", 0, 0, 1)},
                                     &nOwner));
        ASSERT_EQ(S_OK, pPayload->SetSourceId(0));
        const POINT to = At(nLane, 2 * Bar() + 100);
        DragInFromOutside(source, to);
        EXPECT_EQ(m_nHistory + 1, History());
        const LONG lStart = m_pLanes->SnapTime(static_cast<int>(m_pLanes->ClientXToTime(to.x)), 1);
        for (int i = 0; i < 3; ++i)
        {
            std::vector<Clip> expected = before[static_cast<size_t>(i)];
            if (i == nLane || i == nLane + 1)
            {
                const short nPattern = i == nLane ? nBassPattern : nKeysPattern;
                const LONG lLength = Clips(i == nLane ? 0 : 1)[0].end - Clips(i == nLane ? 0 : 1)[0].start;
                expected.push_back({lStart, lStart + lLength, nPattern});
            }
            std::vector<Clip> now = Clips(i);
            std::sort(now.begin(), now.end(), [](const Clip& a, const Clip& b) { return a.start < b.start; });
            EXPECT_EQ(expected, now) << "lane " << i;
        }
        Undo();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(before[static_cast<size_t>(i)], Clips(i));
    }
}

namespace
{
struct RecordedState : CCmdUI
{
    int nEnabled = -1;
    void Enable(BOOL bOn) override { nEnabled = bOn ? 1 : 0; }
};
}

// The Edit menu's states while the lanes hold the edit focus: Delete, Copy and Cut need a
// selection, Select All some clip, Combine a selection the merge joins (not a single clip).
TEST_F(TrackLanes, TheEditCommandsAreEnabledByTheSelection)
{
    struct Case
    {
        UINT nId;
        bool bSelectAll;
        int nAnswer;   // non-zero: the lanes answer for the command
        int nEnabled;  // -1: the answer itself is the state
    };
    const Case cases[] = {
        {32806, false, 1, 0}, {32806, true, 1, 1}, {57634, false, 1, 0}, {57635, true, 1, 1},
        {32837, false, 1, 1}, {33052, false, 0, -1}, {99999, true, 0, -1},
    };
    for (const Case& c : cases)
    {
        Model()->SelectAllInstances(c.bSelectAll);
        RecordedState state;
        state.m_nID = c.nId;
        EXPECT_EQ(c.nAnswer != 0, m_pLanes->OnUpdateEditCommand(c.nId, &state) != 0) << c.nId;
        EXPECT_EQ(c.nEnabled, state.nEnabled) << c.nId << (c.bSelectAll ? " with" : " without") << " a selection";
    }
    // One selected clip: nothing to combine.
    Model()->SelectAllInstances(FALSE);
    CTrack* pBass = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(0, &pBass));
    Model()->SelectPatternInstance(static_cast<LONG>(pBass->GetTimelineInstance(0)->GetInstanceId()), TRUE);
    EXPECT_EQ(0, m_pLanes->OnUpdateEditCommand(33052, nullptr));
}

// The Process menu while the lanes hold the edit focus, as the main window's menu asks for it:
// each command is offered once a clip that is not audio is selected, and Retrograde chosen
// then reverses the selected clip's pattern as one command.
TEST_F(TrackLanes, TheProcessMenuIsOfferedForSelectedMidiClipsAndRuns)
{
    m_pDoc->GetEditContext().SetActiveTarget(m_pLanes);
    auto enabled = [&](UINT nId) {
        RecordedState state;
        state.m_nID = nId;
        EXPECT_TRUE(m_pFrame->OnCmdMsg(nId, CN_UPDATE_COMMAND_UI, &state, nullptr)) << nId;
        return state.nEnabled;
    };
    const UINT process[] = {32840, 32841, 33034, 33036, 33037, 33038, 33039};
    Model()->SelectAllInstances(FALSE);
    for (UINT nId : process)
        EXPECT_EQ(0, enabled(nId)) << nId << " without a selection";
    CTrack* pBass = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(0, &pBass));
    CPatternInstance* pClip = pBass->GetTimelineInstance(0);
    ASSERT_NE(nullptr, pClip);
    Model()->SelectPatternInstance(static_cast<LONG>(pClip->GetInstanceId()), TRUE);
    for (UINT nId : process)
        EXPECT_EQ(1, enabled(nId)) << nId << " with a MIDI clip selected";

    CPattern* pPattern = pClip->GetPattern();
    ASSERT_NE(nullptr, pPattern);
    // The notes' keys in time order.
    auto keys = [pPattern] {
        std::vector<int> k;
        for (const CNivoEvent& e : *pPattern)
            if (e.IsNote())
                k.push_back(e.note.bKey);
        return k;
    };
    const std::vector<int> before = keys();
    ASSERT_GT(before.size(), 1u);
    m_pFrame->SendMessage(WM_COMMAND, 32840, 0);
    HeadlessPumpMessages();
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(std::vector<int>(before.rbegin(), before.rend()), keys());
    Undo();
    EXPECT_EQ(before, keys());
    m_pDoc->GetEditContext().SetActiveTarget(nullptr);
}

// While a tool holds the mouse (a press on a clip, not yet a drag), Delete, the nudges and Select
// All change nothing; after the release they work again.
TEST_F(TrackLanes, KeyboardEditsWaitWhileAToolHoldsTheMouse)
{
    const std::vector<Clip> bass = Clips(0);
    SyntheticInput input;
    const POINT b = At(0, 200);
    input.Mouse(WM_MOUSEMOVE, m_pLanes->m_hWnd, b.x, b.y);
    input.After(10).Mouse(WM_LBUTTONDOWN, m_pLanes->m_hWnd, b.x, b.y);
    input.After(10).Do([&] {
        ASSERT_NE(nullptr, m_pLanes->GetCapturingTool());
        for (UINT nId : {32806u, 32807u, 32812u, 32837u})
            m_pLanes->OnEditCommand(nId);
        EXPECT_EQ(bass, Clips(0));
        EXPECT_EQ(m_nHistory, History());
    });
    input.After(10).Mouse(WM_LBUTTONUP, m_pLanes->m_hWnd, b.x, b.y);
    input.Run();
    EXPECT_EQ(nullptr, m_pLanes->GetCapturingTool());
    m_pLanes->OnEditCommand(32806);
    EXPECT_TRUE(Clips(0).empty());
    EXPECT_EQ(m_nHistory + 1, History());
}

// With Alt held too, a copy-drag makes each copy play a new pattern of its own (a duplicate).
TEST_F(TrackLanes, ACtrlAltDragCopiesPlayNewPatterns)
{
    const std::vector<Clip> bass = Clips(0);
    const int nPatterns = Model()->GetPatternCount();
    Drag(At(0, 200), At(0, Bar() + 200), VK_CONTROL, VK_MENU);
    const std::vector<Clip> after = Clips(0);
    ASSERT_EQ(2u, after.size());
    EXPECT_EQ(bass[0], after[0]);
    EXPECT_EQ(Bar(), after[1].start);
    EXPECT_NE(bass[0].pattern, after[1].pattern);
    EXPECT_EQ(nPatterns + 1, Model()->GetPatternCount());
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(CString(u"Copy and Drag a Pattern Instance"), GetCommandHistory()->GetCommandName(History() - 1));
    Undo();
    EXPECT_EQ(bass, Clips(0));
    EXPECT_EQ(nPatterns, Model()->GetPatternCount());
}

// The paint: a selected clip's strip carries its black selection frame where the model puts it;
// after a drag the frame shows at the new place and no longer at the old one.
TEST_F(TrackLanes, TheLanesPaintTheClipsWhereTheyAre)
{
    CTrack* pBass = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(0, &pBass));
    const LONG lId = static_cast<LONG>(pBass->GetTimelineInstance(0)->GetInstanceId());
    Model()->SelectPatternInstance(lId, TRUE);
    ASSERT_EQ(S_OK, Model()->SetActivePatternInstanceNoUndo(lId));
    m_pLanes->Invalidate(FALSE);
    HeadlessPumpMessages();
    HWND hTop = m_pFrame->m_hWnd;
    auto pixel = [&](LONG lTick) {
        // The active clip's two-pixel frame: its inner line, one pixel inside the strip's left
        // edge, mid-strip.
        POINT pt{m_pLanes->TimeToClientX(lTick) + 1, m_pLanes->RowsToPixels(0) + 12};
        m_pLanes->ClientToScreen(&pt);
        ::ScreenToClient(hTop, &pt);
        return HeadlessGetPixel(hTop, pt.x, pt.y);
    };
    // The frame is black (colour 58) under the selection's grey shading.
    const COLORREF crFrame = RGB(25, 25, 25);
    EXPECT_EQ(crFrame, pixel(0));
    EXPECT_NE(crFrame, pixel(Bar()));

    Drag(At(0, 200), At(0, Bar() + 200));
    ASSERT_EQ(Bar(), Clips(0)[0].start);
    m_pLanes->UpdateWindow();
    HeadlessPumpMessages();
    EXPECT_NE(crFrame, pixel(0)) << "the strip left its old place";
    EXPECT_EQ(crFrame, pixel(Bar())) << "and shows at its new one";
}

// The band size: bands are whole measures at least as wide as the label "00000".
TEST(MeasureBands, TheBandSizeIsWholeMeasuresAtLeastAsWideAsTheLabel)
{
    struct Case
    {
        int nLabel;
        LONG lBarPixels;
        LONG lLabelTicks;
        int nMeasures;
    } cases[] = {
        {70, 30, 70 * 128, 3},     // a 70-pixel label over 30-pixel bars: 3 measures
        {70, 100, 2688, 1},        // a bar wider than the label: every measure a band
        {70, 0, 70 * 3840, 71},    // a bar of no width reads as one pixel
        {10, 5, 5 * 3840, 5},      // the label's ticks may ask for more than the pixels do
        {0, 30, 0, 1},             // at least one measure
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.nMeasures, CArrangeViewBase::MeasureBandSize(c.nLabel, c.lBarPixels, c.lLabelTicks, 3840))
            << c.nLabel << " px over " << c.lBarPixels << " px bars";
}

// In the window at 30 pixels a bar, the bands alternate their two colours every band (measure
// 1, g + 1, 2g + 1... start one) and the measures inside a band get a bar line.
TEST_F(TrackLanes, MeasureBandsAlternateEveryBandOfMeasures)
{
    CHScrollZoomMgr<LONG>& mgr = m_pFrame->GetHScrollMgr();
    const double dZoom = mgr.GetZoom() * 30.0 * 100 / m_pLanes->TicksToPixels(100 * Bar());
    mgr.SetZoom(dZoom);
    HeadlessPumpMessages();
    ASSERT_NEAR(30, m_pLanes->TicksToPixels(Bar()), 1);
    CClientDC dc(m_pLanes);
    const int g = m_pLanes->GetMeasureBandSize(&dc);
    ASSERT_GE(g, 2) << "a five-digit label is wider than 30 pixels";
    m_pLanes->Invalidate(FALSE);
    m_pLanes->UpdateWindow();
    HeadlessPumpMessages();
    CRect rc;
    m_pLanes->GetClientRect(&rc);
    // Below the two lanes the bands fill the client height.
    const int y = m_pLanes->RowsToPixels(2) + 10;
    ASSERT_LT(y, rc.bottom);
    auto pixel = [&](int x) {
        POINT pt{x, y};
        m_pLanes->ClientToScreen(&pt);
        ::ScreenToClient(m_pFrame->m_hWnd, &pt);
        return HeadlessGetPixel(m_pFrame->m_hWnd, pt.x, pt.y);
    };
    for (int m = 1; m <= 3 * g && m_pLanes->TimeToClientX(m * Bar()) < rc.right; ++m)
    {
        const LONG lStart = (m - 1) * Bar();
        const int x = m_pLanes->TimeToClientX(lStart + Bar() / 2);
        const bool bOdd = (((m - 1) / g) & 1) != 0;
        EXPECT_EQ(GetSkinColor(bOdd ? 39 : 38), pixel(x)) << "measure " << m;
        if (m > 1)
        {
            EXPECT_EQ(GetSkinColor(43), pixel(m_pLanes->TicksToPixels(lStart) - m_pLanes->TicksToPixels(m_pLanes->GetScrollPos())))
                << "the line at measure " << m;
        }
    }
}

// The lanes as a picture beside its reference in tests/data/views, but for how fonts are
// rasterised (at most 2 % of the pixels differ by more than 64 in a channel): 4/4 bands with
// their measure lines, the Bass clip three loops long with its notched outline, loop marks and
// notes, selected (shaded) and active (its two-pixel frame), the Keys clip plain.
// MORVANE_PICTURE_DIR keeps the picture; MORVANE_UPDATE_REFERENCES=1 makes it the reference.
TEST_F(TrackLanes, TheLanesPictureMatchesItsReference)
{
    CTrack* pBass = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(0, &pBass));
    CPatternInstance* pInstance = pBass->GetTimelineInstance(0);
    ASSERT_NE(nullptr, pInstance);
    const LONG lLoop = pInstance->GetLength();
    ASSERT_GT(lLoop, 0);
    ASSERT_EQ(S_OK, pInstance->SetEnd(pInstance->GetStart() + 3 * lLoop));
    const LONG lId = static_cast<LONG>(pInstance->GetInstanceId());
    Model()->SelectPatternInstance(lId, TRUE);
    ASSERT_EQ(S_OK, Model()->SetActivePatternInstanceNoUndo(lId));
    CHScrollZoomMgr<LONG>& mgr = m_pFrame->GetHScrollMgr();
    mgr.SetZoom(mgr.GetZoom() * 30.0 * 100 / m_pLanes->TicksToPixels(100 * Bar()));
    HeadlessPumpMessages();
    ASSERT_GT(m_pLanes->TicksToPixels(lLoop), 2) << "loops wide enough to be notched";
    m_pLanes->Invalidate(FALSE);
    m_pLanes->UpdateWindow();
    HeadlessPumpMessages();

    ExpectWindowLikeReference(m_pLanes->GetSafeHwnd(), "views", "TrackLanesBandsAndClips");
}

// The automation area as a picture beside its reference, but for how fonts are rasterised:
// controller 7's envelope under the Bass lane drawn in steps, each value held until the next
// event (rises, falls, a run at the top and one at the bottom), beside the clip it automates.
TEST_F(TrackLanes, TheAutomationEnvelopesStepsMatchTheirReference)
{
    CPattern* pAutomation = ShowControllerLane(7);
    ASSERT_NE(nullptr, pAutomation);
    const LONG q = Model()->GetTicksPerQuarter();
    const std::pair<LONG, BYTE> steps[] = {{0, 20}, {q, 100}, {2 * q, 64}, {4 * q, 127}, {6 * q, 127}, {7 * q, 0}, {9 * q, 90}};
    for (const auto& [lTick, bValue] : steps)
    {
        CNivoEvent controller(NIVO_CONTROLLER);
        controller.lTime = lTick;
        controller.controller.bNumber = 7;
        controller.controller.bValue = bValue;
        ASSERT_EQ(S_OK, pAutomation->InsertEvent(controller, FALSE, nullptr, FALSE, nullptr));
    }
    // A bar 160 pixels wide.
    CHScrollZoomMgr<LONG>& mgr = m_pFrame->GetHScrollMgr();
    mgr.SetZoom(mgr.GetZoom() * 160.0 * 100 / m_pLanes->TicksToPixels(100 * Bar()));
    HeadlessPumpMessages();
    CRect rc;
    m_pLanes->GetAutomationRect(&rc, 0);
    ASSERT_FALSE(rc.IsRectEmpty());
    ASSERT_LT(m_pLanes->TimeToClientX(10 * q), rc.right) << "every step shows";
    m_pLanes->Invalidate(FALSE);
    m_pLanes->UpdateWindow();
    HeadlessPumpMessages();

    ExpectWindowLikeReference(m_pLanes->GetSafeHwnd(), "views", "TrackLanesEnvelopeSteps");
}

// An audio clip across two tempo changes as a picture beside its reference, but for how fonts
// are rasterised: four seconds of a click every half second on the Keys lane, the tempo 120,
// halved half a bar after the clip's start and quadrupled a bar after it. The waveform is drawn
// in three parts that stretch and squeeze with the tempo: the clicks a beat apart at 120, half a
// beat at 60, two beats at 240, and the clip ends two bars after its start.
TEST_F(TrackLanes, AnAudioClipAcrossTwoTempoChangesMatchesItsReference)
{
    const std::string folder = TestEnvironment::ScratchDir() + "/lanes-audio";
    shelltest::ManualOverviews overviews(folder);
    std::vector<int16_t> samples;  // stereo, interleaved
    for (size_t nFrame = 0; nFrame < 4 * 44100; ++nFrame)
    {
        const size_t n = nFrame % 22050;  // a click every half second, dying away in a tenth
        const int16_t s = n < 4410 ? static_cast<int16_t>(24000.0 * (1.0 - n / 4410.0) * std::sin(n * 0.3)) : 0;
        samples.push_back(s);
        samples.push_back(s);
    }
    const std::string take = folder + "/clicks.wav";
    std::ofstream(take, std::ios::binary) << LoopWaveBytes(samples, 0);

    CTrack* pKeys = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(1, &pKeys));
    // On the first whole bar after the lane's clips, the tempo map made first.
    LONG lStart = 0;
    for (const CPatternInstance& instance : *pKeys->GetTimeline())
        lStart = std::max(lStart, instance.GetEnd());
    lStart = (lStart / Bar() + 1) * Bar();
    ASSERT_EQ(S_OK, Model()->SetSongTempoAt(0, 12000, FALSE, nullptr));
    ASSERT_EQ(S_OK, Model()->SetSongTempoAt(lStart + Bar() / 2, 6000, FALSE, nullptr));
    ASSERT_EQ(S_OK, Model()->SetSongTempoAt(lStart + Bar(), 24000, FALSE, nullptr));
    HeadlessPumpMessages();
    CPattern* pAudio = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pAudio, PATTERN_AUDIO));
    ASSERT_EQ(S_OK, pAudio->LoadAudioFile(CString(WindowsPathFromHost(take.c_str()).c_str())));
    CPatternInstance instance(pAudio);
    ASSERT_EQ(S_OK, instance.MoveTo(lStart));
    ASSERT_EQ(S_OK, pKeys->AddPatternInstance(instance, FALSE, nullptr));
    // A bar 320 pixels wide, the clip's start a quarter in.
    CHScrollZoomMgr<LONG>& mgr = m_pFrame->GetHScrollMgr();
    mgr.SetZoom(mgr.GetZoom() * 320.0 * 100 / m_pLanes->TicksToPixels(100 * Bar()));
    mgr.SetPosition(lStart - Bar() / 4);
    HeadlessPumpMessages();
    auto paint = [&] {
        m_pLanes->Invalidate(FALSE);
        m_pLanes->UpdateWindow();
        HeadlessPumpMessages();
    };
    paint();
    // The overview built; the frame's refresh tick tells the views.
    ASSERT_TRUE(overviews.Finish(m_pFrame));
    paint();

    CPatternInstance* pPlaced = pKeys->GetTimelineInstance(static_cast<int>(pKeys->GetTimeline()->size()) - 1);
    ASSERT_NE(nullptr, pPlaced);
    EXPECT_EQ(lStart + 2 * Bar(), pPlaced->GetEnd()) << "four seconds: half a bar at 120, half at 60, a bar at 240";
    ExpectWindowLikeReference(m_pLanes->GetSafeHwnd(), "views", "TrackLanesAudioAcrossTempoChanges");
}

// Numeric-pad + and - transpose the selected clips as one command each, a MIDI clip stopping
// at +-127 semitones; undo takes a step back; nothing selected records nothing.
TEST_F(TrackLanes, TransposeStepsTheSelectedClipsWithinTheirLimits)
{
    CTrack* pBass = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(0, &pBass));
    CPatternInstance* pInstance = pBass->GetTimelineInstance(0);
    const LONG lId = static_cast<LONG>(pInstance->GetInstanceId());
    EXPECT_EQ(1, m_pLanes->OnEditCommand(32809));
    EXPECT_EQ(m_nHistory, History()) << "nothing selected, nothing recorded";

    Model()->SelectPatternInstance(lId, TRUE);
    struct Step
    {
        UINT nCommand;
        LONG lBefore;
        LONG lAfter;
    } steps[] = {{32809, 0, 1}, {32810, 1, 0}, {32810, 0, -1}, {32809, 126, 127}, {32809, 127, 127}, {32810, -127, -127}};
    for (const Step& s : steps)
    {
        ASSERT_EQ(S_OK, pBass->FindPatternInstance(lId)->SetTranspose(s.lBefore));
        const int nBefore = History();
        EXPECT_EQ(1, m_pLanes->OnEditCommand(s.nCommand));
        EXPECT_EQ(s.lAfter, pBass->FindPatternInstance(lId)->GetTranspose()) << s.lBefore << " by " << s.nCommand;
        EXPECT_EQ(nBefore + 1, History());
        Undo();
        EXPECT_EQ(s.lBefore, pBass->FindPatternInstance(lId)->GetTranspose());
    }
}

// The menu's counted ranges never reach into each other: 9,500 MIDI pattern files push the
// audio files up, two million audio files push the project patterns and "Bring to Front" up.
TEST(TrackLanesMenu, CountedRangesNeverOverlap)
{
    const UINT M = CArrangeViewTracks::kMenuBase;
    struct Case
    {
        int nMidi;
        int nAudio;
        UINT nAudioBase;
        UINT nProjectBase;
        UINT nFrontBase;
    } cases[] = {
        {0, 0, M + 10000, M + 1000000, M + 2000000},
        {9000, 990000, M + 10000, M + 1000000, M + 2000000},
        {9500, 0, M + 10500, M + 1000000, M + 2000000},
        {0, 2000000, M + 10000, M + 2010000, M + 2010000 + 0x10000},
    };
    for (const Case& c : cases)
    {
        const CArrangeViewTracks::MenuRanges r = CArrangeViewTracks::GetMenuRanges(c.nMidi, c.nAudio);
        EXPECT_EQ(M + 1000, r.nDiskMidi);
        EXPECT_EQ(c.nAudioBase, r.nDiskAudio) << c.nMidi << " MIDI files";
        EXPECT_EQ(c.nProjectBase, r.nProject) << c.nAudio << " audio files";
        EXPECT_EQ(c.nFrontBase, r.nFront);
        EXPECT_LE(r.nDiskMidi + static_cast<UINT>(c.nMidi), r.nDiskAudio);
        EXPECT_LE(r.nDiskAudio + static_cast<UINT>(c.nAudio), r.nProject);
        EXPECT_LE(r.nProject + 0x10000, r.nFront) << "every 16-bit pattern id fits below Bring to Front";
    }
}

// A project pattern chosen from the right-click menu of an empty place on a lane: an instance
// of it at the snapped click time on that track, active, as one command that undo takes back.
// The right click also moves the now time there, and the ruler's next tick (which the clock's
// pause after the menu lets come) keeps the now time in view: clicked in the middle of the
// lanes, where that scrolls nothing, and the time expected is the one under the pointer when
// it clicked.
TEST_F(TrackLanes, AProjectPatternChosenFromTheMenuIsPlacedAtTheClick)
{
    const std::vector<Clip> keys = Clips(1);
    ASSERT_FALSE(keys.empty());
    const short nKeysPattern = keys[0].pattern;
    const std::vector<Clip> bass = Clips(0);
    const POINT pt = At(0, Bar() + Bar() / 4 + 10);
    ASSERT_EQ(nullptr, m_pLanes->GetInstanceAtPoint(CPoint(pt))) << "an empty place";
    const LONG lSnapped = m_pLanes->SnapTime(static_cast<int>(m_pLanes->ClientXToTime(pt.x)), 1);
    const LONG lScroll = m_pFrame->GetHScrollMgr().GetPosition();
    SyntheticInput input;
    HWND hWnd = m_pLanes->m_hWnd;
    input.Do([&] { HeadlessQueueMenuChoice(CArrangeViewTracks::GetMenuRanges(0, 0).nProject + static_cast<UINT>(nKeysPattern)); });
    input.Mouse(WM_MOUSEMOVE, hWnd, pt.x, pt.y);
    input.After(10).Mouse(WM_RBUTTONDOWN, hWnd, pt.x, pt.y);
    input.After(10).Mouse(WM_RBUTTONUP, hWnd, pt.x, pt.y);
    input.After(150).Do([] {});
    input.Run();
    HeadlessPumpMessages();
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(lScroll, m_pFrame->GetHScrollMgr().GetPosition());
    const std::vector<Clip> after = Clips(0);
    ASSERT_EQ(bass.size() + 1, after.size());
    auto placed = std::find_if(after.begin(), after.end(), [&](const Clip& c) { return c.pattern == nKeysPattern; });
    ASSERT_NE(after.end(), placed);
    EXPECT_EQ(lSnapped, placed->start);
    CPatternInstance* pActive = nullptr;
    ASSERT_EQ(S_OK, Model()->FindPatternInstance(Model()->GetActivePatternInstanceId(), &pActive, nullptr));
    EXPECT_EQ(lSnapped, pActive->GetStart());
    Undo();
    EXPECT_EQ(bass, Clips(0));
}

// A plug-in's name list whose names fill all 17 bytes without an end: the name is read within
// them and cut to 16 characters; a shorter name comes whole; a failing index gives its failure.
TEST(TriggerNoteNames, NamesAreReadWithinTheirSeventeenBytes)
{
    class CFullNames final : public INivoNameList
    {
    public:
        HRESULT QueryInterface(REFIID, void** ppv) override
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        ULONG AddRef() override { return 1; }
        ULONG Release() override { return 1; }
        HRESULT GetTitle(char*, LONG) override { return E_NOTIMPL; }
        HRESULT GetSize(LONG* pSize) override
        {
            *pSize = 2;
            return S_OK;
        }
        HRESULT GetName(LONG index, char* buffer, LONG length) override
        {
            if (index < 0 || index > 1)
                return E_INVALIDARG;
            // A careless plug-in: every byte it was given, no terminator for the long name.
            const char* pszText = index == 0 ? "ABCDEFGHIJKLMNOPQ" : "Kick";
            std::memcpy(buffer, pszText, index == 0 ? static_cast<size_t>(length) : 5);
            return S_OK;
        }
    } names;
    CString strName;
    ASSERT_EQ(S_OK, CArrangeViewBase::ReadTriggerNoteName(&names, 0, &strName));
    EXPECT_EQ(CString(u"ABCDEFGHIJKLMNOP"), strName);
    ASSERT_EQ(S_OK, CArrangeViewBase::ReadTriggerNoteName(&names, 1, &strName));
    EXPECT_EQ(CString(u"Kick"), strName);
    EXPECT_EQ(E_INVALIDARG, CArrangeViewBase::ReadTriggerNoteName(&names, 2, &strName));
}

// With the step sequencer in Bass's MIDI-effect chain, the right-click menu lists its rows as
// trigger notes, the clicked clip's trigger key checked; choosing one on a clip without a
// trigger key places a new one-bar pattern named after the note, with it as trigger key, at
// the click, as one command; on a clip with one, the pattern takes the note and its name.
TEST_F(TrackLanes, TriggerNotesOfTheMidiEffectChainMakeAndRenameTriggerPatterns)
{
    plugintest::RegisterTestPlugIns();
    CTrack* pBass = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(0, &pBass));
    auto* pChain = dynamic_cast<CNivoChain*>(pBass->GetNivoChain());
    ASSERT_NE(nullptr, pChain);
    CMenu none;
    ASSERT_TRUE(none.CreatePopupMenu());
    EXPECT_EQ(0, m_pLanes->AppendTriggerNoteMenu(&none, nullptr, nullptr, nullptr, pChain, nullptr, 0));
    EXPECT_EQ(0, none.GetMenuItemCount()) << "no plug-in with named notes, no popup";
    ASSERT_EQ(S_OK, pChain->CreatePlugIn(0, CLSID_MvTestStepSeq, MVTEST_STEPSEQ_NAME));

    CPatternInstance* pClip = pBass->GetTimelineInstance(0);
    CPattern* pPattern = pClip->GetPattern();
    pPattern->SetTriggerKey(2);
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    CPattern* pTriggerPattern = nullptr;
    CString strTitle;
    std::vector<CString> names;
    EXPECT_EQ(1, m_pLanes->AppendTriggerNoteMenu(&menu, &pTriggerPattern, &strTitle, &names, pChain, pClip, 100));
    EXPECT_EQ(CString(MVTEST_STEPSEQ_NAME), strTitle);
    EXPECT_EQ(pPattern, pTriggerPattern);
    EXPECT_EQ((std::vector<CString>{u"Kick", u"Snare", u"Closed Hat", u"Sixteen Chars Ok"}), names);
    CMenu* pPopup = menu.GetSubMenu(0);
    ASSERT_NE(nullptr, pPopup);
    EXPECT_EQ(4, pPopup->GetMenuItemCount());
    EXPECT_NE(0u, pPopup->GetMenuState(100 + 9 + 2, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_EQ(0u, pPopup->GetMenuState(100 + 9 + 1, MF_BYCOMMAND) & MF_CHECKED);
    pPattern->SetTriggerKey(-1);

    // A clip without a trigger key: "Snare" (note 1) makes a pattern at the click.
    const POINT pt = At(0, 200);
    const std::vector<Clip> before = Clips(0);
    HWND hWnd = m_pLanes->m_hWnd;
    auto rightClickChoosing = [&](UINT nChoice) {
        SyntheticInput input;
        input.Do([nChoice] { HeadlessQueueMenuChoice(nChoice); });
        input.Mouse(WM_MOUSEMOVE, hWnd, pt.x, pt.y);
        input.After(10).Mouse(WM_RBUTTONDOWN, hWnd, pt.x, pt.y);
        input.After(10).Mouse(WM_RBUTTONUP, hWnd, pt.x, pt.y);
        input.Run();
        HeadlessPumpMessages();
    };
    const int nHistory = History();
    rightClickChoosing(CArrangeViewTracks::kMenuBase + 9 + 1);
    EXPECT_EQ(nHistory + 1, History());
    const std::vector<Clip> after = Clips(0);
    ASSERT_EQ(before.size() + 1, after.size());
    CPattern* pNew = nullptr;
    for (const Clip& c : after)
    {
        if (c.pattern != before[0].pattern)
        {
            ASSERT_EQ(S_OK, Model()->GetPattern(c.pattern, &pNew));
        }
    }
    ASSERT_NE(nullptr, pNew);
    EXPECT_EQ(1, pNew->GetTriggerKey());
    EXPECT_EQ(CString(u"Snare"), CString(pNew->GetName()));
    EXPECT_EQ(3840, pNew->GetDuration());
    Undo();
    EXPECT_EQ(before, Clips(0));

    // A clip with a trigger key: the pattern plays the chosen note under its name.
    pPattern->SetTriggerKey(0);
    rightClickChoosing(CArrangeViewTracks::kMenuBase + 9 + 2);
    EXPECT_EQ(2, pPattern->GetTriggerKey());
    EXPECT_EQ(CString(u"Closed Hat"), CString(pPattern->GetName()));
    EXPECT_EQ(before, Clips(0));
}

// A lane's name: "Wheel", the controller's name or the container's parameter label while the
// lane's events are in the pattern; otherwise "Unassigned" and FALSE.
TEST_F(TrackLanes, AutomationLanesAreNamedAfterWhatTheirEventsAutomate)
{
    short nId = -1;
    CPattern* pAutomation = m_pLanes->GetLaneAutomation(0, &nId);
    ASSERT_NE(nullptr, pAutomation);
    CTrack* pBass = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrack(nId, &pBass));
    CNivoEvent controller(NIVO_CONTROLLER);
    controller.lTime = 0;
    controller.controller.bNumber = 7;
    ASSERT_EQ(S_OK, pAutomation->InsertEvent(controller, FALSE, nullptr, FALSE, nullptr));
    CNivoEvent parameter(NIVO_AUTOMATION);
    parameter.lTime = 0;
    parameter.automation.lParam = 0;
    parameter.automation.fValue = 0.5f;
    ASSERT_EQ(S_OK, pAutomation->InsertEvent(parameter, FALSE, nullptr, FALSE, nullptr));
    CString strVolume;
    ASSERT_EQ(S_OK, GetControllerName(7, &strVolume, Model()));
    CString strLabel;
    if (FAILED(pBass->GetParamLabel(0, &strLabel)) || strLabel.IsEmpty())
        strLabel = LoadResString(16582);
    const CString strUnassigned = LoadResString(16582);

    struct Case
    {
        LONG lKind;
        LONG lParam;
        BOOL bNamed;
        CString strName;
    } cases[] = {
        {4, 7, TRUE, strVolume},          // a controller with events
        {4, 10, FALSE, strUnassigned},    // a controller without
        {4, 128, FALSE, strUnassigned},   // velocity is never named
        {4, 129, FALSE, strUnassigned},   // the wheel, no wheel events yet
        {1, 0, TRUE, strLabel},           // a parameter with events
        {1, 5, FALSE, strUnassigned},     // a parameter without
    };
    for (const Case& c : cases)
    {
        pAutomation->SetLaneKind(nId, c.lKind);
        pAutomation->SetLaneParam(nId, c.lParam);
        CString strName;
        EXPECT_EQ(c.bNamed, m_pLanes->GetAutomationLaneName(nId, pAutomation, &strName)) << c.lKind << "/" << c.lParam;
        EXPECT_EQ(c.strName, strName) << c.lKind << "/" << c.lParam;
    }
    CNivoEvent wheel(NIVO_WHEEL);
    wheel.lTime = 10;
    ASSERT_EQ(S_OK, pAutomation->InsertEvent(wheel, FALSE, nullptr, FALSE, nullptr));
    pAutomation->SetLaneKind(nId, 4);
    pAutomation->SetLaneParam(nId, 129);
    CString strName;
    EXPECT_TRUE(m_pLanes->GetAutomationLaneName(nId, pAutomation, &strName));
    EXPECT_EQ(LoadResString(16464), strName);
    EXPECT_FALSE(m_pLanes->GetAutomationLaneName(-1, pAutomation, &strName)) << "no container";
    EXPECT_EQ(strUnassigned, strName);
}

// An audio clip across two tempo changes is drawn in three segments whose pixel ranges meet at
// the changes; the samples run on without a gap; a segment left without samples hands on.
TEST(AudioSegments, TempoChangesSplitTheVisiblePartWhereTheyFall)
{
    using Segment = CArrangeViewBase::AudioSegment;
    auto sampleAt = [](LONG t) { return static_cast<LONGLONG>(t) * 10; };
    auto xAt = [](LONG t) { return static_cast<int>(t / 10); };
    auto same = [](const Segment& a, const Segment& b) {
        return a.llFirst == b.llFirst && a.llEnd == b.llEnd && a.xLeft == b.xLeft && a.xRight == b.xRight && a.lTempo == b.lTempo;
    };
    struct Case
    {
        const char* pszName;
        LONG t0;
        LONG t1;
        LONGLONG llFirst;
        LONGLONG llLast;
        std::vector<std::pair<LONG, LONG>> changes;
        std::vector<Segment> expected;
    } cases[] = {
        {"two changes inside", 0, 3000, 0, 30000, {{0, 12000}, {1000, 6000}, {2000, 24000}},
         {{0, 10000, 0, 101, 12000}, {10000, 20000, 100, 201, 6000}, {20000, 30000, 200, 300, 24000}}},
        {"one tempo", 500, 1500, 5000, 15000, {{0, 12000}}, {{5000, 15000, 50, 151, 12000}}},
        {"the clip ends before the second change", 0, 3000, 0, 15000, {{0, 12000}, {1000, 6000}, {2000, 24000}},
         {{0, 10000, 0, 101, 12000}, {10000, 15000, 100, 201, 6000}}},
        {"nothing to draw", 100, 50, 0, 1000, {{0, 12000}}, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<Segment> segments;
        CArrangeViewBase::CollectAudioSegments(c.t0, c.t1, c.llFirst, c.llLast, 300, c.changes, sampleAt, xAt, &segments);
        ASSERT_EQ(c.expected.size(), segments.size()) << c.pszName;
        for (size_t i = 0; i < segments.size(); ++i)
        {
            EXPECT_TRUE(same(c.expected[i], segments[i]))
                << c.pszName << " segment " << i << ": " << segments[i].llFirst << ".." << segments[i].llEnd << " px "
                << segments[i].xLeft << ".." << segments[i].xRight << " tempo " << segments[i].lTempo;
            if (i > 0)
            {
                EXPECT_EQ(segments[i - 1].xRight - 1, segments[i].xLeft) << "the pixel ranges meet";
                EXPECT_EQ(segments[i - 1].llEnd, segments[i].llFirst) << "the samples run on";
            }
        }
    }
}

// A pattern dragged in from another window over a frozen track's lane is refused: nothing
// lands there and no command is recorded.
TEST_F(TrackLanes, ADropOnAFrozenTrackIsRefused)
{
    CTrack* pBass = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(0, &pBass));
    ASSERT_EQ(S_OK, pBass->Freeze());
    ASSERT_TRUE(pBass->IsFrozen());
    HeadlessPumpMessages();
    const int nHistory = History();
    const std::vector<Clip> bass = Clips(0);
    const std::vector<Clip> keys = Clips(1);
    CPatternDragData* pPayload = GetTransport()->GetDragPayload();
    ASSERT_NE(nullptr, pPayload);
    CWnd* pRuler = m_pFrame->GetArrangeTimeScaleView();
    int nOwner = 0;
    CPatternDataSource source;
    ASSERT_EQ(S_OK, source.Offer(pPayload, {CPatternDragDrop(keys[0].pattern, u"Keys", 0, 0, -1)}, &nOwner));
    DragInFromOutside(source, At(0, Bar() + 100), false, pRuler);
    EXPECT_EQ(bass, Clips(0));
    EXPECT_EQ(keys, Clips(1));
    EXPECT_EQ(nHistory, History());
    EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());
}

// A frozen track's lane is greyed over, its clips too; once its unfreeze is asked for (the track
// goes live at the engine's next rebuild) the lane is drawn live again at once.
TEST_F(TrackLanes, AFrozenLaneIsGreyedUntilItsUnfreezeIsAskedFor)
{
    CTrack* pBass = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(0, &pBass));
    // Painted straight away, without the message loop (whose tick may rebuild the engine).
    const HWND hWnd = m_pLanes->m_hWnd;
    const POINT empty = At(0, 2 * Bar());
    const POINT clip = At(0, Bar() / 2);
    auto pixels = [&] {
        ::InvalidateRect(hWnd, nullptr, FALSE);
        ::UpdateWindow(hWnd);
        return std::make_pair(HeadlessGetPixel(hWnd, empty.x, empty.y), HeadlessGetPixel(hWnd, clip.x, clip.y));
    };
    const auto live = pixels();
    ASSERT_EQ(S_OK, pBass->Freeze());
    const auto frozen = pixels();
    EXPECT_NE(live.first, frozen.first);
    EXPECT_NE(live.second, frozen.second);
    ASSERT_EQ(S_OK, pBass->Unfreeze());
    ASSERT_TRUE(pBass->IsUnfreezePending());
    EXPECT_EQ(live, pixels());
}

// A pattern's strips are invalidated where they lie (as when their waveform pictures become
// ready): the update region is the Bass clip's strip, and a pattern on no lane invalidates nothing.
TEST_F(TrackLanes, InvalidatingAPatternsInstancesInvalidatesTheirStrips)
{
    CTrack* pBass = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(0, &pBass));
    CPatternInstance* pClip = pBass->GetTimelineInstance(0);
    HeadlessPumpMessages();
    m_pLanes->ValidateRect(nullptr);
    CRect rcUpdate;
    EXPECT_FALSE(m_pLanes->GetUpdateRect(&rcUpdate, FALSE));
    m_pLanes->InvalidatePatternInstances(static_cast<short>(0x7FFF));
    EXPECT_FALSE(m_pLanes->GetUpdateRect(&rcUpdate, FALSE));
    m_pLanes->InvalidatePatternInstances(pClip->GetPatternId());
    ASSERT_TRUE(m_pLanes->GetUpdateRect(&rcUpdate, FALSE));
    CRect rcClient;
    m_pLanes->GetClientRect(&rcClient);
    const CRect rcWhole = m_pLanes->GetInstanceRect(*pClip, -m_pLanes->GetTopLane());
    CRect rcStrip;
    rcStrip.IntersectRect(&rcClient, &rcWhole);
    EXPECT_EQ(rcStrip, rcUpdate);
}

// Recording into the arrangement (recorder mode 3): the lanes page once the now time reaches
// 80 % of their width, putting it a tenth of the span in; before that they stay.
TEST_F(TrackLanes, RecordingIntoTheArrangementPagesAtEightyPercent)
{
    auto* pRecorder = dynamic_cast<CRecorder*>(GetTransport()->GetMidiRecorder());
    ASSERT_NE(nullptr, pRecorder);
    CHScrollZoomMgr<LONG>& mgr = m_pFrame->GetHScrollMgr();
    const int nCode = SB_THUMBTRACK;
    mgr.OnScroll(&nCode, 0, mgr.GetVisibleExtent(), mgr.GetRange());
    CRect rc;
    m_pLanes->GetClientRect(&rc);
    const int W = rc.Width();
    const LONG v = m_pLanes->PixelsToTicks(W);
    struct Step
    {
        double dAt;
        bool bPages;
    } steps[] = {{0.7, false}, {0.85, true}};
    for (const Step& s : steps)
    {
        const LONG lNow = m_pLanes->PixelsToTicks(static_cast<LONG>(s.dAt * W));
        ASSERT_EQ(S_OK, GetAudioTransport()->Locate(lNow));
        ASSERT_EQ(S_OK, pRecorder->StartRecording(CRecorder::kArrangement));
        m_pLanes->OnUpdate(nullptr, 0x89, nullptr);
        if (s.bPages)
            EXPECT_NEAR(lNow - v / 10, mgr.GetPosition(), v / 100) << "paged at " << s.dAt;
        else
            EXPECT_EQ(0, mgr.GetPosition()) << "no page at " << s.dAt;
        pRecorder->AbortRecording();
        HeadlessPumpMessages();
    }
}

namespace
{
// The lanes with a third track playing the test instrument, and the song rendered offline
// through File > Export: what a gesture changed is what the instrument hears.
class TrackLanesRendered : public TrackLanes
{
protected:
    void SetUp() override
    {
        TrackLanes::SetUp();
        ASSERT_TRUE(SUCCEEDED(testplugins::RegisterTestPlugIns()));
        m_bRegistered = true;
        CMidiDoc* pModel = Model();
        ASSERT_TRUE(SUCCEEDED(pModel->AddTrack(pModel->GetTrackCount(), FALSE, &CLSID_TestSynth1, 0, nullptr)));
        ASSERT_EQ(S_OK, pModel->GetTrackByIndex(2, &m_pTrack));
        ASSERT_NE(nullptr, m_pTrack->GetSynth(0));
        m_nHistory = History();
    }
    void TearDown() override
    {
        if (m_bRegistered)
            testplugins::RevokeTestPlugIns();
        TrackLanes::TearDown();
    }

    // A bar-long pattern on the third lane at tick 0 with a note of each key at each time.
    void AddClip(std::initializer_list<std::pair<LONG, BYTE>> notes)
    {
        CPattern* pPattern = nullptr;
        ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_MIDI));
        ASSERT_EQ(S_OK, pPattern->SetDuration(Bar()));
        for (const auto& n : notes)
        {
            CNivoEvent note(NIVO_NOTE);
            note.SetTime(n.first);
            note.note.bKey = n.second;
            note.note.bVelocity = 64;
            note.note.dwDuration = 120;
            ASSERT_TRUE(SUCCEEDED(pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr)));
        }
        CPatternInstance instance(pPattern);
        ASSERT_EQ(S_OK, m_pTrack->AddPatternInstance(instance, FALSE, nullptr));
        m_pLanes->Invalidate(FALSE);
        HeadlessPumpMessages();
        m_nHistory = History();
    }

    // File > Export renders the song offline; the instrument's record of it, or null.
    ITestPlugIn* Render(const char16_t* pszName)
    {
        GetAppConfig()->SetExportFolder(CString(WindowsPathFromHost(m_hostFolder.c_str()).c_str()));
        if (FAILED(GetTransport()->CloseAudioDevice()))
            return nullptr;
        SyntheticInput input;
        input.After(20).Do([pszName] {
            HWND hDialog = ::GetActiveWindow();
            ASSERT_NE(nullptr, ::GetDlgItem(hDialog, cmb13)) << "the export dialog is open";
            ::SetDlgItemText(hDialog, cmb13, pszName);
        });
        input.Press(VK_RETURN);
        m_pApp->m_pMainWnd->SendMessage(WM_COMMAND, 32826, 0);
        input.Run();
        return testplugins::QueryTest(m_pTrack->GetSynth(0)->GetFilter());
    }

    CTrack* m_pTrack = nullptr;
    bool m_bRegistered = false;
};
}

// A crop of the clip's start by the mouse: the clip now starts a quarter later and ends where it
// did, so its notes play a quarter later and the one pushed past the end is no longer played.
TEST_F(TrackLanesRendered, AfterACropTheInstrumentGetsOnlyTheNotesLeftAtTheirTimes)
{
    m_pFrame->GetSnapper().SetGrid(CTimeGrid::kQuarterNote);
    const LONG lQuarter = Model()->GetTicksPerQuarter();
    AddClip({{0, 60}, {2 * lQuarter, 69}, {3 * lQuarter, 72}});
    POINT edge = At(2, 0);
    edge.x += 2;  // inside the start zone
    POINT to = At(2, lQuarter);
    to.x += 2;
    Drag(edge, to);
    ASSERT_EQ(1u, Clips(2).size());
    ASSERT_EQ(lQuarter, Clips(2)[0].start);
    ASSERT_EQ(m_nHistory + 1, History());

    ITestPlugIn* pTest = Render(u"Cropped");
    ASSERT_NE(nullptr, pTest);
    EXPECT_EQ(2, pTest->Query(testplugins::kNotes, 0));
    EXPECT_EQ(3 * lQuarter, pTest->Query(testplugins::kLastNoteTick, 0));
    EXPECT_EQ(69, pTest->Query(testplugins::kLastNoteKey, 0));
    pTest->Release();
}

// Automation painted by the mouse in the lane of the instrument's track reaches the instrument
// as its controller; undone, the same render brings it none.
TEST_F(TrackLanesRendered, AfterPaintingAutomationTheInstrumentGetsThePaintedController)
{
    AddClip({{0, 60}});
    m_pFrame->SetAutomationMode(1, TRUE);
    HeadlessPumpMessages();
    short nId = -1;
    CPattern* pAutomation = m_pLanes->GetLaneAutomation(2, &nId);
    ASSERT_NE(nullptr, pAutomation);
    pAutomation->SetLaneKind(nId, 4);
    pAutomation->SetLaneParam(nId, 7);  // controller 7
    m_pFrame->GetSnapper().SetGrid(CTimeGrid::kQuarterNote);
    CRect rc;
    m_pLanes->GetAutomationRect(&rc, 2);
    ASSERT_FALSE(rc.IsRectEmpty());

    Drag(POINT{m_pLanes->TimeToClientX(0), rc.bottom - 1}, POINT{m_pLanes->TimeToClientX(Bar()), rc.top + 1});
    ASSERT_EQ(m_nHistory + 1, History());
    std::vector<std::pair<LONG, int>> points;
    for (int i = 0; i < pAutomation->GetEventCount(); ++i)
    {
        CNivoEvent event;
        ASSERT_EQ(S_OK, pAutomation->CopyEventAt(i, &event));
        if (event.GetKind() == NIVO_CONTROLLER && event.controller.bNumber == 7)
            points.emplace_back(event.GetTime(), event.controller.bValue);
    }
    ASSERT_GE(points.size(), 3u);

    ITestPlugIn* pTest = Render(u"Painted");
    ASSERT_NE(nullptr, pTest);
    const LONG nPainted = pTest->Query(testplugins::kControllerEvents, 0);
    EXPECT_GE(nPainted, static_cast<LONG>(points.size()));
    EXPECT_EQ(7, pTest->Query(testplugins::kLastController, 0) >> 8);
    EXPECT_EQ(1, pTest->Query(testplugins::kNotes, 0));
    pTest->Release();

    // Without the painted envelope the same render brings the instrument no controller.
    Undo();
    pTest = Render(u"Unpainted");
    ASSERT_NE(nullptr, pTest);
    EXPECT_EQ(nPainted, pTest->Query(testplugins::kControllerEvents, 0));
    pTest->Release();
}

// A pattern dragged in from outside whose pointer left the lanes without a drag-leave (the
// drag went on over another window): the hover timer's next 100-ms tick takes the inserted
// instance out again, and not before.
TEST_F(TrackLanes, TheHoverTickTakesBackADragWhosePointerLeftWithoutALeave)
{
    const std::vector<Clip> bass = Clips(0);
    const short nPattern = Clips(1)[0].pattern;
    CPatternDragData* pPayload = GetTransport()->GetDragPayload();
    ASSERT_NE(nullptr, pPayload);
    CWnd* pRuler = m_pFrame->GetArrangeTimeScaleView();
    ASSERT_NE(nullptr, pRuler);
    int nOwner = 0;
    CPatternDataSource source;
    ASSERT_EQ(S_OK, source.Offer(pPayload, {CPatternDragDrop(nPattern, u"Keys", 0, 0, -1)}, &nOwner));
    pPayload->SetDragInProgress(TRUE);
    COleDataObject data;
    data.Attach(&source, FALSE);
    const POINT to = At(0, Bar() + 100);

    size_t nInDrag = 0, nBeforeTick = 0, nAfterTick = 0;
    SyntheticInput input;
    input.Mouse(WM_MOUSEMOVE, m_pLanes->m_hWnd, to.x, to.y);  // arms the hover timer
    input.After(10).Do([&] {
        m_pLanes->OnDragEnter(&data, 0, CPoint(to));
        m_pLanes->OnDragOver(&data, 0, CPoint(to));
        nInDrag = Clips(0).size();
    });
    input.After(10).Mouse(WM_MOUSEMOVE, pRuler->m_hWnd, 10, 5);
    input.After(70).Do([&] { nBeforeTick = Clips(0).size(); });  // 90 ms: no tick yet
    input.After(11).Do([] {});                                    // 101 ms: the tick at 100 came
    input.After(9).Do([&] { nAfterTick = Clips(0).size(); });
    input.Run();
    pPayload->SetDragInProgress(FALSE);
    HeadlessPumpMessages();

    EXPECT_EQ(2u, nInDrag) << "the drag inserted its instance";
    EXPECT_EQ(2u, nBeforeTick);
    EXPECT_EQ(1u, nAfterTick);
    EXPECT_EQ(bass, Clips(0));
    EXPECT_TRUE(m_pLanes->GetDraggedIds().empty());
    EXPECT_EQ(m_nHistory, History());
}

// A pattern whose payload carries the new-track flag, dropped below the last lane: a new track
// named after it holds the clip at the snapped drop time; one undo takes track and clip away.
TEST_F(TrackLanes, ADropBelowTheLastLaneMakesANewTrackThatOneUndoTakesAway)
{
    const std::vector<Clip> bass = Clips(0);
    const std::vector<Clip> keys = Clips(1);
    const short nPattern = keys[0].pattern;
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, Model()->GetPattern(nPattern, &pPattern));
    const CString strName = CPatternInstance(pPattern).GetDisplayName();
    CPatternDragData* pPayload = GetTransport()->GetDragPayload();
    ASSERT_NE(nullptr, pPayload);
    CWnd* pRuler = m_pFrame->GetArrangeTimeScaleView();
    int nOwner = 0;
    CPatternDataSource source;
    ASSERT_EQ(S_OK, source.Offer(pPayload, {CPatternDragDrop(nPattern, u"Keys", 0, 0, -1)}, &nOwner));
    ASSERT_EQ(S_OK, pPayload->SetWord3(1));
    pPayload->SetDragInProgress(TRUE);
    const POINT to = At(2, Bar() + 100);  // the row after the last lane
    CRect rc;
    m_pLanes->GetClientRect(&rc);
    ASSERT_LT(to.y, rc.bottom);
    SyntheticInput input;
    input.Mouse(WM_LBUTTONDOWN, pRuler->m_hWnd, 10, 5);
    input.After(10).Do([&] {
        source.DoDragDrop(DROPEFFECT_COPY);
        pPayload->SetDragInProgress(FALSE);
    });
    for (int i = 1; i <= 6; ++i)
        input.After(20).Mouse(WM_MOUSEMOVE, m_pLanes->m_hWnd, to.x * i / 6, to.y);
    input.After(20).Mouse(WM_LBUTTONUP, m_pLanes->m_hWnd, to.x, to.y);
    input.Run();
    HeadlessPumpMessages();

    ASSERT_EQ(3, Model()->GetTrackCount());
    CTrack* pNew = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(2, &pNew));
    EXPECT_EQ(strName, pNew->GetName());
    EXPECT_EQ((std::vector<Clip>{{Bar(), Bar() + keys[0].end - keys[0].start, nPattern}}), Clips(2));
    EXPECT_EQ(bass, Clips(0));
    EXPECT_EQ(keys, Clips(1));
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());

    Undo();
    EXPECT_EQ(2, Model()->GetTrackCount());
    EXPECT_EQ(bass, Clips(0));
    EXPECT_EQ(keys, Clips(1));
}

// The automation area's menu reassigns a controller lane to another controller: every event
// keeps its time and value under the new number, the lane shows the new controller, all as one
// command; undo brings back events and lane together, redo both again.
TEST_F(TrackLanes, TheReassignPopupMovesALaneToAnotherControllerAsOneCommand)
{
    m_pFrame->SetAutomationMode(1, TRUE);
    HeadlessPumpMessages();
    short nId = -1;
    CPattern* pAutomation = m_pLanes->GetLaneAutomation(0, &nId);
    ASSERT_NE(nullptr, pAutomation);
    pAutomation->SetLaneKind(nId, 4);
    pAutomation->SetLaneParam(nId, 7);
    for (const auto& [lTime, nValue] : {std::pair<LONG, int>{0, 20}, {960, 90}})
    {
        CNivoEvent cc(NIVO_CONTROLLER);
        cc.SetTime(lTime);
        cc.controller.bNumber = 7;
        cc.controller.bValue = static_cast<BYTE>(nValue);
        ASSERT_TRUE(SUCCEEDED(pAutomation->InsertEvent(cc, FALSE, nullptr, FALSE, nullptr)));
    }
    auto events = [&] {
        std::vector<std::tuple<LONG, int, int>> out;  // time, number, value
        for (int i = 0; i < pAutomation->GetEventCount(); ++i)
        {
            CNivoEvent event;
            if (pAutomation->CopyEventAt(i, &event) == S_OK && event.GetKind() == NIVO_CONTROLLER)
                out.emplace_back(event.GetTime(), event.controller.bNumber, event.controller.bValue);
        }
        return out;
    };
    const std::vector<std::tuple<LONG, int, int>> before{{0, 7, 20}, {960, 7, 90}};
    const std::vector<std::tuple<LONG, int, int>> after{{0, 10, 20}, {960, 10, 90}};
    ASSERT_EQ(before, events());
    CRect rc;
    m_pLanes->GetAutomationRect(&rc, 0);
    ASSERT_FALSE(rc.IsRectEmpty());
    const POINT pt{m_pLanes->TimeToClientX(Bar() / 2), (rc.top + rc.bottom) / 2};

    // The menu asked for over the automation area (the right button itself belongs to the
    // automation tool there).
    CPoint screen(pt);
    m_pLanes->ClientToScreen(&screen);
    HeadlessQueueMenuChoice(AutomationMenu::kMidiBase + 10);
    m_pLanes->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_pLanes->m_hWnd), MAKELPARAM(screen.x, screen.y));
    HeadlessPumpMessages();

    EXPECT_EQ(after, events());
    EXPECT_EQ(4, pAutomation->GetLaneKind(nId));
    EXPECT_EQ(10, pAutomation->GetLaneParam(nId));
    ASSERT_EQ(m_nHistory + 1, History());
    CString strOld, strNew, strLabel;
    ASSERT_EQ(S_OK, GetControllerName(7, &strOld, Model()));
    ASSERT_EQ(S_OK, GetControllerName(10, &strNew, Model()));
    strLabel.Format(u"Reassign \"%s\" to \"%s\"", strOld.GetString(), strNew.GetString());
    EXPECT_EQ(strLabel, GetCommandHistory()->GetCommandName(History() - 1));
    EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());

    Undo();
    EXPECT_EQ(before, events());
    EXPECT_EQ(7, pAutomation->GetLaneParam(nId));
    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Redo()));
    EXPECT_EQ(after, events());
    EXPECT_EQ(10, pAutomation->GetLaneParam(nId));
}

namespace
{
// The colours of the lanes' pixels in a client rectangle, row by row, as the main window shows
// them.
std::vector<COLORREF> LanePixels(CMainFrame* pFrame, CWnd* pLanes, const CRect& rc)
{
    std::vector<COLORREF> pixels;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
        {
            POINT pt{x, y};
            pLanes->ClientToScreen(&pt);
            ::ScreenToClient(pFrame->m_hWnd, &pt);
            pixels.push_back(HeadlessGetPixel(pFrame->m_hWnd, pt.x, pt.y));
        }
    return pixels;
}
}

// A clip whose pattern has a trigger key shows the key icon, 10 x 9 pixels with its magenta
// left out, at the strip's left + 3 and its middle; nothing else of the strip changes. A strip
// too narrow for its name shows no icon either.
TEST_F(TrackLanes, ATriggerPatternsClipShowsTheKeyIconUnderItsName)
{
    CTrack* pBass = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(0, &pBass));
    CPatternInstance* pClip = pBass->GetTimelineInstance(0);
    ASSERT_NE(nullptr, pClip);
    CPattern* pPattern = pClip->GetPattern();
    ASSERT_EQ(-1, pPattern->GetTriggerKey());
    auto paint = [&](CRect* pStrip, LONG lKey) {
        pPattern->SetTriggerKey(lKey);
        m_pLanes->Invalidate(FALSE);
        m_pLanes->UpdateWindow();
        HeadlessPumpMessages();
        CRect rcClient;
        m_pLanes->GetClientRect(&rcClient);
        pStrip->IntersectRect(m_pLanes->GetInstanceRect(*pClip, 0), rcClient);
        return LanePixels(m_pFrame, m_pLanes, *pStrip);
    };
    CRect rcStrip;
    const std::vector<COLORREF> plain = paint(&rcStrip, -1);
    const std::vector<COLORREF> keyed = paint(&rcStrip, 60);
    ASSERT_EQ(plain.size(), keyed.size());
    ASSERT_GT(rcStrip.Width(), 40) << "wide enough for the name";
    const CRect rcIcon(rcStrip.left + 3, rcStrip.top + rcStrip.Height() / 2, rcStrip.left + 13,
                       rcStrip.top + rcStrip.Height() / 2 + 9);
    int nChanged = 0;
    for (size_t i = 0; i < keyed.size(); ++i)
    {
        const CPoint pt(rcStrip.left + static_cast<int>(i) % rcStrip.Width(), rcStrip.top + static_cast<int>(i) / rcStrip.Width());
        EXPECT_NE(RGB(255, 0, 255), keyed[i]) << "the icon's magenta is transparent";
        if (keyed[i] == plain[i])
            continue;
        ++nChanged;
        EXPECT_TRUE(rcIcon.PtInRect(pt)) << "a change outside the icon at " << pt.x << "," << pt.y;
    }
    EXPECT_GE(nChanged, 20) << "the key's outline and face";
    // The key's ring starts with its outline at the icon's left edge, three rows down.
    const std::vector<COLORREF> ring = LanePixels(m_pFrame, m_pLanes, CRect(rcIcon.left, rcIcon.top + 3, rcIcon.left + 1, rcIcon.top + 4));
    EXPECT_EQ(RGB(0, 0, 0), ring[0]);

    // Zoomed out until the strip is narrower than three average characters: no name, no icon.
    for (int i = 0; i < 40 && m_pLanes->TimeToClientX(pClip->GetEnd()) - m_pLanes->TimeToClientX(pClip->GetStart()) > 12; ++i)
    {
        m_pFrame->GetHScrollMgr().SetZoom(m_pFrame->GetHScrollMgr().GetZoom() / 2);
        HeadlessPumpMessages();
    }
    const std::vector<COLORREF> narrowPlain = paint(&rcStrip, -1);
    EXPECT_EQ(narrowPlain, paint(&rcStrip, 60));
    pPattern->SetTriggerKey(-1);
}

// During a drop that will make a new track, the dragged pattern's strip (its ghost) is drawn in
// the row after the last lane, where nothing was before; the drop then puts it on the new track.
TEST_F(TrackLanes, TheGhostOfANewTrackDropIsDrawnBelowTheLastLane)
{
    const std::vector<Clip> keys = Clips(1);
    const short nPattern = keys[0].pattern;
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, Model()->GetPattern(nPattern, &pPattern));
    CPatternInstance sample(pPattern);
    const COLORREF crFill = GetAppConfig()->GetUsePatColors() ? sample.GetPatternColour() : GetSkinColor(54);
    // Inside the strip the ghost will have, a bar into the song, clear of its outline.
    const CRect rcGhost(m_pLanes->TimeToClientX(Bar()) + 4, m_pLanes->RowsToPixels(2) + 20,
                        m_pLanes->TimeToClientX(Bar() + keys[0].end - keys[0].start) - 4, m_pLanes->RowsToPixels(2) + 32);
    ASSERT_GT(rcGhost.Width(), 10);
    auto filled = [&] {
        const std::vector<COLORREF> pixels = LanePixels(m_pFrame, m_pLanes, rcGhost);
        return std::count(pixels.begin(), pixels.end(), crFill) * 2 > static_cast<long>(pixels.size());
    };
    m_pLanes->Invalidate(FALSE);
    m_pLanes->UpdateWindow();
    EXPECT_FALSE(filled()) << "the row after the last lane is empty";

    CPatternDragData* pPayload = GetTransport()->GetDragPayload();
    ASSERT_NE(nullptr, pPayload);
    int nOwner = 0;
    CPatternDataSource source;
    ASSERT_EQ(S_OK, source.Offer(pPayload, {CPatternDragDrop(nPattern, u"Keys", 0, 0, -1)}, &nOwner));
    ASSERT_EQ(S_OK, pPayload->SetWord3(1));
    pPayload->SetDragInProgress(TRUE);
    const POINT to = At(2, Bar() + 100);
    bool bGhostSeen = false;
    bool bTrackDuringDrag = true;
    SyntheticInput input;
    input.Mouse(WM_LBUTTONDOWN, m_pFrame->m_hWnd, 10, 5);
    input.After(10).Do([&] {
        source.DoDragDrop(DROPEFFECT_COPY);
        pPayload->SetDragInProgress(FALSE);
    });
    for (int i = 1; i <= 6; ++i)
        input.After(20).Mouse(WM_MOUSEMOVE, m_pLanes->m_hWnd, to.x * i / 6, to.y);
    input.After(20).Do([&] {
        m_pLanes->UpdateWindow();
        bGhostSeen = filled();
        bTrackDuringDrag = Model()->GetTrackCount() != 2;
    });
    input.After(20).Mouse(WM_LBUTTONUP, m_pLanes->m_hWnd, to.x, to.y);
    input.Run();
    HeadlessPumpMessages();

    EXPECT_TRUE(bGhostSeen) << "the ghost's strip below the last lane";
    EXPECT_FALSE(bTrackDuringDrag) << "no track yet while dragging";
    ASSERT_EQ(3, Model()->GetTrackCount());
    EXPECT_EQ((std::vector<Clip>{{Bar(), Bar() + keys[0].end - keys[0].start, nPattern}}), Clips(2));
}

// A repaint of small parts of the lanes (across a clip's strip, at its end, on an empty row)
// leaves every pixel as a full paint drew it: strips that meet the repainted part are drawn
// whole into it, those away from it are left out.
TEST_F(TrackLanes, APartialRepaintLeavesThePixelsOfAFullPaint)
{
    CTrack* pBass = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(0, &pBass));
    const LONG lId = static_cast<LONG>(pBass->GetTimelineInstance(0)->GetInstanceId());
    Model()->SelectPatternInstance(lId, TRUE);
    ASSERT_EQ(S_OK, Model()->SetActivePatternInstanceNoUndo(lId));
    const CRect rcStrip = m_pLanes->GetInstanceRect(*pBass->GetTimelineInstance(0), 0);
    CRect rcClient;
    m_pLanes->GetClientRect(&rcClient);
    const CRect rcSeen(rcClient.left, rcClient.top, std::min<int>(rcClient.right, rcStrip.right + 60), m_pLanes->RowsToPixels(3));
    m_pLanes->Invalidate(FALSE);
    m_pLanes->UpdateWindow();
    const std::vector<COLORREF> full = LanePixels(m_pFrame, m_pLanes, rcSeen);
    const CRect parts[] = {
        {rcStrip.left + 20, rcStrip.top - 2, rcStrip.left + 26, rcStrip.bottom + 2},
        {rcStrip.right - 3, rcStrip.top + 10, rcStrip.right + 4, rcStrip.top + 20},
        {rcStrip.left, m_pLanes->RowsToPixels(2) + 5, rcStrip.right, m_pLanes->RowsToPixels(2) + 15},
    };
    for (const CRect& rc : parts)
    {
        m_pLanes->InvalidateRect(&rc, FALSE);
        m_pLanes->UpdateWindow();
        EXPECT_EQ(full, LanePixels(m_pFrame, m_pLanes, rcSeen)) << "after repainting " << rc.left << "," << rc.top;
    }
}

// Where two clips of a track overlap, the track's first active clip (the one last selected
// through the track) is drawn on top, whatever their timeline order, and it is the clip found
// under the pointer there; marking the other one brings that one to the top, and with none
// marked the later one in timeline order is.
TEST_F(TrackLanes, ATracksFirstActiveClipIsDrawnOnTopAndFoundUnderThePointer)
{
    CAppConfig* pConfig = GetAppConfig();
    const LONG nPatColors = pConfig->GetUsePatColors();
    pConfig->SetUsePatColors(1);
    CTrack* pBass = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(0, &pBass));
    for (const Clip& clip : Clips(0))
        ASSERT_LE(clip.end, 5 * Bar()) << "the bars used here are free";
    // Two empty two-bar patterns of their own colours, at bars 5 and 6: they overlap in bar 6.
    auto place = [&](COLORREF cr, LONG lStart) -> LONG {
        CPattern* pPattern = nullptr;
        EXPECT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_MIDI));
        if (!pPattern)
            return -1;
        EXPECT_EQ(S_OK, pPattern->SetDuration(2 * Bar()));
        pPattern->SetColor(cr);
        CPatternInstance instance(pPattern);
        EXPECT_EQ(S_OK, instance.MoveTo(lStart));
        EXPECT_EQ(S_OK, pBass->AddPatternInstance(instance, FALSE, nullptr));
        return static_cast<LONG>(instance.GetInstanceId());
    };
    const COLORREF crEarlier = RGB(200, 40, 40);
    const COLORREF crLater = RGB(40, 40, 200);
    const LONG lEarlier = place(crEarlier, 5 * Bar());
    const LONG lLater = place(crLater, 6 * Bar());
    // Eight bars across the lanes, so that both clips are in view.
    CRect rcClient;
    m_pLanes->GetClientRect(&rcClient);
    CHScrollZoomMgr<LONG>& mgr = m_pFrame->GetHScrollMgr();
    mgr.SetZoom(mgr.GetZoom() * rcClient.Width() / m_pLanes->TicksToPixels(8 * Bar()));
    HeadlessPumpMessages();
    ASSERT_LT(m_pLanes->TimeToClientX(7 * Bar()), rcClient.right);
    ASSERT_NE(nullptr, pBass->FindPatternInstance(lEarlier));
    ASSERT_NE(nullptr, pBass->FindPatternInstance(lLater));
    const POINT ptOverlap{m_pLanes->TimeToClientX(6 * Bar() + Bar() / 2), m_pLanes->RowsToPixels(-m_pLanes->GetTopLane()) + 26};
    auto onTop = [&]() {
        m_pLanes->Invalidate(FALSE);
        m_pLanes->UpdateWindow();
        HeadlessPumpMessages();
        return LanePixels(m_pFrame, m_pLanes, CRect(ptOverlap, CSize(1, 1)))[0];
    };
    auto foundId = [&]() {
        CPatternInstance* pFound = m_pLanes->GetInstanceAtPoint(CPoint(ptOverlap));
        return pFound ? static_cast<LONG>(pFound->GetInstanceId()) : -1;
    };
    // Each row marks a clip (without selecting it; -1 clears the mark) and gives the clip then
    // on top and found there.
    struct Case
    {
        const char* what;
        LONG lMark;
        COLORREF crTop;
        LONG lFound;
    };
    const Case cases[] = {
        {"the earlier clip, though the later one follows it in timeline order", lEarlier, crEarlier, lEarlier},
        {"the later clip", lLater, crLater, lLater},
        {"the earlier clip again", lEarlier, crEarlier, lEarlier},
        {"none: timeline order, the later clip last", -1, crLater, lLater},
    };
    for (const Case& c : cases)
    {
        if (c.lMark == -1)
            pBass->GetTimeline()->SetActiveInstanceId(-1);
        else
            pBass->SelectInstance(c.lMark, FALSE);
        EXPECT_EQ(c.lMark, pBass->GetTimelineFirstActive()) << c.what;
        EXPECT_EQ(c.crTop, onTop()) << c.what;
        EXPECT_EQ(c.lFound, foundId()) << c.what;
    }
    pConfig->SetUsePatColors(nPatColors);
}

// The clips' names, white (59) on the colours new patterns take, read: the name's pixels against
// the strip's ground, the colour most of the name's band has, at 4.5 or more, and at 3 or more
// under the grey shade of a selected clip (laid over the name twice, by both drawing passes).
// Patterns of neighbouring ids are told apart by their colours.
TEST_F(TrackLanes, TheClipsNamesReadOnTheirPatternsColoursSelectedOrNot)
{
    ASSERT_NE(0, GetAppConfig()->GetUsePatColors());
    CMidiDoc* pModel = Model();
    std::vector<COLORREF> fills;
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_TRUE(SUCCEEDED(pModel->AddTrack(pModel->GetTrackCount(), FALSE, nullptr, 0, nullptr)));
        const int nTrack = pModel->GetTrackCount() - 1;
        CTrack* pTrack = nullptr;
        ASSERT_EQ(S_OK, pModel->GetTrackByIndex(nTrack, &pTrack));
        CPattern* pPattern = nullptr;
        ASSERT_EQ(S_OK, pModel->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_MIDI));
        ASSERT_EQ(S_OK, pPattern->SetDuration(Bar()));
        pPattern->SetName(u"Verse");
        CPatternInstance instance(pPattern);
        ASSERT_EQ(S_OK, pTrack->AddPatternInstance(instance, FALSE, nullptr));
        CPatternInstance* pClip = pTrack->GetTimelineInstance(0);
        ASSERT_NE(nullptr, pClip);
        fills.push_back(pClip->GetPatternColour());
        const LONG lId = static_cast<LONG>(pClip->GetInstanceId());
        const CRect rcStrip = m_pLanes->GetInstanceRect(*pClip, nTrack - m_pLanes->GetTopLane());
        const CRect rcName(rcStrip.left + 4, rcStrip.top + 2, std::min<int>(rcStrip.right - 1, rcStrip.left + 40),
                           rcStrip.CenterPoint().y);
        ASSERT_GT(rcName.Width(), 20);
        for (BOOL bSelected : {FALSE, TRUE})
        {
            pModel->SelectPatternInstance(lId, bSelected);
            m_pLanes->Invalidate(FALSE);
            m_pLanes->UpdateWindow();
            HeadlessPumpMessages();
            const std::vector<COLORREF> pixels = LanePixels(m_pFrame, m_pLanes, rcName);
            std::map<COLORREF, int> counts;
            for (COLORREF cr : pixels)
                ++counts[cr];
            const COLORREF crGround =
                std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
            double fBest = 1.0;
            int nText = 0;
            for (const auto& [cr, n] : counts)
            {
                fBest = std::max(fBest, ContrastRatio(cr, crGround));
                if (ContrastRatio(cr, crGround) >= 2.0)
                    nText += n;
            }
            EXPECT_GE(fBest, bSelected ? 3.0 : 4.5) << (bSelected ? "selected" : "not selected");
            EXPECT_GE(nText, 10) << (bSelected ? "selected" : "not selected");
        }
        pModel->SelectPatternInstance(lId, i == 1);
    }
    EXPECT_NE(fills[0], fills[1]);
    // The window kept for a reader: the two new clips, the second selected.
    m_pLanes->Invalidate(FALSE);
    m_pLanes->UpdateWindow();
    HeadlessPumpMessages();
    EXPECT_EQ(S_OK, HeadlessSaveWindowPng(m_pFrame->m_hWnd, PicturePath("track-lanes-new-pattern-colours").c_str()));
}
