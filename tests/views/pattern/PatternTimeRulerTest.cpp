// The pattern editor's time ruler in the started program, on the data project with the first
// track's pattern active: the pattern end and edit marker dragged with the mouse as input to the
// ruler's window (snapped, unsnapped with Shift, cancelled with Esc), the end one undoable
// command; clicks that start nothing; the now tick wrapping at the played length in preview.

#include "CCommandHistory.h"
#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CSliceMarkerManager.h"
#include "GrooveTestSupport.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvCommand.h"
#include "CMvDocTemplate.h"
#include "CPattern.h"
#include "CPatternEditorSplitter.h"
#include "CPatternEditorView.h"
#include "CPatternInstance.h"
#include "CPatternTimeScaleView.h"
#include "CTabInspectorBar.h"
#include "CTrack.h"
#include "CTransport.h"
#include "IAudioTransport.h"
#include "EngineServices.h"
#include "Headless.h"
#include "PatternEditorOnDataProject.h"
#include "ReferencePicture.h"
#include "ShellTestApp.h"
#include "SkinColors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{
class PatternTimeRuler : public shelltest::PatternEditorOnDataProject
{
protected:
    void SetUp() override
    {
        ShellStartup::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartWithEditor());
        m_pRuler = m_pSplitter->GetTimeRuler();
        ASSERT_NE(nullptr, m_pRuler);
        ASSERT_EQ(m_pSplitter, m_pRuler->GetEditorWindow());
        m_pSplitter->GetNoteSnapper()->SetGrid(CTimeGrid::kQuarterNote);
        m_pSplitter->GetNoteSnapper()->SetSnapOn(TRUE);
    }

    int History() { return GetCommandHistory()->GetPosition(); }

    CPattern* ActivateNew(LONG lType, LONG lLength)
    {
        CPattern* pPattern = nullptr;
        if (FAILED(Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, lType)) || !pPattern)
            return nullptr;
        pPattern->SetDuration(lLength);
        Model()->SetActivePattern(pPattern->GetId(), nullptr);
        m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
        HeadlessPumpMessages();
        return pPattern;
    }

    // A groove pattern of the length, active, over a mono clip of four beats (two seconds at
    // 120 BPM) under its id, drawn slice by slice; its clip.
    CGrooveClip* ActivateGrooveClip(LONG lLength)
    {
        CTransport* pTransport = GetTransport();
        CGrooveClipManager* pManager = pTransport->GetGrooveClipManager();
        CPattern* pGroove = nullptr;
        if (!pManager || FAILED(Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pGroove, PATTERN_GROOVE)))
            return nullptr;
        GrooveTest::ClipPtr source(GrooveTest::MakeClip(pTransport->GetGrooveClipHost(), 88200, 1, 44100,
                                                        [](INT32 i, int) { return (i % 100) / 100.0f; }, 4, 1));
        CGrooveClip* pClip = nullptr;
        if (FAILED(pManager->DuplicateClip(u"loop", source.get(), static_cast<ULONG>(pGroove->GetId()), &pClip)) || !pClip)
            return nullptr;
        pClip->SetBeats(4);
        pGroove->SetDuration(lLength);
        Model()->SetActivePattern(pGroove->GetId(), nullptr);
        m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
        HeadlessPumpMessages();
        m_pSplitter->GetHScrollMgr().SetPosition(0);
        return pClip;
    }

    int XOf(LONG lTick) { return m_pRuler->TickToX(lTick); }
    int Bottom()
    {
        CRect rc;
        m_pRuler->GetClientRect(&rc);
        return rc.bottom;
    }
    LONG TicksPerPixel() { return std::max<LONG>(1, m_pSplitter->PixelsToTicks(1)); }

    LRESULT Send(UINT nMsg, WPARAM wParam, int x, int y)
    {
        return ::SendMessage(m_pRuler->m_hWnd, nMsg, wParam, MAKELPARAM(x, y));
    }
    // A press at a point of the ruler, a walk of moves to another x and, unless bRelease is off,
    // the release; the key flags go with every message.
    void Drag(int x0, int x1, WPARAM keys, bool bRelease = true)
    {
        const int y = Bottom() - 2;
        Send(WM_LBUTTONDOWN, MK_LBUTTON | keys, x0, y);
        for (int i = 1; i <= 4; ++i)
            Send(WM_MOUSEMOVE, MK_LBUTTON | keys, x0 + (x1 - x0) * i / 4, y);
        if (bRelease)
            Send(WM_LBUTTONUP, keys, x1, y);
        HeadlessPumpMessages();
    }

    CPatternTimeScaleView* m_pRuler = nullptr;
};
}

