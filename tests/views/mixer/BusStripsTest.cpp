// The bus view and its bus, main and tempo strips, driven through their windows with the mouse
// and the keys: the rows, edits reaching the buses as undoable steps, the Ctrl switch of the
// balance to the width, the phase menu, the parameter menus, the arrows, the tempo strip.
#include "BusViewFixture.h"

#include "CBus.h"
#include "CControlParamSet.h"
#include "CPattern.h"
#include "ManualClock.h"
#include "ReferencePicture.h"
#include "SyntheticInput.h"
#include "TestEnvironment.h"
#include "TextContrast.h"

#include <algorithm>

#include <chrono>
#include <cmath>

using namespace mixertest;
using namespace std::chrono_literals;

namespace
{
    class BusStripsTest : public BusViewFixture
    {
    };

    std::string Narrow(const CString& text)
    {
        return std::string(text.GetString(), text.GetString() + text.GetLength());
    }

    // The strip's first own handle plus the offset.
    DWORD Handle(CBusStrip* pStrip, DWORD dwOffset)
    {
        return pStrip->GetFirstHandle() + dwOffset;
    }
}

TEST_F(BusStripsTest, RowsAreTheAuxBusesThenTheMainBusThenTheTempoStripAt36Pixels)
{
    const int nAux = m_pModel->GetAuxBusCount();
    ASSERT_GT(nAux, 1);
    ASSERT_EQ(nAux + 2, StripCount());
    for (int i = 0; i < nAux; ++i)
    {
        ASSERT_NE(nullptr, Aux(i));
        EXPECT_EQ(nullptr, dynamic_cast<CMainStrip*>(Aux(i)));
        EXPECT_EQ(AuxBus(i)->GetId(), Aux(i)->GetContainerId());
        EXPECT_EQ(i, Aux(i)->GetStripIndex());
        CRect rc;
        Aux(i)->GetWindowRect(&rc);
        m_pView->ScreenToClient(&rc);
        EXPECT_EQ(CRect(0, 36 * i, kViewWidth, 36 * i + 36), rc) << i;
    }
    ASSERT_NE(nullptr, Main());
    ASSERT_NE(nullptr, Tempo());
    EXPECT_EQ(-1, Tempo()->GetContainerId());
    CString name;
    Main()->GetWindowText(name);
    EXPECT_EQ(CString(u"_mainstrip_"), name);

    // The same number of buses: the strip windows stay and are bound again.
    const HWND hFirst = Aux(0)->m_hWnd;
    m_pView->OnUpdate(nullptr, 0x8, nullptr);
    EXPECT_EQ(hFirst, Aux(0)->m_hWnd);
    EXPECT_EQ(nAux + 2, StripCount());
}

TEST_F(BusStripsTest, AVolumeDragIsOneUndoableStepThatMarksTheDocumentModified)
{
    CBusStrip* pStrip = Aux(0);
    IBus* pBus = AuxBus(0);
    const DWORD dwVolume = Handle(pStrip, CBusStrip::kVolumeOffset);
    EXPECT_EQ(static_cast<int>(dwVolume), pStrip->GetVolume().GetUserId());
    const float fBefore = Value(pBus, dwVolume);
    EXPECT_NEAR(fBefore, pStrip->GetVolume().GetValue(), 1e-6);
    ASSERT_FALSE(m_document.IsModified());

    Drag(pStrip, Centre(pStrip->GetVolume()), 40);

    const float fAfter = Value(pBus, dwVolume);
    EXPECT_GT(fAfter, fBefore + 0.05f);
    EXPECT_TRUE(LastCommandName().Find(u"Set Aux Bus 1 Volume") == 0) << Narrow(LastCommandName());
    EXPECT_TRUE(m_document.IsModified());
    int nCount = 0;
    GetCommandHistory()->GetCount(&nCount);
    EXPECT_EQ(1, nCount);

    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_FLOAT_EQ(fBefore, Value(pBus, dwVolume));
    // The strip shows the restored value once the views hear of it.
    m_pView->OnUpdate(nullptr, 0x200, nullptr);
    EXPECT_NEAR(fBefore, pStrip->GetVolume().GetValue(), 1e-6);
}

