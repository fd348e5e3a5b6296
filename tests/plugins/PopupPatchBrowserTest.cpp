// The popup patch browser: its fade in and out on the manual clock through the window layer's
// layered windows, found as the system's user library offers them (or without them), its border hit test and minimum size, and its modes
// with the panes they show and the new-track flags they set (the patch page a stand-in of the
// one the views install).

#include "CAppConfig.h"
#include "CBrowserFrame.h"
#include "CEditContext.h"
#include "CPluginBrowserView.h"
#include "CPopupPatchBrowser.h"
#include "Headless.h"
#include "IPatchView.h"
#include "LayeredWindowApi.h"
#include "ManualClock.h"
#include "PatchBrowserHooks.h"
#include "PlugInManagers.h"
#include "PlugInTestSupport.h"
#include "SkinColors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

// A patch page as the views install one: it records its insert flag and its refreshes.
class CFakePatchView : public CView, public IPatchView
{
    DECLARE_DYNCREATE(CFakePatchView)
public:
    void RefreshPatchList() override { ++m_nRefreshes; }
    void SetInsertMode(BOOL bInsert) override { m_bInsert = bInsert; }
    BOOL GetInsertMode() const override { return m_bInsert; }
    int m_nRefreshes = 0;

protected:
    void OnDraw(CDC*) override {}

private:
    BOOL m_bInsert = TRUE;
};
IMPLEMENT_DYNCREATE(CFakePatchView, CView)

namespace
{
class PopupPatchBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugintest::UseProgramResources();
        ASSERT_TRUE(m_main.CreateEx(0, AfxRegisterWndClass(0), u"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                                    nullptr, nullptr));
        ASSERT_TRUE(m_other.CreateEx(0, AfxRegisterWndClass(0), u"Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 700, 0, 200, 200,
                                     nullptr, nullptr));
    }
    void TearDown() override
    {
        if (m_pPopup != nullptr)
            m_pPopup->DestroyWindow();  // deletes itself
        HeadlessPumpMessages();
        EXPECT_EQ(nullptr, CPopupPatchBrowser::GetInstance());
        m_other.DestroyWindow();
        m_main.DestroyWindow();
        HeadlessPumpMessages();
        GetAppConfig()->SetPatchBrowserAlpha(255);
        SetPatchViewClass(nullptr);
        ShutdownPlugInManagers();
    }
    void Open(LONG lAlphaSetting)
    {
        GetAppConfig()->SetPatchBrowserAlpha(lAlphaSetting);
        m_pPopup = new CPopupPatchBrowser(&m_main);
        ASSERT_TRUE(m_pPopup->CreatePopup(&m_main));
        m_pPopup->MoveWindow(10, 10, 300, 200, TRUE);
        m_alphas.clear();
    }
    // The alpha the window is drawn with now, kept when it is layered.
    void Sample()
    {
        BYTE bAlpha = 0;
        DWORD dwFlags = 0;
        if (GetLayeredWindowAttributes(m_pPopup->m_hWnd, nullptr, &bAlpha, &dwFlags) && (dwFlags & LWA_ALPHA) != 0)
            m_alphas.push_back(bAlpha);
    }
    // The alphas sampled since the last call.
    std::vector<int> TakeAlphas()
    {
        std::vector<int> alphas;
        alphas.swap(m_alphas);
        return alphas;
    }
    // One tick of the fade timer: its 2 ms period is raised to the window timers' shortest.
    void Tick(ManualClock& clock)
    {
        clock.AdvanceBy(std::chrono::milliseconds(std::max<UINT>(CPopupPatchBrowser::kFadePeriodMs, USER_TIMER_MINIMUM)));
        HeadlessPumpMessages();
        if (m_pPopup != nullptr)
            Sample();
    }

    CWnd m_main;
    CWnd m_other;
    CPopupPatchBrowser* m_pPopup = nullptr;
    std::vector<int> m_alphas;
};
}  // namespace