// The pattern end dragged by its flag: snapped to the note grid, or to 240 ticks for a step
// pattern whatever the keys, unsnapped with Shift otherwise, never below 120 ticks; each a
// single undoable change of the length that undo takes back.
TEST_F(PatternTimeRuler, ThePatternEndDragIsSnappedBoundedAndOneUndoableChange)
{
    struct Case
    {
        const char* name;
        LONG type;
        LONG target;     // the tick the pointer is taken to
        WPARAM keys;
        LONG expected;   // -1: the target itself within a pixel, not on the quarter grid
    };
    const Case cases[] = {
        {"MIDI, snapped to the quarter", PATTERN_MIDI, 2 * 960 + 130, 0, 1920},
        {"MIDI with Shift, unsnapped", PATTERN_MIDI, 2 * 960 + 130, MK_SHIFT, -1},
        {"MIDI to the left edge: 120 ticks", PATTERN_MIDI, 0, 0, 120},
        {"step with Shift, still 240 ticks", PATTERN_STEP, 2 * 960 + 130, MK_SHIFT, 2160},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPattern* pPattern = ActivateNew(c.type, 3840);
        ASSERT_NE(nullptr, pPattern);
        m_pSplitter->GetHScrollMgr().SetPosition(0);
        const int nBefore = History();
        const int xFlag = XOf(3840) - 2;
        Drag(xFlag, XOf(c.target) - 2, c.keys);
        EXPECT_EQ(CPatternTimeScaleView::kDragNone, m_pRuler->GetDragKind());
        EXPECT_FALSE(m_pSplitter->GetHScrollMgr().IsTracking());
        const LONG lLength = pPattern->GetDuration();
        if (c.expected >= 0)
            EXPECT_EQ(c.expected, lLength);
        else
        {
            EXPECT_LE(std::labs(lLength - c.target), 2 * TicksPerPixel());
            EXPECT_NE(0, lLength % 960);
        }
        EXPECT_EQ(nBefore + 1, History());
        ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
        EXPECT_EQ(3840, pPattern->GetDuration());
    }
}