TEST_F(BusStripsTest, APressWithoutAChangeMakesNoStepAndLeavesTheDocumentUnmodified)
{
    CBusStrip* pStrip = Aux(1);
    Drag(pStrip, Centre(pStrip->GetVolume()), 0);
    EXPECT_FALSE(GetCommandHistory()->CanUndo());
    EXPECT_FALSE(m_document.IsModified());
}

TEST_F(BusStripsTest, CtrlHeldAtThePressMakesTheBalanceEditTheWidthUntilTheRelease)
{
    CBusStrip* pStrip = Aux(0);
    IBus* pBus = AuxBus(0);
    const DWORD dwBalance = Handle(pStrip, CBusStrip::kBalanceOffset);
    const DWORD dwWidth = Handle(pStrip, CBusStrip::kWidthOffset);
    EXPECT_EQ(pStrip->GetBalance().GetRect(), pStrip->GetWidth().GetRect());
    const float fBalance = Value(pBus, dwBalance);
    const float fWidth = Value(pBus, dwWidth);
    const CPoint pt = Centre(pStrip->GetBalance());

    // Ctrl down at the press, up during the drag: the whole gesture edits the width.
    HeadlessKeyInput(VK_CONTROL, TRUE);
    HeadlessPumpMessages();
    Mouse(pStrip, WM_LBUTTONDOWN, pt);
    HeadlessKeyInput(VK_CONTROL, FALSE);
    HeadlessPumpMessages();
    Mouse(pStrip, WM_MOUSEMOVE, CPoint(pt.x - 30, pt.y));
    Mouse(pStrip, WM_LBUTTONUP, CPoint(pt.x - 30, pt.y));
    EXPECT_FLOAT_EQ(fBalance, Value(pBus, dwBalance));
    EXPECT_LT(Value(pBus, dwWidth), fWidth - 0.05f);

    // Without Ctrl the next gesture edits the balance (pressed a little aside: not a double click).
    Drag(pStrip, CPoint(pt.x + 10, pt.y), -30);
    EXPECT_LT(Value(pBus, dwBalance), fBalance - 0.05f);

    // A quick hand: Ctrl is let go before the program has read the press. The press itself
    // carried Ctrl, so the gesture still edits the width.
    const float fBalanceNow = Value(pBus, dwBalance);
    const float fWidthNow = Value(pBus, dwWidth);
    HeadlessKeyInput(VK_CONTROL, TRUE);
    ASSERT_TRUE(HeadlessMouseInputAt(pStrip->m_hWnd, WM_LBUTTONDOWN, pt.x - 10, pt.y, 0));
    HeadlessKeyInput(VK_CONTROL, FALSE);
    ASSERT_TRUE(HeadlessMouseInputAt(pStrip->m_hWnd, WM_MOUSEMOVE, pt.x + 20, pt.y, 0));
    ASSERT_TRUE(HeadlessMouseInputAt(pStrip->m_hWnd, WM_LBUTTONUP, pt.x + 20, pt.y, 0));
    HeadlessPumpMessages();
    EXPECT_FLOAT_EQ(fBalanceNow, Value(pBus, dwBalance));
    EXPECT_GT(Value(pBus, dwWidth), fWidthNow + 0.05f);
}

TEST_F(BusStripsTest, MuteClickMutesTheBusAsAStepAndArmInvertsTheFlagWithoutOne)
{
    CBusStrip* pStrip = Aux(1);
    IBus* pBus = AuxBus(1);
    ASSERT_TRUE(pStrip->GetMute().IsVisible());
    Mouse(pStrip, WM_LBUTTONDOWN, Centre(pStrip->GetMute()));
    Mouse(pStrip, WM_LBUTTONUP, Centre(pStrip->GetMute()));
    EXPECT_TRUE(pBus->IsMuted());
    EXPECT_TRUE(LastCommandName().Find(u"Set Aux Bus 2 Mute") == 0) << Narrow(LastCommandName());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_FALSE(pBus->IsMuted());

    GetCommandHistory()->Clear();
    m_document.SetModifiedFlag(FALSE);
    ASSERT_FALSE(pBus->IsArmed());
    Mouse(pStrip, WM_LBUTTONDOWN, Centre(pStrip->GetArm()));
    Mouse(pStrip, WM_LBUTTONUP, Centre(pStrip->GetArm()));
    EXPECT_TRUE(pBus->IsArmed());
    EXPECT_EQ(1.0, pStrip->GetArm().GetValue());
    EXPECT_FALSE(GetCommandHistory()->CanUndo());
}

