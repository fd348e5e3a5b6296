// The inspector panes' base: the parameter menu of a control by what it edits and the pane's
// container, latching a value into the container's automation, tooltips cut to 79 characters,
// the end of hot tracking and of a press when the mouse leaves or the capture goes, the left
// button's way through the pane to its controls.
#include "Afx.h"
#include "BusValueTextsInstall.h"
#include "BusValueTexts.h"
#include "CBaseInspectorView.h"
#include "CCommandHistory.h"
#include "CFlatHorizCtrl.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "CTransport.h"
#include "Headless.h"
#include "IBus.h"
#include "ModuleApi.h"
#include "TestPlugIns.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // A fader that counts its mouse-leaves.
    class CCountingFader : public CFlatHorizCtrl, public INWValueFormatter
    {
    public:
        explicit CCountingFader(CNWControlSite* pSite) : CFlatHorizCtrl(this, pSite, 0) {}
        void OnMouseLeave() override
        {
            ++m_nLeaves;
            CFlatHorizCtrl::OnMouseLeave();
        }
        void FormatValue(int, float fValue, CString* pText) override { pText->Format(u"%.2f", fValue); }
        int m_nLeaves = 0;
    };

    // A pane showing one fader of a parameter set.
    class CTestInspectorPane : public CBaseInspectorView
    {
    public:
        CTestInspectorPane() : m_fader(this) {}
        ~CTestInspectorPane() override { RemoveControl(&m_fader); }
        CControlParamSet* GetParamSet() override { return m_pSet; }
        short GetContainerId() override { return m_nContainer; }
        void LayoutControls() override {}
        void OnDraw(CDC* pDC) override { Paint(pDC); }
        void PostNcDestroy() override {}
        void TakeEditFocus() override { ++m_nEditFocus; }

        CCountingFader m_fader;
        CControlParamSet* m_pSet = nullptr;
        short m_nContainer = -1;
        int m_nEditFocus = 0;
    };

    class BaseInspectorViewTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            static HMODULE s_hLibrary = LoadLibrary(u"JovResMv2.dll");
            ASSERT_NE(nullptr, s_hLibrary) << "libJovResMv2.so is built beside the test";
            AfxSetResourceHandle(s_hLibrary);
            ASSERT_TRUE(SUCCEEDED(testplugins::RegisterTestPlugIns()));
            CMidiDoc::ResetIdCounters();
            ASSERT_NE(nullptr, GetTransport());
            ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&m_pModel));
            CMidiDoc::SetOpenDocument(m_pModel);
            InstallBusValueTexts();
            ASSERT_EQ(S_OK, m_pModel->GetAuxBusByIndex(0, &m_pBus));
            ASSERT_TRUE(m_main.CreateEx(0, AfxRegisterWndClass(0), u"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                                        nullptr, nullptr));
            ASSERT_TRUE(m_pane.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &m_main, 1, nullptr));
            m_pane.m_fader.SetSize(CSize(100, 14), FALSE);
            m_pane.m_fader.SetPosition(CPoint(20, 30), FALSE);
            m_pane.AddControl(&m_pane.m_fader, TRUE, FALSE);
            HeadlessPumpMessages();
        }
        void TearDown() override
        {
            m_pane.DestroyWindow();
            m_main.DestroyWindow();
            HeadlessPumpMessages();
            GetCommandHistory()->Clear();
            SetBusValueTexts(nullptr);
            CMidiDoc::SetOpenDocument(nullptr);
            CMidiDoc::ReleaseMidiDoc(&m_pModel);
            DestroyTransport();
            testplugins::RevokeTestPlugIns();
        }
        // The pane edits the first aux bus's volume (handle 1).
        void EditBusVolume()
        {
            m_pane.m_pSet = m_pBus->GetParamSet();
            m_pane.m_nContainer = m_pBus->GetId();
            m_pane.m_fader.SetUserId(1);
        }

        CMidiDoc* m_pModel = nullptr;
        IBus* m_pBus = nullptr;
        CWnd m_main;
        CTestInspectorPane m_pane;
    };

    std::string MenuText(CMenu& menu, UINT nId)
    {
        CString text;
        menu.GetMenuString(nId, text, MF_BYCOMMAND);
        return std::string(text.GetString(), text.GetString() + text.GetLength());
    }
}

TEST_F(BaseInspectorViewTest, TheParameterMenuFollowsTheControlsParameterAndThePanesContainer)
{
    struct
    {
        const char* what;
        int nUserId;
        bool bContainer;
        int nAppended;
        int nItems;
    } cases[] = {
        {"no parameter", -1, true, 0, 0},
        {"no container", 1, false, 0, 1},
        {"a bus parameter", 1, true, 2, 2},
    };
    for (const auto& c : cases)
    {
        EditBusVolume();
        m_pane.m_fader.SetUserId(c.nUserId);
        m_pane.m_nContainer = c.bContainer ? m_pBus->GetId() : -1;
        CMenu menu;
        menu.CreatePopupMenu();
        EXPECT_EQ(c.nAppended, m_pane.BuildRemoteControlMenu(&m_pane.m_fader, &menu)) << c.what;
        EXPECT_EQ(c.nItems, menu.GetMenuItemCount()) << c.what;
        if (c.nItems >= 1)
        {
            EXPECT_EQ("MIDI Remote Control...", MenuText(menu, 1)) << c.what;
        }
        if (c.nItems >= 2)
        {
            EXPECT_EQ(0u, MenuText(menu, 2).find("Latch Volume in \"")) << MenuText(menu, 2);
        }
    }
}

