// CNWControlSite: the controls' lists, ids, focus, hot tracking, painting, keys and tips.

#include "CNWControlSite.h"

#include "CCtrlMouseTip.h"
#include "CNWControl.h"
#include "COurToolTipCtrl.h"

#include <algorithm>

// Keeps the windowless controls of a host window in two lists: one in adding order, for painting,
// hit testing and lookup, and one of tab stops, sorted by position only when the order is next
// needed. The focus, hot and topmost pointers refer into these controls, so removing or deleting
// controls clears them too. Moving the focus to a control goes through SetFocusControl, which also
// shifts the focus state between the controls. The tooltip object exists from construction, but
// its window waits for GetToolTipCtrl, and AddControl registers a tool only once that window
// exists.
CNWControlSite::CNWControlSite() : m_pToolTip(new COurToolTipCtrl()) {}

CNWControlSite::~CNWControlSite()
{
    if (m_pMouseTip != nullptr)
    {
        // The window goes first, while its C++ object is still whole. Controls still in the lists
        // are not deleted here.
        if (m_pMouseTip->m_hWnd != nullptr)
            m_pMouseTip->DestroyWindow();
        delete m_pMouseTip;
        m_pMouseTip = nullptr;
    }
    delete m_pToolTip;
    m_pToolTip = nullptr;
    m_pFocus = nullptr;
    m_pHot = nullptr;
}

int CNWControlSite::ReservedQueryA()
{
    return 0;
}

void CNWControlSite::OnControlButtonUp() {}

void* CNWControlSite::GetHostData()
{
    return m_pHostData;
}

// Works on virtual key codes, not characters, so the two bracket keys of a US keyboard (VK_OEM_4
// and VK_OEM_6) give the large steps. NWKA_NONE tells the caller that the key means nothing to a
// control.
int CNWControlSite::MapKeyToAction(UINT nVirtKey)
{
    switch (nVirtKey)
    {
    case VK_RETURN: case VK_F2: return NWKA_ACTIVATE;
    case VK_ESCAPE: return NWKA_CANCEL;
    case VK_LEFT: case VK_UP: return NWKA_PREVIOUS;
    case VK_RIGHT: case VK_DOWN: return NWKA_NEXT;
    case VK_INSERT: return NWKA_INSERT;
    case VK_DELETE: return NWKA_DELETE;
    case VK_APPS: return NWKA_CONTEXTMENU;
    case VK_ADD: case VK_OEM_PLUS: return NWKA_SMALLUP;
    case VK_SUBTRACT: case VK_OEM_MINUS: return NWKA_SMALLDOWN;
    case VK_OEM_4: return NWKA_LARGEDOWN;
    case VK_OEM_6: return NWKA_LARGEUP;
    default: return NWKA_NONE;
    }
}

void CNWControlSite::OnControlContextMenu(CNWControl*, UINT, CMenu*) {}
void CNWControlSite::OnControlClicked(CNWControl*, UINT) {}
void CNWControlSite::OnControlLayout(CNWControl*) {}
void CNWControlSite::OnValueChanged(CNWControl*) {}
void CNWControlSite::OnBeginEdit(CNWControl*) {}
void CNWControlSite::OnEndEdit(CNWControl*) {}
void CNWControlSite::ReservedNotifyA(CNWControl*) {}
void CNWControlSite::ReservedNotifyB(CNWControl*) {}
void CNWControlSite::FormatValueText(CNWControl*, CString*) {}
void CNWControlSite::OnControlUpdated(CNWControl*) {}
void CNWControlSite::ReservedNotifyC(int, int) {}
void CNWControlSite::ReservedNotifyD() {}

// Grows the caller's rectangle instead of starting afresh, so *pRect must be initialised; a
// non-empty start stays part of the result. UnionRect ignores empty rectangles, so a control
// without a size adds nothing.
void CNWControlSite::GetControlsRect(RECT* pRect)
{
    if (pRect == nullptr)
        return;
    for (CNWControl* pControl : m_controls)
    {
        CRect rc = pControl->GetRect();
        ::UnionRect(pRect, pRect, &rc);
    }
}

void CNWControlSite::RecalcControls()
{
    for (CNWControl* pControl : m_controls)
        pControl->RecalcLayout();
}

