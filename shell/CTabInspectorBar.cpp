// CTabInspectorBar: the tabbed inspector bar's sizes.

#include "CTabInspectorBar.h"

#include "CDockBar.h"
#include "CDockContext.h"
#include "CInspectorTabView.h"
#include "CTabCtrlFrame.h"
#include "CMiniDockFrameWnd.h"
#include "SysMetrics.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CTabInspectorBar, CMvViewBar)

BEGIN_MESSAGE_MAP(CTabInspectorBar, CMvViewBar)
    ON_WM_CREATE()
    ON_WM_WINDOWPOSCHANGING()
    ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

CTabInspectorBar::CTabInspectorBar() : CMvViewBar(RUNTIME_CLASS(CTabCtrlFrame))
{
    m_szVert.cx = ::GetSystemMetrics(SM_CXSCREEN) / 2;
    m_szMinHorz = CSize(kMinWidth, kMinHeight);
    m_nLastExpandedHeight = m_szHorz.cy;
}

int CTabInspectorBar::OnCreate(LPCREATESTRUCT lpcs)
{
    // The kit's creation gave every size its default of 200 pixels, which leaves the editor's
    // note grid one key after the tab strip, the two control strips, the ruler and the scroll
    // bar: the bar opens tall enough for two octaves of rows, on a low screen no taller than
    // three eighths of it (an octave still). Docked at a side it is half the screen wide.
    m_szHorz.cy = std::max(200, std::min<int>(kOpenHeight, ::GetSystemMetrics(SM_CYSCREEN) * 3 / 8));
    m_nLastExpandedHeight = m_szHorz.cy;
    m_szVert.cx = ::GetSystemMetrics(SM_CXSCREEN) / 2;
    return CMvViewBar::OnCreate(lpcs);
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

CSize CTabInspectorBar::CalcDynamicLayout(int nLength, DWORD dwMode)
{
    CSize size = CMvViewBar::CalcDynamicLayout(nLength, dwMode);
    if ((dwMode & LM_HORZDOCK) && m_pDockBar != nullptr && !IsFloating() && !m_pDockBar->m_rectLayout.IsRectEmpty())
        size.cx = std::max(size.cx, m_pDockBar->m_rectLayout.Width());
    return size;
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

CTabCtrlFrame* CTabInspectorBar::GetTabFrame() const
{
    return m_pFrame != nullptr && m_pFrame->GetSafeHwnd() ? dynamic_cast<CTabCtrlFrame*>(m_pFrame) : nullptr;
}

CInspectorSplitterWnd* CTabInspectorBar::GetTabHost() const
{
    CTabCtrlFrame* pFrame = GetTabFrame();
    return pFrame != nullptr ? pFrame->GetInspectorSplitter() : nullptr;
}

CInspectorTabView* CTabInspectorBar::GetTabStrip() const
{
    CTabCtrlFrame* pFrame = GetTabFrame();
    return pFrame != nullptr ? pFrame->GetTabStrip() : nullptr;
}

void CTabInspectorBar::ShowPage(int nTab)
{
    if (CInspectorTabView* pStrip = GetTabStrip())
        pStrip->SelectTab(nTab);
    if (CTabCtrlFrame* pFrame = GetTabFrame())
        pFrame->OnTabSelected(nTab);
}

void CTabInspectorBar::ShowBrowserPage()
{
    ShowPage(1);
}

void CTabInspectorBar::ShowEditorPage()
{
    ShowPage(0);
}

void CTabInspectorBar::ToggleDocking()
{
    if (IsDocked() && m_pDockContext != nullptr)
        m_pDockContext->m_uMRUDockID = LOWORD(static_cast<UINT>(m_pDockBar->GetDlgCtrlID()));
    if (m_pDockBar != nullptr && m_pDockContext != nullptr)
        m_pDockContext->ToggleDocking();
    if (CTabCtrlFrame* pFrame = GetTabFrame())
        pFrame->RefreshTabStrip();
}

BOOL CTabInspectorBar::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    // The main window's wheel handling decides which view scrolls.
    if (CWnd* pMain = AfxGetMainWnd(); pMain != nullptr && pMain != this)
        pMain->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(nFlags, static_cast<WORD>(zDelta)), MAKELPARAM(pt.x, pt.y));
    return TRUE;
}

