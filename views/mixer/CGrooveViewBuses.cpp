/*
 * Draws the pane beside the bus lanes as a plain background with one band level with the
 * arrangement's selected bus lane, and passes horizontal scrolling on to the groove columns. While
 * its window exists the view is registered with the columns as their bus area, so that a single
 * groove's strip can be repainted through it. Painting goes through a bitmap of the clip's size
 * and asks for the selected lane afresh each time, so the view stores no lane of its own.
 */
#include "CGrooveViewBuses.h"

#include "CAutoDCRestorer.h"
#include "CGrooveColumns.h"
#include "CGroovePane.h"
#include "IArrangeFrame.h"
#include "IViewHost.h"
#include "SkinColors.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CGrooveViewBuses, CNWView)

BEGIN_MESSAGE_MAP(CGrooveViewBuses, CNWView)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_HSCROLL()
END_MESSAGE_MAP()

int CGrooveViewBuses::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CNWView::OnCreate(lpcs) == -1)
        return -1;
    GetGrooveColumns()->SetBusArea(this);
    return 0;
}

void CGrooveViewBuses::OnDestroy()
{
    // Looked up and compared before clearing: the columns may be gone by now, or may already hold
    // another pane, whose registration must stay.
    if (CGrooveColumns* pColumns = FindGrooveColumns(); pColumns && pColumns->GetBusArea() == this)
        pColumns->SetBusArea(nullptr);
    CView::OnDestroy();
}

void CGrooveViewBuses::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    CView::OnHScroll(nSBCode, nPos, pScrollBar);
    if (FindGroovePane() != nullptr)
        GetGrooveColumns()->OnGrooveViewHScroll(this, nSBCode, nPos);
}

void CGrooveViewBuses::InvalidateGroove(int nGroove)
{
    CGroovePane* pModel = FindGroovePane();
    if (!m_hWnd || !pModel)
        return;
    const int nWidth = pModel->GetCellWidth();
    const int x0 = (nGroove - pModel->GetFirstVisibleGroove()) * nWidth;
    CRect client;
    GetClientRect(&client);
    InvalidateRect(CRect(x0, client.top, std::max(x0 + nWidth, x0 + 1), client.bottom), TRUE);
}

void CGrooveViewBuses::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    if (m_hWnd && (lHint & 0x20))
        Invalidate(TRUE);
}

void CGrooveViewBuses::OnDraw(CDC* pScreen)
{
    CRect clip;
    pScreen->GetClipBox(&clip);
    if (clip.IsRectEmpty())
        return;
    CDC memDC;
    if (!memDC.CreateCompatibleDC(pScreen))
        return;
    CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(pScreen, clip.Width(), clip.Height()))
        return;
    CBitmap* pOld = memDC.SelectObject(&bitmap);
    memDC.SetWindowOrg(clip.left, clip.top);
    {
        CAutoDCRestorer restore(&memDC, 0x7FF);
        CRect client;
        GetClientRect(&client);
        memDC.FillSolidRect(&client, GetSkinColor(146));
        // The band of the arrangement's selected bus lane, when it is in view.
        IViewHost* pHost = GetViewHost();
        IArrangeFrame* pFrame = GetArrangeFrame();
        int nTop = 0;
        int nBottom = 0;
        if (pHost && pHost->GetMainWnd() && pFrame && pFrame->GetSelectedBusLaneSpan(&nTop, &nBottom))
        {
            // The frame gives the lane's span in screen coordinates, so both ends are converted to
            // this window. Only y matters, since the band covers the full client width.
            CPoint top(0, nTop);
            CPoint bottom(0, nBottom);
            ::ScreenToClient(m_hWnd, &top);
            ::ScreenToClient(m_hWnd, &bottom);
            memDC.FillSolidRect(CRect(client.left, top.y, client.right, bottom.y), GetSkinColor(147));
        }
    }
    pScreen->BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &memDC, clip.left, clip.top, SRCCOPY);
    memDC.SelectObject(pOld);
}
