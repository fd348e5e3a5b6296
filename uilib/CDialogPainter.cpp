/*
 * Paints a hooked window from its messages. Install stores the window, hooks it, settles the
 * caption switch and turns label and line pairs into bands; after that WindowProc drives
 * everything. WM_ERASEBKGND leads to the background, WM_NCPAINT to the caption when the switch is
 * 0, and the mouse messages follow a press on the close button through m_bTrackingClose and
 * m_bClosePressed. Property pages leave WindowProc before any of this painting, tool windows right
 * after the background. The caption switch and the static controls' old procedure are shared by
 * all painters.
 */
#include "CDialogPainter.h"

#include "CBaseApp.h"
#include "COneBorderSkin.h"
#include "CTiler.h"
#include "GradientFill.h"
#include "UiFonts.h"

namespace
{
// One value for all painters: each Install of a window that is not a tool window may change it for
// the others too.
int g_nNoCaptionDraw = 1;        // "NoCaptionDraw": 1 lets the system draw the caption
WNDPROC g_pfnHeaderProc = nullptr;  // the static controls' own procedure, behind the header bands
constexpr int kShadeHeight = 10;
const COLORREF kHeaderBand = RGB(106, 114, 129);

bool IsStatic(HWND hWnd)
{
    WCHAR szClass[16] = {};
    ::GetClassName(hWnd, szClass, 16);
    // The id is compared as a WORD, so a control created with id -1 matches 0xFFFF. Static
    // controls with an id of their own are left alone, as the program may address them.
    return CString(szClass).CompareNoCase(u"STATIC") == 0 && static_cast<WORD>(::GetDlgCtrlID(hWnd)) == 0xFFFF;
}

DWORD StaticType(HWND hWnd)
{
    return static_cast<DWORD>(::GetWindowLong(hWnd, GWL_STYLE)) & SS_TYPEMASK;
}

LRESULT CALLBACK HeaderProc(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // Only painting is replaced; the label keeps its text and other behaviour through its former
    // procedure.
    if (msg != WM_PAINT)
        return ::CallWindowProc(g_pfnHeaderProc, hWnd, msg, wp, lp);
    // BeginPaint and EndPaint must pair up: they mark the area as painted, and without them
    // WM_PAINT would keep coming.
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(hWnd, &ps);
    CDC* pDC = CDC::FromHandle(hdc);
    CRect rc;
    ::GetClientRect(hWnd, &rc);
    pDC->FillSolidRect(&rc, kHeaderBand);
    pDC->Draw3dRect(&rc, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
    WCHAR szText[256] = {};
    int nLength = ::GetWindowText(hWnd, szText, 256);
    CFont* pOldFont = pDC->SelectObject(&g_fontBold);
    pDC->SetTextColor(RGB(255, 255, 255));
    pDC->SetBkMode(TRANSPARENT);
    pDC->TextOut(rc.left + 15, rc.top + 1, szText, nLength);
    pDC->SelectObject(pOldFont);
    ::EndPaint(hWnd, &ps);
    return 0;
}
}  // namespace

int CDialogPainter::GetNoCaptionDraw()
{
    return g_nNoCaptionDraw;
}

void CDialogPainter::SetSkin(COneBorderSkin* pBorderSkin, CTiler* pTiler)
{
    // m_bSkinned is set only with both pointers stored, which is why PaintBackground uses them
    // without a test.
    if (pBorderSkin == nullptr || pTiler == nullptr)
        return;
    m_pBorderSkin = pBorderSkin;
    m_pTiler = pTiler;
    m_bSkinned = TRUE;
}

BOOL CDialogPainter::IsPropertyPage() const
{
    return m_pWnd != nullptr && m_pWnd->IsKindOf(RUNTIME_CLASS(CPropertyPage));
}

void CDialogPainter::Install(CWnd* pDialog)
{
    if (pDialog == nullptr || pDialog->GetSafeHwnd() == nullptr)
        return;
    // Stored before hooking, because WindowProc passes everything on while m_pWnd is null.
    m_pWnd = pDialog;
    m_bToolWindow = (pDialog->GetExStyle() & WS_EX_TOOLWINDOW) != 0;
    if (!IsHooked())
        HookWindow(pDialog->GetSafeHwnd());
    if (!m_bToolWindow)
    {
        if (auto* pApp = dynamic_cast<CBaseApp*>(AfxGetApp()))
            g_nNoCaptionDraw = static_cast<int>(pApp->GetIniInt(u"NoCaptionDraw", 1));
        // Without WS_SYSMENU the system has no caption buttons of its own to draw beside the
        // painted one.
        if (g_nNoCaptionDraw == 0)
            pDialog->ModifyStyle(WS_SYSMENU, 0);
    }
    MakeHeaderBands();
}

void CDialogPainter::MakeHeaderBands()
{
    HWND hDlg = m_pWnd->GetSafeHwnd();
    for (HWND hChild = ::GetWindow(hDlg, GW_CHILD); hChild != nullptr;)
    {
        // Pairs are neighbours in the dialog's z-order, in either order: label then line, or line
        // then label. The last child has no neighbour, so the walk stops there.
        HWND hNext = ::GetWindow(hChild, GW_HWNDNEXT);
        if (hNext == nullptr)
            break;
        if (IsStatic(hChild) && IsStatic(hNext))
        {
            HWND hText = nullptr, hLine = nullptr;
            if (StaticType(hChild) == SS_LEFT && StaticType(hNext) == SS_ETCHEDHORZ)
                hText = hChild, hLine = hNext;
            else if (StaticType(hChild) == SS_ETCHEDHORZ && StaticType(hNext) == SS_LEFT)
                hText = hNext, hLine = hChild;
            if (hText != nullptr)
            {
                CRect rcText, rcLine;
                ::GetWindowRect(hText, &rcText);
                ::GetWindowRect(hLine, &rcLine);
                ::ScreenToClient(hDlg, reinterpret_cast<POINT*>(&rcText.left));
                ::ScreenToClient(hDlg, reinterpret_cast<POINT*>(&rcText.right));
                ::ScreenToClient(hDlg, reinterpret_cast<POINT*>(&rcLine.left));
                ::ScreenToClient(hDlg, reinterpret_cast<POINT*>(&rcLine.right));
                // The band runs from the label's left to the line's right at the label's height,
                // grown by a pixel all round and one more on top. A label (10, 20)-(60, 33) with a
                // line ending at 200 becomes (9, 18)-(201, 34).
                CRect rcBand(rcText.left, rcText.top, rcLine.right, rcText.bottom);
                rcBand.InflateRect(1, 1);
                rcBand.top -= 1;
                ::MoveWindow(hText, rcBand.left, rcBand.top, rcBand.Width(), rcBand.Height(), TRUE);
                WNDPROC pfnOld = reinterpret_cast<WNDPROC>(
                    ::SetWindowLongPtr(hText, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HeaderProc)));
                // If the label already has HeaderProc, the saved procedure must stay: storing
                // HeaderProc in it would make the function call itself without end.
                if (pfnOld != &HeaderProc)
                    g_pfnHeaderProc = pfnOld;
                ::ShowWindow(hLine, SW_HIDE);
                // Both controls of the pair are used up, so the walk goes on behind them.
                hChild = ::GetWindow(hNext, GW_HWNDNEXT);
                continue;
            }
        }
        hChild = hNext;
    }
}