TEST_F(BusStripsTest, ThePhaseItemInvertsTheBusAndMarksTheDocumentModified)
{
    for (CBusStrip* pStrip : {static_cast<CBusStrip*>(Aux(0)), static_cast<CBusStrip*>(Main())})
    {
        IBus* pBus = pStrip == Main() ? nullptr : AuxBus(0);
        if (pBus == nullptr)
        {
            ASSERT_EQ(S_OK, m_pModel->GetMainBus(&pBus));
        }
        m_document.SetModifiedFlag(FALSE);
        const DWORD dwPhase = Handle(pStrip, CBusStrip::kPhaseOffset);
        const float fBefore = Value(pBus, dwPhase);
        // A right click off the controls opens the strip's menu; the phase item is chosen.
        const CPoint empty(pStrip->GetNameRect().left + 2, pStrip->GetNameRect().bottom - 2);
        HeadlessQueueMenuChoice(CBusStrip::kCmdPhaseInvert);
        Mouse(pStrip, WM_RBUTTONDOWN, empty);
        Mouse(pStrip, WM_RBUTTONUP, empty);
        EXPECT_FLOAT_EQ(fBefore < 0.5f ? 1.0f : 0.0f, Value(pBus, dwPhase));
        EXPECT_TRUE(m_document.IsModified());
        EXPECT_FALSE(GetCommandHistory()->CanUndo());
    }
}

TEST_F(BusStripsTest, AControlsMenuOffersRemoteControlAndLatchByWhatItEdits)
{
    struct Case
    {
        const char* what;
        CNWHostStrip* pStrip;
        CNWControl* pControl;
        int nResult;
        int nItems;
    } cases[] = {
        {"volume", Aux(0), &Aux(0)->GetVolume(), 2, 2},
        {"arm (no parameter)", Aux(0), &Aux(0)->GetArm(), 0, 0},
        {"main mute", Main(), &Main()->GetMute(), 2, 2},
    };
    for (const Case& c : cases)
    {
        CMenu menu;
        menu.CreatePopupMenu();
        EXPECT_EQ(c.nResult, c.pStrip->BuildRemoteControlMenu(c.pControl, &menu)) << c.what;
        EXPECT_EQ(c.nItems, menu.GetMenuItemCount()) << c.what;
        if (c.nItems >= 1)
        {
            CString text;
            menu.GetMenuString(1, text, MF_BYCOMMAND);
            EXPECT_EQ(CString(u"MIDI Remote Control..."), text) << c.what;
        }
        if (c.nItems == 2)
        {
            CString text;
            menu.GetMenuString(2, text, MF_BYCOMMAND);
            EXPECT_EQ(0, text.Find(u"Latch ")) << c.what << " " << Narrow(text);
        }
    }
}

TEST_F(BusStripsTest, LatchWritesTheControlsValueIntoTheBussAutomation)
{
    CBusStrip* pStrip = Aux(0);
    IBus* pBus = AuxBus(0);
    ASSERT_NE(nullptr, pBus->GetAutomationPattern());
    const int nBefore = pBus->GetAutomationPattern()->GetEventCount();
    EXPECT_EQ(0, pStrip->OnControlMenuCommand(2, &pStrip->GetVolume()));
    EXPECT_EQ(nBefore + 1, pBus->GetAutomationPattern()->GetEventCount());
}

