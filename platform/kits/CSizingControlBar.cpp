/*
 * Works out the size of a dockable bar, carves its sizing edge and caption out of the window's
 * frame, and resizes it while the user drags the edge. GetEdgeHitCode turns the dock bar's ID into
 * the inner side, and frame size, painting, hit testing and dragging build on that answer. A drag
 * runs from OnNcLButtonDown through StartTracking to OnTrackMove, which changes the docked size
 * and has the frame lay out again; CalcDynamicLayout answers with the stored sizes. The derived
 * bar draws a titled caption and checks its close button before a press can start a dock drag.
 */
#include "CSizingControlBar.h"

#include <algorithm>
#include <climits>

IMPLEMENT_DYNAMIC(CSizingControlBar, CControlBar)
IMPLEMENT_DYNAMIC(CSizingControlBarCF, CSizingControlBar)

BEGIN_MESSAGE_MAP(CSizingControlBar, CControlBar)
    ON_WM_NCCALCSIZE()
    ON_WM_NCPAINT()
    ON_WM_NCHITTEST()
    ON_WM_NCLBUTTONDOWN()
    ON_WM_NCLBUTTONDBLCLK()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_CAPTURECHANGED()
    ON_WM_KEYDOWN()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CSizingControlBarCF, CSizingControlBar)
    ON_WM_NCLBUTTONDOWN()
END_MESSAGE_MAP()

namespace
{
// Profile "Main" and bar 100 give "Main-SCBar-100". The control ID is all that tells bars apart
// here, so two bars with the same ID under one profile share their values.
CString Section(LPCTSTR lpszProfileName, UINT nID)
{
    CString strSection;
    strSection.Format(u"%s-SCBar-%d", lpszProfileName, static_cast<int>(nID));
    return strSection;
}
}  // namespace

CSizingControlBar::CSizingControlBar() : m_szHorz(200, 200), m_szVert(200, 200), m_szFloat(200, 200) {}

CSizingControlBar::~CSizingControlBar() = default;

BOOL CSizingControlBar::Create(LPCTSTR lpszWindowName, CWnd* pParentWnd, CSize sizeDefault, BOOL bHasGripper, UINT nID,
                               DWORD dwStyle)
{
    m_szHorz = m_szVert = m_szFloat = sizeDefault;
    m_bHasGripper = bHasGripper;
    // Set before the window is made, because OnNcCalcSize reads the thickness and can run during
    // creation.
    if (!bHasGripper)
        m_cyGripper = 0;
    LPCTSTR lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
                                            ::GetSysColorBrush(COLOR_BTNFACE), nullptr);
    if (!CWnd::Create(lpszClass, lpszWindowName, dwStyle | WS_CLIPCHILDREN, CRect(CPoint(0, 0), sizeDefault), pParentWnd, nID))
        return FALSE;
    SetBarStyle(m_dwStyle | CBRS_SIZE_DYNAMIC);
    return TRUE;
}

BOOL CSizingControlBar::Create(LPCTSTR lpszWindowName, CWnd* pParentWnd, UINT nID, DWORD dwStyle)
{
    return Create(lpszWindowName, pParentWnd, CSize(200, 200), TRUE, nID, dwStyle);
}

BOOL CSizingControlBar::IsHorzDocked() const
{
    const UINT nID = m_pDockBar != nullptr && !IsFloating() ? static_cast<UINT>(m_pDockBar->GetDlgCtrlID()) : 0;
    return nID == AFX_IDW_DOCKBAR_TOP || nID == AFX_IDW_DOCKBAR_BOTTOM;
}

BOOL CSizingControlBar::IsVertDocked() const
{
    const UINT nID = m_pDockBar != nullptr && !IsFloating() ? static_cast<UINT>(m_pDockBar->GetDlgCtrlID()) : 0;
    return nID == AFX_IDW_DOCKBAR_LEFT || nID == AFX_IDW_DOCKBAR_RIGHT;
}

// Zero doubles as "no edge", so callers must rule it out before comparing it with a hit code.
UINT CSizingControlBar::GetEdgeHitCode() const
{
    if (m_pDockBar == nullptr || IsFloating())
        return 0;
    switch (m_pDockBar->GetDlgCtrlID())
    {
    case AFX_IDW_DOCKBAR_TOP: return HTBOTTOM;
    case AFX_IDW_DOCKBAR_BOTTOM: return HTTOP;
    case AFX_IDW_DOCKBAR_LEFT: return HTRIGHT;
    case AFX_IDW_DOCKBAR_RIGHT: return HTLEFT;
    default: return 0;
    }
}

