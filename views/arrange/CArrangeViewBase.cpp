#include "CArrangeViewBase.h"

IMPLEMENT_DYNAMIC(CArrangeViewBase, CEmptyView)

int CArrangeViewBase::HandleMouseWheel(UINT, short, CPoint ptScreen)
{
    if (m_hWnd == nullptr)
        return 0;
    CRect client;
    GetClientRect(&client);
    ClientToScreen(&client);
    return client.PtInRect(ptScreen) ? 1 : 0;
}

void CArrangeViewBase::OnActivateEditTarget()
{
    if (m_hWnd != nullptr)
        Invalidate(TRUE);
}

void CArrangeViewBase::OnDeactivateEditTarget()
{
    if (m_hWnd != nullptr)
        Invalidate(TRUE);
}
