// CTabInspectorBar: the tabbed inspector bar's sizes.

#include "CTabInspectorBar.h"

#include "CDockBar.h"
#include "SysMetrics.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CTabInspectorBar, CMvViewBar)

BEGIN_MESSAGE_MAP(CTabInspectorBar, CMvViewBar)
    ON_WM_WINDOWPOSCHANGING()
END_MESSAGE_MAP()

CTabInspectorBar::CTabInspectorBar()
{
    m_szVert.cx = ::GetSystemMetrics(SM_CXSCREEN) / 2;
    m_szMinHorz = CSize(kMinWidth, kMinHeight);
    m_nLastExpandedHeight = m_szHorz.cy;
}

CTabInspectorBar::~CTabInspectorBar() = default;

BOOL CTabInspectorBar::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CMvViewBar::PreCreateWindow(cs))
        return FALSE;
    cs.style |= WS_CLIPCHILDREN;
    static CString s_strName;
    if (s_strName.IsEmpty())
        s_strName.LoadString(16439);
    cs.lpszName = s_strName;
    return TRUE;
}

BOOL CTabInspectorBar::IsDocked() const
{
    if (m_pDockBar == nullptr || IsFloating())
        return FALSE;
    const UINT nID = static_cast<UINT>(m_pDockBar->GetDlgCtrlID());
    return nID == AFX_IDW_DOCKBAR_TOP || nID == AFX_IDW_DOCKBAR_BOTTOM || nID == AFX_IDW_DOCKBAR_LEFT ||
           nID == AFX_IDW_DOCKBAR_RIGHT;
}

void CTabInspectorBar::SetDockedHeight(int nHeight)
{
    m_szHorz.cy = std::max(nHeight, static_cast<int>(m_szMinHorz.cy));
    if (CFrameWnd* pFrame = GetParentFrame())
        pFrame->DelayRecalcLayout(TRUE);
}

void CTabInspectorBar::ToggleCollapse()
{
    if (!IsDocked())
        return;
    if (IsCollapsed())
        m_szHorz.cy = std::max(m_nLastExpandedHeight, static_cast<int>(m_szMinHorz.cy));
    else
        m_szHorz.cy = m_szMinHorz.cy;
    if (CFrameWnd* pFrame = GetParentFrame())
        pFrame->DelayRecalcLayout(TRUE);
}

void CTabInspectorBar::OnWindowPosChanging(WINDOWPOS* lpwndpos)
{
    // The tab strip's float/dock button follows the bar once the tab strip exists. A docked
    // height above the minimum is the one an expand returns to.
    if (lpwndpos && !(lpwndpos->flags & SWP_NOSIZE) && IsDocked() && lpwndpos->cy > m_szMinHorz.cy)
        m_nLastExpandedHeight = lpwndpos->cy;
    CMvViewBar::OnWindowPosChanging(lpwndpos);
}