// The window's corner is moved to (0, 0), the origin that CWindowDC and the converted point in
// OnNcHitTest use too.
CRect CSizingControlBar::GetEdgeRect() const
{
    CRect rc;
    GetWindowRect(&rc);
    rc.OffsetRect(-rc.left, -rc.top);
    switch (GetEdgeHitCode())
    {
    case HTBOTTOM: return CRect(rc.left, rc.bottom - m_cxEdge, rc.right, rc.bottom);
    case HTTOP: return CRect(rc.left, rc.top, rc.right, rc.top + m_cxEdge);
    case HTRIGHT: return CRect(rc.right - m_cxEdge, rc.top, rc.right, rc.bottom);
    case HTLEFT: return CRect(rc.left, rc.top, rc.left + m_cxEdge, rc.bottom);
    default: return CRect();
    }
}

// The caption lies at the top of what the edge leaves over. With a 5 pixel edge and a 14 pixel
// caption, a 600x200 bar docked at the bottom gets (0, 5, 600, 19), and a 200x300 bar docked at
// the right gets (5, 0, 200, 14). OnNcCalcSize reserves the same strip from the fields by itself,
// so a change here must be matched there.
CRect CSizingControlBar::GetGripperRect() const
{
    if (!m_bHasGripper || m_cyGripper <= 0 || IsFloating())
        return CRect();
    CRect rc;
    GetWindowRect(&rc);
    rc.OffsetRect(-rc.left, -rc.top);
    CRect edge = GetEdgeRect();
    const int nTop = GetEdgeHitCode() == HTTOP ? edge.bottom : rc.top;
    CRect grip(rc.left, nTop, rc.right, nTop + m_cyGripper);
    if (GetEdgeHitCode() == HTRIGHT)
        grip.right -= m_cxEdge;
    if (GetEdgeHitCode() == HTLEFT)
        grip.left += m_cxEdge;
    return grip;
}

CSize CSizingControlBar::CalcFixedLayout(BOOL, BOOL bHorz)
{
    // A length of -1 without LM_COMMIT makes this a plain query: no stored size changes.
    return CalcDynamicLayout(-1, bHorz ? (LM_HORZ | LM_HORZDOCK) : LM_VERTDOCK);
}

CSize CSizingControlBar::CalcDynamicLayout(int nLength, DWORD dwMode)
{
    if (dwMode & (LM_HORZDOCK | LM_VERTDOCK))
    {
        const BOOL bHorz = (dwMode & LM_HORZDOCK) != 0;
        if ((dwMode & LM_COMMIT) && (dwMode & LM_LENGTHY) && nLength > 0)
        {
            if (bHorz)
                m_szHorz.cy = std::max(static_cast<int>(m_szMinHorz.cy), nLength);
            else
                m_szVert.cy = std::max(static_cast<int>(m_szMinVert.cy), nLength);
        }
        // Noted at each docked query, so the ID survives when the bar floats later. The range test
        // needs the four dock bar IDs to be consecutive from top to bottom, and keeps any other ID
        // out.
        if (m_pDockBar != nullptr && !IsFloating())
        {
            const UINT nID = static_cast<UINT>(m_pDockBar->GetDlgCtrlID());
            if (nID >= AFX_IDW_DOCKBAR_TOP && nID <= AFX_IDW_DOCKBAR_BOTTOM)
                m_nDockBarID = nID;
        }
        return bHorz ? m_szHorz : m_szVert;
    }
    if (dwMode & LM_COMMIT)
    {
        // Takes over the size worked out by the last floating query. Clearing it afterwards makes
        // a second commit without a new query leave the floating size alone.
        if (m_szPending.cx > 0 && m_szPending.cy > 0)
            m_szFloat = m_szPending;
        m_szPending = CSize(0, 0);
        return m_szFloat;
    }
    if ((dwMode & LM_MRUWIDTH) || nLength <= 0)
        return m_szFloat;
    // LM_LENGTHY means nLength is a height, otherwise it is a width; the other dimension stays.
    // From a floating size of 200x200, a width of 20 is raised to the default minimum and gives
    // 37x200, which is only kept once a commit follows.
    if (dwMode & LM_LENGTHY)
        m_szPending = CSize(m_szFloat.cx, std::max(static_cast<int>(m_szMinFloat.cy), nLength));
    else
        m_szPending = CSize(std::max(static_cast<int>(m_szMinFloat.cx), nLength), m_szFloat.cy);
    return m_szPending;
}

// The frame around the client: the caption and the sizing edge while docked.

