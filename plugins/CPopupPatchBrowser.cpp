/*
 * Shows, sizes and fades the popup and decides which panes of its frame are visible. The
 * constructor settles the opacity limit and the layered-window call in file globals; CreatePopup
 * makes the window, and OnCreate builds the frame inside it. SetMode and SetInsertPane record a
 * choice and leave the placing to LayoutPanes. Showing the window starts a timer on which OnTimer
 * steps the fade; OnActivate turns the fade round, and the hide at its end makes OnShowWindow stop
 * the timer. OnSize writes the size to the settings, where GetPopupSize finds it for the next
 * opening.
 */
#include "CPopupPatchBrowser.h"

#include "CAppConfig.h"
#include "CBrowserFrame.h"
#include "CEditContext.h"
#include "CEditContextTarget.h"
#include "CMiniDockFrameWnd.h"
#include "CPluginBrowserView.h"
#include "CPropertyPagesView.h"
#include "IPatchView.h"
#include "PatchBrowserHooks.h"
#include "SkinColors.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CPopupPatchBrowser, CDlgPopupSiteBase)

BEGIN_MESSAGE_MAP(CPopupPatchBrowser, CDlgPopupSiteBase)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_SIZE()
    ON_WM_SHOWWINDOW()
    ON_WM_TIMER()
    ON_WM_ACTIVATE()
    ON_WM_NCCALCSIZE()
    ON_WM_NCPAINT()
    ON_WM_NCHITTEST()
    ON_WM_GETMINMAXINFO()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace
{
// The layered-window call's flag: the alpha is given.
constexpr DWORD kLayeredAlpha = 0x2;
constexpr int kOpaque = 255;
constexpr int kLowestLimit = 50;
constexpr int kCornerReach = 10;

CPopupPatchBrowser* g_pInstance = nullptr;
// Set again by each constructor and shared by all popups; SetAlpha never hands the layered call
// more than this.
int g_nAlphaLimit = kOpaque;
CPopupPatchBrowser::PFN_SET_LAYERED g_pfnSetLayered = nullptr;

// The layered-window call of the system's user library, when it offers one.
CPopupPatchBrowser::PFN_SET_LAYERED FindSetLayered()
{
    // GetModuleHandle takes no reference. The LoadLibrary fallback does, and it is not given back,
    // because the pointer found here stays in use. A null result is a valid answer: SetAlpha then
    // jumps to the end of the fade.
    HMODULE hUser = ::GetModuleHandle(u"user32");
    if (hUser == nullptr)
        hUser = ::LoadLibrary(u"user32");
    if (hUser == nullptr)
        return nullptr;
    // Through an object pointer: the export's own type is not the generic one it is returned as.
    return reinterpret_cast<CPopupPatchBrowser::PFN_SET_LAYERED>(
        reinterpret_cast<void*>(::GetProcAddress(hUser, "SetLayeredWindowAttributes")));
}

bool IsInside(int v, int low, int high)
{
    return v >= low && v <= high;
}

// The edit target a pane is, or null.
CEditContextTarget* TargetOf(CWnd* pPane)
{
    return dynamic_cast<CEditContextTarget*>(pPane);
}
}  // namespace

// The frame is made here as a bare object and gets its window in OnCreate. A setting of 255 or
// more, or no configuration, turns fading off by leaving the layered call null. A lower setting is
// held at 50 or above: 30 becomes 50, while 200 stays 200.
CPopupPatchBrowser::CPopupPatchBrowser(CWnd* pParent) : CDlgPopupSiteBase(pParent)
{
    CAppConfig* pConfig = GetAppConfig();
    const LONG lSetting = pConfig != nullptr ? pConfig->GetPatchBrowserAlpha() : kOpaque;
    if (lSetting >= kOpaque)
    {
        g_nAlphaLimit = kOpaque;
        g_pfnSetLayered = nullptr;
    }
    else
    {
        g_nAlphaLimit = std::max(kLowestLimit, static_cast<int>(lSetting));
        g_pfnSetLayered = FindSetLayered();
    }
    m_pFrame = static_cast<CBrowserFrame*>(RUNTIME_CLASS(CBrowserFrame)->CreateObject());
    g_pInstance = this;
}