// Esc and a lost capture put a dragged end or edit marker back and record nothing; a press on an
// empty part of the ruler starts nothing, leaves no free scrolling and does not move the play
// position; an audio pattern's end does not move.
TEST_F(PatternTimeRuler, CancelledDragsAndClicksThatStartNothingChangeNothing)
{
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    const LONG lLength = pPattern->GetDuration();
    ASSERT_GT(lLength, 960);
    ASSERT_EQ(S_OK, pPattern->SetEditMarker(0));
    m_pSplitter->GetHScrollMgr().SetPosition(0);
    const int nBefore = History();

    struct Case
    {
        const char* name;
        int x;
        UINT nCancel;
    };
    const Case cases[] = {
        {"end, Esc", XOf(lLength) - 2, WM_KEYUP},
        {"end, lost capture", XOf(lLength) - 2, WM_CANCELMODE},
        {"edit marker, Esc", XOf(0) + 1, WM_KEYUP},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Drag(c.x, c.x + 40, 0, false);
        EXPECT_NE(CPatternTimeScaleView::kDragNone, m_pRuler->GetDragKind());
        EXPECT_TRUE(m_pSplitter->GetHScrollMgr().IsTracking());
        if (c.nCancel == WM_KEYUP)
            ::SendMessage(m_pRuler->m_hWnd, WM_KEYUP, VK_ESCAPE, 0);
        else
            ::SendMessage(m_pRuler->m_hWnd, WM_CANCELMODE, 0, 0);
        Send(WM_LBUTTONUP, 0, c.x + 40, Bottom() - 2);
        EXPECT_EQ(CPatternTimeScaleView::kDragNone, m_pRuler->GetDragKind());
        EXPECT_FALSE(m_pSplitter->GetHScrollMgr().IsTracking());
        EXPECT_EQ(lLength, pPattern->GetDuration());
        EXPECT_EQ(0, pPattern->GetEditMarker());
    }
    EXPECT_EQ(nBefore, History());

    // A click between the markers: no drag, no relocation.
    IAudioTransport* pAudio = GetAudioTransport();
    ASSERT_NE(nullptr, pAudio);
    ASSERT_EQ(S_OK, GetTransport()->Locate(0));
    Drag(XOf(lLength / 2), XOf(lLength / 2), 0, false);
    EXPECT_EQ(CPatternTimeScaleView::kDragNone, m_pRuler->GetDragKind());
    EXPECT_FALSE(m_pSplitter->GetHScrollMgr().IsTracking());
    Send(WM_LBUTTONUP, 0, XOf(lLength / 2), Bottom() - 2);
    EXPECT_EQ(0, pAudio->GetPlayPosition(TRUE));
    EXPECT_EQ(nBefore, History());

    // An audio pattern shows no markers and its end does not move.
    CPattern* pAudioPattern = ActivateNew(PATTERN_AUDIO, 3840);
    ASSERT_NE(nullptr, pAudioPattern);
    EXPECT_FALSE(m_pRuler->IsShowingPatternMarkers());
    Drag(XOf(3840) - 2, XOf(960), 0);
    EXPECT_EQ(3840, pAudioPattern->GetDuration());
    EXPECT_EQ(nBefore, History());
}

// A drag of the edit marker and a double click place it directly (it is a view setting, not an
// edit): snapped to the note grid.
TEST_F(PatternTimeRuler, TheEditMarkerFollowsADragAndADoubleClick)
{
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    ASSERT_EQ(S_OK, pPattern->SetEditMarker(0));
    m_pSplitter->GetHScrollMgr().SetPosition(0);
    const int nBefore = History();
    Drag(XOf(0) + 1, XOf(960) + 10, 0);
    EXPECT_EQ(960, pPattern->GetEditMarker());
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, XOf(1920) + 5, Bottom() - 2);
    EXPECT_EQ(1920, pPattern->GetEditMarker());
    EXPECT_EQ(nBefore, History());
}

// In pattern preview the now tick wraps at the pattern's played length: a step pattern's played
// length scales with its rate and modifier, and its now tick is given back in pattern ticks.
TEST_F(PatternTimeRuler, InPreviewTheNowTickWrapsAtThePlayedLength)
{
    CTransport* pTransport = GetTransport();
    struct CModeBack
    {
        CTransport* p;
        ~CModeBack() { p->SetPlayMode(0); }
    } back{pTransport};
    ASSERT_TRUE(SUCCEEDED(pTransport->SetPlayMode(1)));
    ASSERT_EQ(S_OK, pTransport->Locate(20000));

    CPattern* pStep = ActivateNew(PATTERN_STEP, 3840);
    ASSERT_NE(nullptr, pStep);
    ASSERT_EQ(S_OK, pStep->SetStepMult(9));
    ASSERT_EQ(S_OK, pStep->SetStepMod(2));
    // 3840 x 2 (rate 9) x 1.5 (dotted) = 11520 played ticks; 20000 wraps to 8480, which is
    // 8480 / 1.5 / 2 = 2826 pattern ticks.
    EXPECT_EQ(11520, CPatternTimeScaleView::PlayedLength(pStep));
    CPatternTimeScaleView::ResetPatternTickThrottle();
    m_pRuler->OnUpdate(nullptr, 0x800, nullptr);
    EXPECT_EQ(2826, m_pRuler->GetNowTick());

    CPattern* pMidi = Activate();
    ASSERT_NE(nullptr, pMidi);
    CPatternTimeScaleView::ResetPatternTickThrottle();
    m_pRuler->OnUpdate(nullptr, 0x800, nullptr);
    EXPECT_EQ(20000 % pMidi->GetDuration(), m_pRuler->GetNowTick());

    // A long step pattern at the highest rate: the played length is computed in 64 bits and
    // clamped, never wrapped negative.
    ASSERT_EQ(S_OK, pStep->SetDuration(0x40000000));
    ASSERT_EQ(S_OK, pStep->SetStepMod(0));
    EXPECT_EQ(0x7FFFFFFF, CPatternTimeScaleView::PlayedLength(pStep));
}