CRect CDialogPainter::GetCloseButtonRect() const
{
    CRect rc;
    if (m_pWnd == nullptr)
        return rc;
    m_pWnd->GetWindowRect(&rc);
    // Moves the rectangle to the origin, since window coordinates start at the frame's corner, not
    // at the client area.
    rc.OffsetRect(-rc.left, -rc.top);
    const int cxFrame = ::GetSystemMetrics(SM_CXDLGFRAME), cyFrame = ::GetSystemMetrics(SM_CYDLGFRAME);
    CRect button;
    // With a window 300 wide, frames of 3 and SM_CXSIZE and SM_CYSIZE of 18, the button is (279,
    // 5)-(295, 19): 2 pixels narrower and 4 lower than the system's size.
    button.left = rc.right - cxFrame - ::GetSystemMetrics(SM_CXSIZE);
    button.top = rc.top + cyFrame + 2;
    button.right = rc.right - cxFrame - 2;
    button.bottom = rc.top + cyFrame + ::GetSystemMetrics(SM_CYSIZE) - 2;
    return button;
}

BOOL CDialogPainter::PointInCloseButton(CPoint ptScreen) const
{
    CRect rcWindow;
    m_pWnd->GetWindowRect(&rcWindow);
    return GetCloseButtonRect().PtInRect(CPoint(ptScreen.x - rcWindow.left, ptScreen.y - rcWindow.top));
}