CPopupPatchBrowser::~CPopupPatchBrowser()
{
    // A frame that never got its window is still ours.
    delete m_pFrame;
    if (g_pInstance == this)
        g_pInstance = nullptr;
}

CPopupPatchBrowser* CPopupPatchBrowser::GetInstance()
{
    return g_pInstance;
}

int CPopupPatchBrowser::GetAlphaLimit()
{
    return g_nAlphaLimit;
}

bool CPopupPatchBrowser::HasLayeredWindows()
{
    return g_pfnSetLayered != nullptr;
}

BOOL CPopupPatchBrowser::CreatePopup(CWnd* pParent)
{
    // The window is made at the small empty template's size, which its sizing would keep as the
    // user's: it opens at the size it is to show instead.
    CSize size(0, 0);
    // Read before Create, because a WM_SIZE during creation makes OnSize store the template's size
    // over the one kept in the settings.
    GetPopupSize(&size);
    if (!CDialog::Create(kTemplateId, pParent))
        return FALSE;
    // A sizing frame and the tool-window look; the border itself is the popup's own 2 pixels.
    ModifyStyle(0, WS_THICKFRAME, 0);
    ModifyStyleEx(0, WS_EX_TOOLWINDOW, 0);
    // The border is added on both sides, so the least client area of 310 by 148 gives a window of
    // 314 by 152. SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE, without which the changed
    // styles would not take effect on the frame.
    SetWindowPos(nullptr, 0, 0, size.cx + 2 * kBorder, size.cy + 2 * kBorder,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

int CPopupPatchBrowser::OnCreate(LPCREATESTRUCT lpcs)
{
    GetToolTipCtrl();
    if (CDlgPopupSiteBase::OnCreate(lpcs) == -1)
        return -1;
    CCreateContext context;
    // The main window is the popup's owner: while it makes the popup from its own creation it
    // is not yet the application's main window.
    CWnd* pMain = GetParent();
    if (pMain == nullptr)
        pMain = AfxGetMainWnd();
    auto* pMainFrame = dynamic_cast<CFrameWnd*>(pMain);
    context.m_pCurrentDoc = pMainFrame != nullptr ? pMainFrame->GetActiveDocument() : nullptr;
    context.m_pCurrentFrame = pMainFrame;
    // The frame starts at zero size and is fitted by OnSize. Returning -1 makes the window
    // creation fail; m_hFrame is still null then, so OnDestroy leaves m_pFrame for the destructor
    // to delete.
    if (m_pFrame == nullptr ||
        !m_pFrame->Create(nullptr, u"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 0, 0), this, nullptr, 0, &context))
        return -1;
    // From here the frame deletes itself with its window.
    m_hFrame = m_pFrame->m_hWnd;
    return 0;
}

void CPopupPatchBrowser::OnDestroy()
{
    // A frame with a window deletes itself with it; one that never got a window stays ours.
    if (m_hFrame != nullptr)
        m_pFrame = nullptr;
    m_hFrame = nullptr;
    CDlgPopupSiteBase::OnDestroy();
}

// Each dimension is raised on its own: a kept size of 200 by 400 opens at 310 by 400. Without a
// configuration the least size is used.
void CPopupPatchBrowser::GetPopupSize(CSize* pSize)
{
    if (pSize == nullptr)
        return;
    SIZE size = {0, 0};
    if (CAppConfig* pConfig = GetAppConfig())
        pConfig->GetPatchPopupPickerSize(&size);
    *pSize = CSize(std::max(static_cast<int>(size.cx), static_cast<int>(kReadableWidth)),
                   std::max(static_cast<int>(size.cy), static_cast<int>(kReadableHeight)));
}

void CPopupPatchBrowser::ShowMode(int nMode)
{
    SetMode(nMode);
    ShowWindow(SW_SHOW);
}

// The mode is stored first, so a call made before the window exists still counts: LayoutPanes
// returns early then and runs again on sizing or showing. In the patches mode the plug-in browser
// falls to the instruments kind but stays hidden.
void CPopupPatchBrowser::SetMode(int nMode)
{
    m_nMode = nMode;
    if (m_pFrame == nullptr)
        return;
    // Both new-track flags are on in the insert mode only.
    if (IPatchView* pPatch = m_pFrame->GetPatchPane())
        pPatch->SetInsertMode(nMode == kModeInsert);
    if (CPluginBrowserView* pBrowser = m_pFrame->GetPluginBrowser())
    {
        pBrowser->SetKind(nMode == kModeAudioEffects ? CPluginBrowserView::kAudioEffects
                                                     : nMode == kModeMidiEffects ? CPluginBrowserView::kMidiEffects
                                                                                 : CPluginBrowserView::kInstruments);
        pBrowser->SetNewTrack(nMode == kModeInsert);
    }
    // A popup shown already changes its panes at once.
    LayoutPanes();
}

void CPopupPatchBrowser::SetInsertPane(int nPane)
{
    m_nInsertPane = nPane;
    LayoutPanes();
}

void CPopupPatchBrowser::RefreshPatchView()
{
    if (IPatchView* pPatch = m_pFrame != nullptr ? m_pFrame->GetPatchPane() : nullptr)
        pPatch->RefreshPatchList();
}

// Both large panes get the same rectangle in every mode and just one of them is shown, so
// switching needs no other geometry. Any pane may be null and is then skipped.
void CPopupPatchBrowser::LayoutPanes()
{
    if (m_pFrame == nullptr || m_hWnd == nullptr)
        return;
    CRect rc;
    GetClientRect(&rc);
    rc.NormalizeRect();
    CWnd* pPatch = m_pFrame->GetPatchView();
    CWnd* pBrowser = m_pFrame->GetPluginBrowser();
    CWnd* pStrip = m_pFrame->GetInsertView();
    CRect rcPanes = rc;
    if (m_nMode == kModeInsert)
    {
        if (pStrip != nullptr)
        {
            pStrip->MoveWindow(rc.left, rc.top, rc.Width(), kStripHeight, TRUE);
            pStrip->ShowWindow(SW_SHOW);
        }
        // Limited to the bottom edge, so a client area lower than the 20 pixel strip leaves an
        // empty rectangle and not one with a negative height.
        rcPanes.top = std::min(rc.bottom, rc.top + kStripHeight);
    }
    else if (pStrip != nullptr)
    {
        pStrip->MoveWindow(&rc, TRUE);
        pStrip->ShowWindow(SW_HIDE);
    }
    // The insert pane choice counts in the insert mode only; both effect modes show the plug-in
    // browser whatever m_nInsertPane holds.
    const bool bPatches = m_nMode == kModePatches || (m_nMode == kModeInsert && m_nInsertPane == 0);
    if (pPatch != nullptr)
    {
        pPatch->MoveWindow(&rcPanes, TRUE);
        pPatch->ShowWindow(bPatches ? SW_SHOW : SW_HIDE);
    }
    if (pBrowser != nullptr)
    {
        pBrowser->MoveWindow(&rcPanes, TRUE);
        pBrowser->ShowWindow(bPatches ? SW_HIDE : SW_SHOW);
    }
}

void CPopupPatchBrowser::OnSize(UINT nType, int cx, int cy)
{
    CDlgPopupSiteBase::OnSize(nType, cx, cy);
    if (CAppConfig* pConfig = GetAppConfig())
        pConfig->SetPatchPopupPickerSize(cx, cy);
    // The frame is fitted before LayoutPanes places the panes in it. The window handle is tested
    // too, because the frame object exists before its window does.
    if (m_pFrame != nullptr && m_pFrame->m_hWnd != nullptr)
    {
        CRect rc;
        GetClientRect(&rc);
        m_pFrame->MoveWindow(&rc, TRUE);
    }
    LayoutPanes();
    RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

void CPopupPatchBrowser::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDlgPopupSiteBase::OnShowWindow(bShow, nStatus);
    Invalidate();
    LayoutPanes();
    RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    if (bShow)
    {
        // WM_SHOWWINDOW comes before the window appears, so alpha 0 here keeps it from flashing up
        // at full strength. The state must be set before SetAlpha, which without the layered call
        // reads it to choose the end value.
        m_nAlpha = 0;
        m_nFadeState = kFadeIn;
        SetAlpha(0);
        SetTimer(kFadeTimer, kFadePeriodMs, nullptr);
    }
    else
    {
        // Reached from the end of the fade-out as well as from a direct hide, so this one place
        // resets the fade for the next showing.
        m_nFadeState = kFadeIdle;
        KillTimer(kFadeTimer);
        m_nAlpha = 0;
    }
}

// With the layered call, m_nAlpha is left alone and the value is cut to the limit and to 0..255.
// Without it, m_nAlpha jumps to 255 or 0, so the next step in OnTimer ends the fade at once.
void CPopupPatchBrowser::SetAlpha(int nAlpha)
{
    if (g_pfnSetLayered != nullptr)
    {
        ModifyStyleEx(0, WS_EX_LAYERED, 0);
        g_pfnSetLayered(m_hWnd, 0, static_cast<BYTE>(std::clamp(std::min(g_nAlphaLimit, nAlpha), 0, kOpaque)), kLayeredAlpha);
        return;
    }
    if (m_nFadeState == kFadeIn)
        m_nAlpha = kOpaque;
    else if (m_nFadeState == kFadeOut)
        m_nAlpha = 0;
}

void CPopupPatchBrowser::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kFadeTimer)
    {
        switch (m_nFadeState)
        {
        case kFadeIdle:
            KillTimer(kFadeTimer);
            break;
        // With a limit of 200 the steps set 0, 20 and so on up to 200; m_nAlpha then reaches 220,
        // passes the limit and the state becomes shown. The timer keeps running while shown, which
        // is why OnActivate can start the fade-out by changing the state alone.
        case kFadeIn:
            SetAlpha(m_nAlpha);
            m_nAlpha += kFadeStep;
            if (m_nAlpha > g_nAlphaLimit)
            {
                SetAlpha(g_nAlphaLimit);
                m_nFadeState = kFadeShown;
            }
            break;
        case kFadeOut:
            SetAlpha(m_nAlpha);
            m_nAlpha -= kFadeStep;
            // ShowWindow calls OnShowWindow before it returns, and that sets the idle state and
            // kills the timer.
            if (m_nAlpha <= 0)
                ShowWindow(SW_HIDE);
            break;
        default:
            break;
        }
    }
    CDlgPopupSiteBase::OnTimer(nIDEvent);
}

void CPopupPatchBrowser::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CDlgPopupSiteBase::OnActivate(nState, pWndOther, bMinimized);
    CEditContext* pContext = GetBrowserEditContext();
    CWnd* pPatch = m_pFrame != nullptr ? m_pFrame->GetPatchView() : nullptr;
    if (nState != WA_INACTIVE)
    {
        // Coming back during a fade-out turns it into a fade-in from the alpha reached so far.
        if (m_nFadeState != kFadeShown)
            m_nFadeState = kFadeIn;
        if (pContext != nullptr && TargetOf(pPatch) != nullptr)
            pContext->SetActiveTarget(TargetOf(pPatch));
        return;
    }
    const HWND hOther = pWndOther != nullptr ? pWndOther->GetSafeHwnd() : nullptr;
    // GetParent gives the owner only for a window with the popup style; the second call finds it
    // otherwise.
    const HWND hParent = ::GetParent(m_hWnd) != nullptr ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
    CWnd* pOther = hOther != nullptr ? CWnd::FromHandlePermanent(hOther) : nullptr;
    // The popup leaves only for its owner, a property pages view or a mini dock frame. Activation
    // going to any other window, or to none that is known, keeps it open. FromHandlePermanent is
    // used because a temporary wrapper would not carry the real class that these tests need.
    const bool bOurs = hOther != nullptr &&
                       (hOther == hParent || dynamic_cast<CPropertyPagesView*>(pOther) != nullptr ||
                        (pOther != nullptr && pOther->IsKindOf(RUNTIME_CLASS(CMiniDockFrameWnd))));
    if (!bOurs)
        return;
    // A hidden popup (hiding it hands the activation back to the main window) stays idle.
    if (IsWindowVisible())
        m_nFadeState = kFadeOut;
    if (pContext != nullptr && TargetOf(pPatch) != nullptr && pContext->GetActiveTarget() == TargetOf(pPatch))
        pContext->SetActiveTarget(nullptr);
}

// The base is not called, so the sizing frame's own width takes no room and only the 2 pixels on
// each side remain. The first rectangle is the one to change whatever the ignored flag says.
void CPopupPatchBrowser::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS* lpncsp)
{
    if (lpncsp != nullptr)
        ::InflateRect(&lpncsp->rgrc[0], -kBorder, -kBorder);
}

