// CContainerInspBar: the track inspector's bar, open or closed.

#include "CContainerInspBar.h"

#include "CDeviceChainView.h"

#include "CAppConfig.h"
#include "CContainerInspFrame.h"
#include "CContainerInspLogoView.h"
#include "CMidiRoutingView.h"
#include "COutputCtlsView.h"
#include "CDC.h"

// Opening and closing is a change of the inherited size members followed by a deferred layout, so
// the hosted frame and its panes live on while the bar is closed. Access to the inspector goes
// through GetInspFrame and then a checked cast of the row's pane, so an absent frame or a
// different pane is skipped or gives null. RecalcRows does nothing while the bar is closed, so a
// pane height that changed meanwhile is picked up only by a call made after opening.
IMPLEMENT_DYNAMIC(CContainerInspBar, CMvViewBar)

BEGIN_MESSAGE_MAP(CContainerInspBar, CMvViewBar)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_NCCALCSIZE()
END_MESSAGE_MAP()

CContainerInspBar::CContainerInspBar() : CMvViewBar(RUNTIME_CLASS(CContainerInspFrame))
{
    // Zero sizes agree with m_bOpen starting as FALSE.
    m_szHorz = CSize(0, 0);
    m_szVert = CSize(0, 0);
    m_szMinHorz = CSize(0, 0);
    m_szMinVert = CSize(0, 0);
    m_szMinFloat = CSize(0, 0);
    m_cxLeftBorder = m_cyTopBorder = m_cxRightBorder = m_cyBottomBorder = 0;
}

CContainerInspBar::~CContainerInspBar() = default;

BOOL CContainerInspBar::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CMvViewBar::PreCreateWindow(cs))
        return FALSE;
    cs.style |= WS_CLIPCHILDREN;
    return TRUE;
}

void CContainerInspBar::SetOpen(BOOL bOpen)
{
    m_bOpen = bOpen ? TRUE : FALSE;
    // Only the thickness is switched: cx for a bar docked at a side, cy for one across the top or
    // bottom.
    m_szVert.cx = m_bOpen ? kOpenWidth : 0;
    m_szHorz.cy = m_bOpen ? kOpenHeight : 0;
    GetAppConfig()->SetContainerInspOpen(m_bOpen);
    if (CFrameWnd* pFrame = GetParentFrame())
        pFrame->DelayRecalcLayout(TRUE);
}

CContainerInspFrame* CContainerInspBar::GetInspFrame() const
{
    auto* pFrame = dynamic_cast<CContainerInspFrame*>(m_pFrame);
    // The cast also gives null for a null m_pFrame; the handle test rejects a frame object that
    // has no window.
    return pFrame != nullptr && pFrame->m_hWnd != nullptr ? pFrame : nullptr;
}

void CContainerInspBar::RecalcRows()
{
    CContainerInspFrame* pFrame = GetInspFrame();
    if (pFrame == nullptr || !m_bOpen)
        return;
    CMvSplitterWnd& splitter = pFrame->GetSplitter();
    if (splitter.m_hWnd == nullptr)
        return;
    // OnCreateClient gave this row a minimum equal to its height; the 0 here lets the splitter
    // squeeze it when room is short.
    if (auto* pRouting = dynamic_cast<CMidiRoutingView*>(pFrame->GetRowPane(CContainerInspFrame::kRoutingRow)))
        splitter.SetRowInfo(CContainerInspFrame::kRoutingRow, pRouting->GetIdealHeight(), 0);
    if (auto* pOutput = dynamic_cast<COutputCtlsView*>(pFrame->GetRowPane(CContainerInspFrame::kOutputRow)))
    {
        const int h = pOutput->GetIdealHeight();
        splitter.SetRowInfo(CContainerInspFrame::kOutputRow, h, h);
    }
    if (dynamic_cast<CContainerInspLogoView*>(pFrame->GetRowPane(CContainerInspFrame::kLogoRow)) != nullptr)
        splitter.SetRowInfo(CContainerInspFrame::kLogoRow, CContainerInspFrame::kLogoHeight,
                            CContainerInspFrame::kLogoHeight);
    // SetRowInfo only records the heights, so one layout after all the rows moves the panes
    // together.
    splitter.RecalcLayout();
}

CDeviceChainView* CContainerInspBar::GetDeviceChainView() const
{
    auto* pFrame = GetInspFrame();
    return pFrame != nullptr ? dynamic_cast<CDeviceChainView*>(pFrame->GetRowPane(CContainerInspFrame::kChainRow)) : nullptr;
}

void CContainerInspBar::OnPaint()
{
    // The frame and its view cover the bar: the paint only validates (through the paint
    // cycle, so a pending frame paint is done with as well).
    CPaintDC dc(this);
}

BOOL CContainerInspBar::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CContainerInspBar::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*)
{
    // No non-client area.
}
