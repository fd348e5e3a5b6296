// The pattern editor in the started program, on the data project (two tracks, "Bass" and
// "Keys", each playing a pattern of its own from tick 0) with the first track's pattern active:
// the gestures a user makes with the mouse and the keys, given as input to the note grid's
// window, each one command that undo takes back.

#include "CCommandHistory.h"
#include "CHScrollZoomMgr.h"
#include "CInspectorSplitterWnd.h"
#include "CLegacyPatternEditorBar.h"
#include "CMainFrame.h"
#include "CMessageView.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvCommand.h"
#include "CNWLabelButton.h"
#include "CMvDocTemplate.h"
#include "COurToolTipCtrl.h"
#include "ResStrings.h"
#include "CNoteTool.h"
#include "CPSEQControlsView.h"
#include "CPSEQControlsView2.h"
#include "CPSEQSelectionTool.h"
#include "CPSEQBlackSplitterWnd.h"
#include "COurScrollBar.h"
#include "CAudEventDrawer.h"
#include "CFileRef_Renderer.h"
#include "ManualOverviews.h"
#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CGrooveEvent.h"
#include "CWaveMem.h"
#include "SkinColors.h"
#include "CGrooveSliceTool.h"
#include "GrooveTypes.h"
#include "CPattern.h"
#include "CRecBuffer.h"
#include "CRecorder.h"
#include "CTimeGrid.h"
#include "CPatternDataSource.h"
#include "CPatternDragData.h"
#include "CArrangeTimeScaleView.h"
#include "CPatternEditorSplitter.h"
#include "CPatternEditorView.h"
#include "CPatternInstance.h"
#include "CPatternKbdView.h"
#include "CTabInspectorBar.h"
#include "CTrack.h"
#include "CTransport.h"
#include "IAudioTransport.h"
#include "CVScrollMgr.h"
#include "CPersistArchive.h"
#include "TestMemStream.h"
#include "CVelocityBrush.h"
#include "CAppConfig.h"
#include "Headless.h"
#include "MenuApi.h"
#include "PatternEditorOnDataProject.h"
#include "ReferencePicture.h"
#include "ShellTestApp.h"
#include "SyntheticInput.h"
#include "TextApi.h"
#include "TestEnvironment.h"
#include "TestPlugIns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using Note = std::tuple<LONG, int, LONG>;  // start, key, duration

class PatternEditor : public shelltest::PatternEditorOnDataProject
{
protected:
    void SetUp() override
    {
        ShellStartup::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartWithEditor());
        m_nHistory = History();
    }

    int History() { return GetCommandHistory()->GetPosition(); }
    CString LastCommand() { return GetCommandHistory()->GetCommandName(0); }  // the newest

    std::vector<Note> Notes(CPattern* pPattern)
    {
        std::vector<Note> out;
        for (int i = 0; i < pPattern->GetEventCount(); ++i)
        {
            CNivoEvent e;
            pPattern->CopyEventAt(i, &e);
            if (!e.IsNote())
                continue;
            const DWORD dwDuration = e.note.dwDuration;
            out.emplace_back(e.GetTime(), e.note.bKey, static_cast<LONG>(dwDuration));
        }
        return out;
    }

    // The client point of a key at a tick: the middle of the row, a pixel right of the tick.
    POINT At(LONG lTick, int nKey)
    {
        const int nRow = 127 - nKey;
        return POINT{m_pView->TickToClientX(lTick) + 2, m_pView->RowToClientY(nRow) + m_pView->RowsToPixels(1) / 2};
    }
    // Shows the row of a key near the top of the grid.
    void ShowKey(int nKey)
    {
        CVScrollMgr& rows = m_pSplitter->GetVScrollMgr();
        const int nCode = SB_THUMBTRACK;
        CRect rc;
        m_pView->GetClientRect(&rc);
        rows.OnScroll(&nCode, std::max(0, 127 - nKey - 4), rc.Height(), 128);
    }

    // A press, a walk of moves and a release, as a person drags; with a key held throughout
    // (VK_CONTROL, VK_SHIFT) when one is given. (Each drag's script starts on a clock of its
    // own: a press where the last one was comes as a double click.)
    void Drag(POINT from, POINT to, bool bRight = false, int nSteps = 8, UINT vkHeld = 0)
    {
        SyntheticInput input;
        HWND hWnd = m_pView->m_hWnd;
        if (vkHeld)
            input.Key(vkHeld, true).After(10);
        input.Mouse(WM_MOUSEMOVE, hWnd, from.x, from.y);
        input.After(10).Mouse(bRight ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, hWnd, from.x, from.y);
        for (int i = 1; i <= nSteps; ++i)
            input.After(20).Mouse(WM_MOUSEMOVE, hWnd, from.x + (to.x - from.x) * i / nSteps, from.y + (to.y - from.y) * i / nSteps);
        input.After(20).Mouse(bRight ? WM_RBUTTONUP : WM_LBUTTONUP, hWnd, to.x, to.y);
        if (vkHeld)
            input.After(10).Key(vkHeld, false);
        input.Run();
        HeadlessPumpMessages();
    }
    // A click, with a key held when one is given.
    void Click(POINT at, UINT vkHeld = 0) { Drag(at, at, false, 0, vkHeld); }
    // The selected flags of the pattern's events, in event order.
    std::vector<bool> Selection(CPattern* pPattern)
    {
        std::vector<bool> out;
        for (const CNivoEvent& e : *pPattern)
            out.push_back(e.IsSelected() ? true : false);
        return out;
    }
    void Undo()
    {
        ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
        HeadlessPumpMessages();
    }

    int m_nHistory = 0;
};
}

namespace
{
// The active pattern playing in preview (the transport's play-mode bit 1), from a tick when one
// is given, until this goes.
class PreviewAt
{
public:
    explicit PreviewAt(CTransport* pTransport, LONG lTick = -1) : m_pTransport(pTransport)
    {
        m_bOn = (lTick < 0 || pTransport->Locate(lTick) == S_OK) && SUCCEEDED(pTransport->SetPlayMode(1));
    }
    ~PreviewAt() { m_pTransport->SetPlayMode(0); }
    PreviewAt(const PreviewAt&) = delete;
    PreviewAt& operator=(const PreviewAt&) = delete;
    bool On() const { return m_bOn; }

private:
    CTransport* m_pTransport;
    bool m_bOn = false;
};

// 32-bit float samples at 44100 Hz.
WAVEFORMATEX FloatFormat(WORD nChannels)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    f.nChannels = nChannels;
    f.nSamplesPerSec = 44100;
    f.nBlockAlign = static_cast<WORD>(4 * nChannels);
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
    f.wBitsPerSample = 32;
    return f;
}

// A mono take of a second (44100 frames swinging between -0.5 and +0.5, 400 overview points) as
// the one slice of a new clip for the groove pattern, the slice claiming the given ticks; null
// on a failure.
CGrooveClip* NewOneSliceClip(CPattern* pGroove, LONG lSliceTicks)
{
    CGrooveClipManager* pManager = GetTransport()->GetGrooveClipManager();
    if (!pManager)
        return nullptr;
    pManager->ReleaseClip(static_cast<ULONG>(pGroove->GetId()));
    CGrooveClip* pClip = nullptr;
    if (FAILED(pManager->NewClip(static_cast<ULONG>(pGroove->GetId()), &pClip)) || !pClip)
        return nullptr;
    const WAVEFORMATEX f = FloatFormat(1);
    constexpr INT32 kFrames = 44100;
    constexpr INT32 kPoints = 400;
    if (FAILED(pClip->CreateWave(kFrames, f)))
        return nullptr;
    float* pSamples = pClip->GetWave()->GetSamples();
    for (INT32 i = 0; i < kFrames; ++i)
        pSamples[i] = (i & 1) ? 0.5f : -0.5f;
    if (FAILED(pClip->GetWave()->BuildOverview(FALSE, kPoints)))
        return nullptr;
    CGrooveEvent* pSlice = new CGrooveEvent;
    pSlice->AttachWave(pClip->GetWave(), 0);
    pSlice->SetStart(0, GROOVE_UNIT_TICKS);
    pSlice->SetLength(lSliceTicks, GROOVE_UNIT_TICKS);
    pSlice->SetLength(kFrames, GROOVE_UNIT_FRAMES);
    pSlice->SetOverview(0, kPoints);
    return SUCCEEDED(pClip->InsertAt(0, pSlice)) ? pClip : nullptr;
}
}

TEST_F(PatternEditor, TheWindowHoldsItsPanesAndShowsTheActivePattern)
{
    EXPECT_NE(nullptr, m_pSplitter->GetControlsView());
    EXPECT_NE(nullptr, m_pSplitter->GetControlsView2());
    EXPECT_NE(nullptr, m_pSplitter->GetMessageView());
    EXPECT_NE(nullptr, m_pSplitter->GetKbdView());
    EXPECT_NE(nullptr, m_pSplitter->GetTimeRuler());
    EXPECT_EQ(m_pView, m_pSplitter->GetEditorView());
    CRect rc;
    m_pView->GetClientRect(&rc);
    EXPECT_GT(rc.Width(), 100);
    EXPECT_GT(rc.Height(), 50);

    CPattern* pPattern = nullptr;
    EXPECT_EQ(S_OK, m_pView->GetPattern(&pPattern));
    EXPECT_EQ(nullptr, pPattern);
    EXPECT_EQ(0, GetActivePatternKind(Model()));
    pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    CPattern* pShown = nullptr;
    EXPECT_EQ(S_OK, m_pView->GetPattern(&pShown));
    EXPECT_EQ(pPattern, pShown);
    EXPECT_EQ(2, GetActivePatternKind(Model()));
    EXPECT_TRUE(m_pView->IsEditorActive());
}

// The message strip: the first text in a label over the left half, the second in a label over
// the right half; while a groove clip is edited the first stays empty whatever is sent.
TEST_F(PatternEditor, TheMessageStripShowsBothTextsAndNoFirstTextOverAGrooveClip)
{
    ASSERT_NE(nullptr, Activate());
    CMessageView* pStrip = m_pSplitter->GetMessageView();
    ASSERT_NE(nullptr, pStrip);
    ASSERT_NE(nullptr, pStrip->GetFirstLabel());
    ASSERT_NE(nullptr, pStrip->GetSecondLabel());
    CRect rc;
    pStrip->GetClientRect(&rc);
    const CRect rcFirst = pStrip->GetFirstLabel()->GetRect();
    const CRect rcSecond = pStrip->GetSecondLabel()->GetRect();
    EXPECT_EQ(rc.left + 4, rcFirst.left);
    EXPECT_EQ(rcFirst.right, rcSecond.left);
    EXPECT_EQ(rc.right - 4, rcSecond.right);
    EXPECT_EQ(rc.top + 2, rcFirst.top);

    const CString position(u"2:03:120 and a text longer than a label's short name");
    m_pSplitter->SetMessageText(u"C#4", position);
    EXPECT_EQ(CString(u"C#4"), pStrip->GetFirstLabel()->GetName());
    EXPECT_EQ(position, pStrip->GetSecondLabel()->GetName());

    CPattern* pGroove = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pGroove, PATTERN_GROOVE));
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pGroove->GetId(), nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();
    m_pSplitter->SetMessageText(u"D4", u"1:01:000");
    EXPECT_EQ(CString(), pStrip->GetFirstLabel()->GetName());
    EXPECT_EQ(CString(u"1:01:000"), pStrip->GetSecondLabel()->GetName());
}

// The message strip's looks over a MIDI pattern: its fill, the line along its left and top
// edges, and each text in dark ink standing out from the fill; over a groove clip the first
// label shows nothing.
TEST_F(PatternEditor, TheMessageStripIsFilledEdgedAndItsTextsStandOut)
{
    ASSERT_NE(nullptr, Activate());
    CMessageView* pStrip = m_pSplitter->GetMessageView();
    ASSERT_NE(nullptr, pStrip);
    CRect rc;
    pStrip->GetClientRect(&rc);
    ASSERT_GT(rc.Width(), 40);
    ASSERT_GT(rc.Height(), 6);
    // The pixels of a label's rectangle far from the fill, in any channel.
    auto ink = [&](const CRect& rcLabel) {
        const COLORREF crFill = GetSkinColor(110);
        int nInk = 0;
        for (int y = rcLabel.top; y < rcLabel.bottom; ++y)
            for (int x = rcLabel.left; x < rcLabel.right; ++x)
            {
                const COLORREF cr = HeadlessGetPixel(pStrip->m_hWnd, x, y);
                const int nFar = std::max({std::abs(GetRValue(cr) - GetRValue(crFill)), std::abs(GetGValue(cr) - GetGValue(crFill)),
                                           std::abs(GetBValue(cr) - GetBValue(crFill))});
                nInk += nFar > 96 ? 1 : 0;
            }
        return nInk;
    };
    auto show = [&](LPCWSTR pszFirst, LPCWSTR pszSecond, const char* pszPicture) {
        m_pSplitter->SetMessageText(pszFirst, pszSecond);
        pStrip->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        HeadlessPumpMessages();
        EXPECT_EQ(S_OK, HeadlessSaveWindowPng(pStrip->m_hWnd, PicturePath(pszPicture).c_str()));
    };
    show(u"C#4", u"2:03:120", "message-strip");
    EXPECT_EQ(GetSkinColor(110), HeadlessGetPixel(pStrip->m_hWnd, rc.right - 2, rc.bottom - 2));
    EXPECT_EQ(GetSkinColor(108), HeadlessGetPixel(pStrip->m_hWnd, 0, rc.bottom - 1));
    EXPECT_EQ(GetSkinColor(108), HeadlessGetPixel(pStrip->m_hWnd, rc.right - 1, 0));
    EXPECT_GT(ink(pStrip->GetFirstLabel()->GetRect()), 10) << "the first text";
    EXPECT_GT(ink(pStrip->GetSecondLabel()->GetRect()), 10) << "the second text";

    CPattern* pGroove = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pGroove, PATTERN_GROOVE));
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pGroove->GetId(), nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();
    show(u"D4", u"1:01:000", "message-strip-groove-clip");
    EXPECT_EQ(0, ink(pStrip->GetFirstLabel()->GetRect()));
    EXPECT_GT(ink(pStrip->GetSecondLabel()->GetRect()), 10);
}

// The note tool: a drag in empty space paints one note per grid cell (sixteenths) as one command
// "Draw Notes"; undo takes them all back.
TEST_F(PatternEditor, ADragInEmptySpacePaintsOneNotePerCellAsOneUndoableCommand)
{
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    const std::vector<Note> before = Notes(pPattern);
    m_pFrame->SendMessage(WM_COMMAND, 33105, 0);
    ASSERT_EQ(CPatternEditorView::kNotesMode, m_pView->GetToolMode());
    ShowKey(100);
    // Key 100 is free in the data project; four cells from the second beat on.
    Drag(At(960 + 10, 100), At(960 + 3 * 240 + 10, 100), false, 12);
    std::vector<Note> expected = before;
    const LONG lLength = m_pView->GetDefaultNoteLength(960);
    for (LONG t = 960; t <= 960 + 3 * 240; t += 240)
        expected.emplace_back(t, 100, lLength);
    std::vector<Note> after = Notes(pPattern);
    std::sort(after.begin(), after.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, after);
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(CString(u"Draw Notes"), LastCommand());
    EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());
    Undo();
    EXPECT_EQ(before, Notes(pPattern));
}

// The selection tool: a note dragged two rows up and one beat right moves as one command "Move
// Event in Pattern", which undo takes back.
TEST_F(PatternEditor, ANoteDraggedTwoRowsUpAndABeatRightIsOneUndoableMove)
{
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    const std::vector<Note> before = Notes(pPattern);
    ASSERT_FALSE(before.empty());
    const auto [lStart, nKey, lDuration] = before.front();
    ShowKey(nKey + 2);
    // Taken by its middle: its edges belong to the crop tool.
    Drag(At(lStart + lDuration / 2, nKey), At(lStart + lDuration / 2 + 960, nKey + 2));
    std::vector<Note> expected = before;
    expected.front() = Note{lStart + 960, nKey + 2, lDuration};
    std::vector<Note> after = Notes(pPattern);
    std::sort(after.begin(), after.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, after);
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(CString(u"Move Event in Pattern"), LastCommand());
    Undo();
    EXPECT_EQ(before, Notes(pPattern));
}

// A Ctrl drag with the selection tool copies the note a beat later and leaves the original; the
// copy and its move are one command "Copy and Drag a Pattern Instance", which undo takes back.
TEST_F(PatternEditor, ACtrlDragCopiesTheNoteAsOneUndoableCommand)
{
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    const std::vector<Note> before = Notes(pPattern);
    ASSERT_FALSE(before.empty());
    const auto [lStart, nKey, lDuration] = before.front();
    ShowKey(nKey + 2);
    Drag(At(lStart + lDuration / 2, nKey), At(lStart + lDuration / 2 + 960, nKey), false, 8, VK_CONTROL);
    std::vector<Note> withCopy = before;
    withCopy.emplace_back(lStart + 960, nKey, lDuration);
    const std::vector<Note> after = Notes(pPattern);
    EXPECT_TRUE(std::is_permutation(withCopy.begin(), withCopy.end(), after.begin(), after.end()));
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(CString(u"Copy and Drag a Pattern Instance"), LastCommand());
    EXPECT_EQ(nullptr, m_pView->GetPendingCommand());
    EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());
    // The copy is the one selected.
    for (const CNivoEvent& e : *pPattern)
        if (e.IsNote())
            EXPECT_EQ(e.GetTime() == lStart + 960 && e.note.bKey == nKey, e.IsSelected() ? true : false) << e.GetTime();
    Undo();
    EXPECT_EQ(before, Notes(pPattern));
}