bool CPopupPatchBrowser::IsPaneActiveEditTarget() const
{
    CEditContext* pContext = GetBrowserEditContext();
    // The null test on the active target matters: TargetOf gives null for a missing pane, and two
    // nulls would compare as a match.
    if (pContext == nullptr || pContext->GetActiveTarget() == nullptr || m_pFrame == nullptr)
        return false;
    CEditContextTarget* pActive = pContext->GetActiveTarget();
    return pActive == TargetOf(m_pFrame->GetPatchView()) || pActive == TargetOf(m_pFrame->GetPluginBrowser());
}

void CPopupPatchBrowser::OnNcPaint()
{
    CWindowDC dc(this);
    CRect rcWindow;
    GetWindowRect(&rcWindow);
    // A window DC has its origin at the window's corner, so the screen rectangle is moved to 0, 0.
    rcWindow.OffsetRect(-rcWindow.left, -rcWindow.top);
    CRect rcClient = rcWindow;
    rcClient.DeflateRect(kBorder, kBorder);
    dc.ExcludeClipRect(&rcClient);
    dc.FillSolidRect(&rcWindow, GetSkinColor(181));
    if (IsPaneActiveEditTarget())
    {
        dc.SelectClipRgn(nullptr);
        GetBrowserEditContext()->DrawFocusBrackets(&dc, rcWindow);
    }
}

