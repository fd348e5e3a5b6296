// The docking tracker and the splitter, headless: one tracking move of a dragged bar (the dock
// test with its slot and the drag frame drawn on the screen's overlay), and one live-resize step
// of a 3 x 3 splitter (the move, the layout and the repaint of the nine panes).

#include "CDockBarEx.h"
#include "CDockContextEx.h"
#include "CSplitterWndEx.h"
#include "CViewBar.h"
#include "Headless.h"

#include <benchmark/benchmark.h>

namespace
{
class CFilledPane : public CView
{
    DECLARE_DYNCREATE(CFilledPane)
public:
    void OnDraw(CDC* pDC) override
    {
        CRect rc;
        GetClientRect(&rc);
        pDC->FillSolidRect(&rc, RGB(40, 80, 120));
    }
};
IMPLEMENT_DYNCREATE(CFilledPane, CView)

void BM_TrackingMove(benchmark::State& state)
{
    auto* pFrame = new CFrameWnd;
    pFrame->Create(nullptr, u"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 1100, 800));
    for (auto [dwStyle, nID] : {std::pair<DWORD, UINT>{CBRS_ALIGN_TOP, AFX_IDW_DOCKBAR_TOP}, {CBRS_ALIGN_BOTTOM, AFX_IDW_DOCKBAR_BOTTOM},
                                {CBRS_ALIGN_LEFT, AFX_IDW_DOCKBAR_LEFT}, {CBRS_ALIGN_RIGHT, AFX_IDW_DOCKBAR_RIGHT}})
    {
        auto* pDockBar = new CDockBarEx();
        pDockBar->m_bAutoDelete = TRUE;
        pDockBar->Create(pFrame, WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CHILD | WS_VISIBLE | dwStyle, nID);
    }
    pFrame->EnableDocking(CBRS_ALIGN_ANY);
    // Three bars in the top dock bar, the one dragged among them.
    CViewBar bars[3];
    for (int i = 0; i < 3; ++i)
    {
        bars[i].Create(pFrame, RUNTIME_CLASS(CEmptyView), nullptr, u"bar", WS_CHILD | WS_VISIBLE | CBRS_TOP, 0x300 + static_cast<UINT>(i));
        bars[i].m_szHorz = CSize(250, 90);
        bars[i].EnableDocking(CBRS_ALIGN_ANY);
        pFrame->DockControlBar(&bars[i], AFX_IDW_DOCKBAR_TOP);
    }
    pFrame->RecalcLayout();
    HeadlessPumpMessages();
    auto* pContext = static_cast<CDockContextEx*>(bars[0].GetDockContext());
    CRect rc;
    bars[0].GetWindowRect(&rc);
    pContext->m_bDragging = TRUE;
    pContext->InitLoop();
    pContext->m_rectDragHorz = CRect(rc.TopLeft(), CSize(250, 90));
    pContext->m_rectDragVert = CRect(rc.TopLeft(), CSize(90, 250));
    pContext->m_rectFrameDragHorz = pContext->m_rectFrameDragVert = CRect(rc.TopLeft(), CSize(260, 120));
    pContext->m_ptLast = rc.CenterPoint();
    int nStep = 0;
    for (auto _ : state)
    {
        // Across the top dock bar's row and below it, in and out of docking reach.
        CPoint pt = rc.CenterPoint() + CPoint((nStep % 40) * 7, (nStep % 2) * 120);
        pContext->Move(pt);
        ++nStep;
    }
    pContext->CancelLoop();
    pContext->m_bDragging = FALSE;
    pFrame->DestroyWindow();
    HeadlessPumpMessages();
}
BENCHMARK(BM_TrackingMove);

void BM_SplitterLiveResizeStep(benchmark::State& state)
{
    CWnd parent;
    parent.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 900, 900, nullptr, nullptr);
    CSplitterWndEx splitter(nullptr, nullptr);
    splitter.CreateStatic(&parent, 3, 3, WS_CHILD | WS_VISIBLE);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            splitter.CreateView(r, c, RUNTIME_CLASS(CFilledPane), CSize(280, 280), nullptr);
    splitter.MoveWindow(0, 0, 900, 900);
    splitter.RecalcLayout();
    HeadlessPumpMessages();
    CRect bar = splitter.GetRowBarRect(0);
    const int x = 450, y = bar.top + 2;
    HeadlessMouseInputAt(splitter.m_hWnd, WM_MOUSEMOVE, x, y, 0);
    HeadlessMouseInputAt(splitter.m_hWnd, WM_LBUTTONDOWN, x, y, 0);
    HeadlessPumpMessages();
    if (!splitter.IsTracking())
        state.SkipWithError("the split bar is not being dragged");
    int nStep = 0, nResized = 0, cyLast = -1;
    for (auto _ : state)
    {
        const int dy = (nStep++ % 20) * 4;
        HeadlessMouseInputAt(splitter.m_hWnd, WM_MOUSEMOVE, x, y + dy, 0);
        HeadlessPumpMessages();  // the move, the layout and the panes' repaint
        int cy = 0, cyMin = 0;
        splitter.GetRowInfo(0, cy, cyMin);
        nResized += cy != cyLast;
        cyLast = cy;
    }
    state.counters["resized"] = benchmark::Counter(nResized, benchmark::Counter::kAvgIterations);
    HeadlessMouseInputAt(splitter.m_hWnd, WM_LBUTTONUP, x, y, 0);
    HeadlessPumpMessages();
    splitter.DestroyWindow();
    parent.DestroyWindow();
    HeadlessPumpMessages();
}
BENCHMARK(BM_SplitterLiveResizeStep);
}  // namespace