// The lasso of the selection mode: a rectangle dragged over empty space selects the notes that
// lie wholly inside it; a Ctrl lasso flips the notes it covers and leaves the others; neither
// is a command.
TEST_F(PatternEditor, TheLassoSelectsTheNotesInsideItAndACtrlLassoFlipsThem)
{
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    m_pView->SelectSelectionTool();
    const std::vector<Note> notes = Notes(pPattern);
    ASSERT_GE(notes.size(), 2u);
    // Around the first two notes: from before the first one's start to past the second's end,
    // over their keys.
    const auto [lStart0, nKey0, lDuration0] = notes[0];
    const auto [lStart1, nKey1, lDuration1] = notes[1];
    const int nLow = std::min(nKey0, nKey1);
    const int nHigh = std::max(nKey0, nKey1);
    ShowKey(nHigh + 3);
    const POINT from{m_pView->TickToClientX(std::max<LONG>(0, std::min(lStart0, lStart1) - 120)), At(0, nHigh + 1).y};
    const POINT to{m_pView->TickToClientX(std::max(lStart0 + lDuration0, lStart1 + lDuration1) + 120), At(0, nLow - 1).y};
    const LONG t1 = m_pView->ClientXToTick(from.x);
    const LONG t2 = m_pView->ClientXToTick(to.x);
    std::vector<bool> inside;
    for (const CNivoEvent& e : *pPattern)
        inside.push_back(e.IsNote() && e.note.bKey >= nLow && e.note.bKey <= nHigh && e.GetTime() >= t1 &&
                         e.GetTime() + static_cast<LONG>(static_cast<DWORD>(e.note.dwDuration)) <= t2);
    ASSERT_GE(std::count(inside.begin(), inside.end(), true), 2);
    ASSERT_EQ(-1, m_pView->HitTestEvent(from.x, from.y, 6)) << "the lasso starts in empty space";

    Drag(from, to);
    EXPECT_EQ(inside, Selection(pPattern));
    EXPECT_FALSE(m_pView->IsLassoShown());
    EXPECT_EQ(m_nHistory, History());

    // With the first note alone selected, a Ctrl lasso over both flips each.
    pPattern->SelectAllEvents(FALSE);
    size_t nFirst = 0;
    while (!inside[nFirst])
        ++nFirst;
    (*pPattern)[nFirst].SetSelected(TRUE);
    std::vector<bool> flipped = inside;
    flipped[nFirst] = false;
    Drag(to, from, false, 8, VK_CONTROL);
    EXPECT_EQ(flipped, Selection(pPattern));
    EXPECT_EQ(m_nHistory, History());
}

// The velocity handle, the top of a note's row while the lane shows velocities: a drag down
// lowers the velocity of the selected note by what the distance gives (127 steps over the
// grid's height), as one command "Change Velocity on 1 Event(s) in Pattern"; undo takes it back.
TEST_F(PatternEditor, ADragOfTheVelocityHandleChangesTheVelocityAsOneUndoableCommand)
{
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    m_pView->SelectSelectionTool();
    ASSERT_EQ(NIVO_NOTE, m_pView->GetLaneEventType());
    int nIndex = -1;
    for (int i = 0; i < pPattern->GetEventCount() && nIndex < 0; ++i)
        if ((*pPattern)[static_cast<size_t>(i)].IsNote())
            nIndex = i;
    ASSERT_GE(nIndex, 0);
    const CNivoEvent note = (*pPattern)[static_cast<size_t>(nIndex)];
    const int nKey = note.note.bKey;
    const int v0 = note.note.bVelocity;
    ShowKey(nKey + 2);
    const LONG lMiddle = note.GetTime() + static_cast<LONG>(static_cast<DWORD>(note.note.dwDuration)) / 2;
    const POINT from{m_pView->TickToClientX(lMiddle), m_pView->RowToClientY(127 - nKey) + 1};
    const POINT to{from.x, from.y + 40};
    CRect rc;
    m_pView->GetClientRect(&rc);
    auto velocityAt = [&](int y) { return 127 - static_cast<int>(static_cast<long long>(y) * 127 / rc.Height()); };
    const int nDelta = std::max(velocityAt(to.y) - velocityAt(from.y), -v0);
    ASSERT_LT(nDelta, 0);

    Drag(from, to);
    EXPECT_EQ(v0 + nDelta, (*pPattern)[static_cast<size_t>(nIndex)].note.bVelocity);
    EXPECT_EQ(note.GetTime(), (*pPattern)[static_cast<size_t>(nIndex)].GetTime()) << "the note stays where it was";
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(CString(u"Change Velocity on 1 Event(s) in Pattern"), LastCommand());
    Undo();
    EXPECT_EQ(v0, (*pPattern)[static_cast<size_t>(nIndex)].note.bVelocity);
}

// The controller lane's events outside the notes mode: a click on an event's bar (from the
// event to the next one of the lane, between its value and the baseline) selects it, a Ctrl
// click flips it, for controllers, the pitch wheel (its baseline the middle) and automation
// alike, and no note is heard for them; in the notes mode the bars are not hit. Nothing of it
// is a command.
TEST_F(PatternEditor, LaneEventsAreClickedAndCtrlClickedOutsideTheNotesMode)
{
    struct Case
    {
        const char* pszWhat;
        LONG lKind;
        LONG lParam;
        int nType;
        int nHitKind;
    };
    const Case cases[] = {{"controller 7", 4, 7, NIVO_CONTROLLER, 1}, {"pitch wheel", 4, 129, NIVO_WHEEL, 2},
                          {"automation", 1, 0x1234, NIVO_AUTOMATION, 1}};
    // Values over the lane, as fractions of its height.
    const float values[] = {0.8f, 0.3f, 0.7f, 0.15f};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszWhat);
        CPattern* pPattern = nullptr;
        ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_MIDI));
        ASSERT_EQ(S_OK, pPattern->SetDuration(3840));
        for (int i = 0; i < 4; ++i)
        {
            CNivoEvent e(c.nType);
            e.SetTime(960 * i);
            if (c.nType == NIVO_CONTROLLER)
            {
                e.controller.bNumber = static_cast<BYTE>(c.lParam);
                e.controller.bValue = static_cast<BYTE>(values[i] * 127);
            }
            else if (c.nType == NIVO_WHEEL)
                e.wheel.nValue = static_cast<SHORT>(values[i] * 16383 - 8192);
            else
            {
                e.automation.lParam = c.lParam;
                e.automation.fValue = values[i];
            }
            ASSERT_TRUE(SUCCEEDED(pPattern->InsertEvent(e, FALSE, nullptr, FALSE, nullptr)));
        }
        ASSERT_EQ(S_OK, Model()->SetActivePattern(pPattern->GetId(), nullptr));
        m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
        HeadlessPumpMessages();
        m_pView->SetLaneKind(c.lKind, FALSE);
        m_pView->SetLaneParam(c.lParam);
        ASSERT_EQ(c.nType, m_pView->GetLaneEventType());
        m_pView->SelectSelectionTool();
        // A point of each event's bar, near the baseline, halfway to the next event.
        const CRect rcLane = m_pView->GetLaneRect();
        const int yBase = c.nType == NIVO_WHEEL ? rcLane.CenterPoint().y : rcLane.bottom;
        auto barPoint = [&](int i) {
            const int yValue = m_pView->YOfValue(values[i]);
            return POINT{m_pView->TickToClientX(960 * i + 480), yValue < yBase ? yBase - 2 : yBase + 2};
        };
        ToolHitInfo hit;
        ASSERT_EQ(1, m_pView->HitTest(barPoint(2).x, barPoint(2).y, &hit, 6));
        EXPECT_EQ(c.nHitKind, hit.kind);
        EXPECT_EQ(m_pView->YOfValue(m_pView->GetEventValue((*pPattern)[2])), hit.row);
        EXPECT_LT(hit.start, 1920);
        EXPECT_GT(hit.end, 1920);

        // Pressed, the event is selected and nothing sounds (only notes are heard).
        {
            SyntheticInput input;
            input.Mouse(WM_MOUSEMOVE, m_pView->m_hWnd, barPoint(1).x, barPoint(1).y);
            input.After(10).Mouse(WM_LBUTTONDOWN, m_pView->m_hWnd, barPoint(1).x, barPoint(1).y);
            input.After(10).Do([&] { EXPECT_EQ(-1, m_pView->GetAuditionKey()); });
            input.After(10).Mouse(WM_LBUTTONUP, m_pView->m_hWnd, barPoint(1).x, barPoint(1).y);
            input.Run();
            HeadlessPumpMessages();
        }
        EXPECT_EQ((std::vector<bool>{false, true, false, false}), Selection(pPattern));
        Click(barPoint(3), VK_CONTROL);
        EXPECT_EQ((std::vector<bool>{false, true, false, true}), Selection(pPattern));
        Click(barPoint(1), VK_CONTROL);
        EXPECT_EQ((std::vector<bool>{false, false, false, true}), Selection(pPattern));
        EXPECT_EQ(m_nHistory, History());

        m_pView->SelectNotesTool();
        EXPECT_EQ(-1, m_pView->HitTestEvent(barPoint(1).x, barPoint(1).y, 6));
        m_pView->SelectSelectionTool();
        EXPECT_EQ(1, m_pView->HitTestEvent(barPoint(1).x, barPoint(1).y, 6));
    }
}

// The controller lane's events in the selection mode: a lasso selects those that start within
// its time and whose bars reach into its rows; a drag of a selected event's bar moves the
// selection in time as one command; and the picture of the grid with selected lane events (their
// bars in the selection colour) is kept beside its reference.
TEST_F(PatternEditor, LaneEventsAreLassoedDraggedAndDrawnSelected)
{
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_MIDI));
    ASSERT_EQ(S_OK, pPattern->SetDuration(3840));
    const int values[] = {100, 40, 90, 20};
    for (int i = 0; i < 4; ++i)
    {
        CNivoEvent e(NIVO_CONTROLLER);
        e.SetTime(960 * i);
        e.controller.bNumber = 7;
        e.controller.bValue = static_cast<BYTE>(values[i]);
        ASSERT_TRUE(SUCCEEDED(pPattern->InsertEvent(e, FALSE, nullptr, FALSE, nullptr)));
    }
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pPattern->GetId(), nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();
    m_pView->SetLaneParam(7);
    m_pView->SelectSelectionTool();
    const CRect rcLane = m_pView->GetLaneRect();

    // From above every bar, at 900 ticks, down to the lane's middle at 2000 ticks: the event at
    // 1920 (value 90) reaches above the middle, the one at 960 (value 40) does not.
    const POINT from{m_pView->TickToClientX(900), rcLane.top + 2};
    const POINT to{m_pView->TickToClientX(2000), rcLane.CenterPoint().y};
    ASSERT_EQ(-1, m_pView->HitTestEvent(from.x, from.y, 6));
    Drag(from, to);
    EXPECT_EQ((std::vector<bool>{false, false, true, false}), Selection(pPattern));
    // A Ctrl lasso over the lane's whole height flips both; a plain one selects both.
    Drag(POINT{to.x, from.y}, POINT{from.x, rcLane.bottom - 1}, false, 8, VK_CONTROL);
    EXPECT_EQ((std::vector<bool>{false, true, false, false}), Selection(pPattern)) << "the one at 1920 flipped off";
    Drag(from, POINT{to.x, rcLane.bottom - 1});
    EXPECT_EQ((std::vector<bool>{false, true, true, false}), Selection(pPattern));
    EXPECT_EQ(m_nHistory, History());

    // The picture: the selected events' bars in skin colour 92, the others' in 91.
    m_pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HeadlessPumpMessages();
    ExpectWindowLikeReference(m_pView->m_hWnd, "views", "PatternEditorSelectedLaneEvents");

    // A drag of the selected event at 960 by half a beat moves both selected events.
    const POINT grab{m_pView->TickToClientX(960 + 240), rcLane.bottom - 2};
    Drag(grab, POINT{m_pView->TickToClientX(960 + 240 + 480), grab.y});
    std::vector<std::pair<LONG, int>> moved;
    for (const CNivoEvent& e : *pPattern)
        moved.emplace_back(e.GetTime(), e.controller.bValue);
    EXPECT_EQ((std::vector<std::pair<LONG, int>>{{0, 100}, {960 + 480, 40}, {1920 + 480, 90}, {2880, 20}}), moved);
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(CString(u"Move 2 Events in Pattern"), LastCommand());
    Undo();
    EXPECT_EQ(960, (*pPattern)[1].GetTime());
    EXPECT_EQ(1920, (*pPattern)[2].GetTime());
}

// Esc in the middle of a drag, with either tool, leaves the pattern as it was and no command.
TEST_F(PatternEditor, EscapeMidDragLeavesNothing)
{
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    const std::vector<Note> before = Notes(pPattern);
    const auto [lStart, nKey, lDuration] = before.front();
    ShowKey(nKey + 2);
    for (UINT nTool : {33104u, 33105u})
    {
        m_pFrame->SendMessage(WM_COMMAND, nTool, 0);
        const POINT from = nTool == 33104u ? At(lStart + lDuration / 2, nKey) : At(lStart + 1920, nKey + 1);
        const POINT to = POINT{from.x + 120, from.y - 20};
        SyntheticInput input;
        HWND hWnd = m_pView->m_hWnd;
        input.Mouse(WM_MOUSEMOVE, hWnd, from.x, from.y);
        input.After(10).Mouse(WM_LBUTTONDOWN, hWnd, from.x, from.y);
        for (int i = 1; i <= 6; ++i)
            input.After(20).Mouse(WM_MOUSEMOVE, hWnd, from.x + (to.x - from.x) * i / 6, from.y + (to.y - from.y) * i / 6);
        input.After(20).Do([hWnd] { ::SendMessage(hWnd, WM_KEYDOWN, VK_ESCAPE, 0); });
        input.After(20).Mouse(WM_LBUTTONUP, hWnd, to.x, to.y);
        input.Run();
        HeadlessPumpMessages();
        EXPECT_EQ(before, Notes(pPattern)) << nTool;
        EXPECT_EQ(m_nHistory, History()) << nTool;
        EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand()) << nTool;
        EXPECT_EQ(nullptr, m_pView->GetCapturingTool()) << nTool;
    }
}

// A right drag with the note tool erases the notes under the pointer as one command.
TEST_F(PatternEditor, ARightDragErasesNotesAsOneUndoableCommand)
{
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    const std::vector<Note> before = Notes(pPattern);
    const auto [lStart, nKey, lDuration] = before.front();
    m_pFrame->SendMessage(WM_COMMAND, 33105, 0);
    ShowKey(nKey);
    Drag(At(lStart + lDuration / 4, nKey), At(lStart + lDuration / 2, nKey), true);
    std::vector<Note> expected(before.begin() + 1, before.end());
    EXPECT_EQ(expected, Notes(pPattern));
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(CString(u"Erase Notes"), LastCommand());
    Undo();
    EXPECT_EQ(before, Notes(pPattern));
}

// Two wheel notches over the grid scroll two rows; the main frame routes the wheel to it.
TEST_F(PatternEditor, TwoWheelNotchesScrollTwoRows)
{
    ASSERT_NE(nullptr, Activate());
    ShowKey(80);
    const int nTop = m_pSplitter->GetVScrollMgr().GetTop();
    CRect rc;
    m_pView->GetWindowRect(&rc);
    EXPECT_EQ(m_pView, m_pFrame->RouteMouseWheel(0, -240, rc.CenterPoint()));
    EXPECT_EQ(nTop + 2, m_pSplitter->GetVScrollMgr().GetTop());
    EXPECT_EQ(m_pView, m_pFrame->RouteMouseWheel(0, 120, rc.CenterPoint()));
    EXPECT_EQ(nTop + 1, m_pSplitter->GetVScrollMgr().GetTop());
}

// Notes drawn with the note tool into a pattern of a track playing a test instrument reach the
// instrument when the song is rendered (File > Export), at the ticks of their cells.
TEST_F(PatternEditor, DrawnNotesReachTheInstrumentWhenTheSongIsRendered)
{
    const testplugins::CScopedTestPlugIns registered;
    ASSERT_TRUE(registered.Ok());
    CMidiDoc* pModel = Model();
    ASSERT_TRUE(SUCCEEDED(pModel->AddTrack(pModel->GetTrackCount(), FALSE, &CLSID_TestSynth1, 0, nullptr)));
    const int nTrack = pModel->GetTrackCount() - 1;
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, pModel->GetTrackByIndex(nTrack, &pTrack));
    ASSERT_NE(nullptr, pTrack->GetSynth(0));
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, pModel->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_MIDI));
    ASSERT_EQ(S_OK, pPattern->SetDuration(3840));
    CPatternInstance instance(pPattern);
    ASSERT_EQ(S_OK, pTrack->AddPatternInstance(instance, FALSE, nullptr));
    ASSERT_EQ(pPattern, Activate(nTrack));

    m_pFrame->SendMessage(WM_COMMAND, 33105, 0);
    ShowKey(69);
    Drag(At(960 + 10, 69), At(960 + 240 + 10, 69), false, 10);
    ASSERT_EQ(2u, Notes(pPattern).size());
    EXPECT_EQ(960, std::get<0>(Notes(pPattern)[0]));
    EXPECT_EQ(1200, std::get<0>(Notes(pPattern)[1]));
    EXPECT_EQ(m_nHistory + 1, History());

    GetAppConfig()->SetExportFolder(CString(WindowsPathFromHost(m_hostFolder.c_str()).c_str()));
    ASSERT_TRUE(SUCCEEDED(GetTransport()->CloseAudioDevice()));
    SyntheticInput input;
    input.After(20).Do([] {
        HWND hDialog = ::GetActiveWindow();
        ASSERT_NE(nullptr, ::GetDlgItem(hDialog, cmb13)) << "the export dialog is open";
        ::SetDlgItemText(hDialog, cmb13, u"Drawn");
    });
    input.Press(VK_RETURN);
    m_pApp->m_pMainWnd->SendMessage(WM_COMMAND, 32826, 0);
    input.Run();
    ITestPlugIn* pTest = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
    ASSERT_NE(nullptr, pTest);
    EXPECT_EQ(2, pTest->Query(testplugins::kNotes, 0));
    EXPECT_EQ(1200, pTest->Query(testplugins::kLastNoteTick, 0));
    EXPECT_EQ(69, pTest->Query(testplugins::kLastNoteKey, 0));
    pTest->Release();
}