// Left and right are tested before top and bottom, and edges are inclusive. With a client of 0, 0,
// 310, 148 and a window of -2, -2, 312, 150, the point 311, 145 lies on the right edge within 10
// of the bottom and gives HTBOTTOMRIGHT; 305, -1 gives HTTOPRIGHT and 100, -1 gives HTTOP. A point
// within the client edges gives HTNOWHERE.
UINT CPopupPatchBrowser::HitTestBorder(const CRect& C, const CRect& W, CPoint p)
{
    const bool bL = IsInside(p.x, W.left, C.left) && IsInside(p.y, W.top, W.bottom);
    const bool bT = IsInside(p.x, W.left, W.right) && IsInside(p.y, W.top, C.top);
    const bool bR = IsInside(p.x, C.right, W.right) && IsInside(p.y, W.top, W.bottom);
    const bool bB = IsInside(p.x, W.left, W.right) && IsInside(p.y, C.bottom, W.bottom);
    if (bL)
        return bT ? HTTOPLEFT : bB ? HTBOTTOMLEFT : HTLEFT;
    if (bR)
        return bT ? HTTOPRIGHT : (bB || p.y >= W.bottom - kCornerReach) ? HTBOTTOMRIGHT : HTRIGHT;
    if (bT)
        return p.x >= W.right - kCornerReach ? HTTOPRIGHT : p.x <= W.left + kCornerReach ? HTTOPLEFT : HTTOP;
    if (bB)
        return p.x >= W.right - kCornerReach ? HTBOTTOMRIGHT : p.x <= W.left + kCornerReach ? HTBOTTOMLEFT : HTBOTTOM;
    return HTNOWHERE;
}

