// CMainCtrlViewBar: the transport bar's docking bar.

#include "CMainCtrlViewBar.h"

#include "CDC.h"
#include "CMainCtrlFrame.h"

IMPLEMENT_DYNAMIC(CMainCtrlViewBar, CMvViewBar)

BEGIN_MESSAGE_MAP(CMainCtrlViewBar, CMvViewBar)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_NCCALCSIZE()
END_MESSAGE_MAP()

CMainCtrlViewBar::CMainCtrlViewBar() : CMvViewBar(RUNTIME_CLASS(CMainCtrlFrame)) {}

CMainCtrlViewBar::~CMainCtrlViewBar() = default;

BOOL CMainCtrlViewBar::Create(CWnd* pParent, CRuntimeClass* pViewClass, CCreateContext* pContext, LPCTSTR lpszTitle,
                              DWORD dwStyle, UINT nID)
{
    if (!CMvViewBar::Create(pParent, pViewClass, pContext, lpszTitle, dwStyle | WS_CLIPCHILDREN, nID))
        return FALSE;
    m_szHorz.cy = kDockedHeight;
    m_szVert.cy = kDockedHeight;
    return TRUE;
}

CView* CMainCtrlViewBar::GetView() const
{
    auto* pFrame = dynamic_cast<CMainCtrlFrame*>(m_pFrame);
    return pFrame != nullptr ? pFrame->GetView() : nullptr;
}

void CMainCtrlViewBar::OnPaint()
{
    // The frame and its view cover the bar: the paint only validates (through the paint
    // cycle, so a pending frame paint is done with as well).
    CPaintDC dc(this);
}

BOOL CMainCtrlViewBar::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CMainCtrlViewBar::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*)
{
    // No non-client area: the client is the whole window.
}
