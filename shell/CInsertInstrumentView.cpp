/*
 * Shows a strip of buttons of which one is lit, and switches the popup's list to match. OnCreate
 * builds the buttons, OnSize gives them their width and LayoutControls places them. The mouse
 * handlers pass events to the site's focus control, and a click reported to OnControlClicked leads
 * to SelectSource, which updates the strip first and the popup after it. Painting goes through an
 * off-screen bitmap.
 */
#include "CInsertInstrumentView.h"

#include "CAutoDCRestorer.h"
#include "CNWMultiBtn.h"
#include "COurToolTipCtrl.h"
#include "CPopupPatchBrowser.h"
#include "SkinColors.h"
#include "UiFonts.h"
#include "resource.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CInsertInstrumentView, CView)

BEGIN_MESSAGE_MAP(CInsertInstrumentView, CView)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_NCCALCSIZE()
    ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeaveMessage)
END_MESSAGE_MAP()

namespace
{
    // The buttons' picture: every look (normal, pressed, hot, lit, lit and pressed, lit and hot,
    // disabled) in one row.
    constexpr DWORD kButtonColumns = 127;
    // Both tables are indexed by source number, which is also the index of the button and of the
    // popup's insert pane, so all of them must keep the same order.
    constexpr UINT kSourceNames[CInsertInstrumentView::kSourceCount] = {IDS_INSERT_DEVICE_CHAINS, IDS_SYNTH_CATEGORY};
    constexpr UINT kSourceTips[CInsertInstrumentView::kSourceCount] = {IDS_INSERT_CHAINS_TIP, IDS_INSERT_INSTRUMENTS_TIP};
    // Skin colours: the strip, its bottom edge, the buttons' text and their disabled text.
    constexpr int kSkinBackground = 182;
    constexpr int kSkinEdge = 183;
    constexpr int kSkinText = 184;
    constexpr int kSkinGreyText = 195;

    CString LoadText(UINT nId)
    {
        CString str;
        str.LoadString(nId);
        return str;
    }
}

CInsertInstrumentView::CInsertInstrumentView() = default;

CRuntimeClass* CInsertInstrumentView::GetThisClass()
{
    return RUNTIME_CLASS(CInsertInstrumentView);
}

CInsertInstrumentView::~CInsertInstrumentView()
{
    // The controls go before the site's lists they are in.
    for (auto& pButton : m_pSourceButtons)
        if (pButton)
            RemoveControl(pButton.get());
}

CNWMultiBtn* CInsertInstrumentView::GetSourceButton(int nSource) const
{
    return nSource >= 0 && nSource < kSourceCount ? m_pSourceButtons[nSource].get() : nullptr;
}

int CInsertInstrumentView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CView::OnCreate(lpcs) == -1)
        return -1;
    GetToolTipCtrl();
    LOGFONT lf{};
    // Without a readable font lf stays all zero, which the loop below takes as the sign not to
    // call SetFont.
    if (g_fontNormal.GetSafeHandle() == nullptr || !g_fontNormal.GetLogFont(&lf))
        lf = LOGFONT{};
    NWAppearance look{};
    look.crFace = look.crFaceOn = look.crFaceDisabled = ::GetSysColor(COLOR_BTNFACE);
    look.crText = look.crTextOn = GetSkinColor(kSkinText);
    look.crTextDisabled = GetSkinColor(kSkinGreyText);
    look.nTextAlign = 1;
    // The NWS_ names are bit positions and need the shift; the NWM_ names below are masks and are
    // combined as they are.
    look.dwStyle = (1u << NWS_NAME) | (1u << NWS_HOTTRACK) | (1u << NWS_OWNFONT);
    look.dwMask = NWM_FACE | NWM_FACEON | NWM_FACEDISABLED | NWM_TEXT | NWM_TEXTON | NWM_TEXTDISABLED | NWM_NAME |
                  NWM_HOTTRACK | NWM_OWNFONT | NWM_TEXTALIGN;
    for (int i = 0; i < kSourceCount; ++i)
    {
        auto pButton = std::make_unique<CNWMultiBtn>(this, TRUE);
        pButton->SetBitmap(IDB_INSERT_SOURCE_BUTTON, kButtonColumns, 1, 0);
        pButton->SetThreePartStretch(TRUE, kCapWidth, kCapWidth);
        pButton->SetColors(look);
        if (lf.lfHeight != 0 || lf.lfFaceName[0] != 0)
            pButton->SetFont(lf);
        pButton->SetUserId(i);
        pButton->SetName(LoadText(kSourceNames[i]));
        // Button 0 starts lit to agree with m_nSource below; the popup is not told at this point.
        pButton->SetCheck(i == 0, FALSE);
        AddControl(pButton.get(), TRUE, FALSE);
        // Moving the unique_ptr leaves the button at the same address, so the raw pointer given to
        // AddControl stays valid until the destructor removes it from the site.
        m_pSourceButtons[i] = std::move(pButton);
    }
    m_nSource = 0;
    return 0;
}