void CDialogPainter::DrawCloseButton(CDC* pDC)
{
    CRect button = GetCloseButtonRect();
    pDC->DrawFrameControl(&button, DFC_CAPTION, DFCS_CAPTIONCLOSE | (m_bClosePressed ? DFCS_PUSHED : 0));
}

void CDialogPainter::SetClosePressed(BOOL bPressed)
{
    m_bClosePressed = bPressed;
    // A window device context is needed because the button lies outside the client area.
    CWindowDC dc(m_pWnd);
    DrawCloseButton(&dc);
}

void CDialogPainter::PaintBackground(CDC* pDC)
{
    CRect rc;
    m_pWnd->GetClientRect(&rc);
    if (m_bSkinned)
    {
        m_pTiler->Tile(pDC, rc);
        m_pBorderSkin->Draw(pDC, rc);
        return;
    }
    // The last kShadeHeight rows are kept for the shading: in a client area 200 high the face
    // covers rows 0 to 189 and the gradient 190 to 199.
    CRect face(rc.left, rc.top, rc.right, rc.bottom - kShadeHeight);
    pDC->FillSolidRect(&face, ::GetSysColor(COLOR_BTNFACE));
    CRect shade(rc.left, rc.bottom - kShadeHeight, rc.right, rc.bottom);
    FillGradientV(pDC->GetSafeHdc(), &shade, ::GetSysColor(COLOR_BTNFACE), ::GetSysColor(COLOR_BTNSHADOW), CLR_INVALID);
}