TEST_F(PopupPatchBrowserTest, ItFadesInToItsLimitAndOutWhenTheMainWindowIsActivated)
{
    struct Case
    {
        LONG lSetting;
        int nLimit;
        bool bLayered;
        std::vector<int> fadeIn;  // the window's alpha on showing and after each tick until shown
        std::vector<int> fadeOut; // after each tick until hidden
    };
    const Case cases[] = {
        // Opaque: no layering; the first tick ends the fade-in, the first tick of the fade-out hides.
        {255, 255, false, {}, {}},
        // Below 50 the limit is 50: 0, 20, then 50.
        {30, 50, true, {0, 0, 20, 50}, {50, 40, 20}},
        {100, 100, true, {0, 0, 20, 40, 60, 80, 100}, {100, 100, 80, 60, 40, 20}},
    };
    ManualClock clock;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lSetting);
        Open(c.lSetting);
        EXPECT_EQ(c.nLimit, CPopupPatchBrowser::GetAlphaLimit());
        EXPECT_EQ(c.bLayered, CPopupPatchBrowser::HasLayeredWindows());
        m_pPopup->ShowMode(CPopupPatchBrowser::kModeAudioEffects);
        Sample();
        EXPECT_EQ(CPopupPatchBrowser::kFadeIn, m_pPopup->GetFadeState());
        for (int i = 0; i < 20 && m_pPopup->GetFadeState() == CPopupPatchBrowser::kFadeIn; ++i)
            Tick(clock);
        EXPECT_EQ(CPopupPatchBrowser::kFadeShown, m_pPopup->GetFadeState());
        EXPECT_EQ(c.fadeIn, TakeAlphas());
        EXPECT_EQ(c.bLayered, (m_pPopup->GetExStyle() & WS_EX_LAYERED) != 0);

        // Another application's window leaves it shown.
        m_pPopup->SendMessage(WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(m_other.m_hWnd));
        m_pPopup->SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
        Tick(clock);
        EXPECT_EQ(CPopupPatchBrowser::kFadeShown, m_pPopup->GetFadeState());
        EXPECT_TRUE(m_pPopup->IsWindowVisible());
        TakeAlphas();

        // The main window: it fades out and hides.
        m_pPopup->SendMessage(WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(m_main.m_hWnd));
        EXPECT_EQ(CPopupPatchBrowser::kFadeOut, m_pPopup->GetFadeState());
        for (int i = 0; i < 20 && m_pPopup->IsWindowVisible(); ++i)
            Tick(clock);
        EXPECT_FALSE(m_pPopup->IsWindowVisible());
        EXPECT_EQ(CPopupPatchBrowser::kFadeIdle, m_pPopup->GetFadeState());
        EXPECT_EQ(c.fadeOut, TakeAlphas());
        // Activated again in the middle of a fade-out, it fades in again.
        if (c.bLayered)
        {
            m_pPopup->ShowMode(CPopupPatchBrowser::kModeAudioEffects);
            for (int i = 0; i < 20 && m_pPopup->GetFadeState() == CPopupPatchBrowser::kFadeIn; ++i)
                Tick(clock);
            m_pPopup->SendMessage(WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(m_main.m_hWnd));
            Tick(clock);
            EXPECT_EQ(CPopupPatchBrowser::kFadeOut, m_pPopup->GetFadeState());
            m_pPopup->SendMessage(WM_ACTIVATE, WA_ACTIVE, 0);
            EXPECT_EQ(CPopupPatchBrowser::kFadeIn, m_pPopup->GetFadeState());
            for (int i = 0; i < 20 && m_pPopup->GetFadeState() == CPopupPatchBrowser::kFadeIn; ++i)
                Tick(clock);
            EXPECT_EQ(CPopupPatchBrowser::kFadeShown, m_pPopup->GetFadeState());
            EXPECT_TRUE(m_pPopup->IsWindowVisible());
            EXPECT_EQ(c.nLimit, TakeAlphas().back());
        }
        m_pPopup->DestroyWindow();
        m_pPopup = nullptr;
        HeadlessPumpMessages();
    }
}

