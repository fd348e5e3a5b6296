// CNonClosingFrame: a floating frame whose close box docks its bar back.

#include "CNonClosingFrame.h"

#include "CDockContext.h"

#include <cstdint>

IMPLEMENT_DYNCREATE(CNonClosingFrame, CMiniDockFrameWnd)

BEGIN_MESSAGE_MAP(CNonClosingFrame, CMiniDockFrameWnd)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CNonClosingFrame::CNonClosingFrame() = default;

CWnd* CNonClosingFrame::GetFrameOwnerWindow()
{
    if (CFrameWnd* pSite = GetDockSiteFrame(); pSite != nullptr && pSite->m_hWnd != nullptr)
        return pSite->GetTopLevelParent();
    return GetTopLevelOwner();
}

void CNonClosingFrame::ActivateWindow(CWnd* pWnd)
{
    if (pWnd != nullptr && ::IsWindow(pWnd->m_hWnd))
        ::SetActiveWindow(pWnd->m_hWnd);
}

CNonClosingFrame::~CNonClosingFrame() = default;

CControlBar* CNonClosingFrame::GetFrameBar() const
{
    // The dock bar's list holds rows ended by null entries; an entry below 0x10000 is a
    // placeholder id, not a bar.
    for (CControlBar* pBar : m_wndDockBar.m_arrBars)
        if (reinterpret_cast<std::uintptr_t>(pBar) >= 0x10000)
            return pBar;
    return nullptr;
}

BOOL CNonClosingFrame::IsFloatMulti() const
{
    return (m_wndDockBar.m_dwStyle & CBRS_FLOAT_MULTI) != 0;
}

void CNonClosingFrame::OnClose()
{
    ActivateWindow(GetFrameOwnerWindow());
    if (IsFloatMulti())
        return;
    // The close box docks the bar again; the frame goes once its dock bar is empty.
    CControlBar* pBar = GetFrameBar();
    if (pBar != nullptr && pBar->m_pDockContext != nullptr)
        pBar->m_pDockContext->ToggleDocking();
}