TEST_F(BusStripsTest, UpAndDownMoveTheActiveBusAndWrapPastTheMainStripButNeverToTheTempoStrip)
{
    const int nAux = m_pModel->GetAuxBusCount();
    auto activeRow = [&] {
        CNWHostStrip* pStrip = nullptr;
        int nRow = -1;
        EXPECT_EQ(S_OK, m_pView->GetActiveStrip(&pStrip, &nRow));
        return nRow;
    };
    ASSERT_EQ(S_OK, m_pModel->ActivateAuxBusAt(0, nullptr));
    struct
    {
        UINT nCommand;
        int nRow;
    } steps[] = {{32813, nAux}, {32812, 0}, {32812, 1}, {32813, 0}, {32813, nAux}, {32813, nAux - 1}};
    for (const auto& step : steps)
    {
        EXPECT_TRUE(m_pView->OnEditCommand(step.nCommand));
        EXPECT_EQ(step.nRow, activeRow()) << step.nCommand;
    }
    // The active strip's look follows hint 0x20.
    EXPECT_TRUE(Aux(nAux - 1)->IsActiveContainer());
    EXPECT_EQ(1, Aux(nAux - 1)->GetMute().GetState());
    EXPECT_EQ(0, Aux(0)->GetMute().GetState());
}

TEST_F(BusStripsTest, KeysStepTheActiveStripsFocusedControl)
{
    ASSERT_EQ(S_OK, m_pModel->ActivateAuxBusAt(1, nullptr));
    CBusStrip* pStrip = Aux(1);
    IBus* pBus = AuxBus(1);
    pStrip->SetFocusControl(&pStrip->GetVolume());
    const float fBefore = Value(pBus, Handle(pStrip, CBusStrip::kVolumeOffset));
    EXPECT_TRUE(m_pView->OnEditCommand(32859));  // ]: a large step up
    EXPECT_GT(Value(pBus, Handle(pStrip, CBusStrip::kVolumeOffset)), fBefore);
    EXPECT_TRUE(m_pView->OnEditCommand(32807));  // right: the next control
    EXPECT_EQ(&pStrip->GetBalance(), pStrip->GetFocusControl());
    EXPECT_TRUE(m_pView->OnEditCommand(32872));
    EXPECT_EQ(1, m_host.m_nSnapToggles);
}

TEST_F(BusStripsTest, TheWheelScrollsOneRowANotchWithinTheLanes)
{
    // A view three rows high over more lanes, the first aux bus active (its row in view).
    ASSERT_EQ(S_OK, m_pModel->ActivateAuxBusAt(0, nullptr));
    MakeView(kViewWidth, 108);
    ASSERT_EQ(0, m_host.m_busRows.GetTop());
    CRect rc;
    m_pView->GetWindowRect(&rc);
    const CPoint inside = rc.CenterPoint();
    EXPECT_EQ(1, m_pView->HandleMouseWheel(0, -120, inside));
    EXPECT_EQ(1, m_host.m_busRows.GetTop());
    EXPECT_EQ(1, m_pView->HandleMouseWheel(0, -120 * 50, inside));
    EXPECT_EQ(m_host.m_nLaneCount - 3, m_host.m_busRows.GetTop());
    CRect rcFirst;
    Aux(0)->GetWindowRect(&rcFirst);
    m_pView->ScreenToClient(&rcFirst);
    EXPECT_EQ(-36 * m_host.m_busRows.GetTop(), rcFirst.top);
    EXPECT_EQ(0, m_pView->HandleMouseWheel(0, 120, CPoint(rc.right + 10, rc.top)));
    EXPECT_EQ(m_host.m_nLaneCount - 3, m_host.m_busRows.GetTop());
}

TEST_F(BusStripsTest, ClickingAStripOffItsControlsActivatesItsBusAndTakesTheEditFocus)
{
    CBusStrip* pStrip = Aux(2);
    Mouse(pStrip, WM_LBUTTONDOWN, CPoint(pStrip->GetNameRect().left + 3, pStrip->GetNameRect().top + 3));
    Mouse(pStrip, WM_LBUTTONUP, CPoint(pStrip->GetNameRect().left + 3, pStrip->GetNameRect().top + 3));
    EXPECT_EQ(AuxBus(2)->GetId(), m_pModel->GetActiveContainerId());
    EXPECT_EQ(static_cast<CEditContextTarget*>(m_pView), m_host.m_editContext.GetActiveTarget());
    // The main strip activates the main bus the same way.
    CMainStrip* pMain = Main();
    Mouse(pMain, WM_LBUTTONDOWN, CPoint(pMain->GetNameRect().left + 3, pMain->GetNameRect().top + 3));
    Mouse(pMain, WM_LBUTTONUP, CPoint(pMain->GetNameRect().left + 3, pMain->GetNameRect().top + 3));
    EXPECT_TRUE(m_pModel->IsMainBusId(m_pModel->GetActiveContainerId()));
}