void CTabInspectorBar::OnWindowPosChanging(WINDOWPOS* lpwndpos)
{
    // The tab strip's float/dock button follows the bar. A docked height above the minimum is
    // the one an expand returns to.
    if (CInspectorTabView* pStrip = GetTabStrip())
    {
        pStrip->SetDockText(IsFloating());
        GetTabFrame()->RefreshTabStrip();
    }
    if (lpwndpos && !(lpwndpos->flags & SWP_NOSIZE) && IsDocked() && lpwndpos->cy > m_szMinHorz.cy)
        m_nLastExpandedHeight = lpwndpos->cy;
    CMvViewBar::OnWindowPosChanging(lpwndpos);
}

HRESULT CTabInspectorBar::CPersist::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (pArchive == nullptr)
        return E_POINTER;
    CTabInspectorBar& bar = *m_pBar;
    HRESULT hr = S_OK;
    // Every size lies within the virtual screen, as written and as read: a damaged or foreign
    // project gives no negative bar and none larger than the screens.
    const LONG cxVirtual = std::max(::GetSystemMetrics(SM_CXVIRTUALSCREEN), 0);
    const LONG cyVirtual = std::max(::GetSystemMetrics(SM_CYVIRTUALSCREEN), 0);
    auto transfer = [&](LONG* pField, LONG lMax) {
        *pField = std::clamp<LONG>(*pField, 0, lMax);
        const HRESULT hrField = pArchive->Serialize(*pField);
        *pField = std::clamp<LONG>(*pField, 0, lMax);
        return hrField;
    };
    switch (PersistTagVersion(dwTag))
    {
    case 0:
    {
        LONG* fields[] = {&bar.m_szVert.cx, &bar.m_szVert.cy, &bar.m_szHorz.cx, &bar.m_szHorz.cy};
        for (int i = 0; i < 4; ++i)
            if (FAILED(hr = transfer(fields[i], i % 2 == 0 ? cxVirtual : cyVirtual)))
                return hr;
        return S_OK;
    }
    case 1:
    {
        if (FAILED(hr = transfer(&bar.m_szFloat.cx, cxVirtual)) || FAILED(hr = transfer(&bar.m_szFloat.cy, cyVirtual)))
            return hr;
        if (!pArchive->IsSaving() && bar.m_pDockBar && bar.m_pDockBar->m_bFloating && bar.m_pDockBar->GetDockedCount() == 1)
        {
            if (CFrameWnd* pMiniFrame = bar.m_pDockBar->GetParentFrame())
            {
                pMiniFrame->RecalcLayout();
                pMiniFrame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            }
        }
        // The tab strip's chunk follows; without a tab strip one read is kept and written back.
        if (CInspectorTabView* pStrip = bar.GetTabStrip())
        {
            if ((pArchive->IsSaving() || pArchive->GetBytesLeft() > 0) &&
                FAILED(hr = pArchive->SerializeObject(pStrip->GetPersist()->AsPersistStreamInit())))
                return hr;
            return S_FALSE;
        }
        const bool bHasTabStrip = pArchive->IsSaving() ? bar.m_tabStripChunk.HasKeptChunk() != FALSE
                                                       : pArchive->GetBytesLeft() > 0;
        if (bHasTabStrip && FAILED(hr = pArchive->SerializeObject(bar.m_tabStripChunk.AsPersistStreamInit())))
            return hr;
        return S_FALSE;
    }
    case 2:
    {
        // The height an expand returns to is above the collapsed one.
        const int nMin = static_cast<int>(bar.m_szMinHorz.cy);
        const int nMax = std::max(nMin, static_cast<int>(cyVirtual));
        bar.m_nLastExpandedHeight = std::clamp(bar.m_nLastExpandedHeight, nMin, nMax);
        if (FAILED(hr = pArchive->Serialize(bar.m_nLastExpandedHeight)))
            return hr;
        bar.m_nLastExpandedHeight = std::clamp(bar.m_nLastExpandedHeight, nMin, nMax);
        return S_FALSE;
    }
    default:
        return JOV_E_UNKNOWNVERSION;
    }
}
