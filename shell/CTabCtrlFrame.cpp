// CTabCtrlFrame: the tabbed inspector's frame.

#include "CTabCtrlFrame.h"

#include "CInspectorTabView.h"

IMPLEMENT_DYNCREATE(CTabCtrlFrame, CFrameWnd)

CTabCtrlFrame::CTabCtrlFrame() = default;

CTabCtrlFrame::~CTabCtrlFrame() = default;

// Builds from the outside in: the two-row splitter, the tab strip in row 0, then the inspector
// splitter in row 1. A FALSE from one step skips the later ones.
BOOL CTabCtrlFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    if (!m_wndTop.CreateStatic(this, 2, 1, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST))
        return FALSE;
    if (!m_wndTop.CreateView(0, 0, RUNTIME_CLASS(CInspectorTabView), CSize(1, 1), pContext))
        return FALSE;
    m_pTabStrip = dynamic_cast<CInspectorTabView*>(m_wndTop.GetPane(0, 0));
    if (m_pTabStrip == nullptr)
        return FALSE;
    m_pTabStrip->SetListener(this);
    m_wndTop.SetRowInfo(0, kTabStripHeight, kTabStripHeight);
    m_wndTop.RemoveSplitterGaps();
    // The nested splitter takes the id of cell (1, 0), by which the outer one finds its pane.
    return m_wndInspector.Create(&m_wndTop, m_wndTop.IdFromRowCol(1, 0), pContext);
}

void CTabCtrlFrame::OnTabSelected(int nIndex)
{
    // The strip gets its listener before the inspector's window is created, so a selection
    // arriving in between is ignored.
    if (m_wndInspector.GetSafeHwnd())
        m_wndInspector.ShowPage(nIndex);
}

void CTabCtrlFrame::RefreshTabStrip()
{
    if (m_pTabStrip && m_pTabStrip->GetSafeHwnd())
    {
        m_pTabStrip->UpdateSizeButton();
        m_pTabStrip->Invalidate(FALSE);
    }
}