// The grid's coordinates and ranges: rows of 8 pixels at zoom 20, the key under a point, the
// display length of a short pattern, and the scroll that keeps a time in view.
TEST_F(PatternEditor, CoordinatesRangesAndKeepingATimeInView)
{
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    CVScrollMgr& rows = m_pSplitter->GetVScrollMgr();
    rows.SetZoom(20);
    const int nCode = SB_THUMBTRACK;
    CRect rc;
    m_pView->GetClientRect(&rc);
    rows.OnScroll(&nCode, 0, rc.Height(), 128);
    EXPECT_EQ(8, m_pView->RowsToPixels(1));
    EXPECT_EQ(125, m_pView->RowToKey(17));
    EXPECT_EQ(127, m_pView->RowToKey(0));

    // A pattern of 10 ticks still scrolls over 16 steps x 1.05.
    CPattern* pShort = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pShort, PATTERN_MIDI));
    ASSERT_EQ(S_OK, pShort->SetDuration(10));
    EXPECT_EQ(4032, m_pView->GetDisplayLength(pShort));
    EXPECT_EQ(4032, m_pView->GetDisplayLength(nullptr));

    // KeepTimeVisible: in view nothing moves; right of it the tick becomes the right edge; left
    // of it the left edge.
    CHScrollZoomMgr<LONG>& h = m_pSplitter->GetHScrollMgr();
    h.OnScroll(&nCode, 1000, h.GetVisibleExtent(), 100000);
    const LONG lPage = h.GetPage();
    struct Case
    {
        LONG tick;
        int result;
        LONG origin;
    };
    const Case cases[] = {
        {1000, 0, 1000},
        {1000 + lPage, 0, 1000},
        {1000 + lPage + 500, 1, 1500},
        {200, 1, 200},
    };
    for (const Case& c : cases)
    {
        h.OnScroll(&nCode, 1000, h.GetVisibleExtent(), 100000);
        EXPECT_EQ(c.result, m_pSplitter->KeepTimeVisible(c.tick, FALSE)) << c.tick;
        EXPECT_EQ(c.origin, h.GetPosition()) << c.tick;
    }
    // Following the play position pages so that it sits at a tenth of the width.
    h.OnScroll(&nCode, 0, h.GetVisibleExtent(), 100000);
    const LONG lAt = static_cast<LONG>(0.8 * lPage) + 10;
    m_pSplitter->FollowPlayPosition(lAt, FALSE);
    EXPECT_NEAR(lAt - 0.1 * lPage, h.GetPosition(), 2);
}

// The pattern kinds the editor knows, the second strip's row that an audio pattern folds, and
// the flat bars beside the grid as the pattern shown changes: rows scroll for the patterns with
// note rows, time also for a groove clip; an audio pattern and no pattern show neither.
TEST_F(PatternEditor, ThePatternKindsTheSecondStripRowAndTheFlatBars)
{
    struct Case
    {
        LONG type;
        int kind;
        BOOL bTimeBar;
        BOOL bRowBar;
    };
    const Case cases[] = {{PATTERN_MIDI, 2, TRUE, TRUE}, {PATTERN_AUDIO, 4, FALSE, FALSE}, {PATTERN_GROOVE, 3, TRUE, FALSE},
                          {PATTERN_STEP, 1, TRUE, TRUE}};
    for (const Case& c : cases)
    {
        CPattern* pPattern = nullptr;
        ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, c.type));
        ASSERT_EQ(S_OK, Model()->SetActivePattern(pPattern->GetId(), nullptr));
        EXPECT_EQ(c.kind, GetActivePatternKind(Model())) << c.type;
        m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
        HeadlessPumpMessages();
        CRect rc;
        reinterpret_cast<CWnd*>(m_pSplitter->GetControlsView2())->GetWindowRect(&rc);
        EXPECT_EQ(c.kind == 4, rc.Height() == 0) << c.type;
        EXPECT_EQ(c.bTimeBar, m_pSplitter->IsPaneScrollBarVisible(0)) << c.type;
        EXPECT_EQ(c.bRowBar, m_pSplitter->IsPaneScrollBarVisible(1)) << c.type;
    }
    EXPECT_EQ(0, IsPatternEditorEmpty(Model()));
    ASSERT_EQ(S_OK, Model()->SetActivePattern(-1, nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();
    EXPECT_EQ(0, GetActivePatternKind(Model()));
    EXPECT_EQ(1, IsPatternEditorEmpty(Model()));
    EXPECT_FALSE(m_pSplitter->IsPaneScrollBarVisible(0));
    EXPECT_FALSE(m_pSplitter->IsPaneScrollBarVisible(1));
}

namespace
{
// A key as the program's message loop takes it: through the main window's accelerators to the
// edit focus.
void TypeKey(CMorvaApp* pApp, CMainFrame* pFrame, UINT vk, std::initializer_list<UINT> modifiers = {})
{
    pFrame->SetFocus();
    for (UINT m : modifiers)
        HeadlessKeyInput(m, TRUE);
    HeadlessKeyInput(vk, TRUE);
    HeadlessKeyInput(vk, FALSE);
    for (UINT m : modifiers)
        HeadlessKeyInput(m, FALSE);
    MSG msg;
    for (int nGuard = 0; nGuard < 1000 && ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE); ++nGuard)
        pApp->PumpMessage();
}

std::vector<Note> Shifted(std::vector<Note> notes, LONG lTicks, int nKeys)
{
    for (Note& n : notes)
        n = Note{std::get<0>(n) + lTicks, std::get<1>(n) + nKeys, std::get<2>(n)};
    return notes;
}
}

// The editing keys through accelerator table 128 once the grid took a click: Ctrl+A selects
// every event, Right moves them a grid step later, Up a key higher, Esc deselects, Del deletes;
// each change is one command that undo takes back.
TEST_F(PatternEditor, TheEditingKeysEachMakeOneCommand)
{
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    const std::vector<Note> before = Notes(pPattern);
    ASSERT_EQ(4u, before.size());
    {
        SyntheticInput input;
        ShowKey(60);
        const POINT empty = At(3840 - 400, 58);
        input.Click(m_pView->m_hWnd, empty.x, empty.y);
        input.Run();
        HeadlessPumpMessages();
    }
    ASSERT_EQ(static_cast<CEditContextTarget*>(m_pView), m_pDoc->GetEditContext().GetActiveTarget());
    auto selectedCount = [&] {
        std::vector<int> selected;
        pPattern->GetSelectedEventIndexes(&selected, nullptr);
        return selected.size();
    };
    TypeKey(m_pApp.get(), m_pFrame, 'A', {VK_CONTROL});
    EXPECT_EQ(4u, selectedCount());
    EXPECT_EQ(m_nHistory, History());

    TypeKey(m_pApp.get(), m_pFrame, VK_RIGHT);
    EXPECT_EQ(Shifted(before, 240, 0), Notes(pPattern));
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(CString(u"Move 4 Events in Pattern"), LastCommand());

    TypeKey(m_pApp.get(), m_pFrame, VK_UP);
    EXPECT_EQ(Shifted(before, 240, 1), Notes(pPattern));
    EXPECT_EQ(m_nHistory + 2, History());

    TypeKey(m_pApp.get(), m_pFrame, VK_ESCAPE);
    EXPECT_EQ(0u, selectedCount());
    TypeKey(m_pApp.get(), m_pFrame, VK_DELETE);  // nothing selected: nothing deleted
    EXPECT_EQ(4u, Notes(pPattern).size());
    EXPECT_EQ(m_nHistory + 2, History());

    TypeKey(m_pApp.get(), m_pFrame, 'A', {VK_CONTROL});
    TypeKey(m_pApp.get(), m_pFrame, VK_DELETE);
    EXPECT_TRUE(Notes(pPattern).empty());
    EXPECT_EQ(m_nHistory + 3, History());
    EXPECT_EQ(CString(u"Delete 4 Events From Pattern"), LastCommand()) << ToUtf8(LastCommand().GetString());

    Undo();
    EXPECT_EQ(Shifted(before, 240, 1), Notes(pPattern));
    Undo();
    Undo();
    EXPECT_EQ(before, Notes(pPattern));
}

// The main window's tool commands follow the pattern's kind: the notes tool is refused on a
// groove clip (the selection tool stays), where T alternates between the selection and the
// automation tools; without a pattern shown the notes tool first makes a new one, as one
// command that undo takes back.
TEST_F(PatternEditor, TheToolCommandsFollowThePatternKindAndTheNotesToolMakesAMissingPattern)
{
    CPattern* pGroove = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pGroove, PATTERN_GROOVE));
    ASSERT_EQ(S_OK, pGroove->SetDuration(3840));
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pGroove->GetId(), nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();
    m_nHistory = History();

    m_pFrame->SendMessage(WM_COMMAND, 33105, 0);
    EXPECT_EQ(CPatternEditorView::kSelectionMode, m_pView->GetToolMode());
    EXPECT_FALSE(m_pView->GetNoteTool()->IsEnabled());
    EXPECT_TRUE(m_pView->GetSelectionTool()->IsEnabled());
    m_pFrame->SendMessage(WM_COMMAND, 33106, 0);
    EXPECT_EQ(CPatternEditorView::kAutomationMode, m_pView->GetToolMode());
    EXPECT_FALSE(m_pView->GetSelectionTool()->IsEnabled());
    EXPECT_TRUE(m_pView->GetGrooveSliceTool()->IsEnabled());
    m_pFrame->SendMessage(WM_COMMAND, 33104, 0);
    ASSERT_EQ(CPatternEditorView::kSelectionMode, m_pView->GetToolMode());

    // T through the accelerators once the grid took a click.
    {
        SyntheticInput input;
        CRect rc;
        m_pView->GetClientRect(&rc);
        input.Click(m_pView->m_hWnd, rc.Width() / 2, rc.Height() / 2);
        input.Run();
        HeadlessPumpMessages();
    }
    ASSERT_EQ(static_cast<CEditContextTarget*>(m_pView), m_pDoc->GetEditContext().GetActiveTarget());
    for (int nMode : {CPatternEditorView::kAutomationMode, CPatternEditorView::kSelectionMode, CPatternEditorView::kAutomationMode})
    {
        TypeKey(m_pApp.get(), m_pFrame, 'T');
        EXPECT_EQ(nMode, m_pView->GetToolMode());
    }
    EXPECT_EQ(m_nHistory, History());

    // No pattern shown: the notes tool makes one, shows it and is chosen.
    ASSERT_EQ(S_OK, Model()->SetActivePattern(-1, nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();
    const int nPatterns = Model()->GetPatternCount();
    m_pFrame->SendMessage(WM_COMMAND, 33105, 0);
    HeadlessPumpMessages();
    CPattern* pNew = nullptr;
    ASSERT_EQ(S_OK, Model()->GetActivePattern(&pNew));
    ASSERT_NE(nullptr, pNew);
    EXPECT_EQ(PATTERN_MIDI, pNew->GetType());
    EXPECT_EQ(nPatterns + 1, Model()->GetPatternCount());
    EXPECT_EQ(CPatternEditorView::kNotesMode, m_pView->GetToolMode());
    EXPECT_TRUE(m_pView->GetNoteTool()->IsEnabled());
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(CString(u"Create New Pattern"), LastCommand());
    Undo();
    EXPECT_EQ(nPatterns, Model()->GetPatternCount());
}

// In the automation mode the grid is the velocity lane: a level brush stroke across the first
// two notes at a quarter of the height is one command "Reshape Velocities" that gives both the
// velocity of that height; undo takes it back; the notes' times and keys stay.
TEST_F(PatternEditor, ABrushStrokeReshapesVelocitiesAsOneUndoableCommand)
{
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    EXPECT_EQ(4, m_pView->GetLaneParamKind());
    EXPECT_EQ(128, m_pView->GetLaneParamType());
    std::vector<int> before;
    for (const CNivoEvent& e : *pPattern)
        before.push_back(e.note.bVelocity);
    const std::vector<Note> notes = Notes(pPattern);
    m_pFrame->SendMessage(WM_COMMAND, 33106, 0);
    ASSERT_EQ(CPatternEditorView::kAutomationMode, m_pView->GetToolMode());
    CRect rc;
    m_pView->GetClientRect(&rc);
    const int xFrom = m_pView->TickToClientX(100);
    const int xTo = m_pView->TickToClientX(960 + 100);
    const int y = rc.Height() / 4;
    Drag(POINT{xFrom, y}, POINT{xTo, y}, false, 4);
    const int nVelocity = m_pView->GetVelocityBrush()->VelocityAtY(y);
    EXPECT_NEAR(95, nVelocity, 1);
    std::vector<int> after;
    for (const CNivoEvent& e : *pPattern)
        after.push_back(e.note.bVelocity);
    ASSERT_EQ(4u, after.size());
    EXPECT_EQ(nVelocity, after[0]);
    EXPECT_EQ(nVelocity, after[1]);
    EXPECT_EQ(before[2], after[2]);
    EXPECT_EQ(before[3], after[3]);
    EXPECT_EQ(notes, Notes(pPattern));
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(CString(u"Reshape Velocities"), LastCommand());
    Undo();
    std::vector<int> undone;
    for (const CNivoEvent& e : *pPattern)
        undone.push_back(e.note.bVelocity);
    EXPECT_EQ(before, undone);
}

namespace
{
using Bytes = std::vector<BYTE>;

template <typename T>
void Put(Bytes& to, const T& value)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(&value);
    to.insert(to.end(), p, p + sizeof(T));
}

const GUID kSplitterId = {0x933096C5, 0x0620, 0x46EE, {0xA5, 0xEC, 0xC9, 0xBD, 0xCE, 0xE9, 0x9A, 0xE6}};
const GUID kGridViewId = {0x208E80AC, 0xE70D, 0x4718, {0x91, 0x60, 0xAF, 0x56, 0xF6, 0xD7, 0xE6, 0x16}};
const GUID kControlsId = {0x1247308F, 0xE554, 0x4943, {0x9A, 0x8D, 0x7D, 0xAC, 0x32, 0x63, 0xFC, 0xDA}};

// The settings block as the window writes it (version 2), field by field.
struct Block
{
    LONG version = 2;
    double zoom = 0.5;
    LONG origin = 960;
    LONG top = 40;
    LONG laneParam = 7;
    LONG laneKind = 4;
    LONG stepSize = 3;
    BYTE dotted = 1;
    BYTE triplet = 0;
    LONG lock = 1;
    LONG snapOn = 0;
    LONG grid = 4;
    GUID id = kSplitterId;

    Bytes Make() const
    {
        Bytes b;
        Put(b, id);
        Put(b, version);
        if (version < 1)
            return b;
        Put(b, zoom);
        Put(b, origin);
        Put(b, top);
        Put(b, kGridViewId);
        Put(b, LONG(0));
        Put(b, LONG(0));
        Put(b, laneParam);
        Put(b, laneKind);
        Put(b, kControlsId);
        Put(b, LONG(1));
        Put(b, stepSize);
        Put(b, dotted);
        Put(b, triplet);
        Put(b, lock);
        if (version < 2)
            return b;
        Put(b, snapOn);
        Put(b, grid);
        for (int i = 0; i < 3; ++i)
            Put(b, LONG(0));
        return b;
    }
};

struct EditorState
{
    double zoom;
    LONG origin;
    int top;
    LONG laneParam, laneKind;
    BOOL snapOn;
    LONG grid;
    int stepSize;
    bool operator==(const EditorState& o) const
    {
        return zoom == o.zoom && origin == o.origin && top == o.top && laneParam == o.laneParam && laneKind == o.laneKind &&
               snapOn == o.snapOn && grid == o.grid && stepSize == o.stepSize;
    }
};
}

// The window's settings block: written field by field as the layout stores it, read back into
// the window; a block of an older version carries fewer fields; damaged values are checked and a
// damaged block is refused with the editor as it was and the stream where the block began.
TEST_F(PatternEditor, TheSettingsBlockRoundTripsAndDamagedValuesAreChecked)
{
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    CHScrollZoomMgr<LONG>& h = m_pSplitter->GetHScrollMgr();
    CVScrollMgr& rows = m_pSplitter->GetVScrollMgr();
    CPSEQControlsView2* pStrip2 = m_pSplitter->GetControlsView2();
    ASSERT_NE(nullptr, pStrip2);
    auto state = [&] {
        return EditorState{h.GetZoom(), h.GetPosition(), rows.GetTop(), m_pView->GetLaneParamType(), m_pView->GetLaneParamKind(),
                           m_pSplitter->GetNoteSnapper()->IsSnapOn(), m_pSplitter->GetNoteSnapper()->GetKind(),
                           pStrip2->GetRecordStepSize()};
    };
    auto load = [&](const Bytes& bytes, ULONGLONG* pPosition = nullptr) {
        CTestMemStream stream(bytes);
        CPersistArchive archive(&stream, FALSE, FALSE);
        const HRESULT hr = m_pSplitter->Exchange(0, &archive, 0);
        if (pPosition)
            *pPosition = stream.Position();
        return hr;
    };

    // Written: the block of the editor's state, byte for byte.
    ASSERT_EQ(S_OK, load(Block{}.Make()));
    EXPECT_EQ((EditorState{0.5, 960, 40, 7, 4, FALSE, 4, 3}), state());
    {
        CTestMemStream stream;
        CPersistArchive archive(&stream, TRUE, FALSE);
        ASSERT_EQ(S_OK, m_pSplitter->Exchange(0, &archive, 0));
        EXPECT_EQ(Block{}.Make(), stream.Data());
    }

    struct Case
    {
        const char* name;
        Block block;
        HRESULT hr;
        EditorState expected;
    };
    const EditorState kept{0.5, 960, 40, 7, 4, FALSE, 4, 3};
    Block v0;
    v0.version = 0;
    Block v1;
    v1.version = 1;
    v1.zoom = 0.25;
    Block nanZoom;
    nanZoom.zoom = std::nan("");
    Block negative;
    negative.zoom = -1;
    negative.origin = -5;
    negative.top = -3;
    Block high;
    high.top = 300;
    high.laneParam = 300;
    high.stepSize = 9;
    high.snapOn = 7;
    high.grid = 25;
    Block slices;
    slices.laneKind = 5;
    slices.laneParam = 513;
    Block foreign;
    foreign.id = kGridViewId;
    const Case cases[] = {
        {"version 0: identifier and version only", v0, S_OK, kept},
        {"version 1: no snapper values", v1, S_OK, EditorState{0.25, 960, 40, 7, 4, FALSE, 4, 3}},
        {"a zoom that is not a number is ignored", nanZoom, S_OK, kept},
        {"negative zoom ignored, origins read as 0", negative, S_OK, EditorState{0.5, 0, 0, 7, 4, FALSE, 4, 3}},
        {"out of range: top row 127, lane and step size ignored, snap 7 off, grid 25 kept", high, S_OK,
         EditorState{0.5, 960, 127, 7, 4, FALSE, 4, 3}},
        {"a slice lane: kind 5 with 513", slices, S_OK,
         EditorState{0.5, 960, 40, 513, 5, FALSE, 4, 3}},
        {"another identifier is refused", foreign, E_FAIL, kept},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(S_OK, load(Block{}.Make())) << c.name;
        ULONGLONG ullPosition = 0;
        EXPECT_EQ(c.hr, load(c.block.Make(), &ullPosition)) << c.name;
        EXPECT_EQ(c.expected, state()) << c.name;
        if (FAILED(c.hr))
            EXPECT_EQ(0u, ullPosition) << c.name;
    }

    // A block cut short anywhere fails without a read past its end, and the editor keeps its
    // state.
    const Bytes whole = Block{}.Make();
    Block other;
    other.zoom = 0.125;
    other.origin = 100;
    other.top = 10;
    const Bytes changed = other.Make();
    for (size_t cb = 17; cb < changed.size(); cb += 5)
    {
        ASSERT_EQ(S_OK, load(whole));
        EXPECT_TRUE(FAILED(load(Bytes(changed.begin(), changed.begin() + static_cast<std::ptrdiff_t>(cb))))) << cb;
        EXPECT_EQ(0.5, h.GetZoom()) << cb;
        EXPECT_EQ(960, h.GetPosition()) << cb;
    }
}