TEST_F(BusStripsTest, ControlsHideInANarrowStripInTheOrderOfTheirRules)
{
    struct
    {
        int cx;
        bool bFaders;
        bool bMute;
        bool bMeter;
    } widths[] = {{280, true, true, true}, {100, false, true, true}, {60, false, false, true}, {30, false, false, false}};
    for (const auto& w : widths)
    {
        MakeView(w.cx, kViewHeight);
        CBusStrip* pStrip = Aux(0);
        EXPECT_EQ(w.bFaders, pStrip->GetVolume().IsVisible() != FALSE) << w.cx;
        EXPECT_EQ(pStrip->GetVolume().IsVisible(), pStrip->GetBalance().IsVisible()) << w.cx;
        EXPECT_EQ(w.bMute, pStrip->GetMute().IsVisible() != FALSE) << w.cx;
        EXPECT_EQ(w.bMeter, pStrip->GetMeter().IsVisible() != FALSE) << w.cx;
    }
}

TEST_F(BusStripsTest, TheTempoSliderSetsTheLaneZoomAndTheRangeText)
{
    CTempoStrip* pTempo = Tempo();
    EXPECT_EQ(CString(u"8-200 bpm"), pTempo->GetRangeText());
    ASSERT_TRUE(pTempo->GetSlider().IsVisible());
    // Far to the right: the slider stops at its end.
    Drag(pTempo, Centre(pTempo->GetSlider()), 400);
    EXPECT_EQ(CString(u"8-1000 bpm"), pTempo->GetRangeText());
    ASSERT_FALSE(m_host.m_tempoZooms.empty());
    EXPECT_EQ(100000, m_host.m_tempoZooms.back());
    // The automation button toggles the bus rows' zoom at the strip's row; no strip menu.
    Mouse(pTempo, WM_LBUTTONDOWN, Centre(pTempo->GetAutomationButton()));
    Mouse(pTempo, WM_LBUTTONUP, Centre(pTempo->GetAutomationButton()));
    EXPECT_EQ(std::vector<int>{StripCount() - 1}, m_host.m_zoomToggles);
    // A narrow view drops the slider.
    MakeView(140, kViewHeight);
    EXPECT_FALSE(Tempo()->GetSlider().IsVisible());
}

TEST_F(BusStripsTest, TooltipsNameTheStripsControls)
{
    auto tip = [](CNWHostStrip* pStrip, CNWControl& control) {
        NMTTDISPINFO info{};
        info.hdr.code = TTN_GETDISPINFO;
        info.hdr.idFrom = static_cast<UINT_PTR>(control.GetId());
        EXPECT_TRUE(pStrip->OnToolTipNeedText(static_cast<UINT>(control.GetId()), &info.hdr, nullptr));
        return Narrow(CString(info.szText));
    };
    EXPECT_EQ("Mute", tip(Aux(0), Aux(0)->GetMute()));
    EXPECT_EQ("Arm: Off", tip(Aux(0), Aux(0)->GetArm()));
    EXPECT_EQ("Maximum tempo to display", tip(Tempo(), Tempo()->GetSlider()));
    const std::string balance = tip(Aux(0), Aux(0)->GetBalance());
    EXPECT_NE(std::string::npos, balance.find("\n(To change Width, hold down the Ctrl key)")) << balance;
    // The lane shows the bus's volume at the start.
    EXPECT_EQ("Display: Auto: Volume", tip(Aux(0), Aux(0)->GetLaneDropDown()));
}