TEST_F(PopupPatchBrowserTest, TheThinBorderSizesTheWindowFromEveryEdgeAndCorner)
{
    // Client (0,0)-(100,60); the window 2 pixels more on every side.
    const CRect C(0, 0, 100, 60), W(-2, -2, 102, 62);
    struct Case
    {
        int x, y;
        UINT nHit;
    };
    const Case cases[] = {
        {-1, 30, HTLEFT},           {-1, 57, HTLEFT},          // the left edge has no corner reach
        {101, 57, HTBOTTOMRIGHT},   {101, 51, HTRIGHT},        // the bottom-right reaches 10 up
        {101, 30, HTRIGHT},         {-2, -2, HTTOPLEFT},       {0, 0, HTTOPLEFT},
        {101, -1, HTTOPRIGHT},      {-1, 61, HTBOTTOMLEFT},    {102, 62, HTBOTTOMRIGHT},
        {50, -1, HTTOP},            {92, -1, HTTOPRIGHT},      {8, -1, HTTOPLEFT},  {9, -1, HTTOP},
        {50, 61, HTBOTTOM},         {93, 61, HTBOTTOMRIGHT},   {7, 61, HTBOTTOMLEFT},
        {50, 30, HTNOWHERE},        {103, 30, HTNOWHERE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.nHit, CPopupPatchBrowser::HitTestBorder(C, W, CPoint(c.x, c.y))) << c.x << "," << c.y;

    Open(255);
    // The client area is the window less 2 pixels on every side, and the settings keep its size.
    CRect rcClient;
    m_pPopup->GetClientRect(&rcClient);
    EXPECT_EQ(CSize(296, 196), rcClient.Size());
    SIZE kept{};
    GetAppConfig()->GetPatchPopupPickerSize(&kept);
    EXPECT_EQ(CSize(296, 196), CSize(kept));
    // It opens again at that size, or wider where that is too narrow to read.
    CSize opening;
    m_pPopup->GetPopupSize(&opening);
    EXPECT_EQ(CSize(CPopupPatchBrowser::kReadableWidth, 196), opening);
    // The real window answers the same at a screen point 5 pixels above its bottom-right corner.
    CRect rcWindow;
    m_pPopup->GetWindowRect(&rcWindow);
    EXPECT_EQ(HTBOTTOMRIGHT, static_cast<UINT>(m_pPopup->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(rcWindow.right - 1, rcWindow.bottom - 5))));
    EXPECT_EQ(HTLEFT, static_cast<UINT>(m_pPopup->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(rcWindow.left, rcWindow.bottom - 5))));
    MINMAXINFO info{};
    m_pPopup->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(120, info.ptMinTrackSize.x);
    EXPECT_EQ(50, info.ptMinTrackSize.y);
}