// Through the layout's old pattern editor record: the settings round-trip, and a record whose
// settings are foreign is stepped over (the layout goes on, the editor keeps its state).
TEST_F(PatternEditor, TheOldPatternEditorRecordCarriesTheSettings)
{
    ASSERT_NE(nullptr, Activate());
    CHScrollZoomMgr<LONG>& h = m_pSplitter->GetHScrollMgr();
    h.SetZoom(0.5);
    CLegacyPatternEditorBar record;
    record.Bind(m_pSplitter);
    CTestMemStream saved;
    ASSERT_EQ(S_OK, record.Save(&saved, TRUE));
    Bytes bytes = saved.Data();

    h.SetZoom(0.25);
    {
        CTestMemStream stream(bytes);
        ASSERT_EQ(S_OK, record.Load(&stream));
        EXPECT_EQ(bytes.size(), stream.Position());
    }
    EXPECT_EQ(0.5, h.GetZoom());

    // The window's identifier damaged: the record is read whole, nothing applies.
    const BYTE* pId = reinterpret_cast<const BYTE*>(&kSplitterId);
    auto it = std::search(bytes.begin(), bytes.end(), pId, pId + 16);
    ASSERT_NE(bytes.end(), it);
    *it ^= 0xFF;
    h.SetZoom(0.25);
    {
        CTestMemStream stream(bytes);
        EXPECT_TRUE(SUCCEEDED(record.Load(&stream)));
        EXPECT_EQ(bytes.size(), stream.Position());
    }
    EXPECT_EQ(0.25, h.GetZoom());
}

// The play position: in pattern preview the transport's time within the pattern's cycle (a step
// pattern's cycle scaled by its step multiplier and modifier); the 0x800 tick computes it at
// most once every 20 ms.
TEST_F(PatternEditor, ThePlayPositionFollowsThePatternCycleAtMostEvery20Ms)
{
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_STEP));
    ASSERT_EQ(S_OK, pPattern->SetDuration(3840));
    ASSERT_EQ(S_OK, pPattern->SetStepMult(9));
    ASSERT_EQ(S_OK, pPattern->SetStepMod(2));
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pPattern->GetId(), nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    CTransport* pTransport = GetTransport();
    const PreviewAt preview(pTransport, 20000);
    ASSERT_TRUE(preview.On());
    // 3840 ticks x 2 (multiplier 9) x 1.5 (modifier 2) = 11520.
    EXPECT_EQ(20000 % 11520, m_pView->ComputePlayPosition(pPattern));

    m_pView->UpdatePlayPosition(1000);
    EXPECT_EQ(20000 % 11520, m_pView->GetPlayPosition());
    ASSERT_EQ(S_OK, pTransport->Locate(21000));
    m_pView->UpdatePlayPosition(1010);  // 10 ms later: not yet
    EXPECT_EQ(20000 % 11520, m_pView->GetPlayPosition());
    m_pView->UpdatePlayPosition(1020);
    EXPECT_EQ(21000 % 11520, m_pView->GetPlayPosition());

    // A MIDI pattern's cycle is its duration.
    CPattern* pMidi = Activate();
    ASSERT_NE(nullptr, pMidi);
    EXPECT_EQ(21000 % pMidi->GetDuration(), m_pView->ComputePlayPosition(pMidi));
}

// Copy and two pastes through the keys: the first paste lands at the edit marker, the second
// after it (the marker moved past the pasted events within the paste's command); each paste is
// one command, and undo takes the second back with its marker.
TEST_F(PatternEditor, TwoPastesInARowFollowEachOther)
{
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    ASSERT_EQ(S_OK, pPattern->SetEditMarker(3840));
    const std::vector<Note> before = Notes(pPattern);
    {
        SyntheticInput input;
        ShowKey(60);
        const POINT empty = At(3840 - 400, 58);
        input.Click(m_pView->m_hWnd, empty.x, empty.y);
        input.Run();
        HeadlessPumpMessages();
    }
    // The first two notes (at 0 and 960, 480 long) selected and copied.
    for (int i = 0; i < 2; ++i)
        (*pPattern)[static_cast<size_t>(i)].SetSelected(TRUE);
    TypeKey(m_pApp.get(), m_pFrame, 'C', {VK_CONTROL});
    EXPECT_EQ(m_nHistory, History());

    TypeKey(m_pApp.get(), m_pFrame, 'V', {VK_CONTROL});
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(5280, pPattern->GetEditMarker());  // 3840 + the 1440 ticks copied
    TypeKey(m_pApp.get(), m_pFrame, 'V', {VK_CONTROL});
    EXPECT_EQ(m_nHistory + 2, History());
    std::vector<Note> expected = before;
    for (LONG lAt : {3840L, 5280L})
    {
        expected.emplace_back(lAt + std::get<0>(before[0]), std::get<1>(before[0]), std::get<2>(before[0]));
        expected.emplace_back(lAt + std::get<0>(before[1]), std::get<1>(before[1]), std::get<2>(before[1]));
    }
    std::sort(expected.begin(), expected.end());
    std::vector<Note> after = Notes(pPattern);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(expected, after);

    Undo();
    EXPECT_EQ(5280, pPattern->GetEditMarker());
    EXPECT_EQ(6u, Notes(pPattern).size());
}

// The right-click menu moves a controller lane from controller 7 to controller 10: every
// controller-7 event becomes a controller-10 event with its value, the lane then shows
// controller 10, and undo gives events and lane back together.
TEST_F(PatternEditor, TheMenuReassignsAControllerLaneAsOneUndoableCommand)
{
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    for (LONG t : {0L, 960L, 1920L})
    {
        CNivoEvent cc(NIVO_CONTROLLER);
        cc.SetTime(t);
        cc.controller.bNumber = 7;
        cc.controller.bValue = static_cast<BYTE>(40 + t / 96);
        ASSERT_TRUE(SUCCEEDED(pPattern->InsertEvent(cc, FALSE, nullptr, FALSE, nullptr)));
    }
    m_pView->SetLaneParam(7);
    ASSERT_EQ(NIVO_CONTROLLER, m_pView->GetLaneEventType());
    auto controllers = [&](int nNumber) {
        std::vector<std::pair<LONG, int>> out;
        for (const CNivoEvent& e : *pPattern)
            if (e.GetKind() == NIVO_CONTROLLER && e.controller.bNumber == nNumber)
                out.emplace_back(e.GetTime(), e.controller.bValue);
        return out;
    };
    const auto before = controllers(7);
    ASSERT_EQ(3u, before.size());

    // The right button on empty space in the selection mode: no tool takes it, the menu opens.
    HeadlessQueueMenuChoice(0x10000000 + 10);
    ShowKey(60);
    const POINT at = At(3840 - 400, 58);
    SyntheticInput input;
    input.Mouse(WM_MOUSEMOVE, m_pView->m_hWnd, at.x, at.y);
    input.After(10).Mouse(WM_RBUTTONDOWN, m_pView->m_hWnd, at.x, at.y);
    input.After(20).Mouse(WM_RBUTTONUP, m_pView->m_hWnd, at.x, at.y);
    input.Run();
    HeadlessPumpMessages();

    EXPECT_TRUE(controllers(7).empty());
    EXPECT_EQ(before, controllers(10));
    EXPECT_EQ(10, m_pView->GetLaneParamType());
    EXPECT_EQ(4, m_pView->GetLaneParamKind());
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_NE(-1, LastCommand().Find(u"Reassign")) << ToUtf8(LastCommand().GetString());
    Undo();
    EXPECT_EQ(before, controllers(7));
    EXPECT_TRUE(controllers(10).empty());
    EXPECT_EQ(7, m_pView->GetLaneParamType());
}

namespace
{
// The item texts of the popups the note grid opens, caught as each one opens.
HWND g_hMenuOwner = nullptr;
HHOOK g_hMenuHook = nullptr;
std::vector<CString> g_menuTexts;
LRESULT CALLBACK CatchMenuTexts(int nCode, WPARAM wParam, LPARAM lParam)
{
    const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (cwp->message == WM_INITMENUPOPUP && cwp->hwnd == g_hMenuOwner)
    {
        const HMENU hMenu = reinterpret_cast<HMENU>(cwp->wParam);
        for (int i = 0; i < GetMenuItemCount(hMenu); ++i)
        {
            WCHAR szText[256] = {};
            GetMenuString(hMenu, static_cast<UINT>(i), szText, 255, MF_BYPOSITION);
            g_menuTexts.emplace_back(szText);
        }
    }
    return CallNextHookEx(g_hMenuHook, nCode, wParam, lParam);
}
}

// An automation lane is named by the track that plays the pattern: the reassign popup's title
// and the command's label carry the track's labels of both parameters, and the events move to
// the chosen parameter.
TEST_F(PatternEditor, TheMenuNamesAnAutomationLaneByTheTracksParameter)
{
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    CTrack* pTrack = nullptr;
    short nChannel = -1;
    ASSERT_EQ(S_OK, Model()->GetEditTargetTrack(&pTrack, &nChannel));
    ASSERT_NE(nullptr, pTrack);
    std::vector<CString> names;
    std::vector<DWORD> handles;
    ASSERT_EQ(S_OK, Model()->GetParamTarget(-1, pTrack->GetId(), &names, &handles));
    ASSERT_GE(handles.size(), 2u);
    const LONG lFrom = static_cast<LONG>(handles[0]);
    const LONG lTo = static_cast<LONG>(handles[1]);
    CString strFrom;
    CString strTo;
    ASSERT_EQ(S_OK, pTrack->GetParamLabel(handles[0], &strFrom));
    ASSERT_EQ(S_OK, pTrack->GetParamLabel(handles[1], &strTo));
    ASSERT_FALSE(strFrom.IsEmpty());
    for (LONG t : {0L, 960L})
    {
        CNivoEvent e(NIVO_AUTOMATION);
        e.SetTime(t);
        e.automation.lParam = lFrom;
        e.automation.fValue = t ? 0.75f : 0.25f;
        ASSERT_TRUE(SUCCEEDED(pPattern->InsertEvent(e, FALSE, nullptr, FALSE, nullptr)));
    }
    m_pView->SetLaneKind(1, FALSE);
    m_pView->SetLaneParam(lFrom);
    ASSERT_EQ(NIVO_AUTOMATION, m_pView->GetLaneEventType());
    auto values = [&](LONG lParam) {
        std::vector<std::pair<LONG, float>> out;
        for (const CNivoEvent& e : *pPattern)
            if (e.GetKind() == NIVO_AUTOMATION && e.automation.lParam == lParam)
            {
                const float fValue = e.automation.fValue;  // a copy: the event's fields are packed
                out.emplace_back(e.GetTime(), fValue);
            }
        return out;
    };
    const auto before = values(lFrom);
    ASSERT_EQ(2u, before.size());

    g_menuTexts.clear();
    g_hMenuOwner = m_pView->m_hWnd;
    g_hMenuHook = SetWindowsHookEx(WH_CALLWNDPROC, CatchMenuTexts, nullptr, GetCurrentThreadId());
    ASSERT_NE(nullptr, g_hMenuHook);
    HeadlessQueueMenuChoice(static_cast<UINT>(lTo) + 1);  // an output parameter's item
    ShowKey(60);
    const POINT at = At(3840 - 400, 58);
    SyntheticInput input;
    input.Mouse(WM_MOUSEMOVE, m_pView->m_hWnd, at.x, at.y);
    input.After(10).Mouse(WM_RBUTTONDOWN, m_pView->m_hWnd, at.x, at.y);
    input.After(20).Mouse(WM_RBUTTONUP, m_pView->m_hWnd, at.x, at.y);
    input.Run();
    HeadlessPumpMessages();
    EXPECT_TRUE(UnhookWindowsHookEx(g_hMenuHook));

    CString strTitle;
    strTitle.Format(LoadResString(16641), strFrom.GetString());
    EXPECT_NE(g_menuTexts.end(), std::find(g_menuTexts.begin(), g_menuTexts.end(), strTitle))
        << "no item " << ToUtf8(strTitle.GetString());
    CString strLabel;
    strLabel.Format(LoadResString(16643), strFrom.GetString(), strTo.GetString());
    EXPECT_EQ(strLabel, LastCommand()) << ToUtf8(LastCommand().GetString());
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_TRUE(values(lFrom).empty());
    EXPECT_EQ(before, values(lTo));
    EXPECT_EQ(lTo, m_pView->GetLaneParamType());
    EXPECT_EQ(1, m_pView->GetLaneParamKind());

    // Without a name source nothing is moved.
    EXPECT_EQ(E_POINTER, m_pView->ReassignLane(nullptr, lTo, lFrom, NIVO_AUTOMATION, NIVO_AUTOMATION, 1));
    EXPECT_EQ(before, values(lTo));
}

// The window's tooltip control is made with the editor on its parent, so the tip belongs to the
// program's frame.
TEST_F(PatternEditor, TheWindowHasItsTooltip)
{
    COurToolTipCtrl& tip = m_pSplitter->GetToolTip();
    ASSERT_NE(nullptr, tip.GetSafeHwnd());
    EXPECT_TRUE(::IsWindow(tip.GetSafeHwnd()));
    EXPECT_EQ(::GetAncestor(m_pSplitter->GetParent()->m_hWnd, GA_ROOT), ::GetWindow(tip.GetSafeHwnd(), GW_OWNER));
}

// The empty state's button makes a new pattern, which the editor then shows, as one command;
// a click beside it, or while a command is being built, does nothing.
TEST_F(PatternEditor, TheEmptyStatesButtonMakesANewPattern)
{
    ASSERT_EQ(-1, Model()->GetActivePatternId());
    m_pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HeadlessPumpMessages();
    const CRect rcButton = m_pView->GetEmptyButtonRect();
    ASSERT_FALSE(rcButton.IsRectEmpty());
    const int nPatterns = Model()->GetPatternCount();
    auto click = [&](CPoint pt) {
        SyntheticInput input;
        input.Click(m_pView->m_hWnd, pt.x, pt.y);
        input.Run();
        HeadlessPumpMessages();
    };

    click(CPoint(rcButton.left - 3, rcButton.CenterPoint().y));
    EXPECT_EQ(-1, Model()->GetActivePatternId());
    CMvCommand* pOpen = nullptr;
    ASSERT_TRUE(SUCCEEDED(CMvCommand::Open(&pOpen, Model(), u"Other", 0, 1, 1)));
    click(rcButton.CenterPoint());
    pOpen->CancelAndDelete();
    EXPECT_EQ(-1, Model()->GetActivePatternId()) << "a command is being built";
    EXPECT_EQ(m_nHistory, History());
    EXPECT_EQ(nPatterns, Model()->GetPatternCount());

    // Away from the last click, so that it is no double click.
    click(CPoint(rcButton.left + 3, rcButton.top + 3));
    EXPECT_EQ(nPatterns + 1, Model()->GetPatternCount());
    EXPECT_NE(-1, Model()->GetActivePatternId());
    EXPECT_TRUE(m_pView->IsEditorActive());
    EXPECT_EQ(m_nHistory + 1, History());
    Undo();
    EXPECT_EQ(-1, Model()->GetActivePatternId());
    EXPECT_EQ(nPatterns, Model()->GetPatternCount());
}

// A crop of a note's end is one command "Crop 1 Event(s) in Pattern" that undo takes back;
// while the crop holds the mouse, the commands that change the selection or the events are
// refused, so its commit meets the note it copied.
TEST_F(PatternEditor, ACropIsOneCommandAndEditsWaitUntilItEnds)
{
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    const std::vector<Note> before = Notes(pPattern);
    const auto [lStart, nKey, lDuration] = before.front();
    ShowKey(nKey);
    // The note's end edge, dragged a beat later.
    const POINT from{m_pView->TickToClientX(lStart + lDuration) - 1, At(lStart, nKey).y};
    const POINT to{m_pView->TickToClientX(lStart + lDuration + 960) - 1, from.y};
    std::vector<int> refused;
    SyntheticInput input;
    HWND hWnd = m_pView->m_hWnd;
    input.Mouse(WM_MOUSEMOVE, hWnd, from.x, from.y);
    input.After(10).Mouse(WM_LBUTTONDOWN, hWnd, from.x, from.y);
    for (int i = 1; i <= 6; ++i)
        input.After(20).Mouse(WM_MOUSEMOVE, hWnd, from.x + (to.x - from.x) * i / 6, from.y);
    input.After(10).Do([&] {
        for (UINT nId : {32806u, 32837u, 32807u, 32809u})
            refused.push_back(m_pView->OnEditCommand(nId));
    });
    input.After(20).Mouse(WM_LBUTTONUP, hWnd, to.x, to.y);
    input.Run();
    HeadlessPumpMessages();
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), refused);
    std::vector<Note> expected = before;
    expected.front() = Note{lStart, nKey, lDuration + 960};
    EXPECT_EQ(expected, Notes(pPattern));
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(CString(u"Crop 1 Event(s) in Pattern"), LastCommand());
    Undo();
    EXPECT_EQ(before, Notes(pPattern));
}