// A groove clip's slice markers on the ruler: a double click inserts one, a drag of its flag
// moves it and a right click removes it, each one command under its own label that undo takes
// back; a marker at tick 0 has no flag. While another command is open each of them is refused
// and changes nothing: a slice change never happens without its undo.
TEST_F(PatternTimeRuler, SliceMarkerEditsAreOneCommandEachAndRefusedWhileACommandIsOpen)
{
    CTransport* pTransport = GetTransport();
    CGrooveClipManager* pManager = pTransport->GetGrooveClipManager();
    ASSERT_NE(nullptr, pManager);
    CPattern* pGroove = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pGroove, PATTERN_GROOVE));
    // A mono clip of four beats (two seconds at 120 BPM) under the pattern's id, one slice.
    GrooveTest::ClipPtr source(GrooveTest::MakeClip(pTransport->GetGrooveClipHost(), 88200, 1, 44100,
                                                    [](INT32 i, int) { return (i % 100) / 100.0f; }, 4, 1));
    CGrooveClip* pClip = nullptr;
    ASSERT_EQ(S_OK, pManager->DuplicateClip(u"loop", source.get(), static_cast<ULONG>(pGroove->GetId()), &pClip));
    pClip->SetBeats(4);
    ASSERT_EQ(S_OK, pGroove->SetDuration(3840));
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pGroove->GetId(), nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();
    m_pSplitter->GetHScrollMgr().SetPosition(0);
    CSliceMarkerManager& markers = pClip->GetMarkerManager();
    auto manualTicks = [&]() {
        std::vector<LONG> out;
        for (int i = 0; i < markers.GetMarkerCount(); ++i)
            if (!markers.GetMarker(i).disabled)
                out.push_back(static_cast<LONG>(markers.GetMarker(i).position >> 16));
        return out;
    };
    const std::vector<LONG> before = manualTicks();
    const int y = Bottom() - 2;
    const int nBefore = History();

    // Refused while a command is open: nothing inserted, nothing recorded.
    {
        CMvCommand* pOpen = nullptr;
        ASSERT_EQ(S_OK, CMvCommand::Open(&pOpen, Model(), CString(u"other"), 0));
        Send(WM_LBUTTONDBLCLK, MK_LBUTTON, XOf(1920), y);
        EXPECT_EQ(before, manualTicks());
        pOpen->CancelAndDelete();
    }
    EXPECT_EQ(nBefore, History());

    // Insert at beat 3.
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, XOf(1920), y);
    std::vector<LONG> inserted = before;
    inserted.push_back(1920);
    std::sort(inserted.begin(), inserted.end());
    EXPECT_EQ(inserted, manualTicks());
    ASSERT_EQ(nBefore + 1, History());
    EXPECT_EQ(CString(u"Insert a pattern loop marker"), GetCommandHistory()->GetCommandName(0));
    EXPECT_EQ(CPatternTimeScaleView::kDragSlice + static_cast<int>(std::find(inserted.begin(), inserted.end(), 1920) - inserted.begin()),
              m_pRuler->HitTest(0, CPoint(XOf(1920), y)));

    // Move it about a beat later (unsnapped with Shift: where the pointer is).
    Drag(XOf(1920), XOf(2880), MK_SHIFT);
    const LONG lMoved = m_pSplitter->PixelsToTicks(XOf(2880));
    std::vector<LONG> moved = before;
    moved.push_back(lMoved);
    std::sort(moved.begin(), moved.end());
    EXPECT_EQ(moved, manualTicks());
    ASSERT_EQ(nBefore + 2, History());
    EXPECT_EQ(CString(u"Move a pattern loop marker"), GetCommandHistory()->GetCommandName(0));

    // A right click removes it; refused first while a command is open.
    {
        CMvCommand* pOpen = nullptr;
        ASSERT_EQ(S_OK, CMvCommand::Open(&pOpen, Model(), CString(u"other"), 0));
        Send(WM_RBUTTONUP, 0, XOf(lMoved), y);
        EXPECT_EQ(moved, manualTicks());
        pOpen->CancelAndDelete();
    }
    Send(WM_RBUTTONUP, 0, XOf(lMoved), y);
    EXPECT_EQ(before, manualTicks());
    ASSERT_EQ(nBefore + 3, History());
    EXPECT_EQ(CString(u"Remove a pattern loop marker"), GetCommandHistory()->GetCommandName(0));

    // Undo takes each back in turn.
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(moved, manualTicks());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(inserted, manualTicks());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(before, manualTicks());

    // No flag at tick 0.
    ASSERT_GE(markers.AddMarker(LOOP_MARKER_MANUAL, 0, 0, 0, -1, FALSE, nullptr), 0);
    EXPECT_LT(m_pRuler->HitTest(0, CPoint(XOf(0), y)), CPatternTimeScaleView::kDragSlice);
}