void CNWControlSite::Paint(CDC* pDC)
{
    if (pDC == nullptr)
        return;
    // The clip box first: most controls of a partial repaint lie outside it, and asking the DC
    // about each of them costs more than the box test.
    CRect clip;
    pDC->GetClipBox(&clip);
    auto draw = [pDC, &clip](CNWControl* pControl) {
        CRect rc = pControl->GetRect(), inter;
        // RectVisible is the finer test: the clip region can have holes that its bounding box does
        // not show.
        if (pControl->IsVisible() && inter.IntersectRect(&rc, &clip) && pDC->RectVisible(&rc))
            pControl->Draw(pDC);
    };
    // The topmost control is held back and drawn last so that it covers its neighbours, which
    // matches ControlFromPoint testing it first.
    for (CNWControl* pControl : m_controls)
        if (pControl != m_pTopmost)
            draw(pControl);
    if (m_pTopmost != nullptr)
        draw(m_pTopmost);
}

int CNWControlSite::ReservedQueryB()
{
    return 0;
}

int CNWControlSite::ReservedQueryC()
{
    return 0;
}

bool CNWControlSite::IsTabTarget(CNWControl* pControl)
{
    return pControl->IsEnabled() && pControl->IsTabStop();
}

std::vector<CNWControl*>& CNWControlSite::SortedTabOrder()
{
    if (!m_bTabOrderSorted)
        SortTabOrder();
    return m_tabOrder;
}

// Walks the sorted tab order from the focused control to the next enabled tab stop. With three
// controls and the last one focused, a step of 1 makes j 3, which equals n, so the search goes on
// at 0.
void CNWControlSite::FocusStep(int nStep)
{
    // With n at 0 a forward step would make j 1, which is past the wrap test, and the loop would
    // index an empty list.
    if (m_tabOrder.empty())
        return;
    std::vector<CNWControl*>& tab = SortedTabOrder();
    int n = static_cast<int>(tab.size());
    // The focused control can be absent here, since a control added without bTabStop can still get
    // the focus from a click.
    auto it = std::find(tab.begin(), tab.end(), m_pFocus);
    // Without a focused control the search starts from the first one.
    int j = it == tab.end() ? 0 : static_cast<int>(it - tab.begin());
    CNWControl* pFound = nullptr;
    bool bWrapped = false;
    for (;;)
    {
        j += nStep;
        if (j == n || j < 0)
        {
            // Wrapped once already: the first control (forwards), or the last one reached.
            if (bWrapped)
            {
                pFound = tab.front();
                break;
            }
            bWrapped = true;
            j = j < 0 ? n - 1 : 0;
        }
        if (IsTabTarget(tab[static_cast<size_t>(j)]))
        {
            pFound = tab[static_cast<size_t>(j)];
            break;
        }
    }
    SetFocusControl(pFound);
}

void CNWControlSite::FocusNext()
{
    FocusStep(1);
}

void CNWControlSite::FocusPrev()
{
    FocusStep(-1);
}

// Clamps the index, then takes the first visible control from there on, going round the list once.
// With four controls, index 9 becomes 3 and the order of trial is 3, 0, 1, 2. If none is visible,
// the focus stays where it was.
void CNWControlSite::FocusIndex(int nIndex)
{
    if (m_tabOrder.empty())
        return;
    std::vector<CNWControl*>& tab = SortedTabOrder();
    int n = static_cast<int>(tab.size());
    nIndex = std::max(0, std::min(n - 1, nIndex));
    for (int k = 0; k < n; ++k)
    {
        CNWControl* pControl = tab[static_cast<size_t>((nIndex + k) % n)];
        if (pControl->IsVisible())
        {
            SetFocusControl(pControl);
            return;
        }
    }
}

// Returns the position in the sorted tab order, the same numbering FocusIndex takes. The result is
// -1 both without a focus and when the focused control is not a tab stop in the list.
int CNWControlSite::GetFocusIndex()
{
    if (m_pFocus == nullptr)
        return -1;
    std::vector<CNWControl*>& tab = SortedTabOrder();
    auto it = std::find(tab.begin(), tab.end(), m_pFocus);
    return it == tab.end() ? -1 : static_cast<int>(it - tab.begin());
}

