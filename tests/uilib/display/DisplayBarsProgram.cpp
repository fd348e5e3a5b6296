// The bars of the UI library on a real display through the presenter, driven by the real
// pointer (xdotool, run-bars-under-xvfb.sh): a docked sizing bar is dragged off to float and
// dragged back to dock, a splitter's bar is dragged 40 pixels, and a scroll bar's zoom handle
// is dragged, the program putting the pointer back on the thumb's centre. The program prints
// where to press ("grip", "split", "zoom", "client" with screen points) and each state it
// reaches ("bar floating" with the floating caption's point, "bar docked", "split moved",
// "zoomed" with the thumb's centre, then "all states reached"); a click on a pane then ends it.
// Exit code 0 once every state was reached; 3 when they were not within 60 seconds; 2 without
// a display.

#include "CDockBarEx.h"
#include "CDockContextEx.h"
#include "CHScrollZoomMgr.h"
#include "COurFlatScrollBar.h"
#include "CSizingControlBar.h"
#include "CSplitterWndEx.h"

#include <cstdio>

namespace
{
const UINT_PTR kPollTimer = 1;
const UINT_PTR kTimeoutTimer = 2;
const UINT kTimeoutMs = 60000;
const UINT kBarId = 0x3000;

int g_nExitCode = 3;
bool g_bAllReached = false;

void Report(const char* text, CPoint pt = CPoint(-1, -1))
{
    if (pt.x >= 0)
        std::printf("%s %d %d\n", text, static_cast<int>(pt.x), static_cast<int>(pt.y));
    else
        std::printf("%s\n", text);
    std::fflush(stdout);
}

class CDisplaySizingBar : public CSizingControlBarCF
{
public:
    CDockContext* CreateDockContext() override { return new CDockContextEx(this); }
};

// A pane; a click on it once every state was reached ends the program (the driver reads the
// pointer's place first).
class CPane : public CView
{
    DECLARE_DYNCREATE(CPane)
public:
    void OnDraw(CDC* pDC) override
    {
        CRect rc;
        GetClientRect(&rc);
        pDC->FillSolidRect(&rc, RGB(60, 110, 160));
    }

protected:
    afx_msg void OnLButtonDown(UINT, CPoint)
    {
        if (g_bAllReached)
            AfxGetMainWnd()->PostMessage(WM_CLOSE);
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CPane, CView)
BEGIN_MESSAGE_MAP(CPane, CView)
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

// A view whose scrolling goes to the zooming bar.
class CLinkedView : public CWnd
{
public:
    CScrollBar* m_pBar = nullptr;
    CScrollBar* GetScrollBarCtrl(int) const override { return m_pBar; }
};

// The window holding the splitter, the zooming scroll bar and the hidden view it scrolls.
class CSplitWnd : public CWnd
{
public:
    CSplitterWndEx m_splitter{nullptr, nullptr};
    CLinkedView m_view;
    COurFlatScrollBar* m_pBar = nullptr;
    CHScrollZoomMgr<LONG> m_zoom{0.05, 1e-8, 2400};

    ~CSplitWnd() override { delete m_pBar; }
};

class CBarsFrame : public CFrameWnd
{
public:
    CDisplaySizingBar m_bar;
    CSplitWnd* m_pSplit = nullptr;
    bool m_bFloated = false, m_bDockedBack = false, m_bSplit = false, m_bZoomed = false;
    int m_nSplitStart = 0;
    double m_dZoomStart = 0;

protected:
    afx_msg void OnTimer(UINT_PTR nIDEvent)
    {
        if (nIDEvent == kTimeoutTimer)
        {
            Report("not every state was reached");
            PostMessage(WM_CLOSE);
            return;
        }
        Poll();
    }
    void Poll()
    {
        if (!m_bFloated && m_bar.IsFloating())
        {
            m_bFloated = true;
            CRect rc;
            m_bar.GetParentFrame()->GetWindowRect(&rc);
            Report("bar floating", CPoint(rc.left + 30, rc.top + 8));
        }
        else if (m_bFloated && !m_bDockedBack && !m_bar.IsFloating() && m_bar.IsHorzDocked())
        {
            m_bDockedBack = true;
            Report("bar docked");
        }
        int cx = 0, cxMin = 0;
        m_pSplit->m_splitter.GetColumnInfo(0, cx, cxMin);
        if (!m_bSplit && cx != m_nSplitStart && ::GetCapture() == nullptr)
        {
            m_bSplit = true;
            std::printf("split moved %d\n", cx - m_nSplitStart);
            std::fflush(stdout);
        }
        COurFlatScrollBar* pBar = m_pSplit->m_pBar;
        if (!m_bZoomed && m_pSplit->m_zoom.GetZoom() != m_dZoomStart && pBar->GetDragState() == 0)
        {
            m_bZoomed = true;
            CPoint centre = pBar->GetThumbRect().CenterPoint();
            pBar->ClientToScreen(&centre);
            Report("zoomed", centre);
        }
        if (m_bDockedBack && m_bSplit && m_bZoomed && !g_bAllReached)
        {
            g_bAllReached = true;
            g_nExitCode = 0;
            Report("all states reached");
        }
    }
    void PostNcDestroy() override
    {
        CFrameWnd::PostNcDestroy();
        ::PostQuitMessage(0);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBarsFrame, CFrameWnd)
    ON_WM_TIMER()
END_MESSAGE_MAP()

class CBarsApp : public CWinApp
{
public:
    CBarsApp() : CWinApp(u"Morvane Bars Test") {}