// What the ruler paints: a step pattern's quarters in two shades and its end flag in red; a
// MIDI pattern's edit-marker flag; an audio pattern only the background.
TEST_F(PatternTimeRuler, ThePaintedStepCellsAndMarkerFlags)
{
    CPattern* pStep = ActivateNew(PATTERN_STEP, 3840);
    ASSERT_NE(nullptr, pStep);
    m_pSplitter->GetHScrollMgr().SetPosition(0);
    m_pRuler->Invalidate(FALSE);
    HeadlessPumpMessages();
    const HWND hWnd = m_pRuler->m_hWnd;
    EXPECT_EQ(RGB(202, 205, 218), HeadlessGetPixel(hWnd, (XOf(0) + XOf(960)) / 2, 2));
    EXPECT_EQ(RGB(227, 228, 233), HeadlessGetPixel(hWnd, (XOf(960) + XOf(1920)) / 2, 2));
    EXPECT_EQ(RGB(255, 25, 41), HeadlessGetPixel(hWnd, XOf(3840) - 3, Bottom() - 3));

    CPattern* pMidi = Activate();
    ASSERT_NE(nullptr, pMidi);
    ASSERT_EQ(S_OK, pMidi->SetEditMarker(1920));
    m_pRuler->Invalidate(FALSE);
    HeadlessPumpMessages();
    EXPECT_EQ(RGB(200, 200, 96), HeadlessGetPixel(hWnd, XOf(1920), Bottom() - 3));

    ASSERT_NE(nullptr, ActivateNew(PATTERN_AUDIO, 3840));
    m_pRuler->Invalidate(FALSE);
    HeadlessPumpMessages();
    EXPECT_EQ(m_pRuler->GetBackColor(), HeadlessGetPixel(hWnd, XOf(3840) - 3, Bottom() - 3));
}