// Compares with the first control that Tab can reach, not with the first in the list, so disabled
// controls at the start do not count. When there is no such control, the answer is TRUE only if
// nothing is focused.
BOOL CNWControlSite::IsFocusFirst()
{
    std::vector<CNWControl*>& tab = SortedTabOrder();
    auto it = std::find_if(tab.begin(), tab.end(), IsTabTarget);
    return m_pFocus == (it == tab.end() ? nullptr : *it);
}

BOOL CNWControlSite::IsFocusLast()
{
    std::vector<CNWControl*>& tab = SortedTabOrder();
    auto it = std::find_if(tab.rbegin(), tab.rend(), IsTabTarget);
    return m_pFocus == (it == tab.rend() ? nullptr : *it);
}

// Only marks the order as stale; SortedTabOrder sorts at the next use, so adding many controls
// costs one sort. The sort keys are the controls' rectangles, so code that moves controls must
// call this as well.
void CNWControlSite::InvalidateTabOrder()
{
    m_bTabOrderSorted = FALSE;
}

BOOL CNWControlSite::ForwardKeyDown(int nAction)
{
    return m_pFocus != nullptr ? m_pFocus->OnKeyAction(nAction) : FALSE;
}

BOOL CNWControlSite::ForwardKeyUp(int nAction)
{
    return m_pFocus != nullptr ? m_pFocus->OnKeyUp(nAction) : FALSE;
}

std::vector<CNWControl*>& CNWControlSite::GetControls()
{
    return m_controls;
}

// Tries the identity first, then the class identity together with the user id, which is what
// nIndex is compared with. GUID_NULL matches nothing in either search.
CNWControl* CNWControlSite::FindControlByGuid(const GUID& classIdentity, const GUID& identity, int nIndex)
{
    if (!IsEqualGUID(identity, GUID_NULL))
        for (CNWControl* pControl : m_controls)
            if (IsEqualGUID(pControl->GetIdentity(), identity))
            {
                if (pControl->IsEnabled())
                    return pControl;
                // A disabled match ends only the identity search; the class search below may still
                // find an enabled substitute.
                break;
            }
    for (CNWControl* pControl : m_controls)
        if (!IsEqualGUID(pControl->GetClassIdentity(), GUID_NULL) && IsEqualGUID(pControl->GetClassIdentity(), classIdentity) &&
            pControl->GetUserId() == nIndex)
            return pControl->IsEnabled() ? pControl : nullptr;
    return nullptr;
}

BOOL CNWControlSite::FocusControlByGuid(const GUID& classIdentity, const GUID& identity, int nIndex)
{
    CNWControl* pControl = FindControlByGuid(classIdentity, identity, nIndex);
    if (pControl == nullptr)
        return FALSE;
    SetFocusControl(pControl);
    return TRUE;
}

// The window cannot be made in the constructor because the host window need not exist yet, so each
// call tries again until it does. The returned object may therefore still have no window, which is
// why its users here test m_hWnd.
COurToolTipCtrl* CNWControlSite::GetToolTipCtrl()
{
    CWnd* pWnd = GetWnd();
    if (m_pToolTip != nullptr && m_pToolTip->m_hWnd == nullptr && pWnd != nullptr && ::IsWindow(pWnd->m_hWnd))
        m_pToolTip->Create(pWnd, TTS_ALWAYSTIP);
    return m_pToolTip;
}

COurToolTipCtrl* CNWControlSite::GetToolTipPtr()
{
    return m_pToolTip;
}

CCtrlMouseTip* CNWControlSite::GetMouseTipWnd()
{
    if (m_pMouseTip == nullptr)
        m_pMouseTip = new CCtrlMouseTip();
    return m_pMouseTip;
}

// Stores the display count that ShowCursor returns. From 0, a hide gives -1 and the next show
// gives 0; a further show does nothing, so surplus calls cannot push the count above 0.
void CNWControlSite::ShowCursorCounted(BOOL bShow)
{
    if (!bShow)
        m_nCursorCount = ::ShowCursor(FALSE);
    else if (m_nCursorCount < 0)
        m_nCursorCount = ::ShowCursor(TRUE);
}