    BOOL InitInstance() override
    {
        if (!MorvaneStartPresenter())
        {
            Report("no display");
            g_nExitCode = 2;
            return FALSE;
        }
        auto* pFrame = new CBarsFrame;
        if (!pFrame->Create(nullptr, u"Morvane Bars", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(60, 60, 760, 420)))
            return FALSE;
        m_pMainWnd = pFrame;
        for (auto [dwStyle, nID] : {std::pair<DWORD, UINT>{CBRS_ALIGN_TOP, AFX_IDW_DOCKBAR_TOP}, {CBRS_ALIGN_BOTTOM, AFX_IDW_DOCKBAR_BOTTOM},
                                    {CBRS_ALIGN_LEFT, AFX_IDW_DOCKBAR_LEFT}, {CBRS_ALIGN_RIGHT, AFX_IDW_DOCKBAR_RIGHT}})
        {
            auto* pDockBar = new CDockBarEx();
            pDockBar->m_bAutoDelete = TRUE;
            pDockBar->Create(pFrame, WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CHILD | WS_VISIBLE | dwStyle, nID);
        }
        pFrame->EnableDocking(CBRS_ALIGN_ANY);
        if (!pFrame->m_bar.Create(u"Tools", pFrame, CSize(240, 100), TRUE, kBarId))
            return FALSE;
        pFrame->m_bar.SetBarStyle(pFrame->m_bar.GetBarStyle() | CBRS_SIZE_DYNAMIC);
        pFrame->m_bar.EnableDocking(CBRS_ALIGN_ANY);
        pFrame->DockControlBar(&pFrame->m_bar, AFX_IDW_DOCKBAR_TOP);
        pFrame->RecalcLayout();

        // The splitter and the zooming bar in a window of their own below the frame.
        auto* pSplit = new CSplitWnd;
        pFrame->m_pSplit = pSplit;
        LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW));
        if (!pSplit->CreateEx(0, cls, u"Morvane Split", WS_POPUP | WS_VISIBLE, 0, 450, 600, 300, pFrame->m_hWnd, nullptr))
            return FALSE;
        if (!pSplit->m_splitter.CreateStatic(pSplit, 1, 2) ||
            !pSplit->m_splitter.CreateView(0, 0, RUNTIME_CLASS(CPane), CSize(250, 200), nullptr) ||
            !pSplit->m_splitter.CreateView(0, 1, RUNTIME_CLASS(CPane), CSize(250, 200), nullptr))
            return FALSE;
        pSplit->m_splitter.MoveWindow(0, 0, 600, 220);
        pSplit->m_splitter.RecalcLayout();
        pSplit->m_view.CreateEx(0, cls, u"", WS_CHILD, 0, 0, 300, 10, pSplit->m_hWnd, nullptr);
        pSplit->m_pBar = new COurFlatScrollBar(pSplit, COurScrollBar::styleHorz, 101);
        pSplit->m_pBar->MoveWindow(20, 240, 300, 16);
        pSplit->m_pBar->m_bZoomEnabled = TRUE;
        pSplit->m_pBar->m_pScrollMgr = &pSplit->m_zoom;
        pSplit->m_view.m_pBar = pSplit->m_pBar;
        pSplit->m_zoom.AddWindow(&pSplit->m_view);
        pSplit->m_zoom.OnScroll(nullptr, 0, 300, 96000);
        pFrame->UpdateWindow();
        pSplit->UpdateWindow();

        int cxMin = 0;
        pSplit->m_splitter.GetColumnInfo(0, pFrame->m_nSplitStart, cxMin);
        pFrame->m_dZoomStart = pSplit->m_zoom.GetZoom();
        // Where to press: the middle of the bar's caption (away from its close button), the splitter's bar, the
        // zoom handle, and the frame's client area.
        CRect rcBar, rcGrip = pFrame->m_bar.GetGripperRect();
        pFrame->m_bar.GetWindowRect(&rcBar);
        Report("grip", CPoint(rcBar.left + rcGrip.CenterPoint().x, rcBar.top + rcGrip.CenterPoint().y));
        CRect rcLeft, rcRight;
        pSplit->m_splitter.GetPane(0, 0)->GetWindowRect(&rcLeft);
        pSplit->m_splitter.GetPane(0, 1)->GetWindowRect(&rcRight);
        Report("split", CPoint((rcLeft.right + rcRight.left) / 2, rcLeft.CenterPoint().y));
        CPoint zoom = pSplit->m_pBar->GetZoomHandleRect().CenterPoint();
        pSplit->m_pBar->ClientToScreen(&zoom);
        Report("zoom", zoom);
        CPoint client(0, 0);
        pFrame->ClientToScreen(&client);
        Report("client", client);
        pFrame->SetTimer(kPollTimer, 50, nullptr);
        pFrame->SetTimer(kTimeoutTimer, kTimeoutMs, nullptr);
        return TRUE;
    }

    int ExitInstance() override
    {
        MorvaneStopPresenter();
        CWinApp::ExitInstance();
        return g_nExitCode;
    }
};

CBarsApp theApp;
}  // namespace

int main()
{
    AfxWinMain(GetModuleHandle(nullptr), nullptr, const_cast<LPTSTR>(u""), SW_SHOW);
    return g_nExitCode;
}