// A groove clip's slice flags as the ruler paints them, whole and in parts: a run of markers a
// pixel or two apart (only those at least 3 pixels from the last one drawn get a flag), a
// disabled marker (no flag), a marker at tick 0 (no flag), a marker past the pattern's end, and
// during a drag the picked flag in its selected colours and the dragged one. A repaint of a band
// of the ruler, over whatever the band held, must give the pixels of the whole paint: flags
// across the band's edges and the thinning of the run are the same whichever part is painted.
// The references were made by drawing every marker over the whole ruler.
TEST_F(PatternTimeRuler, SliceFlagsPaintTheSameWholeAndInBands)
{
    CTransport* pTransport = GetTransport();
    CGrooveClipManager* pManager = pTransport->GetGrooveClipManager();
    ASSERT_NE(nullptr, pManager);
    CPattern* pGroove = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pGroove, PATTERN_GROOVE));
    // A mono clip of four beats (two seconds at 120 BPM) under the pattern's id.
    GrooveTest::ClipPtr source(GrooveTest::MakeClip(pTransport->GetGrooveClipHost(), 88200, 1, 44100,
                                                    [](INT32 i, int) { return (i % 100) / 100.0f; }, 4, 1));
    CGrooveClip* pClip = nullptr;
    ASSERT_EQ(S_OK, pManager->DuplicateClip(u"loop", source.get(), static_cast<ULONG>(pGroove->GetId()), &pClip));
    pClip->SetBeats(4);
    // The pattern ends before its audio does: the last marker lies past the end flag.
    ASSERT_EQ(S_OK, pGroove->SetDuration(3360));
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pGroove->GetId(), nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();
    m_pSplitter->GetHScrollMgr().SetPosition(0);
    ASSERT_GT(XOf(960) - XOf(0), 40) << "a beat must be wide enough for the run of markers";

    CSliceMarkerManager& markers = pClip->GetMarkerManager();
    markers.ClearMarkers(FALSE, nullptr);
    const auto at = [&](LONG lTick, INT32 disabled = 0) {
        ASSERT_GE(markers.AddMarker(LOOP_MARKER_MANUAL, static_cast<LONGLONG>(lTick) << 16, disabled, 0, -1, FALSE, nullptr), 0)
            << lTick;
    };
    const LONG lPixel = TicksPerPixel();
    const LONG lRun = 480;
    at(0);
    for (LONG dx : {0, 1, 2, 4, 5, 6, 9, 10, 14})
        at(lRun + dx * lPixel);
    at(960, 1);
    for (LONG lTick : {1200, 1440, 1920, 2400, 2880, 3600})
        at(lTick);
    const int nBottom = Bottom();
    const int y = nBottom - 2;
    const HWND hWnd = m_pRuler->m_hWnd;
    CRect rcClient;
    m_pRuler->GetClientRect(&rcClient);

    // Over a band of the ruler, something no paint draws; then the band alone repainted.
    const auto repaintBand = [&](int nLeft, int nRight) {
        const CRect rcBand(nLeft, rcClient.top, nRight, rcClient.bottom);
        if (CDC* pDC = m_pRuler->GetDC())
        {
            pDC->FillSolidRect(&rcBand, RGB(255, 0, 255));
            m_pRuler->ReleaseDC(pDC);
        }
        ASSERT_EQ(RGB(255, 0, 255), HeadlessGetPixel(hWnd, (nLeft + nRight) / 2, y)) << "the band was not overdrawn";
        m_pRuler->InvalidateRect(&rcBand, FALSE);
        m_pRuler->UpdateWindow();
    };
    const struct
    {
        const char* pszWhat;
        int nLeft, nRight;
    } kBands[] = {
        {"a band starting inside the run of markers", XOf(lRun + 3 * lPixel), XOf(1200)},
        {"a band whose edges cut flags", XOf(1440), XOf(2400) + 2},
        {"a band from a flag's middle to the right edge", XOf(2880), rcClient.right},
        {"a band of one pixel column through a flag", XOf(1920), XOf(1920) + 1},
    };
    const auto paintWholeAndInBands = [&](const std::string& name) {
        m_pRuler->Invalidate(FALSE);
        m_pRuler->UpdateWindow();
        ExpectWindowLikeReference(hWnd, "views", name, 0, 0.0);
        for (const auto& band : kBands)
        {
            SCOPED_TRACE(band.pszWhat);
            repaintBand(band.nLeft, band.nRight);
            ASSERT_EQ(S_OK, HeadlessSaveWindowPng(hWnd, PicturePath(name + "Band").c_str()));
            const std::string reference = PicturePath(name);
            double fDifferent = 1.0;
            EXPECT_EQ(S_OK, HeadlessComparePng(PicturePath(name + "Band").c_str(), reference.c_str(), 0, &fDifferent));
            EXPECT_EQ(0.0, fDifferent);
        }
    };
    paintWholeAndInBands("PatternRulerSliceFlags");

    // A flag picked and dragged a beat right (the drag then cancelled with Esc).
    ASSERT_EQ(CPatternTimeScaleView::kDragSlice + 13, m_pRuler->HitTest(0, CPoint(XOf(1920), y)));
    Send(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, XOf(1920), y);
    for (int i = 1; i <= 4; ++i)
        Send(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, XOf(1920) + (XOf(2880) - XOf(1920)) * i / 8, y);
    HeadlessPumpMessages();
    ASSERT_EQ(13, m_pRuler->GetSelectedSlice());
    paintWholeAndInBands("PatternRulerSliceFlagsDragged");
    ::SendMessage(hWnd, WM_KEYUP, VK_ESCAPE, 0);
    HeadlessPumpMessages();
    EXPECT_EQ(CPatternTimeScaleView::kDragNone, m_pRuler->GetDragKind());
}