void CDialogPainter::PaintCaption()
{
    CWindowDC dc(m_pWnd);
    CRect rcWindow;
    m_pWnd->GetWindowRect(&rcWindow);
    rcWindow.OffsetRect(-rcWindow.left, -rcWindow.top);
    const int cyFrame = ::GetSystemMetrics(SM_CYDLGFRAME), cyCaption = ::GetSystemMetrics(SM_CYCAPTION);
    CRect band(0, 0, rcWindow.right, cyCaption + cyFrame);
    // The client area is the dialog's own.
    CRect rcClient;
    // The client rectangle goes to the screen and then back by the window's corner, which gives
    // window coordinates. Excluding it keeps the fill of the whole window below from covering the
    // dialog's contents.
    m_pWnd->GetClientRect(&rcClient);
    m_pWnd->ClientToScreen(&rcClient);
    CRect rcScreen;
    m_pWnd->GetWindowRect(&rcScreen);
    rcClient.OffsetRect(-rcScreen.left, -rcScreen.top);
    dc.ExcludeClipRect(&rcClient);
    dc.FillSolidRect(&rcWindow, ::GetSysColor(COLOR_BTNFACE));
    const BOOL bActive = ::GetForegroundWindow() == m_pWnd->GetSafeHwnd();
    FillGradientV(dc.GetSafeHdc(), &band, ::GetSysColor(COLOR_BTNHIGHLIGHT),
                  ::GetSysColor(bActive ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION), CLR_INVALID);
    NONCLIENTMETRICS ncm{};
    ncm.cbSize = sizeof(ncm);
    ::SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0);
    CFont font;
    font.CreateFontIndirect(&ncm.lfCaptionFont);
    CFont* pOldFont = dc.SelectObject(&font);
    CString strTitle;
    m_pWnd->GetWindowText(strTitle);
    dc.SetTextColor(::GetSysColor(bActive ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    dc.SetBkMode(TRANSPARENT);
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    // Centres the title in the caption below the frame: a caption of 19 and a text height of 13
    // put it 3 pixels under the frame.
    dc.TextOut(::GetSystemMetrics(SM_CXDLGFRAME), cyFrame + (cyCaption - tm.tmHeight) / 2, strTitle);
    // The font is destroyed before the device context, so it has to be deselected first.
    dc.SelectObject(pOldFont);
    DrawCloseButton(&dc);
    // The raised edge comes last, because the fill and the gradient cover the window's border.
    dc.DrawEdge(&rcWindow, EDGE_RAISED, BF_RECT);
}

LRESULT CDialogPainter::WindowProc(UINT msg, WPARAM wp, LPARAM lp)
{
    if (m_pWnd == nullptr)
        return Default();
    const BOOL bPage = IsPropertyPage();
    // The shading sits at the bottom edge and the caption spans the width, so a new size needs
    // both the client area and the frame redrawn in full.
    if (msg == WM_SIZE && !m_bToolWindow)
    {
        m_pWnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
        return Default();
    }
    if (bPage)
        return Default();
    if (msg == WM_ERASEBKGND)
    {
        PaintBackground(CDC::FromHandle(reinterpret_cast<HDC>(wp)));
        return 1;
    }
    if (m_bToolWindow)
        return Default();
    switch (msg)
    {
    case WM_NCHITTEST:
        // Reporting HTSYSMENU makes a press on the button arrive as WM_NCLBUTTONDOWN with that
        // code, which is where the tracking starts.
        if (PointInCloseButton(CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp))))
            return HTSYSMENU;
        return Default();
    case WM_NCPAINT:
        if (g_nNoCaptionDraw != 0)
            return Default();
        PaintCaption();
        return 0;
    case WM_NCACTIVATE:
    {
        // The next procedure must see the activation but would also paint its own caption. With
        // WS_VISIBLE cleared for the call it draws nothing; the style is then put back and
        // WM_NCPAINT sent for the whole frame.
        HWND hWnd = m_pWnd->GetSafeHwnd();
        const LONG style = ::GetWindowLong(hWnd, GWL_STYLE);
        ::SetWindowLong(hWnd, GWL_STYLE, style & ~WS_VISIBLE);
        CallNext(WM_NCACTIVATE, ::IsWindowEnabled(hWnd) ? wp : 0, lp);
        ::SetWindowLong(hWnd, GWL_STYLE, style);
        m_pWnd->SendMessage(WM_NCPAINT, 1, 0);
        return 1;
    }
    case WM_NCLBUTTONDOWN:
        if (wp != HTSYSMENU)
            return Default();
        // With the capture held, moves and the release arrive here as client mouse messages even
        // when the pointer is over the frame or outside the window.
        m_pWnd->SetCapture();
        m_bTrackingClose = TRUE;
        SetClosePressed(TRUE);
        return 0;
    case WM_MOUSEMOVE:
        if (!m_bTrackingClose)
            return Default();
        // Another window took the capture, so no release will come: the press is dropped and the
        // frame repainted.
        if (::GetCapture() != m_pWnd->GetSafeHwnd())
        {
            m_bTrackingClose = FALSE;
            m_bClosePressed = FALSE;
            m_pWnd->SendMessage(WM_NCPAINT, 1, 0);
            return 0;
        }
        {
            CPoint pt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            // The position is in client coordinates here, whereas PointInCloseButton expects
            // screen ones.
            m_pWnd->ClientToScreen(&pt);
            const BOOL bOver = PointInCloseButton(pt);
            // Redraws only when the pointer crosses the button's edge, not at every move.
            if (bOver != m_bClosePressed)
                SetClosePressed(bOver);
        }
        return 0;
    case WM_LBUTTONUP:
        if (!m_bTrackingClose)
            return Default();
        {
            m_bTrackingClose = FALSE;
            ::ReleaseCapture();
            CPoint pt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            m_pWnd->ClientToScreen(&pt);
            if (PointInCloseButton(pt))
            {
                // Drawn as released before WM_CLOSE goes out, since handling that message may
                // destroy the window.
                SetClosePressed(FALSE);
                m_pWnd->SendMessage(WM_CLOSE);
            }
            m_bClosePressed = FALSE;
        }
        return 0;
    default:
        return Default();
    }
}