TEST_F(PopupPatchBrowserTest, EachModeSetsTheKindAndShowsItsPanes)
{
    ManualClock clock;
    SetPatchViewClass(RUNTIME_CLASS(CFakePatchView));
    Open(255);
    ASSERT_NE(nullptr, m_pPopup->GetFrame());
    CPluginBrowserView* pBrowser = m_pPopup->GetFrame()->GetPluginBrowser();
    ASSERT_NE(nullptr, pBrowser);
    auto* pPatch = dynamic_cast<CFakePatchView*>(m_pPopup->GetFrame()->GetPatchView());
    ASSERT_NE(nullptr, pPatch);
    EXPECT_EQ(static_cast<IPatchView*>(pPatch), m_pPopup->GetFrame()->GetPatchPane());
    struct Case
    {
        int nMode;
        int nPane;
        int nKind;
        BOOL bNewTrack;
        bool bBrowserShown;
    };
    const Case cases[] = {
        {CPopupPatchBrowser::kModeAudioEffects, 0, CPluginBrowserView::kAudioEffects, FALSE, true},
        {CPopupPatchBrowser::kModeMidiEffects, 0, CPluginBrowserView::kMidiEffects, FALSE, true},
        {CPopupPatchBrowser::kModePatches, 0, CPluginBrowserView::kInstruments, FALSE, false},
        {1, 0, CPluginBrowserView::kInstruments, FALSE, true},
        {CPopupPatchBrowser::kModeInsert, 0, CPluginBrowserView::kInstruments, TRUE, false},
        // In the insert mode the strip's buttons switch the pane without closing the popup.
        {CPopupPatchBrowser::kModeInsert, 1, CPluginBrowserView::kInstruments, TRUE, true},
        // Back to the patches alone: the patch page replaces the track's chain again.
        {CPopupPatchBrowser::kModePatches, 0, CPluginBrowserView::kInstruments, FALSE, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.nMode * 10 + c.nPane);
        m_pPopup->ShowMode(c.nMode);
        m_pPopup->SetInsertPane(c.nPane);
        EXPECT_TRUE(m_pPopup->IsWindowVisible());
        EXPECT_EQ(c.nKind, pBrowser->GetKind());
        // Both new-track flags follow the mode.
        EXPECT_EQ(c.bNewTrack, pBrowser->GetNewTrack());
        EXPECT_EQ(c.bNewTrack, pPatch->GetInsertMode());
        EXPECT_EQ(c.bBrowserShown, pBrowser->IsWindowVisible() != FALSE);
        EXPECT_EQ(!c.bBrowserShown, pPatch->IsWindowVisible() != FALSE);
        for (CWnd* pPane : {static_cast<CWnd*>(pBrowser), static_cast<CWnd*>(pPatch)})
        {
            CRect rcPane;
            pPane->GetWindowRect(&rcPane);
            m_pPopup->ScreenToClient(&rcPane);
            // Below the 20-pixel strip in the insert mode, else over the whole client area.
            EXPECT_EQ(c.nMode == CPopupPatchBrowser::kModeInsert ? CPopupPatchBrowser::kStripHeight : 0, rcPane.top);
        }
    }
    // The main frame's rescan of the device-chain files reaches the patch page.
    const int nRefreshes = pPatch->m_nRefreshes;
    m_pPopup->RefreshPatchView();
    EXPECT_EQ(nRefreshes + 1, pPatch->m_nRefreshes);
    // Hiding through the application's hook-less path hides this popup.
    HidePatchBrowser();
    EXPECT_FALSE(m_pPopup->IsWindowVisible());
    EXPECT_EQ(CPopupPatchBrowser::kFadeIdle, m_pPopup->GetFadeState());
}

// The thin border is painted in the frame colour on every edge and corner, also while a pane of
// the popup holds the edit focus.
TEST_F(PopupPatchBrowserTest, TheThinBorderIsPaintedInTheFrameColour)
{
    static CEditContext* s_pContext = nullptr;
    CEditContext context;
    s_pContext = &context;
    PatchBrowserHooks hooks;
    hooks.pfnGetEditContext = [] { return s_pContext; };
    SetPatchBrowserHooks(&hooks);
    Open(255);
    m_pPopup->ShowMode(CPopupPatchBrowser::kModeAudioEffects);
    const HWND hPopup = m_pPopup->m_hWnd;
    const COLORREF border = GetSkinColor(181);

    for (CEditContextTarget* pTarget : {static_cast<CEditContextTarget*>(nullptr),
                                        static_cast<CEditContextTarget*>(m_pPopup->GetFrame()->GetPluginBrowser())})
    {
        context.SetActiveTarget(pTarget);
        m_pPopup->SendMessage(WM_NCPAINT, 1, 0);
        // The window's corners and a point on each edge, in client coordinates (the client area
        // starts 2 pixels in).
        const POINT points[] = {{-2, -2}, {297, 197}, {-2, 197}, {297, -2}, {-1, 100}, {150, -2}, {297, 100}, {150, 196}};
        for (const POINT& p : points)
            EXPECT_EQ(border, HeadlessGetPixel(hPopup, p.x, p.y)) << p.x << "," << p.y << (pTarget ? " with the edit focus" : "");
    }
    context.SetActiveTarget(nullptr);
    SetPatchBrowserHooks(nullptr);
    s_pContext = nullptr;
}