TEST_F(BaseInspectorViewTest, LatchWritesTheValueIntoTheContainersAutomationOnlyWithAContainer)
{
    EditBusVolume();
    CPattern* pAutomation = m_pBus->GetAutomationPattern();
    ASSERT_NE(nullptr, pAutomation);
    const int nBefore = pAutomation->GetEventCount();
    m_pane.m_nContainer = -1;
    m_pane.OnControlMenuCommand(2, &m_pane.m_fader);
    EXPECT_EQ(nBefore, pAutomation->GetEventCount());
    m_pane.m_nContainer = m_pBus->GetId();
    // Chosen from the control's menu: the latch item.
    HeadlessQueueMenuChoice(2);
    CMenu menu;
    menu.CreatePopupMenu();
    m_pane.SiteContextMenu(&m_pane.m_fader, &menu);
    EXPECT_EQ(nBefore + 1, pAutomation->GetEventCount());
}

TEST_F(BaseInspectorViewTest, ATooltipShowsAtMost79Characters)
{
    m_pane.m_fader.SetName(CString(u'x', 120));
    NMTTDISPINFO info{};
    info.hdr.code = TTN_GETDISPINFO;
    EXPECT_TRUE(m_pane.OnToolTipNeedText(static_cast<UINT>(m_pane.m_fader.GetId()), &info.hdr, nullptr));
    EXPECT_EQ(79u, std::char_traits<char16_t>::length(info.szText));
    // An id no control has leaves the record alone.
    NMTTDISPINFO untouched{};
    untouched.szText[0] = u'q';
    EXPECT_TRUE(m_pane.OnToolTipNeedText(9999, &untouched.hdr, nullptr));
    EXPECT_EQ(u'q', untouched.szText[0]);
}

TEST_F(BaseInspectorViewTest, LeavingThePaneEndsHotTrackingOnceAndLosingTheCaptureEndsAPress)
{
    m_pane.CNWControlSite::OnMouseMove(CPoint(30, 35));
    ASSERT_EQ(&m_pane.m_fader, m_pane.GetHotControl());
    m_pane.SendMessage(WM_MOUSELEAVE, 0, 0);
    m_pane.SendMessage(WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(1, m_pane.m_fader.m_nLeaves);
    EXPECT_EQ(nullptr, m_pane.GetHotControl());

    m_pane.SetCapture();
    m_pane.SetFocusControl(&m_pane.m_fader);
    m_pane.m_fader.OnLButtonDown(0, CPoint(30, 35));
    ASSERT_TRUE(m_pane.m_fader.IsPressed());
    m_main.SetCapture();  // the capture goes elsewhere in the middle of the drag
    HeadlessPumpMessages();
    EXPECT_FALSE(m_pane.m_fader.IsPressed());
    ReleaseCapture();
}

// The left button through the pane's window: a press takes the edit focus and the capture and
// presses the control under it, the release lets both go; a double click focuses the control;
// a release never takes away a capture that another window holds.
TEST_F(BaseInspectorViewTest, TheLeftButtonReachesTheControlsAndTheCaptureIsLetGoOnlyByItsHolder)
{
    const LPARAM onFader = MAKELPARAM(30, 35);
    m_pane.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, onFader);
    EXPECT_EQ(1, m_pane.m_nEditFocus);
    EXPECT_EQ(m_pane.m_hWnd, ::GetCapture());
    EXPECT_EQ(&m_pane.m_fader, m_pane.GetFocusControl());
    EXPECT_TRUE(m_pane.m_fader.IsPressed());
    m_pane.SendMessage(WM_LBUTTONUP, 0, onFader);
    EXPECT_FALSE(m_pane.m_fader.IsPressed());
    EXPECT_EQ(nullptr, ::GetCapture());

    m_pane.SetFocusControl(nullptr);
    m_pane.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, onFader);
    EXPECT_EQ(2, m_pane.m_nEditFocus);
    EXPECT_EQ(&m_pane.m_fader, m_pane.GetFocusControl());
    EXPECT_EQ(nullptr, ::GetCapture()) << "a double click takes no capture";

    // A press outside every control still takes the capture, and its release lets it go.
    m_pane.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(250, 150));
    EXPECT_EQ(3, m_pane.m_nEditFocus);
    EXPECT_EQ(m_pane.m_hWnd, ::GetCapture());
    m_pane.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(250, 150));
    EXPECT_EQ(nullptr, ::GetCapture());

    m_main.SetCapture();
    m_pane.SendMessage(WM_LBUTTONUP, 0, onFader);
    EXPECT_EQ(m_main.m_hWnd, ::GetCapture());
    ReleaseCapture();
}