LRESULT CPopupPatchBrowser::OnNcHitTest(CPoint point)
{
    CRect rcClient;
    GetClientRect(&rcClient);
    CRect rcWindow;
    GetWindowRect(&rcWindow);
    CDialog::ScreenToClient(&rcWindow);
    CDialog::ScreenToClient(&point);
    return HitTestBorder(rcClient, rcWindow, point);
}

void CPopupPatchBrowser::OnGetMinMaxInfo(MINMAXINFO* lpMMI)
{
    CDlgPopupSiteBase::OnGetMinMaxInfo(lpMMI);
    // Set after the base so that this value stands. It is the outer size, border included.
    if (lpMMI != nullptr)
        lpMMI->ptMinTrackSize = CPoint(kMinTrackWidth, kMinTrackHeight);
}

std::vector<CWnd*> CPopupPatchBrowser::ShownPanes() const
{
    std::vector<CWnd*> panes;
    if (m_pFrame == nullptr)
        return panes;
    // The patch view is listed even in the effect modes, where it is hidden: LayoutPanes gave it
    // the plug-in browser's rectangle, so leaving it out covers the same area.
    if (m_pFrame->GetPatchView() != nullptr)
        panes.push_back(m_pFrame->GetPatchView());
    if (m_nMode != kModePatches && m_pFrame->GetPluginBrowser() != nullptr)
        panes.push_back(m_pFrame->GetPluginBrowser());
    if (m_nMode == kModeInsert && m_pFrame->GetInsertView() != nullptr)
        panes.push_back(m_pFrame->GetInsertView());
    return panes;
}

