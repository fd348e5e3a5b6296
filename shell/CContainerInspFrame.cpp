// CContainerInspFrame: the container inspector's five-row frame.

#include "CContainerInspFrame.h"

#include "CContainerInspEdgeView.h"
#include "CContainerInspLogoView.h"
#include "CDeviceChainView.h"
#include "CMidiRoutingView.h"
#include "COutputCtlsView.h"
#include "CViewBar.h"

// Builds the inspector as a one-column static splitter while the frame window is being created,
// and hands its panes out by row. The class is dynamically creatable because the bar passes only
// its runtime class to the base. The starting heights come from a table or from the panes
// themselves, and RecalcRows in the bar later renews them.
IMPLEMENT_DYNCREATE(CContainerInspFrame, CFrameWnd)

CContainerInspFrame::CContainerInspFrame()
{
    m_nIDHelp = kHelpId;
}

CContainerInspFrame::~CContainerInspFrame() = default;

BOOL CContainerInspFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    // Must follow the base call, which adds the client edge.
    cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
    return TRUE;
}

CWnd* CContainerInspFrame::GetRowPane(int nRow) const
{
    if (m_wndSplitter.m_hWnd == nullptr || nRow < 0 || nRow >= m_wndSplitter.GetRowCount())
        return nullptr;
    return m_wndSplitter.GetPane(nRow, 0);
}

BOOL CContainerInspFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    if (!m_wndSplitter.CreateStatic(this, kRowCount, 1, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST))
        return FALSE;
    CRuntimeClass* const panes[kRowCount] = {RUNTIME_CLASS(CContainerInspEdgeView), RUNTIME_CLASS(CMidiRoutingView),
                                             RUNTIME_CLASS(CDeviceChainView), RUNTIME_CLASS(COutputCtlsView),
                                             RUNTIME_CLASS(CContainerInspLogoView)};
    const int heights[kRowCount] = {kEdgeHeight, 0, 0, 0, kLogoHeight};
    for (int row = 0; row < kRowCount; ++row)
    {
        // The 1 x 1 size is a placeholder: the pane has to exist before it can be asked for its
        // ideal height.
        if (!m_wndSplitter.CreateView(row, 0, panes[row], CSize(1, 1), pContext))
            return FALSE;
        int h = heights[row];
        if (auto* pRouting = dynamic_cast<CMidiRoutingView*>(m_wndSplitter.GetPane(row, 0)))
            h = pRouting->GetIdealHeight();
        else if (auto* pOutput = dynamic_cast<COutputCtlsView*>(m_wndSplitter.GetPane(row, 0)))
            h = pOutput->GetIdealHeight();
        // The chain row gets no height of its own, as it is the stretch row that takes what the
        // others leave.
        if (row != kChainRow)
            m_wndSplitter.SetRowInfo(row, h, h);
    }
    m_wndSplitter.SetStretchRow(kChainRow);
    m_wndSplitter.RemoveSplitterGaps();
    return TRUE;
}