namespace
{
// A drag of patterns from another window over the editor's grid to a client point, dropped or
// (Esc) cancelled.
void DragPatternsOnto(CWnd* pFrom, CWnd* pTo, POINT to, const std::vector<CPatternDragDrop>& items, bool bEscape)
{
    CPatternDragData* pPayload = GetTransport()->GetDragPayload();
    ASSERT_NE(nullptr, pPayload);
    int nOwner = 0;  // some other window's drag
    CPatternDataSource source;
    ASSERT_EQ(S_OK, source.Offer(pPayload, items, &nOwner));
    pPayload->SetDragInProgress(TRUE);
    SyntheticInput input;
    input.Mouse(WM_LBUTTONDOWN, pFrom->m_hWnd, 10, 5);
    input.After(10).Do([&] {
        source.DoDragDrop(DROPEFFECT_COPY);
        pPayload->SetDragInProgress(FALSE);
    });
    for (int i = 1; i <= 6; ++i)
        input.After(20).Mouse(WM_MOUSEMOVE, pTo->m_hWnd, to.x * i / 6, to.y);
    if (bEscape)
        input.After(20).Press(VK_ESCAPE);
    input.After(20).Mouse(WM_LBUTTONUP, pTo->m_hWnd, to.x, to.y);
    input.Run();
    HeadlessPumpMessages();
}
}

// Another pattern dragged onto the editor: dropped inside the edited pattern it is merged into
// it, dropped at or after its end it is appended, each as one command; a cancelled drag leaves
// the edit marker where the pointer took it and changes nothing else; a groove pattern is
// refused.
TEST_F(PatternEditor, DroppedPatternsAreMergedOrAppendedAndAGrooveDropIsRefused)
{
    CTrack* pKeysTrack = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(1, &pKeysTrack));
    const short nKeys = pKeysTrack->GetTimelineInstance(0)->GetPatternId();
    CPattern* pKeys = nullptr;
    ASSERT_EQ(S_OK, Model()->GetPattern(nKeys, &pKeys));
    const size_t nKeysNotes = Notes(pKeys).size();
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    const std::vector<Note> before = Notes(pPattern);
    const LONG lDuration = pPattern->GetDuration();
    // The drag begins with a press on a window that does nothing with it (the ruler would take
    // two presses at one point for a double click and open its dialog).
    CWnd* pFrom = m_pFrame;
    ASSERT_NE(nullptr, pFrom);
    CRect rc;
    m_pView->GetClientRect(&rc);
    const std::vector<CPatternDragDrop> keys = {CPatternDragDrop(nKeys, u"Keys", 0, 0, -1)};

    // Cancelled over the grid at the second beat: only the marker moved.
    DragPatternsOnto(pFrom, m_pView, POINT{m_pView->TickToClientX(960) + 1, rc.Height() / 2}, keys, true);
    EXPECT_EQ(before, Notes(pPattern));
    EXPECT_EQ(m_nHistory, History());
    EXPECT_EQ(960, pPattern->GetEditMarker());

    // Dropped inside: merged.
    DragPatternsOnto(pFrom, m_pView, POINT{m_pView->TickToClientX(960) + 1, rc.Height() / 2}, keys, false);
    EXPECT_EQ(before.size() + nKeysNotes, Notes(pPattern).size());
    EXPECT_EQ(m_nHistory + 1, History());
    Undo();
    EXPECT_EQ(before, Notes(pPattern));

    // Dropped at the end (the tick snaps to it): appended, the new notes after the old end.
    DragPatternsOnto(pFrom, m_pView, POINT{m_pView->TickToClientX(lDuration + 60) + 1, rc.Height() / 2}, keys, false);
    const std::vector<Note> appended = Notes(pPattern);
    ASSERT_EQ(before.size() + nKeysNotes, appended.size());
    for (size_t i = before.size(); i < appended.size(); ++i)
        EXPECT_GE(std::get<0>(appended[i]), lDuration);
    EXPECT_EQ(m_nHistory + 1, History());
    Undo();

    // A groove pattern alone is refused.
    CPattern* pGroove = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pGroove, PATTERN_GROOVE));
    DragPatternsOnto(pFrom, m_pView, POINT{m_pView->TickToClientX(960) + 1, rc.Height() / 2},
                     {CPatternDragDrop(pGroove->GetId(), u"Groove", 0, 0, -1)}, false);
    EXPECT_EQ(before, Notes(pPattern));
    EXPECT_EQ(m_nHistory, History());

    // A drag naming a pattern the project no longer has is refused whole.
    DragPatternsOnto(pFrom, m_pView, POINT{m_pView->TickToClientX(960) + 1, rc.Height() / 2},
                     {keys[0], CPatternDragDrop(short(999), u"Gone", 0, 0, -1)}, false);
    EXPECT_EQ(before, Notes(pPattern));
    EXPECT_EQ(m_nHistory, History());
}

// A pattern drag resting in the 10-pixel border above the grid scrolls a row up at once and then
// one more every 200 ms of the clock, however often the pointer moves; in the right border the
// grid scrolls on to later ticks. Cancelled, the drag changes nothing else.
TEST_F(PatternEditor, ADragRestingInTheBorderScrollsARowEvery200Ms)
{
    CTrack* pKeysTrack = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(1, &pKeysTrack));
    const short nKeys = pKeysTrack->GetTimelineInstance(0)->GetPatternId();
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    const std::vector<Note> before = Notes(pPattern);
    ShowKey(60);
    HeadlessPumpMessages();
    CVScrollMgr& rows = m_pSplitter->GetVScrollMgr();
    CHScrollZoomMgr<LONG>& h = m_pSplitter->GetHScrollMgr();
    const int nTop = rows.GetTop();
    ASSERT_GT(nTop, 5);
    CRect rc;
    m_pView->GetClientRect(&rc);
    const int nMid = rc.Width() / 2;

    CPatternDragData* pPayload = GetTransport()->GetDragPayload();
    ASSERT_NE(nullptr, pPayload);
    int nOwner = 0;
    CPatternDataSource source;
    ASSERT_EQ(S_OK, source.Offer(pPayload, {CPatternDragDrop(nKeys, u"Keys", 0, 0, -1)}, &nOwner));
    pPayload->SetDragInProgress(TRUE);
    int nTopAfterRest = -1;
    LONG lOriginBeforeRight = -1;
    SyntheticInput input;
    const HWND hView = m_pView->m_hWnd;
    input.Mouse(WM_LBUTTONDOWN, m_pFrame->m_hWnd, 10, 5);
    input.After(10).Do([&] {
        source.DoDragDrop(DROPEFFECT_COPY);
        pPayload->SetDragInProgress(FALSE);
    });
    input.After(20).Mouse(WM_MOUSEMOVE, hView, nMid, rc.Height() / 2);
    input.After(20).Mouse(WM_MOUSEMOVE, hView, nMid, rc.Height() / 2 + 4);
    // 450 ms in the top border, a move every 50 ms: rows at 0, 200 and 400 ms.
    for (int i = 0; i < 10; ++i)
        input.After(i == 0 ? 20 : 50).Mouse(WM_MOUSEMOVE, hView, nMid + (i % 2), 3);
    input.After(20).Do([&] {
        nTopAfterRest = rows.GetTop();
        lOriginBeforeRight = h.GetPosition();
    });
    input.After(20).Mouse(WM_MOUSEMOVE, hView, rc.Width() - 3, rc.Height() / 2);
    input.After(20).Mouse(WM_MOUSEMOVE, hView, rc.Width() - 4, rc.Height() / 2);
    input.After(20).Press(VK_ESCAPE);
    input.After(20).Mouse(WM_LBUTTONUP, hView, rc.Width() - 4, rc.Height() / 2);
    input.Run();
    HeadlessPumpMessages();

    EXPECT_EQ(nTop - 3, nTopAfterRest);
    EXPECT_EQ(nTop - 3, rows.GetTop()) << "the right border scrolls only the time";
    EXPECT_GT(h.GetPosition(), lOriginBeforeRight);
    EXPECT_EQ(before, Notes(pPattern));
    EXPECT_EQ(m_nHistory, History());
}

// The defaults of a new step pattern: by the setting DefaultStepSize, or by the grid when it
// is 0; the step count by DefaultStepCount.
TEST_F(PatternEditor, NewStepPatternDefaultsFollowTheSettingsAndTheGrid)
{
    CAppConfig* pConfig = GetAppConfig();
    const LONG lSize = pConfig->GetDefaultStepSize();
    const LONG lCount = pConfig->GetDefaultStepCount();
    struct Case
    {
        LONG size, grid, modifier, snap;
    };
    const Case cases[] = {
        {0, 6, 0, 8},  {0, 0, 0, 12},  {0, 13, 1, 12}, {0, 12, 2, 12}, {0, 3, 1, 10}, {0, 17, 2, 10},
        {0, 23, 1, 5}, {0, 22, 2, 5},  {0, 24, 0, 8},  {1, 3, 0, 12},  {4, 12, 0, 9}, {5, 0, 0, 8},
        {8, 6, 0, 5},
    };
    for (const Case& c : cases)
    {
        pConfig->SetDefaultStepSize(c.size);
        EXPECT_EQ(c.modifier, GetDefaultStepModifier(c.grid)) << c.size << "/" << c.grid;
        EXPECT_EQ(c.snap, GetDefaultStepSnap(c.grid)) << c.size << "/" << c.grid;
    }
    for (auto [setting, count] : {std::pair<LONG, LONG>{0, 8}, {1, 16}, {2, 32}, {3, 64}})
    {
        pConfig->SetDefaultStepCount(setting);
        EXPECT_EQ(count, GetDefaultStepCount()) << setting;
    }
    pConfig->SetDefaultStepSize(lSize);
    pConfig->SetDefaultStepCount(lCount);
}

namespace
{
CRecorder* Recorder()
{
    return GetTransport() ? dynamic_cast<CRecorder*>(GetTransport()->GetMidiRecorder()) : nullptr;
}
}

// The note-length keys: on a MIDI pattern they set the step-record note size (1 a measure down
// to 0 a one-twenty-eighth, D and Ctrl+Shift+T toggle dotted and triplet, none of which a
// measure takes); on a step pattern they set its step duration, each an undoable change.
TEST_F(PatternEditor, TheNoteLengthKeysSetTheRecordSizeOrTheStepDuration)
{
    CPattern* pMidi = Activate();
    ASSERT_NE(nullptr, pMidi);
    {
        SyntheticInput input;
        ShowKey(60);
        const POINT empty = At(3840 - 400, 58);
        input.Click(m_pView->m_hWnd, empty.x, empty.y);
        input.Run();
        HeadlessPumpMessages();
    }
    ASSERT_EQ(static_cast<CEditContextTarget*>(m_pView), m_pDoc->GetEditContext().GetActiveTarget());
    CRecorder* pRecorder = Recorder();
    ASSERT_NE(nullptr, pRecorder);
    struct KeyCase
    {
        UINT vk;
        std::initializer_list<UINT> modifiers;
        LONG lSize;
        LONG lModifier;
    };
    const KeyCase midiCases[] = {
        {'1', {}, 0, 0},          {'2', {}, 1, 0},          {'4', {}, 2, 0},          {'8', {}, 3, 0},
        {'6', {}, 4, 0},          {'3', {}, 5, 0},          {'9', {}, 6, 0},          {'0', {}, 7, 0},
        {VK_NUMPAD4, {}, 2, 0},   {'D', {}, 2, 1},          {'D', {}, 2, 0},          {'T', {VK_CONTROL, VK_SHIFT}, 2, 2},
        {'D', {}, 2, 1},          {'1', {}, 0, 0},          {'D', {}, 0, 0},
    };
    for (const KeyCase& c : midiCases)
    {
        TypeKey(m_pApp.get(), m_pFrame, c.vk, c.modifiers);
        EXPECT_EQ(c.lSize, pRecorder->GetStepSize()) << c.vk;
        EXPECT_EQ(c.lModifier, pRecorder->GetStepModifier()) << c.vk;
    }
    EXPECT_EQ(m_nHistory, History());

    CPattern* pStep = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pStep, PATTERN_STEP));
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pStep->GetId(), nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();
    const int nStart = History();
    const LONG lSizeBefore = pRecorder->GetStepSize();
    const KeyCase stepCases[] = {
        {'4', {}, 10, 0}, {'1', {}, 12, 0}, {'0', {}, 5, 0}, {VK_NUMPAD8, {}, 9, 0},
        {'D', {}, 9, 2},  {'D', {}, 9, 0},  {'T', {VK_CONTROL, VK_SHIFT}, 9, 1},
    };
    int nChanges = 0;
    for (const KeyCase& c : stepCases)
    {
        TypeKey(m_pApp.get(), m_pFrame, c.vk, c.modifiers);
        EXPECT_EQ(c.lSize, pStep->GetStepMult()) << c.vk;
        EXPECT_EQ(c.lModifier, pStep->GetStepMod()) << c.vk;
        EXPECT_EQ(nStart + ++nChanges, History()) << c.vk;
    }
    EXPECT_EQ(lSizeBefore, pRecorder->GetStepSize());
    Undo();
    EXPECT_EQ(0, pStep->GetStepMod());
}

// Ctrl+U splits the events before the edit marker off into a new pattern, Ctrl+M those from
// the marker on; each is offered only when there is something on its side of the marker.
TEST_F(PatternEditor, TheSplitKeysTakeTheEventsOnTheirSideOfTheMarker)
{
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    const std::vector<Note> notes = Notes(pPattern);
    ASSERT_EQ(4u, notes.size());
    const LONG lSecond = std::get<0>(notes[1]);
    const LONG lLast = std::get<0>(notes.back());
    ASSERT_GT(lSecond, std::get<0>(notes[0]));
    struct Case
    {
        LONG lMarker;
        BOOL bUntil;
        BOOL bFrom;
    };
    for (const Case& c : {Case{0, FALSE, FALSE}, Case{lSecond, TRUE, TRUE}, Case{lLast, TRUE, TRUE}, Case{lLast + 1, TRUE, FALSE}})
    {
        pPattern->SetEditMarker(c.lMarker);
        EXPECT_EQ(c.bUntil, m_pView->CanSplitAtMarker(FALSE)) << c.lMarker;
        EXPECT_EQ(c.bFrom, m_pView->CanSplitAtMarker(TRUE)) << c.lMarker;
    }
    {
        SyntheticInput input;
        ShowKey(60);
        const POINT empty = At(3840 - 400, 58);
        input.Click(m_pView->m_hWnd, empty.x, empty.y);
        input.Run();
        HeadlessPumpMessages();
    }
    pPattern->SetEditMarker(lSecond);
    TypeKey(m_pApp.get(), m_pFrame, 'U', {VK_CONTROL});
    CPattern* pUntil = nullptr;
    Model()->GetActivePattern(&pUntil);
    ASSERT_NE(nullptr, pUntil);
    ASSERT_NE(pPattern, pUntil);
    EXPECT_EQ(std::vector<Note>(notes.begin(), notes.begin() + 1), Notes(pUntil));
    EXPECT_EQ(lSecond, pUntil->GetDuration());
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(4u, Notes(pPattern).size());

    ASSERT_EQ(S_OK, Model()->SetActivePattern(pPattern->GetId(), nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();
    TypeKey(m_pApp.get(), m_pFrame, 'M', {VK_CONTROL});
    CPattern* pFrom = nullptr;
    Model()->GetActivePattern(&pFrom);
    ASSERT_NE(nullptr, pFrom);
    ASSERT_NE(pPattern, pFrom);
    EXPECT_EQ(Shifted(std::vector<Note>(notes.begin() + 1, notes.end()), -lSecond, 0), Notes(pFrom));
    EXPECT_EQ(m_nHistory + 2, History());
}

// A step note's end pulled a quarter to a half step out turns legato on (gate 0xF1) without
// changing its length; a pull of a whole step lengthens it and takes legato off again; the crop
// ends as one command that undo takes back. Legato on a non-note or past the events is refused.
TEST_F(PatternEditor, PullingAStepNoteEndSwitchesLegato)
{
    CPattern* pStep = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pStep, PATTERN_STEP));
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pStep->GetId(), nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();
    ASSERT_NE(nullptr, m_pView->GetActiveSnapper());
    m_pView->GetActiveSnapper()->SetSnapOn(TRUE);
    const LONG s = m_pView->GetSnapLength(0);
    ASSERT_GT(s, 8);
    CNivoEvent note(NIVO_NOTE);
    note.SetTime(0);
    note.note.bKey = 60;
    note.note.bVelocity = 100;
    note.note.dwDuration = static_cast<DWORD>(s);
    note.note.bGate = 0xF0;
    ASSERT_EQ(S_OK, pStep->InsertEvent(note, FALSE, nullptr, FALSE, nullptr));
    CNivoEvent controller(NIVO_CONTROLLER);
    controller.SetTime(4 * s);
    ASSERT_EQ(S_OK, pStep->InsertEvent(controller, FALSE, nullptr, FALSE, nullptr));
    const int nStart = History();

    struct Case
    {
        int nDelta;
        int nReturned;
        BYTE bGate;
        LONG lDuration;
    };
    const int n = static_cast<int>(s);
    for (const Case& c : {Case{n / 3, 0, 0xF1, s}, Case{n / 3, 0, 0xF1, s}, Case{n, n, 0xF0, 2 * s}})
    {
        (*pStep)[0].SetSelected(TRUE);
        EXPECT_EQ(c.nReturned, m_pView->MoveSelectionEnds(c.nDelta, TRUE)) << c.nDelta;
        m_pView->EndToolEdit();
        CNivoEvent after;
        ASSERT_EQ(S_OK, pStep->CopyEventAt(0, &after));
        EXPECT_EQ(c.bGate, after.note.bGate) << c.nDelta;
        EXPECT_EQ(c.lDuration, static_cast<LONG>(after.note.dwDuration)) << c.nDelta;
    }
    // The second pull changed nothing, so it left no command.
    EXPECT_EQ(nStart + 2, History());
    Undo();
    EXPECT_EQ(0xF1, (*pStep)[0].note.bGate);
    Undo();
    EXPECT_EQ(0xF0, (*pStep)[0].note.bGate);

    EXPECT_EQ(E_INVALIDARG, m_pView->SetNoteLegato(TRUE, pStep, 1, TRUE, nullptr));
    EXPECT_EQ(E_INVALIDARG, m_pView->SetNoteLegato(TRUE, pStep, 2, TRUE, nullptr));
    ASSERT_EQ(S_OK, m_pView->SetNoteLegato(TRUE, pStep, 0, TRUE, nullptr));
    EXPECT_EQ(0xF1, (*pStep)[0].note.bGate);
    EXPECT_EQ(nStart + 1, History());
    EXPECT_EQ(0, LastCommand().Find(u"Enabled Legato on Note C")) << ToUtf8(LastCommand().GetString());
}