// A source out of range returns before anything changes. There is no shortcut for the source
// already current, because OnControlClicked relies on the buttons being set again in that case.
void CInsertInstrumentView::SelectSource(int nSource)
{
    if (nSource < 0 || nSource >= kSourceCount)
        return;
    m_nSource = nSource;
    for (int i = 0; i < kSourceCount; ++i)
        if (m_pSourceButtons[i])
            m_pSourceButtons[i]->SetCheck(i == nSource, FALSE);
    InvalidateHost();
    // The insert pane, not the popup's mode: the popup stays in its insert mode.
    if (CPopupPatchBrowser* pPopup = GetPopup())
        pPopup->SetInsertPane(nSource);
}

// Looks exactly two levels up. With another nesting, or a grandparent of another class, the result
// is null and SelectSource then changes the strip alone.
CPopupPatchBrowser* CInsertInstrumentView::GetPopup() const
{
    CWnd* pParent = GetParent();
    return pParent != nullptr ? dynamic_cast<CPopupPatchBrowser*>(pParent->GetParent()) : nullptr;
}

void CInsertInstrumentView::OnControlClicked(CNWControl* pControl, UINT)
{
    // Buttons are matched by address; the null test keeps a null pControl from matching a button
    // that was not made.
    for (int i = 0; i < kSourceCount; ++i)
        if (pControl != nullptr && pControl == m_pSourceButtons[i].get())
        {
            // A click on the lit button keeps it lit (its toggle turned it off) and sets the
            // same pane again.
            SelectSource(i);
            return;
        }
}

// Places the buttons from left to right with the widths OnSize gave them. With a width of 100 the
// first covers 4 to 104 and the second starts at 108.
void CInsertInstrumentView::LayoutControls()
{
    if (m_hWnd == nullptr)
        return;
    int x = kMargin;
    for (auto& pButton : m_pSourceButtons)
    {
        if (!pButton)
            continue;
        pButton->SetVisible(TRUE);
        pButton->SetPosition(CPoint(x, kTop), FALSE);
        x = pButton->GetRect().right + kMargin;
    }
    InvalidateHost();
}

void CInsertInstrumentView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    // Three margins (left, middle, right) come off and the rest is halved: cx = 200 gives (200 -
    // 12) / 2 = 94, cx = 400 gives 194, cut to 149, and cx = 0 gives -6, raised to 30. The casts
    // are there because std::clamp wants one type for its three arguments.
    const int nWidth = std::clamp((cx - 3 * kMargin) / 2, static_cast<int>(kMinButtonWidth), static_cast<int>(kMaxButtonWidth));
    for (auto& pButton : m_pSourceButtons)
        if (pButton)
            pButton->SetSize(CSize(nWidth, pButton->GetSize().cy), FALSE);
    // The strip shown takes the focus (a hidden one, laid out with its popup, leaves it).
    if (IsWindowVisible())
        SetFocus();
    LayoutControls();
}