TEST_F(BusStripsTest, DoubleClickingTheThirdAuxStripsNameRenamesAuxBusPositionTwoAndTheMainStripHasNoEditor)
{
    CBusStrip* pStrip = Aux(2);
    const CPoint pt(pStrip->GetNameRect().left + 4, pStrip->GetNameRect().top + 4);
    {
        SyntheticInput input;
        input.Type("Reverb").Press(VK_RETURN);
        pStrip->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(pt.x, pt.y));
    }
    EXPECT_EQ(CString(u"Reverb"), AuxBus(2)->GetName());
    EXPECT_EQ(0, LastCommandName().Find(u"Change Aux Bus 3 Name")) << Narrow(LastCommandName());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_NE(CString(u"Reverb"), AuxBus(2)->GetName());

    // The main bus has no rename: no editor opens (nothing would take these keys).
    GetCommandHistory()->Clear();
    CMainStrip* pMain = Main();
    const CPoint ptMain(pMain->GetNameRect().left + 4, pMain->GetNameRect().top + 4);
    pMain->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(ptMain.x, ptMain.y));
    EXPECT_FALSE(GetCommandHistory()->CanUndo());
}

TEST_F(BusStripsTest, TheLaneMenuStoresTheChosenParameterInTheBussAutomationPattern)
{
    CBusStrip* pStrip = Aux(0);
    IBus* pBus = AuxBus(0);
    CPattern* pAutomation = pBus->GetAutomationPattern();
    ASSERT_NE(nullptr, pAutomation);
    const short nId = pBus->GetId();
    // The width of the bus's own parameters: Outputs item handle + 1.
    const DWORD dwWidth = Handle(pStrip, CBusStrip::kWidthOffset);
    HeadlessQueueMenuChoice(dwWidth + 1);
    CMenu menu;
    menu.CreatePopupMenu();
    EXPECT_EQ(S_OK, pStrip->ShowLaneParamMenu(&pStrip->GetLaneDropDown(), &menu));
    EXPECT_EQ(1, pAutomation->GetLaneKind(nId));
    EXPECT_EQ(static_cast<LONG>(dwWidth), pAutomation->GetLaneParam(nId));
    // The drop-down names it.
    pStrip->OnUpdateHint(0x80);
    EXPECT_EQ(CString(u"Auto: Width"), pStrip->GetLaneDropDown().GetName());
    // Dismissed: nothing changes.
    HeadlessQueueMenuChoice(0);
    CMenu again;
    again.CreatePopupMenu();
    EXPECT_EQ(S_FALSE, pStrip->ShowLaneParamMenu(&pStrip->GetLaneDropDown(), &again));
    EXPECT_EQ(static_cast<LONG>(dwWidth), pAutomation->GetLaneParam(nId));
}

TEST_F(BusStripsTest, TheActiveStripShowsItsTileAndTheMarkerWhileTheInspectorIsOpen)
{
    ASSERT_EQ(S_OK, m_pModel->ActivateAuxBusAt(1, nullptr));
    m_host.m_bInspectorOpen = TRUE;
    m_pView->OnUpdate(nullptr, 0x20, nullptr);
    m_pFrame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
    const std::string path = PicturePath("bus-view");
    EXPECT_EQ(S_OK, HeadlessSaveWindowPng(m_pView->m_hWnd, path.c_str()));
    CBusStrip* pActive = Aux(1);
    CBusStrip* pOther = Aux(0);
    // Inside the frame, below the controls: the active tile's or the page tile's colours.
    auto isAnyOf = [](COLORREF cr, std::initializer_list<COLORREF> colors) {
        return std::find(colors.begin(), colors.end(), cr) != colors.end();
    };
    const CPoint inside(16, 28);
    EXPECT_TRUE(isAnyOf(HeadlessGetPixel(pActive->m_hWnd, inside.x, inside.y), {RGB(0xA8, 0xB0, 0xCC), RGB(0x9E, 0xA7, 0xC6)}));
    EXPECT_TRUE(isAnyOf(HeadlessGetPixel(pOther->m_hWnd, inside.x, inside.y), {RGB(0xA0, 0xA4, 0xB4), RGB(0x9B, 0x9F, 0xAE)}));
    // Outside the frame: the active fill and the page fill.
    EXPECT_EQ(RGB(192, 195, 205), HeadlessGetPixel(pActive->m_hWnd, 3, 0));
    EXPECT_EQ(RGB(154, 158, 173), HeadlessGetPixel(pOther->m_hWnd, 3, 0));
    // The names read on either tile.
    for (CBusStrip* pStrip : {pActive, pOther})
    {
        const TextContrast name = MeasureTextContrast(pStrip->m_hWnd, pStrip->GetNameRect());
        EXPECT_GE(name.dRatio, 4.5) << (pStrip == pActive ? "active" : "inactive");
        EXPECT_GT(name.nTextPixels, 20);
    }
    ExpectWindowLikeReference(pActive->m_hWnd, "views", "BusStripActive");
    // The marker at the left edge of the active strip only.
    EXPECT_EQ(RGB(186, 201, 255), HeadlessGetPixel(pActive->m_hWnd, 0, 18));
    EXPECT_NE(RGB(186, 201, 255), HeadlessGetPixel(pOther->m_hWnd, 0, 18));
    // The inspector closed: no marker; without a main window at all, the marker again.
    m_host.m_bInspectorOpen = FALSE;
    pActive->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    EXPECT_NE(RGB(186, 201, 255), HeadlessGetPixel(pActive->m_hWnd, 0, 18));
    CWnd* pMain = m_host.m_pMain;
    m_host.m_pMain = nullptr;
    pActive->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    EXPECT_EQ(RGB(186, 201, 255), HeadlessGetPixel(pActive->m_hWnd, 0, 18));
    m_host.m_pMain = pMain;
}