// The slice tool on a groove pattern of four one-beat slices, its lane showing slice gain: a
// click inside a slice sets that slice from the height (amplitude 2v), a click on a boundary
// changes nothing, a drag across the slices paints each one as one command that undo takes
// back, a right drag puts unity gain back, Esc mid-drag restores every slice; the level shown
// is the amplitude's, +6.02 dB at the top.
TEST_F(PatternEditor, TheSliceToolPaintsSliceGainsAsOneUndoableCommand)
{
    CPattern* pGroove = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pGroove, PATTERN_GROOVE));
    CGrooveClipManager* pManager = GetTransport()->GetGrooveClipManager();
    ASSERT_NE(nullptr, pManager);
    CGrooveClip* pClip = pManager->FindClip(static_cast<ULONG>(pGroove->GetId()));
    if (!pClip)
    {
        ASSERT_EQ(S_OK, pManager->NewClip(static_cast<ULONG>(pGroove->GetId()), &pClip));
    }
    ASSERT_NE(nullptr, pClip);
    pClip->ClearEvents(FALSE, nullptr);
    for (int i = 0; i < 4; ++i)
    {
        CGrooveEvent* pSlice = new CGrooveEvent;
        pSlice->SetStart(kGrooveBeatUnits * i, GROOVE_UNIT_FIXED);
        pSlice->SetLength(kGrooveBeatUnits, GROOVE_UNIT_FIXED);
        pSlice->SetIndex(i);
        pSlice->SetGain(1.0f);
        pClip->push_back(pSlice);
    }
    pGroove->SetDuration(3840);
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pGroove->GetId(), nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();
    m_pView->SetLaneKind(CGrooveSliceTool::kSliceLaneKind, FALSE);
    m_pView->SetLaneParam(CGrooveSliceTool::kGainParam);
    m_pView->SelectAutomationTool();
    m_pSplitter->GetHScrollMgr().SetZoom(0.25);
    HeadlessPumpMessages();
    CRect rc;
    m_pView->GetClientRect(&rc);
    const int nHeight = rc.Height();
    ASSERT_GT(nHeight, 40);
    auto gains = [&] {
        std::vector<float> out;
        for (int i = 0; i < pClip->GetEventCount(); ++i)
            out.push_back(pClip->GetEvent(i)->GetGain());
        return out;
    };
    auto x = [&](LONG lTick) { return m_pView->TickToClientX(lTick); };
    const std::vector<float> unity = {1.0f, 1.0f, 1.0f, 1.0f};
    const float fLow = 2.0f * (1.0f - static_cast<float>(3 * nHeight / 4) / static_cast<float>(nHeight));
    auto click = [&](int nX, int nY) {
        SyntheticInput input;
        input.Mouse(WM_MOUSEMOVE, m_pView->m_hWnd, nX, nY);
        input.After(10).Mouse(WM_LBUTTONDOWN, m_pView->m_hWnd, nX, nY);
        input.After(10).Mouse(WM_LBUTTONUP, m_pView->m_hWnd, nX, nY);
        input.Run();
        HeadlessPumpMessages();
    };

    // A quarter down is the value 0.75: gain 1.5 on the slice clicked.
    click(x(960 + 480) + 1, nHeight / 4);
    EXPECT_FLOAT_EQ(2.0f * (1.0f - static_cast<float>(nHeight / 4) / static_cast<float>(nHeight)), gains()[1]);
    EXPECT_FLOAT_EQ(1.0f, gains()[0]);
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_EQ(CString(u"Adjust pattern slice properties"), LastCommand());
    Undo();
    EXPECT_EQ(unity, gains());

    // Exactly on the boundary of two slices: nothing, and no command.
    // Below a tick a pixel the boundary has a pixel of its own.
    m_pSplitter->GetHScrollMgr().SetZoom(0.7);
    m_pView->EnsureTimeVisible(2200, FALSE);
    HeadlessPumpMessages();
    int nBoundary = -1;
    for (int nX = x(1920) - 10; nX <= x(1920) + 10 && nBoundary < 0; ++nX)
        if (m_pView->GetGrooveSliceTool()->ClientToViewX(nX) == 1920)
            nBoundary = nX;
    ASSERT_GE(nBoundary, 0) << "no pixel lies on the boundary at this zoom: " << x(1920) << " reads "
                            << m_pView->GetGrooveSliceTool()->ClientToViewX(x(1920)) << ", origin " << m_pView->GetScrollOriginX()
                            << ", 10 px are " << m_pView->PixelsToViewX(10) << " ticks";
    click(nBoundary, nHeight / 4);
    EXPECT_EQ(unity, gains());
    EXPECT_EQ(m_nHistory, History());
    m_pSplitter->GetHScrollMgr().SetZoom(0.25);
    {
        int nCode = SB_THUMBTRACK;
        m_pSplitter->GetHScrollMgr().OnScroll(&nCode, 0, rc.Width(), 3840);
    }
    HeadlessPumpMessages();

    // Three quarters down across every slice: gain 0.5 (to the pixel) on each, one command.
    Drag(POINT{x(100), 3 * nHeight / 4}, POINT{x(3800), 3 * nHeight / 4});
    EXPECT_EQ(std::vector<float>(4, fLow), gains());
    EXPECT_EQ(m_nHistory + 1, History());
    // A right drag over the first two puts unity gain back.
    Drag(POINT{x(100), nHeight / 10}, POINT{x(1900), nHeight / 10}, true);
    EXPECT_EQ((std::vector<float>{1.0f, 1.0f, fLow, fLow}), gains());
    EXPECT_EQ(m_nHistory + 2, History());
    Undo();
    EXPECT_EQ(std::vector<float>(4, fLow), gains());
    Undo();
    EXPECT_EQ(unity, gains());

    // Esc in the middle of a drag: every slice as at the press, no command.
    {
        SyntheticInput input;
        HWND hWnd = m_pView->m_hWnd;
        input.Mouse(WM_MOUSEMOVE, hWnd, x(100), 0);
        input.After(10).Mouse(WM_LBUTTONDOWN, hWnd, x(100), 0);
        input.After(20).Mouse(WM_MOUSEMOVE, hWnd, x(2000), 0);
        input.After(20).Do([&] { EXPECT_NE(unity, gains()); });
        input.After(20).Do([hWnd] { ::SendMessage(hWnd, WM_KEYDOWN, VK_ESCAPE, 0); });
        input.After(20).Mouse(WM_LBUTTONUP, hWnd, x(2000), 0);
        input.Run();
        HeadlessPumpMessages();
    }
    EXPECT_EQ(unity, gains());
    EXPECT_EQ(m_nHistory, History());

    // The value's text: gain as the level of its amplitude, +6.02 dB at the top.
    struct TextCase
    {
        LONG lParam;
        float fValue;
        const char16_t* pszText;
    };
    for (const TextCase& c : {TextCase{CGrooveSliceTool::kGainParam, 1.0f, u"+6.02"}, TextCase{CGrooveSliceTool::kGainParam, 0.5f, u"0.00"},
                              TextCase{CGrooveSliceTool::kGainParam, 0.0f, u"-120.00"}, TextCase{CGrooveSliceTool::kPanParam, 0.0f, u"-100.00"},
                              TextCase{CGrooveSliceTool::kPanParam, 1.0f, u"+100.00"}, TextCase{CGrooveSliceTool::kPitchParam, 1.0f, u"+24.00"},
                              TextCase{CGrooveSliceTool::kPitchParam, 0.5f, u"0.00"}})
    {
        CString strText;
        ASSERT_TRUE(CGrooveSliceTool::FormatSliceValue(c.lParam, c.fValue, &strText));
        EXPECT_EQ(CString(c.pszText), strText) << c.lParam << " " << c.fValue;
    }
    CString strText;
    EXPECT_FALSE(CGrooveSliceTool::FormatSliceValue(128, 0.5f, &strText));

    // The lane snaps to slices while the groove snapper is on and set to the slice grid.
    CSnapper* pSnapper = m_pView->GetActiveSnapper();
    ASSERT_NE(nullptr, pSnapper);
    pSnapper->SetGrid(CTimeGrid::kSlice);
    pSnapper->SetSnapOn(TRUE);
    EXPECT_TRUE(m_pView->IsSnappingToSlices());
    pSnapper->SetSnapOn(FALSE);
    EXPECT_FALSE(m_pView->IsSnappingToSlices());
    pSnapper->SetSnapOn(TRUE);
    pSnapper->SetGrid(CTimeGrid::kMeasure);
    EXPECT_FALSE(m_pView->IsSnappingToSlices());
}

// Drawing a groove pattern: its clip's waveform in the waveform colour between the slices'
// dashed end lines; without its clip only the background, rows and grid (no frame). The focus
// brackets show while the editor is the active edit target.
TEST_F(PatternEditor, AGroovePatternShowsItsWaveformAndTheActiveEditorItsBrackets)
{
    CPattern* pGroove = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pGroove, PATTERN_GROOVE));
    pGroove->SetDuration(3840);
    CGrooveClipManager* pManager = GetTransport()->GetGrooveClipManager();
    ASSERT_NE(nullptr, pManager);
    pManager->ReleaseClip(static_cast<ULONG>(pGroove->GetId()));
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pGroove->GetId(), nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    m_pSplitter->GetHScrollMgr().SetZoom(0.25);
    m_pView->SelectSelectionTool();
    HeadlessPumpMessages();
    CRect rc;
    m_pView->GetClientRect(&rc);
    HWND hWnd = m_pView->m_hWnd;
    auto paint = [&] {
        m_pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        HeadlessPumpMessages();
    };
    auto count = [&](COLORREF cr, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 1; x < rc.Width() - 1; ++x)
                n += HeadlessGetPixel(hWnd, x, y) == cr ? 1 : 0;
        return n;
    };
    const COLORREF crWave = GetSkinColor(89);
    const COLORREF crFrame = GetSkinColor(108);

    // No clip: no frame along the top edge, no waveform.
    ASSERT_EQ(nullptr, pManager->FindClip(static_cast<ULONG>(pGroove->GetId())));
    paint();
    const int nFrameless = count(crFrame, 0, 1);
    const int nWaveless = count(crWave, 1, rc.Height() - 1);
    EXPECT_EQ(S_OK, HeadlessSaveWindowPng(hWnd, PicturePath("pattern-editor-no-clip").c_str()));
    EXPECT_EQ(0, nFrameless) << std::hex << crFrame << " " << crWave << " " << std::dec << nWaveless;

    // A stereo clip of two slices whose audio swings between -0.5 and +0.5.
    CGrooveClip* pClip = nullptr;
    ASSERT_EQ(S_OK, pManager->NewClip(static_cast<ULONG>(pGroove->GetId()), &pClip));
    pClip->SetSliced(1);  // follows the tempo: drawn slice by slice
    const WAVEFORMATEX f = FloatFormat(2);
    constexpr INT32 kPoints = 400;
    ASSERT_EQ(S_OK, pClip->CreateWave(kPoints * 4, f));
    float* pSamples = pClip->GetWave()->GetSamples();
    for (INT32 i = 0; i < kPoints * 4; ++i)
        pSamples[2 * i] = pSamples[2 * i + 1] = (i & 1) ? 0.5f : -0.5f;
    ASSERT_EQ(S_OK, pClip->GetWave()->BuildOverview(FALSE, kPoints));
    for (int i = 0; i < 2; ++i)
    {
        CGrooveEvent* pSlice = new CGrooveEvent;
        pSlice->AttachWave(pClip->GetWave(), 0);
        pSlice->SetStart(1920 * i, GROOVE_UNIT_TICKS);
        pSlice->SetLength(1920, GROOVE_UNIT_TICKS);
        pSlice->SetOverview(i * kPoints / 2, kPoints / 2);
        ASSERT_EQ(S_OK, pClip->InsertAt(pClip->GetEventCount(), pSlice));
    }
    paint();
    EXPECT_GT(count(crFrame, 0, 1), rc.Width() / 2);
    // Each channel's half holds waveform ink around its middle line, up to the clip's end.
    const int e = rc.Height() / 4;
    const int xEnd = std::min<int>(m_pView->TickToClientX(3840), rc.Width() - 2);
    ASSERT_GT(xEnd, 20);
    int nTop = 0;
    int nBottom = 0;
    for (int x = 2; x < xEnd - 2; ++x)
    {
        nTop += HeadlessGetPixel(hWnd, x, e) == crWave ? 1 : 0;
        nBottom += HeadlessGetPixel(hWnd, x, rc.Height() - e) == crWave ? 1 : 0;
    }
    EXPECT_GT(nTop, (xEnd - 4) / 4);
    EXPECT_GT(nBottom, (xEnd - 4) / 4);
    const std::string path = PicturePath("pattern-editor-groove");
    EXPECT_EQ(S_OK, HeadlessSaveWindowPng(hWnd, path.c_str()));

    // The focus brackets: the top-left arm inside the frame while the editor is the active
    // target, gone when another is.
    const COLORREF crFocus = GetSkinColor(143);
    m_pDoc->GetEditContext().SetActiveTarget(nullptr);
    paint();
    const COLORREF crPlain = HeadlessGetPixel(hWnd, 3, 1);
    m_pDoc->GetEditContext().SetActiveTarget(m_pView);
    paint();
    EXPECT_EQ(crFocus, HeadlessGetPixel(hWnd, 3, 1));
    EXPECT_EQ(crFocus, HeadlessGetPixel(hWnd, 0, 4));
    EXPECT_NE(crPlain, crFocus);
    m_pDoc->GetEditContext().SetActiveTarget(nullptr);
    paint();
    EXPECT_EQ(crPlain, HeadlessGetPixel(hWnd, 3, 1));
}

// While the MIDI recorder records into the active pattern, what it has taken is drawn over the
// pattern in the record colour, and in step recording the next step is marked; both go with
// the recording.
TEST_F(PatternEditor, TheRecordersTakeAndNextStepAreDrawnOverThePattern)
{
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    CRecorder* pRecorder = Recorder();
    ASSERT_NE(nullptr, pRecorder);
    ShowKey(70);
    HWND hWnd = m_pView->m_hWnd;
    auto paint = [&] {
        m_pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        HeadlessPumpMessages();
    };
    const POINT pt = At(2880 + 60, 70);
    const COLORREF crRecorded = GetSkinColor(104);
    paint();
    const COLORREF crPlain = HeadlessGetPixel(hWnd, pt.x, pt.y);
    ASSERT_NE(crRecorded, crPlain);

    ASSERT_EQ(S_OK, pRecorder->StartRecording(CRecorder::kPattern));
    CRecBuffer* pBuffer = nullptr;
    ASSERT_EQ(S_OK, pRecorder->FindRecordTarget(pPattern->GetId(), &pBuffer));
    ASSERT_NE(nullptr, pBuffer);
    ASSERT_NE(nullptr, pBuffer->m_pTake);
    CNivoEvent note(NIVO_NOTE);
    note.SetTime(2880);
    note.note.bKey = 70;
    note.note.bVelocity = 90;
    note.note.dwDuration = 480;
    ASSERT_EQ(S_OK, pBuffer->m_pTake->InsertEvent(note, FALSE, nullptr, FALSE, nullptr));
    paint();
    EXPECT_EQ(crRecorded, HeadlessGetPixel(hWnd, pt.x, pt.y));
    ASSERT_EQ(S_OK, pRecorder->AbortRecording());
    paint();
    EXPECT_EQ(crPlain, HeadlessGetPixel(hWnd, pt.x, pt.y));

    // Step recording: the step at the record position is tinted red.
    const POINT step = At(pRecorder->GetStepPosition() + 10, 70);
    const COLORREF crBefore = HeadlessGetPixel(hWnd, step.x, step.y);
    ASSERT_EQ(S_OK, pRecorder->StartRecording(CRecorder::kStep));
    paint();
    const COLORREF crStep = HeadlessGetPixel(hWnd, step.x, step.y);
    EXPECT_GT(GetRValue(crStep), GetRValue(crBefore) > 60 ? GetRValue(crBefore) - 60 : 0);
    EXPECT_LT(GetGValue(crStep), GetGValue(crBefore));
    ASSERT_EQ(S_OK, pRecorder->AbortRecording());
    paint();
    EXPECT_EQ(crBefore, HeadlessGetPixel(hWnd, step.x, step.y));
}

