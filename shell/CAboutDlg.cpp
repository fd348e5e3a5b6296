/*
 * Shows product information from the version strings and runs a small timer-driven animation in
 * the picture area. OnInitDialog loads the bitmaps and measures them once; painting, the click
 * test and the movement limits use those sizes. OnPaint chooses between the still picture and the
 * moving bitmap with the credits by m_bAnimating, which StartAnimation and StopAnimation switch
 * together with the timer. Each tick moves the bitmap one step, turns it at the edges and
 * invalidates just the area it touched.
 */
#include "CAboutDlg.h"

#include "CAppConfig.h"
#include "CDC.h"
#include "CMorvaApp.h"
#include "CNWControl.h"
#include "CTrademarksDlg.h"
#include "resource.h"

#include <cstdlib>

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_LBUTTONUP()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_TRADEMARKS, OnTrademarks)
END_MESSAGE_MAP()

namespace
{
    CSize BitmapSize(const CBitmap& bitmap)
    {
        BITMAP bm = {};
        // A bitmap that failed to load measures 0 by 0, and DrawBitmap skips it.
        if (!bitmap.GetSafeHandle() || !::GetObject(bitmap.GetSafeHandle(), sizeof(bm), &bm))
            return CSize(0, 0);
        return CSize(bm.bmWidth, bm.bmHeight);
    }

    // Draws the bitmap with its top-left corner at the point.
    void DrawBitmap(CDC& dc, CBitmap& bitmap, CPoint pt, CSize size)
    {
        CDC memDC;
        if (!bitmap.GetSafeHandle() || !memDC.CreateCompatibleDC(&dc))
            return;
        CBitmap* pOld = memDC.SelectObject(&bitmap);
        dc.BitBlt(pt.x, pt.y, size.cx, size.cy, &memDC, 0, 0, SRCCOPY);
        memDC.SelectObject(pOld);
    }
}

CAboutDlg::CAboutDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    m_strCredits = u"Morvane\n\nA pattern-based music workstation\n\nMade by the Morvane team\nwith thanks to everyone who tried it early";
}

CAboutDlg::~CAboutDlg() = default;

CString CAboutDlg::FormatProductLine(const CString& strName, const CString& strVersion, const CString& strComments)
{
    return strName + u" " + strVersion + u" " + strComments;
}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CMorvaApp* pApp = GetApp();
    CString strName, strVersion, strComments, strLegal;
    // Without an application object the strings stay empty and the product line is just its two
    // blanks.
    if (pApp)
    {
        strName = pApp->GetVersionString(u"ProductName");
        strVersion = pApp->GetVersionString(u"ProductVersion");
        strComments = pApp->GetVersionString(u"Comments");
        strLegal = pApp->GetVersionString(u"LegalCopyright");
    }
    SetDlgItemText(IDC_PRODUCT_LINE, FormatProductLine(strName, strVersion, strComments));
    if (CWnd* pLine = GetDlgItem(IDC_PRODUCT_LINE))
        if (CFont* pBold = CNWControl::GetBoldFont())
            pLine->SetFont(pBold);
    SetDlgItemText(IDC_LEGAL_NOTICE, strLegal);

    if (m_link.SubclassDlgItem(IDC_WEB_LINK, this))
    {
        CString strAddress;
        strAddress.LoadString(IDS_ABOUT_WEB_ADDRESS);
        m_link.SetURL(strAddress);
    }

    m_picture.LoadBitmap(IDB_ABOUT_PICTURE);
    m_sizePicture = BitmapSize(m_picture);
    m_animation.LoadBitmap(IDB_ABOUT_ANIMATION);
    m_sizeAnimation = BitmapSize(m_animation);
    // The size is in tenths of a point, so 80 is 8 points.
    m_creditsFont.CreatePointFont(80, u"Tahoma");
    return TRUE;
}

