/*
 * Paints trademark pictures and notices over a background that is white down to the bottom of the
 * first notice and a gradient below it. OnEraseBkgnd draws the background, OnCtlColor keeps the
 * static controls from covering it, and OnPaint stretches the bitmaps into the frames. The erase
 * and colour handlers both ask IsGradientCapableDisplay and must agree: on other displays both
 * leave the work to CDialog.
 */
#include "CTrademarksDlg.h"

#include "CDC.h"
#include "GradientFill.h"
#include "UiFonts.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CTrademarksDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

namespace
{
    constexpr COLORREF kWhite = RGB(255, 255, 255);
}

CTrademarksDlg::CTrademarksDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
}

BOOL CTrademarksDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CString strText;
    strText.LoadString(IDS_TRADEMARK_ASIO);
    SetDlgItemText(IDC_FIRST_NOTICE, strText);
    strText.LoadString(IDS_TRADEMARK_REWIRE);
    SetDlgItemText(IDC_SECOND_NOTICE, strText);
    return TRUE;
}

void CTrademarksDlg::OnPaint()
{
    CPaintDC dc(this);
    CPalette* pOldPalette = nullptr;
    // The palette is selected and realized before any drawing, so that the pictures map to its
    // colours; it is put back at the end.
    if (g_palHalftone.GetSafeHandle())
    {
        pOldPalette = dc.SelectPalette(&g_palHalftone, FALSE);
        dc.RealizePalette();
    }
    const int nOldMode = dc.SetStretchBltMode(HALFTONE);
    const struct
    {
        UINT nBitmap;
        int nFrame;
    } pictures[] = {{IDB_TRADEMARK_ASIO, IDC_FIRST_PICTURE},
                    {IDB_TRADEMARK_REWIRE, IDC_SECOND_PICTURE},
                    {IDB_TRADEMARK_MP3, IDC_THIRD_PICTURE}};
    for (const auto& picture : pictures)
    {
        CWnd* pFrame = GetDlgItem(picture.nFrame);
        CBitmap bitmap;
        BITMAP bm = {};
        CDC memDC;
        // A missing frame, bitmap or memory DC skips just this picture; the others are still
        // drawn.
        if (!pFrame || !bitmap.LoadBitmap(picture.nBitmap) || !::GetObject(bitmap.GetSafeHandle(), sizeof(bm), &bm) ||
            !memDC.CreateCompatibleDC(&dc))
            continue;
        CRect rc;
        pFrame->GetWindowRect(&rc);
        ScreenToClient(&rc);
        // The bitmap is selected out again below, since GDI does not delete a bitmap that is still
        // selected into a DC.
        CBitmap* pOld = memDC.SelectObject(&bitmap);
        ::TransparentBlt(dc.GetSafeHdc(), rc.left, rc.top, rc.Width(), rc.Height(), memDC.GetSafeHdc(), 0, 0,
                         bm.bmWidth, bm.bmHeight, kWhite);
        memDC.SelectObject(pOld);
    }
    dc.SetStretchBltMode(nOldMode);
    if (pOldPalette)
        dc.SelectPalette(pOldPalette, FALSE);
}

BOOL CTrademarksDlg::OnEraseBkgnd(CDC* pDC)
{
    if (!IsGradientCapableDisplay())
        return CDialog::OnEraseBkgnd(pDC);
    CRect rcClient;
    GetClientRect(&rcClient);
    // Without the first notice the white band has no height and the gradient fills the whole
    // client area.
    int yWhiteEnd = rcClient.top;
    if (CWnd* pNotice = GetDlgItem(IDC_FIRST_NOTICE))
    {
        CRect rc;
        pNotice->GetWindowRect(&rc);
        ScreenToClient(&rc);
        yWhiteEnd = rc.bottom;
    }
    CRect rcWhite(rcClient.left, rcClient.top, rcClient.right, yWhiteEnd);
    pDC->FillSolidRect(&rcWhite, kWhite);
    CRect rcGradient(rcClient.left, yWhiteEnd, rcClient.right, rcClient.bottom);
    FillGradientV(pDC->GetSafeHdc(), &rcGradient, kWhite, kGradientEnd, CLR_INVALID);
    // Nonzero tells Windows that the background is already erased.
    return TRUE;
}

HBRUSH CTrademarksDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    WCHAR className[64] = {};
    if (pWnd && pWnd->GetSafeHwnd())
        ::GetClassName(pWnd->GetSafeHwnd(), className, 64);
    const BOOL bTrackBar = CString(className).CompareNoCase(u"msctls_trackbar32") == 0;
    // The differences turn the message numbers into MFC's control codes, 6 for static and 4 for
    // dialog. Trackbars also ask for their colour as static controls, so they are told apart by
    // class name and get the base's brush.
    if (IsGradientCapableDisplay() && (nCtlColor == WM_CTLCOLORSTATIC - WM_CTLCOLORMSGBOX || nCtlColor == WM_CTLCOLORDLG - WM_CTLCOLORMSGBOX) && !bTrackBar)
    {
        // Transparent text with a hollow brush leaves the gradient visible behind the control.
        pDC->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
    }
    return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}