// Pictures: selected notes over the velocity lane (a selected note in its own colour, an
// unselected one in the note colour, the lane's bar under a note tinting the background), and a
// playing step pattern whose current step's cells are outlined in the play colour.
TEST_F(PatternEditor, SelectedNotesWithTheLaneAndAPlayingStepPatternArePainted)
{
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    m_pView->SelectSelectionTool();
    const std::vector<Note> notes = Notes(pPattern);
    ASSERT_GE(notes.size(), 2u);
    int nSelected = -1;
    for (int i = 0; i < pPattern->GetEventCount(); ++i)
    {
        CNivoEvent& e = (*pPattern)[static_cast<size_t>(i)];
        if (e.IsNote() && nSelected < 0)
            nSelected = i;
        e.SetSelected(i == nSelected);
    }
    const CNivoEvent selected = (*pPattern)[static_cast<size_t>(nSelected)];
    CNivoEvent other;
    for (const CNivoEvent& e : *pPattern)
        if (e.IsNote() && !e.IsSelected() && e.note.bKey != selected.note.bKey)
        {
            other = e;
            break;
        }
    ASSERT_TRUE(other.IsNote());
    ShowKey(std::max<int>(selected.note.bKey, other.note.bKey) + 2);
    HWND hWnd = m_pView->m_hWnd;
    auto paint = [&] {
        m_pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        HeadlessPumpMessages();
    };
    paint();
    auto fill = [&](const CNivoEvent& e) {
        const CRect rc = m_pView->NoteRect(e);
        return HeadlessGetPixel(hWnd, rc.left + 2, rc.top + 2);
    };
    EXPECT_EQ(GetSkinColor(104), fill(selected));
    EXPECT_EQ(GetSkinColor(89), fill(other));
    // The lane's bar under the selected note, near the grid's bottom: gone when the note's
    // velocity is the least.
    CRect rcClient;
    m_pView->GetClientRect(&rcClient);
    const CRect rcNote = m_pView->NoteRect(selected);
    const int yLane = rcClient.bottom - 14;
    ASSERT_GT(yLane, rcNote.bottom);
    const COLORREF crBar = HeadlessGetPixel(hWnd, rcNote.left + 2, yLane);
    const BYTE bVelocity = selected.note.bVelocity;
    (*pPattern)[static_cast<size_t>(nSelected)].note.bVelocity = 1;
    paint();
    EXPECT_NE(crBar, HeadlessGetPixel(hWnd, rcNote.left + 2, yLane));
    (*pPattern)[static_cast<size_t>(nSelected)].note.bVelocity = bVelocity;
    paint();
    // The selected note's bar is edged on its right.
    ASSERT_GT(rcNote.right - rcNote.left, 6);
    EXPECT_NE(crBar, HeadlessGetPixel(hWnd, rcNote.right - 1, yLane)) << "the bar's right edge";
    EXPECT_EQ(crBar, HeadlessGetPixel(hWnd, rcNote.right - 3, yLane));
    EXPECT_EQ(S_OK, HeadlessSaveWindowPng(hWnd, PicturePath("pattern-editor-selected").c_str()));

    // A step pattern playing in its loop at its third step.
    CPattern* pSteps = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pSteps, PATTERN_STEP));
    ASSERT_EQ(S_OK, pSteps->SetDuration(3840));
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pSteps->GetId(), nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();
    CTransport* pTransport = GetTransport();
    const PreviewAt preview(pTransport, 2 * 240 + 100);
    ASSERT_TRUE(preview.On());
    m_pView->UpdatePlayPosition(::GetTickCount() + 1000);
    ASSERT_EQ(2 * 240 + 100, m_pView->GetPlayPosition());
    paint();
    const int nRow = m_pView->GetTopRow() + 2;
    const int y = m_pView->RowToClientY(nRow) + 3;
    EXPECT_EQ(GetSkinColor(99), HeadlessGetPixel(hWnd, m_pView->TickToClientX(2 * 240) + 1, y)) << "the playing step";
    EXPECT_EQ(GetSkinColor(98), HeadlessGetPixel(hWnd, m_pView->TickToClientX(5 * 240) + 1, y)) << "another step";
    EXPECT_EQ(S_OK, HeadlessSaveWindowPng(hWnd, PicturePath("pattern-editor-steps-playing").c_str()));
}

// A step pattern's steps in the grid: while it plays in preview at twice the step length
// (multiplier 9), the step highlighted is the one sounding, the played time halved into the
// pattern's steps; a legato note reaches into the next step, outlined and joined in its colour,
// which a note without legato does not.
TEST_F(PatternEditor, AStepPatternShowsTheStepThatSoundsAndItsLegatoNotes)
{
    CPattern* pSteps = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pSteps, PATTERN_STEP));
    ASSERT_EQ(S_OK, pSteps->SetDuration(3840));
    ASSERT_EQ(S_OK, pSteps->SetStepMult(9));
    const int nKey = 60;
    for (LONG t : {0L, 1440L})
    {
        CNivoEvent note(NIVO_NOTE);
        note.SetTime(t);
        note.note.bKey = static_cast<BYTE>(nKey);
        note.note.bVelocity = 100;
        note.note.dwDuration = 240;
        note.note.bGate = t == 0 ? 0xF1 : 0xF0;
        ASSERT_TRUE(SUCCEEDED(pSteps->InsertEvent(note, FALSE, nullptr, FALSE, nullptr)));
    }
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pSteps->GetId(), nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();
    ShowKey(nKey + 3);
    CTransport* pTransport = GetTransport();
    // 2000 ticks of played time are 1000 of the pattern's own: its fifth step (960 to 1200).
    const PreviewAt preview(pTransport, 2000);
    ASSERT_TRUE(preview.On());
    m_pView->UpdatePlayPosition(::GetTickCount() + 1000);
    ASSERT_EQ(2000, m_pView->GetPlayPosition());
    m_pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HeadlessPumpMessages();
    const HWND hWnd = m_pView->m_hWnd;
    const int yRow = m_pView->RowToClientY(127 - (nKey - 2)) + 3;
    EXPECT_EQ(GetSkinColor(99), HeadlessGetPixel(hWnd, m_pView->TickToClientX(960) + 1, yRow)) << "the step that sounds";
    EXPECT_EQ(GetSkinColor(98), HeadlessGetPixel(hWnd, m_pView->TickToClientX(1920) + 1, yRow)) << "the played time's step";

    // The legato note's next step: its top edge in the note's colour; none after the other note.
    const COLORREF crNote = GetSkinColor(89);
    const int yTop = m_pView->RowToClientY(127 - nKey) + 1;
    EXPECT_EQ(crNote, HeadlessGetPixel(hWnd, m_pView->TickToClientX(240 + 120), yTop)) << "the legato's outline";
    EXPECT_NE(crNote, HeadlessGetPixel(hWnd, m_pView->TickToClientX(1680 + 120), yTop)) << "no legato";
    EXPECT_EQ(S_OK, HeadlessSaveWindowPng(hWnd, PicturePath("PatternEditorStepLegato").c_str()));
}

// A groove clip in the controller lane's slice envelopes: each slice a bar from the lane's
// middle to its gain (half of it at the top), pan or pitch, over the slice's span; and the lines
// of the keyboard column's level scale across the grid.
TEST_F(PatternEditor, AGrooveClipsSliceEnvelopeBarsAndLevelLines)
{
    CPattern* pGroove = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pGroove, PATTERN_GROOVE));
    LONG lTake = 0;
    ASSERT_EQ(S_OK, GetAudioTransport()->SampleToTick(44100, &lTake));
    CGrooveClip* pClip = NewOneSliceClip(pGroove, lTake);
    ASSERT_NE(nullptr, pClip);
    pClip->SetSliced(1);
    // A second slice of the same take: the clip's two slices side by side.
    CGrooveEvent* pSecond = new CGrooveEvent;
    pSecond->AttachWave(pClip->GetWave(), 0);
    pSecond->SetStart(lTake, GROOVE_UNIT_TICKS);
    pSecond->SetLength(lTake, GROOVE_UNIT_TICKS);
    pSecond->SetOverview(0, 400);
    ASSERT_EQ(S_OK, pClip->InsertAt(1, pSecond));
    pClip->GetEvent(0)->SetGain(2.0f);   // the lane's top
    pClip->GetEvent(1)->SetGain(0.5f);   // a quarter of the lane
    pGroove->SetDuration(2 * lTake);
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pGroove->GetId(), nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();
    m_pView->SelectSelectionTool();
    const HWND hWnd = m_pView->m_hWnd;
    CRect rc;
    m_pView->GetClientRect(&rc);
    auto picture = [&] {
        m_pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        HeadlessPumpMessages();
        std::vector<COLORREF> out;
        for (int y = 0; y < rc.Height(); ++y)
            for (int x = 0; x < rc.Width(); ++x)
                out.push_back(HeadlessGetPixel(hWnd, x, y));
        return out;
    };
    m_pView->SetLaneKind(4, FALSE);
    m_pView->SetLaneParam(128);  // velocities: nothing to show over a groove clip
    const std::vector<COLORREF> plain = picture();
    m_pView->SetLaneKind(5, FALSE);
    m_pView->SetLaneParam(512);
    ASSERT_EQ(static_cast<LONG>(0x7FFFFFFE), m_pView->GetLaneEventType());
    const std::vector<COLORREF> gains = picture();
    const CRect rcLane = m_pView->GetLaneRect();
    const int yMiddle = rcLane.CenterPoint().y;
    auto changed = [&](LONG lTick, int y) {
        const size_t i = static_cast<size_t>(y) * static_cast<size_t>(rc.Width()) + static_cast<size_t>(m_pView->TickToClientX(lTick));
        return plain[i] != gains[i];
    };
    // The first slice from the middle up to the top, the second from below the middle down to a
    // quarter of the lane.
    EXPECT_TRUE(changed(lTake / 2, rcLane.top + 3));
    EXPECT_TRUE(changed(lTake / 2, yMiddle - 3));
    EXPECT_FALSE(changed(lTake / 2, yMiddle + 3));
    EXPECT_FALSE(changed(lTake + lTake / 2, yMiddle - 3));
    EXPECT_TRUE(changed(lTake + lTake / 2, yMiddle + 3));
    EXPECT_FALSE(changed(lTake + lTake / 2, rcLane.bottom - 3));

    // The level scale's lines: its marks' rows in the grid pen's colour across the grid.
    std::vector<int> marks;
    ASSERT_EQ(S_OK, m_pSplitter->GetKbdView()->GetLevelMarks(&marks));
    ASSERT_GE(marks.size(), 5u);
    ASSERT_GE(marks[0], 0);
    const int xQuiet = m_pView->TickToClientX(2 * lTake) + 10;  // past the clip's end
    ASSERT_LT(xQuiet, rc.Width() - 2);
    int nLines = 0;
    for (size_t k = 0; k < marks.size() && marks[k] >= 0; ++k)
        nLines += plain[static_cast<size_t>(marks[k]) * static_cast<size_t>(rc.Width()) + static_cast<size_t>(xQuiet)] !=
                          plain[static_cast<size_t>(marks[k] + 2) * static_cast<size_t>(rc.Width()) + static_cast<size_t>(xQuiet)]
                      ? 1
                      : 0;
    EXPECT_GE(nLines, 4) << "the level lines stand out of the background";
}

// The editor's frame and empty background come from its pictures: a dark border on the left,
// right and bottom of the inner splitter around the grid, and the two-tone background tile in
// the empty state.
TEST_F(PatternEditor, TheFrameAndTheEmptyBackgroundArePainted)
{
    ASSERT_NE(nullptr, Activate());
    CWnd* pInner = m_pView->GetParent();
    ASSERT_NE(nullptr, pInner);
    pInner->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    HeadlessPumpMessages();
    CRect rc;
    pInner->GetClientRect(&rc);
    auto dark = [](COLORREF cr) { return GetRValue(cr) < 0x60 && GetGValue(cr) < 0x60 && GetBValue(cr) < 0x60; };
    const HWND hInner = pInner->m_hWnd;
    EXPECT_TRUE(dark(HeadlessGetPixel(hInner, 3, rc.Height() / 2))) << std::hex << HeadlessGetPixel(hInner, 3, rc.Height() / 2);
    EXPECT_TRUE(dark(HeadlessGetPixel(hInner, rc.Width() - 3, rc.Height() / 2)));
    EXPECT_TRUE(dark(HeadlessGetPixel(hInner, rc.Width() / 2, rc.Height() - 3)));
    EXPECT_FALSE(dark(HeadlessGetPixel(hInner, 18, rc.Height() / 2))) << "the edge shades lighter toward the grid";
    // Under the keyboard column, where the hidden bar lies: painted again after every layout of
    // the window, whatever covered it.
    {
        HWND hBar = ::GetDlgItem(hInner, AFX_IDW_HSCROLL_FIRST);
        ASSERT_NE(nullptr, hBar);
        CRect rcBar;
        ::GetWindowRect(hBar, &rcBar);
        pInner->ScreenToClient(&rcBar);
        ASSERT_FALSE(rcBar.IsRectEmpty());
        const CPoint at = rcBar.CenterPoint();
        const COLORREF crTile = HeadlessGetPixel(hInner, at.x, at.y);
        if (CDC* pDC = pInner->GetDC())
        {
            pDC->FillSolidRect(&rcBar, RGB(255, 0, 255));
            pInner->ReleaseDC(pDC);
        }
        ASSERT_EQ(RGB(255, 0, 255), HeadlessGetPixel(hInner, at.x, at.y));
        m_pSplitter->RecalcLayout();
        HeadlessPumpMessages();
        EXPECT_EQ(crTile, HeadlessGetPixel(hInner, at.x, at.y));
    }

    ASSERT_EQ(S_OK, Model()->SetActivePattern(-1, nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    m_pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HeadlessPumpMessages();
    const HWND hWnd = m_pView->m_hWnd;
    const COLORREF a = HeadlessGetPixel(hWnd, 1, 1);
    const COLORREF b = HeadlessGetPixel(hWnd, 5, 1);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, HeadlessGetPixel(hWnd, 9, 1));
    EXPECT_EQ(b, HeadlessGetPixel(hWnd, 1, 5));
    EXPECT_FALSE(dark(a));
    EXPECT_FALSE(dark(b));
    const std::string path = PicturePath("pattern-editor-empty");
    EXPECT_EQ(S_OK, HeadlessSaveWindowPng(hWnd, path.c_str()));
}

// Automation on a groove pattern whose lane snaps to its slices: a drag across the clip writes
// one event at each slice start and none between, as one command; without the slice snap the
// automation tool paints as everywhere.
TEST_F(PatternEditor, AutomationOnSnappedSlicesIsOneEventPerSliceStart)
{
    CPattern* pGroove = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pGroove, PATTERN_GROOVE));
    CGrooveClipManager* pManager = GetTransport()->GetGrooveClipManager();
    ASSERT_NE(nullptr, pManager);
    CGrooveClip* pClip = pManager->FindClip(static_cast<ULONG>(pGroove->GetId()));
    if (!pClip)
    {
        ASSERT_EQ(S_OK, pManager->NewClip(static_cast<ULONG>(pGroove->GetId()), &pClip));
    }
    pClip->ClearEvents(FALSE, nullptr);
    for (int i = 0; i < 4; ++i)
    {
        CGrooveEvent* pSlice = new CGrooveEvent;
        pSlice->SetStart(960 * i, GROOVE_UNIT_TICKS);
        pSlice->SetLength(960, GROOVE_UNIT_TICKS);
        pSlice->SetIndex(i);
        pClip->push_back(pSlice);
    }
    pGroove->SetDuration(3840);
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pGroove->GetId(), nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();
    m_pView->SetLaneKind(1, FALSE);
    m_pView->SetLaneParam(600);
    m_pView->SelectAutomationTool();
    m_pSplitter->GetHScrollMgr().SetZoom(0.25);
    HeadlessPumpMessages();
    CSnapper* pSnapper = m_pView->GetActiveSnapper();
    ASSERT_NE(nullptr, pSnapper);
    pSnapper->SetGrid(CTimeGrid::kSlice);
    pSnapper->SetSnapOn(TRUE);
    ASSERT_TRUE(m_pView->IsSnappingToSlices());
    CRect rc;
    m_pView->GetClientRect(&rc);
    auto times = [&] {
        std::vector<LONG> out;
        for (int i = 0; i < pGroove->GetEventCount(); ++i)
            if ((*pGroove)[static_cast<size_t>(i)].GetKind() == NIVO_AUTOMATION)
                out.push_back((*pGroove)[static_cast<size_t>(i)].GetTime());
        return out;
    };
    const int y = rc.Height() / 2;
    Drag(POINT{m_pView->TickToClientX(100), y}, POINT{m_pView->TickToClientX(3800), y}, false, 16);
    EXPECT_EQ((std::vector<LONG>{0, 960, 1920, 2880}), times());
    EXPECT_EQ(m_nHistory + 1, History());
    Undo();
    EXPECT_TRUE(times().empty());

    // On a sixteenth-note grid the automation tool's own painting writes between the slices.
    pSnapper->SetGrid(CTimeGrid::kSixteenthNote);
    ASSERT_FALSE(m_pView->IsSnappingToSlices());
    // Pressed away from the first press, so that a quick machine does not make the two presses
    // one double click.
    Drag(POINT{m_pView->TickToClientX(300), y}, POINT{m_pView->TickToClientX(3800), y}, false, 16);
    const std::vector<LONG> grid = times();
    EXPECT_TRUE(std::any_of(grid.begin(), grid.end(), [](LONG t) { return t % 960 != 0; })) << grid.size();
    EXPECT_EQ(m_nHistory + 1, History());
    Undo();
}