TEST_F(BusStripsTest, WithoutAuxBusesTheMainStripIsRowZeroAndTheArrowsStayOnIt)
{
    // The project's ordered aux-bus list emptied (the buses stay in the map for the teardown).
    std::vector<short> kept(m_pModel->GetAuxBusIds().begin(), m_pModel->GetAuxBusIds().end());
    m_pModel->GetAuxBusIds().clear();
    m_host.m_nLaneCount = 2;
    m_pView->OnUpdate(nullptr, 0x8, nullptr);
    ASSERT_EQ(2, StripCount());
    EXPECT_NE(nullptr, Main());
    EXPECT_EQ(0, Main()->GetStripIndex());
    EXPECT_NE(nullptr, Tempo());
    ASSERT_EQ(S_OK, m_pModel->ActivateMainBus(0, nullptr));
    for (UINT nCommand : {32812u, 32813u})
    {
        EXPECT_TRUE(m_pView->OnEditCommand(nCommand));
        CNWHostStrip* pStrip = nullptr;
        int nRow = -1;
        EXPECT_EQ(S_OK, m_pView->GetActiveStrip(&pStrip, &nRow));
        EXPECT_EQ(0, nRow) << nCommand;
        EXPECT_EQ(Main(), pStrip) << nCommand;
    }
    for (short nId : kept)
        m_pModel->GetAuxBusIds().push_back(nId);
}

// The strips' idle tick: every 100 ms an aux strip whose bus has no effect in use clears its
// meter's peaks, and a meter that shows nothing is not repainted for that, so that a stopped
// program's strips leave nothing to paint tick after tick.
TEST_F(BusStripsTest, IdleTicksOfASilentAuxStripLeaveNothingToPaint)
{
    ManualClock clock;
    CBusStrip* pStrip = Aux(0);
    ASSERT_NE(nullptr, pStrip);
    ASSERT_TRUE(pStrip->GetMeter().IsVisible());
    // The first ticks show what settled since the strip was made (a control's recent change
    // fades after a while).
    for (int i = 0; i < 3; ++i)
    {
        clock.AdvanceBy(2s);
        pStrip->OnUpdateHint(0x800);
    }
    for (int i = 0; i < 10; ++i)
    {
        pStrip->UpdateWindow();
        clock.AdvanceBy(150ms);
        pStrip->OnUpdateHint(0x800);
        CRect rc;
        EXPECT_FALSE(::GetUpdateRect(pStrip->GetSafeHwnd(), &rc, FALSE)) << "tick " << i << ": " << rc.left << "," << rc.top << " "
                                                                         << rc.Width() << "x" << rc.Height();
    }
}
