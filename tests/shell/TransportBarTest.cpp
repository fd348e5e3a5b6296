// The transport bar's docking bar and frame: 40 pixels high when docked, no non-client frame,
// clipping its children, the frame without a client edge, and the view that registers itself
// in the frame found through the bar.

#include "CMainCtrlFrame.h"
#include "CMainCtrlViewBar.h"
#include "DockingFrame.h"
#include "Headless.h"

#include <gtest/gtest.h>

namespace
{
// A view that registers with its transport frame as the transport view does.
class CRegisteringView : public CView
{
    DECLARE_DYNCREATE(CRegisteringView)
public:
    void OnDraw(CDC*) override {}

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs)
    {
        if (CView::OnCreate(lpcs) == -1)
            return -1;
        if (auto* pFrame = dynamic_cast<CMainCtrlFrame*>(GetParentFrame()))
            pFrame->SetView(this);
        return 0;
    }
    afx_msg void OnDestroy()
    {
        if (auto* pFrame = dynamic_cast<CMainCtrlFrame*>(GetParentFrame()))
            pFrame->SetView(nullptr);
        CView::OnDestroy();
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CRegisteringView, CView)
BEGIN_MESSAGE_MAP(CRegisteringView, CView)
    ON_WM_CREATE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()
}  // namespace

TEST(TransportViewBar, DocksFortyPixelsHighWithoutAFrameAndFindsItsView)
{
    CFrameWnd* pMain = MakeDockingFrame();
    {
        CMainCtrlViewBar bar;
        EXPECT_EQ(nullptr, bar.GetView());
        ASSERT_TRUE(bar.Create(pMain, RUNTIME_CLASS(CRegisteringView), nullptr, u"Transport", WS_CHILD | WS_VISIBLE | CBRS_TOP, 0x500));
        bar.EnableDocking(CBRS_ALIGN_ANY);
        pMain->DockControlBar(&bar, AFX_IDW_DOCKBAR_TOP);
        pMain->RecalcLayout();
        HeadlessPumpMessages();

        EXPECT_NE(0u, bar.GetStyle() & WS_CLIPCHILDREN);
        CRect window, client;
        bar.GetWindowRect(&window);
        bar.GetClientRect(&client);
        EXPECT_EQ(40, window.Height());
        EXPECT_EQ(window.Size(), client.Size());  // no non-client area
        auto* pFrame = dynamic_cast<CMainCtrlFrame*>(bar.GetHostedFrame());
        ASSERT_NE(nullptr, pFrame);
        EXPECT_EQ(0u, pFrame->GetExStyle() & WS_EX_CLIENTEDGE);
        CView* pView = bar.GetView();
        ASSERT_NE(nullptr, pView);
        EXPECT_NE(nullptr, dynamic_cast<CRegisteringView*>(pView));
        EXPECT_EQ(pFrame->GetDlgItem(AFX_IDW_PANE_FIRST), pView);
        EXPECT_EQ(1, bar.SendMessage(WM_ERASEBKGND, 0, 0));
        // Its view goes with the bar and leaves the frame.
        bar.DestroyWindow();
        HeadlessPumpMessages();
    }
    pMain->DestroyWindow();
    HeadlessPumpMessages();
}