// While a slice marker's flag is dragged on the ruler, the note grid marks where the marker
// would land with a dashed line in skin colour 162 over its height; the line goes when the drag
// is cancelled, and when it ends with the move.
TEST_F(PatternTimeRuler, TheGridMarksTheDraggedSliceWithADashedLine)
{
    CGrooveClip* pClip = ActivateGrooveClip(3840);
    ASSERT_NE(nullptr, pClip);
    CSliceMarkerManager& markers = pClip->GetMarkerManager();
    markers.ClearMarkers(FALSE, nullptr);
    ASSERT_GE(markers.AddMarker(LOOP_MARKER_MANUAL, static_cast<LONGLONG>(1920) << 16, 0, 0, -1, FALSE, nullptr), 0);
    CPatternEditorView* pGrid = m_pSplitter->GetEditorView();
    ASSERT_NE(nullptr, pGrid);
    const HWND hGrid = pGrid->m_hWnd;
    CRect rcGrid;
    pGrid->GetClientRect(&rcGrid);
    const COLORREF crDrag = GetSkinColor(162);
    const int y = Bottom() - 2;
    // Between two lines of the grid, where nothing else draws a vertical line.
    const int xTo = XOf(1920) + (XOf(2880) - XOf(1920)) * 3 / 8;
    auto column = [&](int x) {
        pGrid->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        std::vector<COLORREF> out;
        for (int yy = 1; yy < rcGrid.Height() - 1; ++yy)
            out.push_back(HeadlessGetPixel(hGrid, x, yy));
        return out;
    };
    const std::vector<COLORREF> before = column(pGrid->TickToClientX(m_pSplitter->PixelsToTicks(xTo)));
    EXPECT_EQ(-1, pGrid->GetDraggedSlice());

    for (bool bCancel : {true, false})
    {
        SCOPED_TRACE(bCancel ? "cancelled" : "released");
        Drag(XOf(1920), xTo, MK_SHIFT, false);
        ASSERT_EQ(m_pRuler->GetSelectedSlice(), pGrid->GetDraggedSlice());
        ASSERT_NE(-1, pGrid->GetDraggedSlice());
        const LONG lDragged = pGrid->GetDraggedSliceTick();
        EXPECT_EQ(m_pRuler->GetDraggedSliceTick(), lDragged);
        const int x = pGrid->TickToClientX(lDragged);
        const std::vector<COLORREF> during = column(x);
        int nDash = 0;
        int nGap = 0;
        for (size_t i = 0; i < during.size(); ++i)
        {
            nDash += during[i] == crDrag ? 1 : 0;
            nGap += during[i] != crDrag ? 1 : 0;
        }
        EXPECT_GT(nDash, rcGrid.Height() / 4) << "x " << x;
        EXPECT_GT(nGap, 0) << "a dashed line, not a solid one";
        if (bCancel)
            ::SendMessage(m_pRuler->m_hWnd, WM_KEYUP, VK_ESCAPE, 0);
        else
            Send(WM_LBUTTONUP, MK_SHIFT, xTo, y);
        HeadlessPumpMessages();
        EXPECT_EQ(-1, pGrid->GetDraggedSlice());
        if (bCancel)
            EXPECT_EQ(before, column(x));
        else
        {
            std::vector<LONG> ticks;
            for (int i = 0; i < markers.GetMarkerCount(); ++i)
                if (!markers.GetMarker(i).disabled && markers.GetMarker(i).position != 0)
                    ticks.push_back(static_cast<LONG>(markers.GetMarker(i).position >> 16));
            EXPECT_NE(ticks.end(), std::find(ticks.begin(), ticks.end(), lDragged));
        }
    }
}