// The flat bars beside the grid: a press on an arrow scrolls the grid by a step (the time bar a
// quarter note, the row bar a row); a zoom drag on the time bar marks its anchor tick in the grid
// with an XOR line while it lasts; and the grid draws its frame's edge only along a hidden bar.
TEST_F(PatternEditor, TheFlatBarsScrollTheGridMarkTheZoomAnchorAndAHiddenBarLeavesAnEdge)
{
    ASSERT_NE(nullptr, Activate());
    CPSEQBlackSplitterWnd& inner = m_pSplitter->GetInnerSplitter();
    COurScrollBar* pTime = inner.GetPaneScrollBar(0, 1);
    COurScrollBar* pRows = inner.GetPaneScrollBar(1, 1);
    ASSERT_NE(nullptr, pTime);
    ASSERT_NE(nullptr, pRows);
    EXPECT_TRUE(m_pSplitter->IsPaneScrollBarVisible(0));
    EXPECT_TRUE(m_pSplitter->IsPaneScrollBarVisible(1));
    EXPECT_FALSE(m_pSplitter->IsPaneScrollBarVisible(2));
    // Under the keyboard column and beside the ruler no bar shows.
    ASSERT_NE(nullptr, inner.GetPaneScrollBar(0, 0));
    EXPECT_FALSE(inner.GetPaneScrollBar(0, 0)->IsWindowVisible());
    EXPECT_FALSE(inner.GetPaneScrollBar(1, 0)->IsWindowVisible());

    CHScrollZoomMgr<LONG>& time = m_pSplitter->GetHScrollMgr();
    time.SetZoom(1.0);  // a quarter note fills the width: the pattern is many pages long
    const int nCode = SB_THUMBTRACK;
    CRect rc;
    m_pView->GetClientRect(&rc);
    time.OnScroll(&nCode, 0, rc.Width(), time.GetRange());
    ShowKey(100);
    HeadlessPumpMessages();
    ASSERT_EQ(0, time.GetPosition());
    ASSERT_GT(time.GetRange(), time.GetPage());
    const int nTop = m_pSplitter->GetVScrollMgr().GetTop();
    const int x960 = m_pView->TickToClientX(960);
    auto click = [](CWnd* pBar, CPoint pt) {
        pBar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        pBar->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
        HeadlessPumpMessages();
    };
    click(pTime, pTime->GetSecondArrowRect().CenterPoint());
    EXPECT_EQ(960, time.GetPosition());
    EXPECT_EQ(0, m_pView->TickToClientX(960)) << "the grid moved with the bar, from x " << x960;
    click(pRows, pRows->GetSecondArrowRect().CenterPoint());
    EXPECT_EQ(nTop + 1, m_pSplitter->GetVScrollMgr().GetTop());
    click(pTime, pTime->GetFirstArrowRect().CenterPoint());
    EXPECT_EQ(0, time.GetPosition());

    const HWND hWnd = m_pView->m_hWnd;
    auto paint = [&] {
        m_pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        HeadlessPumpMessages();
    };
    // The zoom anchor's line: there during the zoom drag, gone after.
    paint();
    const int y = rc.Height() / 2;
    std::vector<COLORREF> before;
    for (int x = 0; x < rc.Width(); ++x)
        before.push_back(HeadlessGetPixel(hWnd, x, y));
    const CPoint handle = pTime->GetZoomHandleRect().CenterPoint();
    pTime->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(handle.x, handle.y));
    paint();
    const int xAnchor = m_pView->TickToClientX(pTime->GetZoomTime());
    ASSERT_GT(xAnchor, 0);
    ASSERT_LT(xAnchor, rc.Width());
    int nChanged = 0;
    for (int x = 0; x < rc.Width(); ++x)
        nChanged += HeadlessGetPixel(hWnd, x, y) != before[static_cast<size_t>(x)] ? 1 : 0;
    EXPECT_EQ(1, nChanged);
    EXPECT_NE(before[static_cast<size_t>(xAnchor)], HeadlessGetPixel(hWnd, xAnchor, y));
    pTime->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(handle.x, handle.y));
    HeadlessPumpMessages();
    m_pSplitter->GetHScrollMgr().SetZoom(1.0);
    time.OnScroll(&nCode, 0, rc.Width(), time.GetRange());
    paint();
    for (int x = 0; x < rc.Width(); ++x)
        ASSERT_EQ(before[static_cast<size_t>(x)], HeadlessGetPixel(hWnd, x, y)) << "x " << x;

    // The frame's right and bottom edges follow the bars.
    const COLORREF crFrame = GetSkinColor(108);
    auto edges = [&] {
        paint();
        m_pView->GetClientRect(&rc);
        int nBottom = 0;
        int nRight = 0;
        for (int x = 0; x < rc.Width(); ++x)
            nBottom += HeadlessGetPixel(hWnd, x, rc.Height() - 1) == crFrame ? 1 : 0;
        for (int yy = 1; yy < rc.Height(); ++yy)
            nRight += HeadlessGetPixel(hWnd, rc.Width() - 1, yy) == crFrame ? 1 : 0;
        return std::pair<bool, bool>(nBottom > rc.Width() * 3 / 4, nRight > rc.Height() * 3 / 4);
    };
    EXPECT_EQ(std::make_pair(false, false), edges());
    m_pSplitter->ShowPaneScrollBar(0, FALSE);
    EXPECT_FALSE(m_pSplitter->IsPaneScrollBarVisible(0));
    EXPECT_EQ(std::make_pair(true, false), edges());
    m_pSplitter->ShowPaneScrollBar(1, FALSE);
    EXPECT_EQ(std::make_pair(true, true), edges());
    m_pSplitter->ShowPaneScrollBar(0, TRUE);
    m_pSplitter->ShowPaneScrollBar(1, TRUE);
    EXPECT_TRUE(m_pSplitter->IsPaneScrollBarVisible(0));
    EXPECT_EQ(std::make_pair(false, false), edges());
}

// An audio pattern: while its overview is being built the grid waits for it; the frame's
// waveform hint once it is ready repaints the grid with the whole take across the width, and
// the take keeps to the width at any horizontal zoom.
TEST_F(PatternEditor, AnAudioPatternShowsItsWholeWaveformOnceTheOverviewIsReady)
{
    const std::string folder = TestEnvironment::ScratchDir() + "/pattern-editor-audio";
    shelltest::ManualOverviews overviews(folder);
    const std::string take = folder + "/take.wav";
    std::filesystem::copy_file(TestEnvironment::DataDir() + "/views/pattern-take.wav", take,
                               std::filesystem::copy_options::overwrite_existing);

    CPattern* pAudio = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pAudio, PATTERN_AUDIO));
    ASSERT_EQ(S_OK, pAudio->LoadAudioFile(CString(WindowsPathFromHost(take.c_str()).c_str())));
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pAudio->GetId(), nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();
    CRect rc;
    m_pView->GetClientRect(&rc);
    const HWND hWnd = m_pView->m_hWnd;
    const COLORREF crWave = GetSkinColor(89);
    // The columns holding waveform ink, between the frame's edges.
    auto inkedColumns = [&](int* pFirst, int* pLast) {
        int n = 0;
        *pFirst = -1;
        *pLast = -1;
        for (int x = 1; x < rc.Width() - 1; ++x)
        {
            bool bInk = false;
            for (int y = 2; y < rc.Height() - 2 && !bInk; ++y)
                bInk = HeadlessGetPixel(hWnd, x, y) == crWave;
            if (!bInk)
                continue;
            ++n;
            *pFirst = *pFirst < 0 ? x : *pFirst;
            *pLast = x;
        }
        return n;
    };
    auto paint = [&] {
        m_pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        HeadlessPumpMessages();
    };
    paint();
    CAudEventDrawer* pDrawer = GetAudEventDrawer();
    ASSERT_NE(nullptr, pDrawer);
    EXPECT_TRUE(pDrawer->HasPendingPictures()) << "the overview is not built yet";
    EXPECT_FALSE(pDrawer->HasPictureFor(static_cast<WORD>(pAudio->GetId())));

    // The overview built; the frame's refresh tick tells the views, and the grid repaints by
    // itself.
    EXPECT_TRUE(overviews.Finish(m_pFrame));
    int nFirst = 0;
    int nLast = 0;
    EXPECT_GT(inkedColumns(&nFirst, &nLast), rc.Width() * 3 / 4);
    EXPECT_LE(nFirst, 3);
    EXPECT_GE(nLast, rc.Width() - 5);
    EXPECT_EQ(S_OK, HeadlessSaveWindowPng(hWnd, PicturePath("pattern-editor-audio").c_str()));

    // Zoomed far in or out, the whole take still spans the width.
    for (double dZoom : {8.0, 0.001})
    {
        m_pSplitter->GetHScrollMgr().SetZoom(dZoom);
        paint();
        EXPECT_GT(inkedColumns(&nFirst, &nLast), rc.Width() * 3 / 4) << "zoom " << dZoom;
        EXPECT_LE(nFirst, 3) << "zoom " << dZoom;
        EXPECT_GE(nLast, rc.Width() - 5) << "zoom " << dZoom;
    }
}

// A groove clip that plays its take in real time (not synced to the tempo, or synced at its
// start only) is drawn where its audio sounds: its frames placed through the tempo map, not
// along its slice's length in ticks, which a tempo-synced clip follows.

TEST_F(PatternEditor, AnUnslicedGrooveClipIsDrawnInRealTime)
{
    CPattern* pGroove = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pGroove, PATTERN_GROOVE));
    // Where the take's last frame sounds, and a slice claiming three times as many ticks.
    constexpr INT32 kFrames = 44100;
    LONG lTakeTicks = 0;
    ASSERT_EQ(S_OK, GetAudioTransport()->SampleToTick(kFrames, &lTakeTicks));
    ASSERT_GT(lTakeTicks, 0);
    CGrooveClip* pClip = NewOneSliceClip(pGroove, 3 * lTakeTicks);
    ASSERT_NE(nullptr, pClip);
    pGroove->SetDuration(3 * lTakeTicks);
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pGroove->GetId(), nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();
    CRect rc;
    m_pView->GetClientRect(&rc);
    CHScrollZoomMgr<LONG>& time = m_pSplitter->GetHScrollMgr();
    time.SetZoom(time.ZoomToFit(4 * lTakeTicks));
    const int nCode = SB_THUMBTRACK;
    time.OnScroll(&nCode, 0, rc.Width(), time.GetRange());
    HeadlessPumpMessages();
    const int xTake = m_pView->TickToClientX(lTakeTicks);
    const int xSlice = std::min<int>(m_pView->TickToClientX(3 * lTakeTicks), rc.Width() - 2);
    ASSERT_GT(xTake, 40);
    ASSERT_GT(xSlice, xTake + 40);

    const HWND hWnd = m_pView->m_hWnd;
    const COLORREF crWave = GetSkinColor(89);
    const int y = rc.Height() / 2;  // the middle line of a mono clip
    auto inked = [&](int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            n += HeadlessGetPixel(hWnd, x, y) == crWave ? 1 : 0;
        return n;
    };
    struct Case
    {
        INT32 nSliced;
        INT32 nStartOnly;
        bool bRealTime;
    };
    for (const Case& c : {Case{0, 0, true}, Case{1, 0, false}, Case{1, 1, true}, Case{0, 1, true}})
    {
        pClip->SetSliced(c.nSliced);
        pClip->SetStartOnly(c.nStartOnly);
        m_pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        HeadlessPumpMessages();
        const int nTake = inked(2, xTake - 2);
        const int nBeyond = inked(xTake + 3, xSlice - 2);
        SCOPED_TRACE(testing::Message() << "synced " << c.nSliced << ", start only " << c.nStartOnly << ": " << nTake
                                        << " inked up to x " << xTake << ", " << nBeyond << " up to x " << xSlice);
        EXPECT_GT(nTake, (xTake - 4) / 2);
        if (c.bRealTime)
            EXPECT_EQ(0, nBeyond);
        else
            EXPECT_GT(nBeyond, (xSlice - xTake - 5) / 2);
    }
}

// A clip drawn in real time shows the loop pass that sounds: while the pattern plays in preview
// and its position wraps into a pass at half the tempo, the grid is drawn again with the take
// over half the ticks; while the position moves on within a pass nothing is redrawn but the line.
TEST_F(PatternEditor, ARealTimeGrooveClipIsDrawnAgainForEachLoopPass)
{
    CPattern* pGroove = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pGroove, PATTERN_GROOVE));
    LONG lTake = 0;
    ASSERT_EQ(S_OK, GetAudioTransport()->SampleToTick(44100, &lTake));
    ASSERT_GT(lTake, 0);
    CGrooveClip* pClip = NewOneSliceClip(pGroove, lTake);
    ASSERT_NE(nullptr, pClip);
    pClip->SetSliced(0);
    pGroove->SetDuration(lTake);
    // An instance well after the song's own clips, made the active one; the second pass of its
    // loop plays at half the tempo.
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(0, &pTrack));
    const LONG lStart = 8 * lTake;
    CPatternInstance instance(pGroove);
    instance.MoveTo(lStart);
    ASSERT_EQ(S_OK, pTrack->AddPatternInstance(instance, FALSE, nullptr));
    DWORD dwInstance = 0;
    for (int i = 0; pTrack->GetTimelineInstance(i); ++i)
        if (pTrack->GetTimelineInstance(i)->GetPatternId() == pGroove->GetId())
            dwInstance = pTrack->GetTimelineInstance(i)->GetInstanceId();
    ASSERT_NE(0u, dwInstance);
    Model()->SetActivePatternInstanceNoUndo(static_cast<LONG>(dwInstance));
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pGroove->GetId(), nullptr));
    const int nTempo = Model()->GetTempoMap().TempoAtTick(lStart);
    ASSERT_TRUE(SUCCEEDED(Model()->SetSongTempoAt(lStart + lTake, nTempo / 2, FALSE, nullptr)));
    LONG lSecondPassEnd = 0;
    ASSERT_EQ(S_OK, GetAudioTransport()->SampleToTick(10 * 44100, &lSecondPassEnd));
    ASSERT_EQ(lStart + lTake + lTake / 2, lSecondPassEnd) << "the transport follows the tempo change";
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();
    CRect rc;
    m_pView->GetClientRect(&rc);
    CHScrollZoomMgr<LONG>& time = m_pSplitter->GetHScrollMgr();
    time.SetZoom(time.ZoomToFit(lTake * 5 / 4));
    const int nCode = SB_THUMBTRACK;
    time.OnScroll(&nCode, 0, rc.Width(), time.GetRange());
    HeadlessPumpMessages();
    const int xHalf = m_pView->TickToClientX(lTake / 2);
    const int xTake = m_pView->TickToClientX(lTake);
    ASSERT_GT(xTake, xHalf + 40);

    const HWND hWnd = m_pView->m_hWnd;
    const COLORREF crWave = GetSkinColor(89);
    const int y = rc.Height() / 2;
    // Ink on the middle line between two x, leaving out the play line's column.
    auto inked = [&](int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            if (x != m_pView->TickToClientX(m_pView->GetPlayPosition()))
                n += HeadlessGetPixel(hWnd, x, y) == crWave ? 1 : 0;
        return n;
    };
    CTransport* pTransport = GetTransport();
    const PreviewAt preview(pTransport);
    ASSERT_TRUE(preview.On());
    DWORD dwNow = 1000;
    auto tickAt = [&](LONG lTick) {
        ASSERT_EQ(S_OK, pTransport->Locate(lTick));
        dwNow += 40;
        m_pView->UpdatePlayPosition(dwNow);
        HeadlessPumpMessages();
    };
    // The first pass, at 120 BPM: the take over the whole pattern.
    tickAt(lStart + lTake / 4);
    m_pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HeadlessPumpMessages();
    const int nFirstPass = inked(xHalf + 3, xTake - 3);
    EXPECT_GT(nFirstPass, (xTake - xHalf - 6) / 2);
    tickAt(lStart + lTake / 2);
    EXPECT_EQ(nFirstPass, inked(xHalf + 3, xTake - 3));
    // The second pass: the same second of audio now spans half the ticks.
    tickAt(lStart + lTake + lTake / 8);
    EXPECT_EQ(lTake / 8, m_pView->GetPlayPosition());
    EXPECT_GT(inked(3, xHalf - 3), (xHalf - 6) / 2);
    EXPECT_EQ(0, inked(xHalf + 3, xTake - 3));
}

// The row manager posts WM_SIZE with the size the grid had when it scrolled; one that arrives
// after the grid was sized again leaves the time scale at the grid's own width.
TEST_F(PatternEditor, ALateSizeMessageLeavesTheTimeScaleAtTheGridsWidth)
{
    ASSERT_NE(nullptr, Activate());
    CRect rc;
    m_pView->GetClientRect(&rc);
    ASSERT_GT(rc.Width(), 200);
    CHScrollZoomMgr<LONG>& time = m_pSplitter->GetHScrollMgr();
    const LONG lBeat = m_pView->TickToClientX(960) - m_pView->TickToClientX(0);
    m_pView->PostMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.Width() / 4, rc.Height()));
    HeadlessPumpMessages();
    EXPECT_EQ(rc.Width(), time.GetVisibleExtent());
    EXPECT_EQ(lBeat, m_pView->TickToClientX(960) - m_pView->TickToClientX(0));
}

// The velocity lane, as the automation mode shows it over the grid: each note's bar stands from
// the lane's bottom to the height of its velocity, in skin colour 91 blended over the background,
// a selected note's in 92 with its right edge drawn; a bar's height is read in the pixels as the
// rows where the column through the note differs from the column through no note.
TEST_F(PatternEditor, TheVelocityLaneShowsEachNotesVelocityAsItsBarsHeight)
{
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_MIDI));
    ASSERT_EQ(S_OK, pPattern->SetDuration(3840));
    const int velocities[] = {127, 96, 48, 16};
    for (int i = 0; i < 4; ++i)
    {
        CNivoEvent note(NIVO_NOTE);
        note.SetTime(960 * i);
        note.note.bKey = 127;  // its row above the lane's top
        note.note.bVelocity = static_cast<BYTE>(velocities[i]);
        note.note.dwDuration = 480;
        ASSERT_EQ(S_OK, pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr));
    }
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pPattern->GetId(), nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();
    m_pFrame->SendMessage(WM_COMMAND, 33106, 0);
    ASSERT_EQ(CPatternEditorView::kAutomationMode, m_pView->GetToolMode());
    ASSERT_EQ(128, m_pView->GetLaneParamType());
    // The third note selected (the mode's switch clears the selection).
    int nNote = 0;
    for (CNivoEvent& e : *pPattern)
        e.SetSelected(nNote++ == 2);
    ASSERT_EQ((std::vector<bool>{false, false, true, false}), Selection(pPattern));
    m_pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HeadlessPumpMessages();
    EXPECT_EQ(S_OK, HeadlessSaveWindowPng(m_pView->m_hWnd, PicturePath("pattern-editor-velocity-lane").c_str()));

    const CRect rcLane = m_pView->GetLaneRect();
    ASSERT_GT(rcLane.Height(), 100);
    auto blend = [](COLORREF a, COLORREF b) {
        return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2, (GetBValue(a) + GetBValue(b)) / 2);
    };
    auto near = [](COLORREF a, COLORREF b) {
        return std::abs(GetRValue(a) - GetRValue(b)) <= 3 && std::abs(GetGValue(a) - GetGValue(b)) <= 3 &&
               std::abs(GetBValue(a) - GetBValue(b)) <= 3;
    };
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(velocities[i]);
        // Through the note, a little after its start; through no note, after its end in the same measure.
        const int xIn = m_pView->TickToClientX(960 * i + 100);
        const int xOut = m_pView->TickToClientX(960 * i + 700);
        int nTop = -1;
        int nBottom = -1;
        for (int y = rcLane.top; y < rcLane.bottom + 4; ++y)
            if (HeadlessGetPixel(m_pView->m_hWnd, xIn, y) != HeadlessGetPixel(m_pView->m_hWnd, xOut, y))
            {
                if (nTop < 0)
                    nTop = y;
                nBottom = y;
            }
        EXPECT_NEAR(rcLane.bottom - rcLane.Height() * velocities[i] / 127, nTop, 1);
        EXPECT_EQ(rcLane.bottom - 1, nBottom);
        // The bar's colour over the lane's ground, in the middle of the bar.
        const int y = (nTop + nBottom) / 2;
        const COLORREF crGround = HeadlessGetPixel(m_pView->m_hWnd, xOut, y);
        const COLORREF crBar = HeadlessGetPixel(m_pView->m_hWnd, xIn, y);
        const COLORREF crExpected = blend(crGround, GetSkinColor(i == 2 ? 92 : 91));
        EXPECT_TRUE(near(crExpected, crBar)) << std::hex << crBar << " for " << crExpected;
        // The selected bar's right edge is a line.
        const int xEdge = m_pView->TickToClientX(960 * i + 480) - 1;
        const COLORREF crEdge = HeadlessGetPixel(m_pView->m_hWnd, xEdge, y);
        EXPECT_EQ(i == 2, !near(crEdge, crBar) && !near(crEdge, crGround)) << std::hex << crEdge;
    }
}
