// CContainerInspLogoView: the inspector's logo row.

#include "CContainerInspLogoView.h"

IMPLEMENT_DYNCREATE(CContainerInspLogoView, CNWView)

BEGIN_MESSAGE_MAP(CContainerInspLogoView, CNWView)
    ON_WM_SIZE()
END_MESSAGE_MAP()

CContainerInspLogoView::CContainerInspLogoView()
{
    // Loaded once and reused by each OnDraw. A failed load leaves a null handle, which OnDraw
    // tests before drawing the picture.
    m_logo.LoadBitmap(kLogoBitmapId);
}

CContainerInspLogoView::~CContainerInspLogoView() = default;

void CContainerInspLogoView::OnDraw(CDC* pDC)
{
    CRect clip;
    pDC->GetClipBox(&clip);
    if (clip.IsRectEmpty())
        return;
    CDC memDC;
    CBitmap bitmap;
    if (!memDC.CreateCompatibleDC(pDC) || !bitmap.CreateCompatibleBitmap(pDC, clip.Width(), clip.Height()))
        return;
    CBitmap* pOld = memDC.SelectObject(&bitmap);
    memDC.SetWindowOrg(clip.left, clip.top);
    if (m_logo.GetSafeHandle() != nullptr)
    {
        CDC logoDC;
        if (logoDC.CreateCompatibleDC(pDC))
        {
            CBitmap* pOldLogo = logoDC.SelectObject(&m_logo);
            // Position 0, 0 is in client coordinates because of the shifted origin. With clip.left
            // at 100, the bitmap receives the logo from column 100 on, its last 73 columns.
            memDC.BitBlt(0, 0, kLogoWidth, kLogoHeight, &logoDC, 0, 0, SRCCOPY);
            // A bitmap can be selected into only one DC at a time, so m_logo must be released for
            // the next OnDraw.
            logoDC.SelectObject(pOldLogo);
        }
    }
    pDC->BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &memDC, clip.left, clip.top, SRCCOPY);
    memDC.SelectObject(pOld);
}