void CSizingControlBar::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS* lpncsp)
{
    // A floating bar has neither edge nor caption of its own, so its client area keeps the whole
    // rectangle.
    if (lpncsp == nullptr || IsFloating())
        return;
    // Both forms of the message begin with a rectangle at this address, so the flag that tells
    // them apart can be ignored.
    CRect& rc = *reinterpret_cast<CRect*>(&lpncsp->rgrc[0]);
    switch (GetEdgeHitCode())
    {
    case HTBOTTOM: rc.bottom -= m_cxEdge; break;
    case HTTOP: rc.top += m_cxEdge; break;
    case HTRIGHT: rc.right -= m_cxEdge; break;
    case HTLEFT: rc.left += m_cxEdge; break;
    default: break;
    }
    if (m_bHasGripper && m_cyGripper > 0)
        rc.top += m_cyGripper;
    // A bar smaller than its frame gets an empty client area instead of an inverted one: at height
    // 10 a 14 pixel caption puts the top at 14, and the bottom is raised to 14 as well.
    rc.bottom = std::max(rc.top, rc.bottom);
    rc.right = std::max(rc.left, rc.right);
}

void CSizingControlBar::OnNcPaint()
{
    CWindowDC dc(this);
    CRect edge = GetEdgeRect();
    if (!edge.IsRectEmpty())
    {
        dc.FillSolidRect(&edge, ::GetSysColor(COLOR_BTNFACE));
        dc.Draw3dRect(&edge, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
    }
    CRect grip = GetGripperRect();
    if (!grip.IsRectEmpty())
        NcPaintGripper(&dc, grip);
}

void CSizingControlBar::NcPaintGripper(CDC* pDC, const CRect& rcGripper)
{
    CRect rc(rcGripper);
    pDC->FillSolidRect(&rc, ::GetSysColor(COLOR_BTNFACE));
    // A caption 14 pixels high leaves a raised strip of 8 pixels in the middle.
    rc.DeflateRect(2, 3);
    pDC->Draw3dRect(&rc, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
}

// The edge and the caption do not overlap, and both are empty while floating, so a floating bar
// answers HTCLIENT everywhere.
LRESULT CSizingControlBar::OnNcHitTest(CPoint point)
{
    CRect rcWindow;
    GetWindowRect(&rcWindow);
    const CPoint pt(point.x - rcWindow.left, point.y - rcWindow.top);
    if (GetEdgeRect().PtInRect(pt))
        return static_cast<LRESULT>(GetEdgeHitCode());
    if (GetGripperRect().PtInRect(pt))
        return HTCAPTION;
    return HTCLIENT;
}

void CSizingControlBar::OnNcLButtonDown(UINT nHitTest, CPoint point)
{
    if (nHitTest == HTCAPTION)
    {
        if (m_pDockContext != nullptr)
            m_pDockContext->StartDrag(point);
        // The press is not passed on: default handling of HTCAPTION would start the system's own
        // window move beside the dock context's drag.
        return;
    }
    if (nHitTest != 0 && nHitTest == GetEdgeHitCode())
        StartTracking(point);
}

void CSizingControlBar::OnNcLButtonDblClk(UINT nHitTest, CPoint)
{
    if (nHitTest == HTCAPTION && m_pDockContext != nullptr)
        m_pDockContext->ToggleDocking();
}

// Live resizing by the sizing edge.

void CSizingControlBar::StartTracking(CPoint ptScreen)
{
    SetCapture();
    m_bTracking = TRUE;
    m_ptOld = ptScreen;
    // Each move is measured from this size and the starting point, not from the previous move, so
    // clamped steps do not add up to an offset. Escape returns to it too.
    m_szTrackStart = IsHorzDocked() ? m_szHorz : m_szVert;
    // The bar grows only into the view area above its minimum.
    m_nTrackRoom = INT_MAX;
    CWnd* pPane = m_pDockSite != nullptr ? m_pDockSite->GetDlgItem(AFX_IDW_PANE_FIRST) : nullptr;
    const int nMin = IsHorzDocked() ? s_szMinClient.cy : s_szMinClient.cx;
    if (pPane != nullptr && nMin > 0)
    {
        CRect rcPane;
        pPane->GetWindowRect(&rcPane);
        // Measured once, at the start of the drag. A pane 300 high with a minimum of 100 leaves
        // room for 200; a pane already below its minimum leaves 0, so the bar can shrink but not
        // grow.
        m_nTrackRoom = std::max(0, (IsHorzDocked() ? rcPane.Height() : rcPane.Width()) - nMin);
    }
}

void CSizingControlBar::StopTracking()
{
    if (!m_bTracking)
        return;
    // Cleared before the capture is released, since the release sends WM_CAPTURECHANGED at once
    // and OnCaptureChanged must find the drag already over.
    m_bTracking = FALSE;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
}

void CSizingControlBar::OnTrackMove(CPoint ptScreen)
{
    const CSize delta = ptScreen - m_ptOld;
    // Start plus room, capped so that the sum cannot overflow: with no limit set the room is
    // INT_MAX, and a start of 200 yields exactly INT_MAX.
    const int nMaxCy = m_szTrackStart.cy + std::min(m_nTrackRoom, INT_MAX - std::max(0, m_szTrackStart.cy));
    const int nMaxCx = m_szTrackStart.cx + std::min(m_nTrackRoom, INT_MAX - std::max(0, m_szTrackStart.cx));
    // Only the dimension across the edge changes. For bars at the bottom or right the sign is
    // turned: dragging a 200 high bottom bar's edge up by 30 gives a delta of -30 and a height of
    // 230. The minimum is applied last and so wins over the upper limit.
    switch (GetEdgeHitCode())
    {
    case HTBOTTOM: m_szHorz.cy = std::max(m_szMinHorz.cy, std::min(nMaxCy, m_szTrackStart.cy + delta.cy)); break;
    case HTTOP: m_szHorz.cy = std::max(m_szMinHorz.cy, std::min(nMaxCy, m_szTrackStart.cy - delta.cy)); break;
    case HTRIGHT: m_szVert.cx = std::max(m_szMinVert.cx, std::min(nMaxCx, m_szTrackStart.cx + delta.cx)); break;
    case HTLEFT: m_szVert.cx = std::max(m_szMinVert.cx, std::min(nMaxCx, m_szTrackStart.cx - delta.cx)); break;
    default: return;
    }
    if (m_pDockSite != nullptr)
        m_pDockSite->RecalcLayout();
}

void CSizingControlBar::OnMouseMove(UINT nFlags, CPoint point)
{
    if (!m_bTracking)
    {
        CControlBar::OnMouseMove(nFlags, point);
        return;
    }
    ClientToScreen(&point);
    OnTrackMove(point);
}

void CSizingControlBar::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (!m_bTracking)
    {
        CControlBar::OnLButtonUp(nFlags, point);
        return;
    }
    ClientToScreen(&point);
    // The release point counts as a last move, so the final size matches where the button was let
    // go.
    OnTrackMove(point);
    StopTracking();
}

void CSizingControlBar::OnCaptureChanged(CWnd* pWnd)
{
    // Another window took the capture: the drag ends with the size it had reached, unlike Escape,
    // which restores the old one.
    if (m_bTracking && (pWnd == nullptr || pWnd->m_hWnd != m_hWnd))
        m_bTracking = FALSE;
    CControlBar::OnCaptureChanged(pWnd);
}

void CSizingControlBar::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (m_bTracking && nChar == VK_ESCAPE)
    {
        // Back to the size the drag started from.
        if (IsHorzDocked())
            m_szHorz = m_szTrackStart;
        else
            m_szVert = m_szTrackStart;
        StopTracking();
        if (m_pDockSite != nullptr)
            m_pDockSite->RecalcLayout();
        return;
    }
    CControlBar::OnKeyDown(nChar, nRepCnt, nFlags);
}