void CNWControlSite::CancelMouseTracking()
{
    // ShowCursor changes the count by one per call, so a stored -2 takes two calls to reach 0. The
    // second loop does the same from above.
    while (m_nCursorCount < 0)
        m_nCursorCount = ::ShowCursor(TRUE);
    while (m_nCursorCount > 0)
        m_nCursorCount = ::ShowCursor(FALSE);
    if (m_pMouseTip != nullptr)
        m_pMouseTip->Show(FALSE);
    if (m_pFocus != nullptr && m_pFocus->IsPressed())
    {
        m_pFocus->EndEdit();
        m_pFocus->CancelPress();
    }
}

void CNWControlSite::ReservedNotifyE(int) {}

// A null pRect means the whole control; otherwise the rectangle is in the host's client
// coordinates, like the control's own. Calls before the host window exists or after it is gone
// have no effect.
void CNWControlSite::InvalidateControl(CNWControl* pControl, const RECT* pRect)
{
    CWnd* pWnd = GetWnd();
    if (pControl == nullptr || !pControl->IsVisible() || pWnd == nullptr || !::IsWindow(pWnd->m_hWnd))
        return;
    CRect rc = pRect != nullptr ? CRect(*pRect) : pControl->GetRect();
    ::InvalidateRect(pWnd->m_hWnd, &rc, TRUE);
}

CNWControl* CNWControlSite::GetFocusControl()
{
    return m_pFocus;
}

void CNWControlSite::SetFocusControl(CNWControl* pControl, BOOL)
{
    // The pointer is set first because UpdateFocusState reads it to tell the new owner from the
    // old one. With null, every control that still has the focus state loses it.
    m_pFocus = pControl;
    UpdateFocusState(1);
}

void CNWControlSite::SortTabOrder()
{
    // Reading order: a control at top 10, left 50 comes before one at top 12, left 5, as any
    // difference in top outweighs left. The stable sort keeps controls at the same position in
    // their previous order.
    std::stable_sort(m_tabOrder.begin(), m_tabOrder.end(), [](CNWControl* a, CNWControl* b) {
        CRect ra = a->GetRect(), rb = b->GetRect();
        return ra.top != rb.top ? ra.top < rb.top : ra.left < rb.left;
    });
    m_bTabOrderSorted = TRUE;
}

void CNWControlSite::AddControl(CNWControl* pControl, BOOL bTabStop, BOOL bTopmost)
{
    if (pControl == nullptr)
        return;
    m_controls.push_back(pControl);
    if (bTabStop)
        m_tabOrder.push_back(pControl);
    CWnd* pWnd = GetWnd();
    if (m_pToolTip != nullptr && m_pToolTip->m_hWnd != nullptr && pWnd != nullptr)
    {
        CRect rc = pControl->GetRect();
        // The control's id serves as the tool id, and the callback text makes the tooltip ask for
        // the text when it is needed. OnToolTipNeedText uses that id to find the control again.
        m_pToolTip->AddToolRect(pWnd, static_cast<UINT_PTR>(pControl->GetId()), &rc, LPSTR_TEXTCALLBACK);
    }
    // There is one topmost control at a time; a later one takes the place of the earlier.
    if (bTopmost)
        m_pTopmost = pControl;
    InvalidateTabOrder();
}

void CNWControlSite::DeleteTool(CNWControl* pControl)
{
    CWnd* pWnd = GetWnd();
    if (m_pToolTip != nullptr && m_pToolTip->m_hWnd != nullptr && pWnd != nullptr && ::IsWindow(pWnd->m_hWnd))
        m_pToolTip->DelTool(pWnd, static_cast<UINT_PTR>(pControl->GetId()));
}

void CNWControlSite::DeleteAllControls()
{
    std::vector<CNWControl*> controls;
    // The list is emptied and the pointers cleared before any control is deleted, so a destructor
    // that calls back into the site meets no half-deleted controls.
    controls.swap(m_controls);
    m_tabOrder.clear();
    m_pFocus = m_pHot = m_pTopmost = nullptr;
    for (CNWControl* pControl : controls)
    {
        // The tool must go before the control, whose id names it.
        DeleteTool(pControl);
        delete pControl;
    }
    InvalidateTabOrder();
}