void CPopupPatchBrowser::PaintBackground(CDC* pDC)
{
    for (CWnd* pPane : ShownPanes())
        if (pPane->GetSafeHwnd() != nullptr)
        {
            CRect rc;
            pPane->GetWindowRect(&rc);
            CDialog::ScreenToClient(&rc);
            pDC->ExcludeClipRect(&rc);
        }
    CRect rcClip;
    // When the panes cover the whole area to be painted, nothing is left for the base to draw.
    if (pDC->GetClipBox(&rcClip) == NULLREGION || rcClip.IsRectEmpty())
        return;
    CDlgPopupSiteBase::PaintBackground(pDC);
}

BOOL CPopupPatchBrowser::OnEraseBkgnd(CDC*)
{
    // Reports the erasing as done without drawing, which avoids a flash before PaintBackground
    // fills what the panes leave free.
    return TRUE;
}

void CPopupPatchBrowser::OnCancel()
{
    // Activating the owner is enough: OnActivate sees the change and starts the fade-out. A
    // disabled owner, as under a modal dialog, cannot take the activation, so the popup is hidden
    // directly.
    const HWND hParent = ::GetParent(m_hWnd) != nullptr ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
    if (hParent != nullptr && ::IsWindowEnabled(hParent))
        ::SetActiveWindow(hParent);
    else
        ShowWindow(SW_HIDE);
}

BOOL CPopupPatchBrowser::PreTranslateMessage(MSG* pMsg)
{
    const bool bDialogKey = pMsg->message == WM_KEYDOWN &&
                            (pMsg->wParam == VK_TAB || pMsg->wParam == VK_F4 || pMsg->wParam == VK_F6);
    // Ctrl with Tab, F4 or F6 skips the dialog handling and goes to the base; GetKeyState is
    // negative while the key is down. Everything else is offered to IsDialogMessage first, which
    // also turns Escape into OnCancel.
    if (!bDialogKey || ::GetKeyState(VK_CONTROL) >= 0)
        if (m_hWnd != nullptr && ::IsDialogMessage(m_hWnd, pMsg))
            return TRUE;
    return CDlgPopupSiteBase::PreTranslateMessage(pMsg);
}