// The profile.

void CSizingControlBar::LoadState(LPCTSTR lpszProfileName)
{
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr)
        return;
    const CString strSection = Section(lpszProfileName, static_cast<UINT>(GetDlgCtrlID()));
    // GetProfileInt returns an unsigned number; going through int brings a negative value back as
    // negative, so the minimum catches it.
    auto get = [&](LPCTSTR key, LONG nDefault) { return static_cast<LONG>(static_cast<int>(pApp->GetProfileInt(strSection, key, nDefault))); };
    m_szHorz = CSize(std::max(get(u"sizeHorzCX", m_szHorz.cx), m_szMinHorz.cx), std::max(get(u"sizeHorzCY", m_szHorz.cy), m_szMinHorz.cy));
    m_szVert = CSize(std::max(get(u"sizeVertCX", m_szVert.cx), m_szMinVert.cx), std::max(get(u"sizeVertCY", m_szVert.cy), m_szMinVert.cy));
    m_szFloat = CSize(std::max(get(u"sizeFloatCX", m_szFloat.cx), m_szMinFloat.cx),
                      std::max(get(u"sizeFloatCY", m_szFloat.cy), m_szMinFloat.cy));
    m_nDockBarID = static_cast<UINT>(get(u"DockBarID", static_cast<LONG>(m_nDockBarID)));
}

