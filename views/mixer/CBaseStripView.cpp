#include "CBaseStripView.h"

IMPLEMENT_DYNAMIC(CBaseStripView, CEmptyView)

int CBaseStripView::HandleMouseWheel(UINT, short, CPoint ptScreen)
{
    if (m_hWnd == nullptr)
        return 0;
    CRect client;
    GetClientRect(&client);
    ClientToScreen(&client);
    return client.PtInRect(ptScreen) ? 1 : 0;
}

void CBaseStripView::OnActivateEditTarget()
{
    if (m_hWnd != nullptr)
        Invalidate(TRUE);
}

void CBaseStripView::OnDeactivateEditTarget()
{
    if (m_hWnd != nullptr)
        Invalidate(TRUE);
}

int CBaseStripView::IsEditTargetVisible()
{
    return m_hWnd != nullptr && IsWindowVisible() ? 1 : 0;
}