void CInsertInstrumentView::OnDraw(CDC* pDC)
{
    CRect clip;
    if (pDC->GetClipBox(&clip) == NULLREGION || clip.IsRectEmpty())
        return;
    CRect client;
    GetClientRect(&client);
    CDC memDC;
    memDC.CreateCompatibleDC(pDC);
    CBitmap bitmap;
    // Compatible with pDC, not memDC: a new memory DC holds a monochrome bitmap and would yield
    // another one. Only the clip box is covered, to keep the bitmap small.
    bitmap.CreateCompatibleBitmap(pDC, clip.Width(), clip.Height());
    CBitmap* pOld = memDC.SelectObject(&bitmap);
    // Lets the painting below use client coordinates: with clip.left = 40, client column 40 lands
    // in bitmap column 0. It is set back before BitBlt, whose source position 0, 0 would be
    // shifted too.
    memDC.SetViewportOrg(-clip.left, -clip.top);
    {
        // The inner block ends this object's life while memDC still exists and before the copy.
        CAutoDCRestorer restore(&memDC, ADR_BKCOLOR | ADR_TEXTCOLOR | ADR_BKMODE | ADR_PEN | ADR_BRUSH | ADR_FONT);
        memDC.FillSolidRect(&client, GetSkinColor(kSkinBackground));
        // Widened left, top and right: only the bottom edge shows.
        CRect frame(client.left - 1, client.top - 1, client.right + 1, client.bottom);
        memDC.Draw3dRect(&frame, GetSkinColor(kSkinEdge), GetSkinColor(kSkinEdge));
        Paint(&memDC);
    }
    memDC.SetViewportOrg(0, 0);
    pDC->BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &memDC, 0, 0, SRCCOPY);
    // Locals are destroyed in reverse order, so the bitmap goes before memDC; it must be
    // deselected first, as a selected bitmap cannot be deleted.
    memDC.SelectObject(pOld);
}

void CInsertInstrumentView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    LayoutControls();
}

// Empty on purpose of effect: CView's own handler would invalidate the whole strip at each
// document update.
void CInsertInstrumentView::OnUpdate(CView*, LPARAM, CObject*) {}

BOOL CInsertInstrumentView::PreTranslateMessage(MSG* pMsg)
{
    // The range takes in moves and the left, right and middle button messages; the wheel and the
    // keys lie outside it.
    if (pMsg != nullptr && pMsg->message >= WM_MOUSEMOVE && pMsg->message <= WM_MBUTTONDBLCLK)
        RelayToolTipEvent(pMsg);
    return CView::PreTranslateMessage(pMsg);
}

BOOL CInsertInstrumentView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Each source button's tooltip says what a click on it is for.
    auto* pHeader = reinterpret_cast<NMHDR*>(lParam);
    COurToolTipCtrl* pToolTip = GetToolTipPtr();
    // The sender must be this view's own tooltip window. Requests for other ids fall through to
    // the site's general handler below.
    if (pHeader != nullptr && pHeader->code == TTN_GETDISPINFO && pToolTip != nullptr && pToolTip->m_hWnd != nullptr &&
        pHeader->hwndFrom == pToolTip->m_hWnd)
    {
        for (int i = 0; i < kSourceCount; ++i)
            if (m_pSourceButtons[i] && static_cast<int>(pHeader->idFrom) == m_pSourceButtons[i]->GetId())
            {
                pToolTip->SetDispInfoText(reinterpret_cast<NMTTDISPINFO*>(pHeader), LoadText(kSourceTips[i]));
                if (pResult != nullptr)
                    *pResult = 0;
                return TRUE;
            }
    }
    if (OnToolTipNeedText(pHeader))
    {
        if (pResult != nullptr)
            *pResult = 0;
        return TRUE;
    }
    return CView::OnNotify(wParam, lParam, pResult);
}

LRESULT CInsertInstrumentView::OnMouseLeaveMessage(WPARAM, LPARAM)
{
    OnMouseLeave();
    return 0;
}

BOOL CInsertInstrumentView::OnEraseBkgnd(CDC*)
{
    // TRUE tells Windows that the background is done. OnDraw fills the clip box anyway, and
    // erasing first would flicker.
    return TRUE;
}

void CInsertInstrumentView::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*)
{
    // No non-client area: the client is the whole window.
}

void CInsertInstrumentView::OnLButtonDown(UINT nFlags, CPoint point)
{
    // Taken even for a press beside the buttons, so that the release arrives here when the pointer
    // has left the strip.
    SetCapture();
    if (FocusControlAt(point))
        GetFocusControl()->OnLButtonDown(nFlags, point);
}

void CInsertInstrumentView::OnLButtonUp(UINT nFlags, CPoint point)
{
    // Freed before the control hears of the release, so whatever a click sets off runs without the
    // capture.
    ReleaseCapture();
    if (CNWControl* pControl = GetFocusControl())
        pControl->OnLButtonUp(nFlags, point);
}

void CInsertInstrumentView::OnMouseMove(UINT nFlags, CPoint point)
{
    // Named in full because this class's own OnMouseMove hides it. The focus control is read only
    // after the site has seen the move.
    CNWControlSite::OnMouseMove(point);
    if (CNWControl* pControl = GetFocusControl())
        pControl->OnMouseMove(nFlags, point);
}