void CSizingControlBar::SaveState(LPCTSTR lpszProfileName)
{
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr)
        return;
    const CString strSection = Section(lpszProfileName, static_cast<UINT>(GetDlgCtrlID()));
    pApp->WriteProfileInt(strSection, u"sizeHorzCX", m_szHorz.cx);
    pApp->WriteProfileInt(strSection, u"sizeHorzCY", m_szHorz.cy);
    pApp->WriteProfileInt(strSection, u"sizeVertCX", m_szVert.cx);
    pApp->WriteProfileInt(strSection, u"sizeVertCY", m_szVert.cy);
    pApp->WriteProfileInt(strSection, u"sizeFloatCX", m_szFloat.cx);
    pApp->WriteProfileInt(strSection, u"sizeFloatCY", m_szFloat.cy);
    pApp->WriteProfileInt(strSection, u"DockBarID", static_cast<int>(m_nDockBarID));
}

void CSizingControlBar::GlobalLoadState(CFrameWnd* pFrame, LPCTSTR lpszProfileName)
{
    if (pFrame == nullptr)
        return;
    // Bars of other kinds are skipped, as they have no such state.
    for (CControlBar* pBar : pFrame->GetControlBars())
        if (auto* pSizing = dynamic_cast<CSizingControlBar*>(pBar))
            pSizing->LoadState(lpszProfileName);
}

void CSizingControlBar::GlobalSaveState(CFrameWnd* pFrame, LPCTSTR lpszProfileName)
{
    if (pFrame == nullptr)
        return;
    for (CControlBar* pBar : pFrame->GetControlBars())
        if (auto* pSizing = dynamic_cast<CSizingControlBar*>(pBar))
            pSizing->SaveState(lpszProfileName);
}

// The bar with a caption.

CSizingControlBarCF::CSizingControlBarCF()
{
    // Gives the caption its height before Create runs, which sets it back to 0 when no gripper is
    // wanted.
    m_cyGripper = 14;
}

CRect CSizingControlBarCF::GetCloseRect() const
{
    CRect grip = GetGripperRect();
    if (grip.IsRectEmpty())
        return grip;
    // A near-square at the right end of the caption: (5, 0, 200, 14) gives (186, 1, 199, 13). An
    // edge on the right is already left out of the caption, so the button never covers it.
    return CRect(grip.right - grip.Height(), grip.top + 1, grip.right - 1, grip.bottom - 1);
}

void CSizingControlBarCF::NcPaintGripper(CDC* pDC, const CRect& rcGripper)
{
    CRect rc(rcGripper);
    // The active colour needs the focus in a window inside the bar; focus on the bar itself does
    // not count, because IsChild is false for the window itself.
    pDC->FillSolidRect(&rc, ::GetSysColor(::GetFocus() != nullptr && IsChild(CWnd::FromHandle(::GetFocus()))
                                               ? COLOR_ACTIVECAPTION
                                               : COLOR_INACTIVECAPTION));
    CString strTitle;
    GetWindowText(strTitle);
    CFont* pOld = pDC->SelectObject(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(::GetSysColor(COLOR_CAPTIONTEXT));
    // Ends two pixels before the close button: a caption from 5 to 200, 14 high, leaves text up to
    // 184 and the button starts at 186.
    CRect rcText(rc.left + 4, rc.top, rc.right - rc.Height() - 2, rc.bottom);
    pDC->DrawText(strTitle, &rcText, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    // The device context must not keep the stock font selected when the caller is done with it; a
    // stock font needs no deletion.
    pDC->SelectObject(pOld);
    CRect rcClose = GetCloseRect();
    pDC->DrawFrameControl(&rcClose, DFC_CAPTION, DFCS_CAPTIONCLOSE | DFCS_FLAT);
}

void CSizingControlBarCF::OnNcLButtonDown(UINT nHitTest, CPoint point)
{
    CRect rcWindow;
    GetWindowRect(&rcWindow);
    // The point arrives in screen coordinates and the button's rectangle in window coordinates,
    // hence the subtraction. The bar is hidden on the press itself, not on the release, and
    // returning early keeps a dock drag from starting.
    if (nHitTest == HTCAPTION && GetCloseRect().PtInRect(CPoint(point.x - rcWindow.left, point.y - rcWindow.top)))
    {
        if (m_pDockSite != nullptr)
            m_pDockSite->ShowControlBar(this, FALSE, FALSE);
        return;
    }
    CSizingControlBar::OnNcLButtonDown(nHitTest, point);
}