// Takes the control out of the lists, the pointers and the tooltip without deleting it. It gets no
// focus or mouse leave call on the way out.
void CNWControlSite::RemoveControl(CNWControl* pControl)
{
    if (pControl == nullptr)
        return;
    DeleteTool(pControl);
    if (m_pFocus == pControl)
        m_pFocus = nullptr;
    if (m_pHot == pControl)
        m_pHot = nullptr;
    m_controls.erase(std::remove(m_controls.begin(), m_controls.end(), pControl), m_controls.end());
    m_tabOrder.erase(std::remove(m_tabOrder.begin(), m_tabOrder.end(), pControl), m_tabOrder.end());
    if (m_pTopmost == pControl)
        m_pTopmost = nullptr;
    InvalidateTabOrder();
}

// A point outside all controls clears the focus, so a following button up or key goes to no
// control.
BOOL CNWControlSite::FocusControlAt(POINT pt)
{
    CNWControl* pControl = ControlFromPoint(pt);
    SetFocusControl(pControl);
    return pControl != nullptr;
}

CNWControl* CNWControlSite::ControlFromId(int nId)
{
    for (CNWControl* pControl : m_controls)
        if (pControl->GetId() == nId)
            return pControl;
    return nullptr;
}

// Apart from the topmost control, the one added first wins where controls overlap.
CNWControl* CNWControlSite::ControlFromPoint(POINT pt)
{
    if (m_pTopmost != nullptr && m_pTopmost->HitTest(pt))
        return m_pTopmost;
    for (CNWControl* pControl : m_controls)
        if (pControl->HitTest(pt))
            return pControl;
    return nullptr;
}

void CNWControlSite::OnMouseMove(POINT pt)
{
    // A pressed control stays hot while the mouse drags outside it.
    if (m_pHot != nullptr && m_pHot->IsPressed())
        return;
    CNWControl* pControl = ControlFromPoint(pt);
    if (pControl == m_pHot)
        return;
    if (m_pHot != nullptr)
        m_pHot->OnMouseLeave();
    else if (CWnd* pWnd = GetWnd(); pWnd != nullptr && ::IsWindow(pWnd->m_hWnd))
    {
        // TME_LEAVE is a one-time request that ends with the WM_MOUSELEAVE it produces. It is
        // therefore made anew whenever the mouse goes from no control onto one.
        TRACKMOUSEEVENT tme{};
        tme.cbSize = sizeof(tme);
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = pWnd->m_hWnd;
        ::TrackMouseEvent(&tme);
    }
    if (pControl != nullptr)
        pControl->OnMouseEnter();
    // Set last, so GetHotControl still gives the old control during the leave and enter calls.
    m_pHot = pControl;
}

void CNWControlSite::UpdateFocusState(int nState)
{
    if (m_pFocus != nullptr)
        m_pFocus->SetFocusState(nState, TRUE);
    // Only controls that still carry the focus state are called, which leaves the others
    // untouched.
    for (CNWControl* pControl : m_controls)
        if (pControl != m_pFocus && pControl->GetStateField(NWST_FOCUS) != 0)
            pControl->SetFocusState(0, TRUE);
}

void CNWControlSite::RelayToolTipEvent(MSG* pMsg)
{
    if (pMsg == nullptr || pMsg->message < WM_MOUSEMOVE || pMsg->message > WM_MBUTTONDBLCLK)
        return;
    if (m_pToolTip != nullptr && m_pToolTip->m_hWnd != nullptr)
        m_pToolTip->RelayEvent(pMsg);
}

BOOL CNWControlSite::OnToolTipNeedText(NMHDR* pNMHDR)
{
    // The sender is checked because other tooltips can send the same notification to the host.
    if (pNMHDR == nullptr || pNMHDR->code != TTN_GETDISPINFO || m_pToolTip == nullptr || m_pToolTip->m_hWnd == nullptr ||
        pNMHDR->hwndFrom != m_pToolTip->m_hWnd)
        return FALSE;
    CString text;
    if (CNWControl* pControl = ControlFromId(static_cast<int>(pNMHDR->idFrom)))
        pControl->GetDisplayText(&text);
    m_pToolTip->SetDispInfoText(reinterpret_cast<NMTTDISPINFO*>(pNMHDR), text);
    return TRUE;
}