void CAboutDlg::OnPaint()
{
    CPaintDC dc(this);
    const CPoint origin(kPictureOrigin, kPictureOrigin);
    if (!m_bAnimating)
    {
        DrawBitmap(dc, m_picture, origin, m_sizePicture);
        return;
    }
    // The still picture is not drawn during the animation; the credits come last, to lie over the
    // moving bitmap.
    DrawBitmap(dc, m_animation, m_ptAnimation, m_sizeAnimation);
    CRect rcCredits(origin, m_sizePicture);
    rcCredits.DeflateRect(5, 5);
    CFont* pOld = m_creditsFont.GetSafeHandle() ? dc.SelectObject(&m_creditsFont) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(m_strCredits, &rcCredits, DT_CENTER | DT_WORDBREAK);
    if (pOld)
        dc.SelectObject(pOld);
}

void CAboutDlg::StartAnimation()
{
    m_bAnimating = TRUE;
    m_ptAnimation = CPoint(kPictureOrigin + 5, kPictureOrigin + 5);
    SetTimer(kAnimationTimer, kAnimationPeriod, nullptr);
    Invalidate();
}

void CAboutDlg::StopAnimation()
{
    KillTimer(kAnimationTimer);
    m_bAnimating = FALSE;
    Invalidate();
}

void CAboutDlg::OnLButtonUp(UINT, CPoint point)
{
    // The picture starts at 5, so its centre is 5 + cx / 2, written here as (cx + 10) / 2: a width
    // of 200 gives 105, and clicks from 80 to 130 count.
    const int xCentre = (m_sizePicture.cx + 10) / 2;
    const int yCentre = (m_sizePicture.cy + 10) / 2;
    const BOOL bOnCentre = std::abs(point.x - xCentre) <= kStartReach && std::abs(point.y - yCentre) <= kStartReach;
    // A click off the centre while nothing moves also ends in StopAnimation, which then just
    // repaints.
    if (bOnCentre && !m_bAnimating)
        StartAnimation();
    else
        StopAnimation();
    if (point.x >= 0 && point.x < kCornerSize && point.y >= 0 && point.y < kCornerSize)
        GetAppConfig()->SetV2EE(1);
}

void CAboutDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kAnimationTimer || !m_bAnimating)
        return;
    // The moving picture stays inside the picture area, 5 pixels from its edges.
    const int xLow = kPictureOrigin + 5;
    const int yLow = kPictureOrigin + 5;
    // With a picture 200 wide and a bitmap 60 wide the limit is 140, so the bitmap's right edge
    // stops at 200, 5 short of the picture's edge at 205.
    const int xHigh = kPictureOrigin + m_sizePicture.cx - 5 - m_sizeAnimation.cx;
    const int yHigh = kPictureOrigin + m_sizePicture.cy - 5 - m_sizeAnimation.cy;
    CPoint next = m_ptAnimation + m_step;
    if (next.x < xLow || next.x > xHigh)
    {
        // The turned step is taken from the old position: at 139 with a limit of 140, a step of 3
        // would give 142, so the step becomes -3 and x becomes 136.
        m_step.cx = -m_step.cx;
        next.x = m_ptAnimation.x + m_step.cx;
    }
    if (next.y < yLow || next.y > yHigh)
    {
        m_step.cy = -m_step.cy;
        next.y = m_ptAnimation.y + m_step.cy;
    }
    CRect rcOld(m_ptAnimation, m_sizeAnimation);
    CRect rcNew(next, m_sizeAnimation);
    CRect rcDirty;
    // Both places are invalidated, so the old image is erased as the new one is drawn.
    rcDirty.UnionRect(&rcOld, &rcNew);
    rcDirty.left -= 1;
    rcDirty.top -= 1;
    rcDirty.right += 3;
    rcDirty.bottom += 1;
    m_ptAnimation = next;
    InvalidateRect(&rcDirty);
}

void CAboutDlg::OnTrademarks()
{
    CTrademarksDlg dlg(this);
    dlg.DoModal();
}

void CAboutDlg::OnDestroy()
{
    KillTimer(kAnimationTimer);
    m_bAnimating = FALSE;
    CDialog::OnDestroy();
}
