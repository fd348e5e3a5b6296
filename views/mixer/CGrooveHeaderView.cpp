/*
 * Shows one button per groove above the matrix columns, plus a play source button in the strip at
 * the right, and turns mouse, keyboard and menu input into calls on the groove model. The buttons
 * sit in a map keyed by groove index, rebuilt to the model's count and placed from its first
 * visible groove and cell width. m_nScrollCache remembers the scroll they were placed for, so
 * scrolling and painting can tell when a new layout is due. A press on a column passes through
 * m_nDragState from 1 to 3 once the mouse has moved far enough, and the release then moves the
 * groove instead of clicking it. The focus groove is the one keyboard commands act on.
 */
#include "CGrooveHeaderView.h"

#include "CAppConfig.h"
#include "CAutoDCRestorer.h"
#include "CCellPropEditCtrl.h"
#include "CEditContext.h"
#include "CGrooveColumns.h"
#include "CGroovePane.h"
#include "CHatchOverlay.h"
#include "CGroovePaneGroovesParams.h"
#include "CGrooveViewTracks.h"
#include "CMidiDoc.h"
#include "CNWMultiBtn.h"
#include "CPropText.h"
#include "ViewEditFocus.h"
#include "ResStrings.h"
#include "SkinColors.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CGrooveHeaderView, CNWView)

BEGIN_MESSAGE_MAP(CGrooveHeaderView, CNWView)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_TIMER()
END_MESSAGE_MAP()

namespace
{
    enum : UINT
    {
        kHeaderCmdDelete = 32806,
        kHeaderCmdRight = 32807,
        kHeaderCmdLeft = 32808,
        kHeaderCmdHome = 33089,
        kHeaderCmdEnd = 33090,
        kHeaderCmdEnter = 32811,
        kHeaderCmdCtrlEnter = 33069,
        kHeaderCmdAltEnter = 33070,
        kHeaderCmdInsert = 33091,
        kHeaderCmdSelectAll = 32837,
        kHeaderCmdCtrlDown = 32863,
    };
    constexpr UINT kIdsPlaySource = 338;
    // Pixels on either axis: a move of (2, 2) is still a click, (3, 0) starts a drag.
    constexpr int kHeaderDragSlop = 3;
    // While a drag holds the cursor beside the columns, they scroll again every 100 ms.
    constexpr UINT_PTR kTimerDragScroll = 1;
    constexpr UINT kDragScrollMs = 100;

    // The high bit of GetKeyState means the key is down; the low bit is only the toggle state.
    BOOL KeyDown(int nKey) { return (::GetKeyState(nKey) & 0x8000) != 0 ? TRUE : FALSE; }
}

CGrooveHeaderView::~CGrooveHeaderView()
{
    // OnDestroy does the same clean-up; this covers an object that goes without it. The lookup
    // uses FindGrooveColumns so that a late destructor does not create the shared state again.
    if (CGrooveColumns* pColumns = FindGrooveColumns())
    {
        pColumns->GetColumnScrollMgr().RemoveWindow(this);
        if (pColumns->GetHeaderView() == this)
            pColumns->SetHeaderView(nullptr);
    }
    m_columns.clear();
    m_pPlaySource = nullptr;
}

// ---- helpers ----

int CGrooveHeaderView::GrooveX(int nGroove)
{
    CGroovePane* pModel = FindGroovePane();
    if (!pModel)
        return 0;
    // With first visible groove 3 and width 73, groove 5 is at 146 and groove 2 at -73, out of
    // view to the left.
    return (nGroove - pModel->GetFirstVisibleGroove()) * pModel->GetCellWidth();
}

int CGrooveHeaderView::GrooveAtX(int x)
{
    CGroovePane* pModel = FindGroovePane();
    return pModel ? GetGrooveColumns()->GrooveAtX(x) : 0;
}

CString CGrooveHeaderView::ColumnName(int nGroove)
{
    CGroovePane* pModel = FindGroovePane();
    CString name = pModel ? pModel->GetGrooveName(nGroove) : CString();
    // A groove without a name shows its number counted from 1, so groove 0 reads "1".
    if (name.IsEmpty())
        name.Format(u"%d", nGroove + 1);
    return name;
}

void CGrooveHeaderView::SetColumnLook(CNWMultiBtn* pButton)
{
    const int nWidth = FindGroovePane() ? FindGroovePane()->GetCellWidth() : CGroovePane::kDefaultCellWidth;
    // Only these three cell widths have a bitmap; at any other width the button keeps the look it
    // had.
    const int nBitmap = nWidth == 47 ? 17138 : nWidth == 73 ? 17089 : nWidth == 97 ? 17139 : 0;
    if (nBitmap)
        pButton->SetBitmap(nBitmap, 77, 1, 0);
}

// Gives null for a groove without a button. Callers rely on this for -1, their value for no
// groove, which makes InvalidateGrooveButton do nothing.
CNWMultiBtn* CGrooveHeaderView::GetColumnButton(int nGroove) const
{
    const auto it = m_columns.find(nGroove);
    return it == m_columns.end() ? nullptr : it->second;
}

// Compares pointers, so a null control or the play source button gives FALSE; *pnGroove is then
// left as it was.
BOOL CGrooveHeaderView::IsColumnButton(CNWControl* pControl, int* pnGroove) const
{
    for (const auto& [nGroove, pButton] : m_columns)
        if (pButton == pControl)
        {
            if (pnGroove)
                *pnGroove = nGroove;
            return TRUE;
        }
    return FALSE;
}

BOOL CGrooveHeaderView::IsActiveEditTarget()
{
    return IsViewEditTarget(GetDocument(), this);
}

void CGrooveHeaderView::TakeEditFocus()
{
    TakeViewEditFocus(GetDocument(), this);
}

void CGrooveHeaderView::InvalidateGrooveButton(int nGroove)
{
    if (CNWMultiBtn* pButton = GetColumnButton(nGroove); pButton && m_hWnd)
    {
        const CRect rc = pButton->GetRect();
        InvalidateRect(&rc, TRUE);
    }
}

// ---- buttons ----

void CGrooveHeaderView::RebuildColumnButtons()
{
    CGroovePane* pModel = FindGroovePane();
    if (!pModel)
        return;
    const int nCount = pModel->GetGrooveCount(TRUE);
    while (static_cast<int>(m_columns.size()) > nCount)
    {
        // Buttons go from the highest groove down, which keeps the keys an unbroken run from 0.
        // Each one leaves the map and the control list before it is deleted, so neither holds a
        // dead pointer.
        auto last = std::prev(m_columns.end());
        CNWMultiBtn* pButton = last->second;
        m_columns.erase(last);
        RemoveControl(pButton);
        delete pButton;
    }
    CAppConfig* pConfig = GetAppConfig();
    // The setting is read when a button is made; buttons that already exist keep the behaviour
    // they were built with.
    const BOOL bOnPress = pConfig && pConfig->GetMouseDnTrigger() != 0;
    NWAppearance look{};
    look.crText = GetSkinColor(8);
    look.dwStyle = (1u << NWS_NAME);
    look.nTextMargin = 12;
    look.dwMask = 0xB140;
    // Because the keys run from 0 without gaps, the map's size is the first missing groove: with 8
    // buttons and 10 grooves, 8 and 9 are made.
    for (int g = static_cast<int>(m_columns.size()); g < nCount; ++g)
    {
        auto* pButton = new CNWMultiBtn(this, bOnPress ? FALSE : TRUE);
        SetColumnLook(pButton);
        pButton->SetColors(look);
        // The groove index doubles as the user id, which OnLButtonDown reads to set the focus
        // groove.
        pButton->SetUserId(g);
        pButton->SetEnabled(TRUE);
        pButton->SetName(ColumnName(g));
        AddControl(pButton, FALSE, FALSE);
        m_columns[g] = pButton;
    }
}

void CGrooveHeaderView::UpdateButtonNames()
{
    for (auto& [nGroove, pButton] : m_columns)
        pButton->SetName(ColumnName(nGroove));
}

void CGrooveHeaderView::RefreshTriggerStates()
{
    CGroovePane* pModel = FindGroovePane();
    // Any trigger state other than 0 shows as on. Without a model all the buttons go off.
    for (auto& [nGroove, pButton] : m_columns)
        pButton->SetValue(pModel && pModel->GetGrooveTriggerState(nGroove, nullptr) != 0 ? 1.0 : 0.0, FALSE);
}

void CGrooveHeaderView::RefreshPlaySourceButton()
{
    CGroovePane* pModel = FindGroovePane();
    if (!m_pPlaySource)
        return;
    BOOL bAllArrangement = TRUE;
    // The model is asked only when it has a document; otherwise the button shows off.
    const int nState = pModel && pModel->GetDocument() ? pModel->GetPlaySourceState(&bAllArrangement) : 0;
    m_pPlaySource->SetValue(nState != 0 ? 1.0 : 0.0, FALSE);
}

// For a changed cell width: the bitmaps are chosen first, then the buttons placed, and the window
// is redrawn at once instead of at the next paint.
void CGrooveHeaderView::RelayoutColumns()
{
    for (auto& [nGroove, pButton] : m_columns)
        SetColumnLook(pButton);
    LayoutControls();
    if (m_hWnd)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CGrooveHeaderView::LayoutControls()
{
    // Nothing is placed before both the window and its tooltip exist.
    if (!m_hWnd || GetToolTipPtr() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    if (CGroovePane* pModel = FindGroovePane())
        m_nScrollCache = pModel->GetFirstVisibleGroove();
    for (auto& [nGroove, pButton] : m_columns)
    {
        // Grooves scrolled out of view are placed too, at positions outside the column area, and
        // stay marked visible; clipping and the strip drawn over them hide them.
        pButton->SetPosition(CPoint(GrooveX(nGroove) + 1, client.top + 3), FALSE);
        pButton->SetVisible(TRUE);
    }
    if (m_pPlaySource)
    {
        m_pPlaySource->SetPosition(CPoint(client.right - m_pPlaySource->GetSize().cx - 1, client.top + 3), FALSE);
        m_pPlaySource->SetVisible(TRUE);
    }
}

// Does nothing while the first visible groove is the one laid out for, so calls about the range
// alone cost no repaint. A new cell width comes through RelayoutColumns instead.
void CGrooveHeaderView::OnColumnsScrolled()
{
    CGroovePane* pModel = FindGroovePane();
    if (pModel && m_hWnd && pModel->GetFirstVisibleGroove() != m_nScrollCache)
    {
        LayoutControls();
        Invalidate(FALSE);
    }
}

void CGrooveHeaderView::SetFocusGroove(int nGroove)
{
    if (nGroove == m_nFocusGroove)
        return;
    // Both the old and the new button need painting, since the focus frame leaves one and appears
    // on the other.
    InvalidateGrooveButton(m_nFocusGroove);
    m_nFocusGroove = nGroove;
    InvalidateGrooveButton(m_nFocusGroove);
}

void CGrooveHeaderView::OnControlClicked(CNWControl* pControl, UINT)
{
    CGroovePane* pModel = FindGroovePane();
    if (!pControl || !pModel)
        return;
    if (pControl == m_pPlaySource)
    {
        // The button's present value picks the direction: off switches to the matrix, on switches
        // back. The grid is repainted along with it.
        const BOOL bMatrix = m_pPlaySource->GetValue() == 0.0;
        m_pPlaySource->SetValue(bMatrix ? 1.0 : 0.0, FALSE);
        pModel->SetAllPlaySources(bMatrix, KeyDown(VK_MENU));
        if (CGrooveViewTracks* pGrid = GetGrooveColumns()->GetCellGrid(); pGrid && pGrid->m_hWnd)
            pGrid->Invalidate(FALSE);
        return;
    }
    int nGroove = -1;
    if (!IsColumnButton(pControl, &nGroove))
        return;
    pModel->ToggleGroove(nGroove, KeyDown(VK_CONTROL), KeyDown(VK_SHIFT), KeyDown(VK_MENU), TRUE);
    // What a toggle does to other grooves is up to the model and the modifier keys, so every
    // button is read back, not just the clicked one.
    RefreshTriggerStates();
    if (CGrooveViewTracks* pGrid = GetGrooveColumns()->GetCellGrid(); pGrid && pGrid->m_hWnd)
        pGrid->Invalidate(FALSE);
}

// ---- creation and the document ----

int CGrooveHeaderView::OnCreate(LPCREATESTRUCT lpcs)
{
    GetToolTipCtrl();
    if (CNWView::OnCreate(lpcs) == -1)
        return -1;
    GetToolTipCtrl();
    // From here the shared column state can call this view; OnDestroy and the destructor take the
    // pointer back.
    GetGrooveColumns()->SetHeaderView(this);
    m_pPlaySource = new CNWMultiBtn(this, TRUE);
    m_pPlaySource->SetBitmap(17134, 13, 1, 0);
    NWAppearance look{};
    look.dwMask = 0x8100;
    m_pPlaySource->SetColors(look);
    m_pPlaySource->SetEnabled(TRUE);
    m_pPlaySource->SetName(LoadResString(kIdsPlaySource));
    AddControl(m_pPlaySource, TRUE, TRUE);
    return 0;
}

void CGrooveHeaderView::OnDestroy()
{
    KillTimer(kTimerDragScroll);
    // If this view holds the edit focus, the context must drop it here, or later commands would go
    // to a destroyed window.
    if (IsActiveEditTarget())
    {
        if (CEditContext* pContext = GetViewEditContext(GetDocument()))
            pContext->SetActiveTarget(nullptr);
    }
    if (CGrooveColumns* pColumns = FindGrooveColumns())
    {
        pColumns->GetColumnScrollMgr().RemoveWindow(this);
        if (pColumns->GetHeaderView() == this)
            pColumns->SetHeaderView(nullptr);
    }
    CView::OnDestroy();
}

void CGrooveHeaderView::OnInitialUpdate()
{
    CNWView::OnInitialUpdate();
    // The columns scroll one groove per unit, with the cell grid's.
    if (CGroovePane* pModel = FindGroovePane(); pModel && m_hWnd)
    {
        GetGrooveColumns()->GetColumnScrollMgr().SetLineStep(1);
        GetGrooveColumns()->GetColumnScrollMgr().AddWindow(this);
        CRect client;
        GetClientRect(&client);
        // A null scroll code moves nothing but fits the range and page to the client width.
        GetGrooveColumns()->OnGrooveScroll(nullptr, 0, 0, client);
    }
    // No groove has index -1, so if the layout below is skipped, the next scroll or paint still
    // sees a difference and makes it up.
    m_nScrollCache = -1;
    RebuildColumnButtons();
    UpdateButtonNames();
    RefreshPlaySourceButton();
    LayoutControls();
}

void CGrooveHeaderView::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    if (!m_hWnd)
        return;
    // The bits are tested separately: 0x100, which Select All sends below, only repaints, while a
    // hint with 0x08 or 0x10 rebuilds the buttons as well. A hint of 0 does nothing.
    if (lHint & 0x120)
        Invalidate(FALSE);
    if (lHint & 0x18)
    {
        // Buttons must exist for every groove before names, trigger states and positions can be
        // given to them.
        RebuildColumnButtons();
        RefreshPlaySourceButton();
        UpdateButtonNames();
        RefreshTriggerStates();
        RecalcControls();
        LayoutControls();
        Invalidate(FALSE);
    }
}

// ---- the mouse: clicks and the drag of a column ----

void CGrooveHeaderView::OnLButtonDown(UINT nFlags, CPoint point)
{
    TakeEditFocus();
    if (CNWControl* pControl = ControlFromPoint(point))
    {
        SetFocusGroove(pControl->GetUserId());
        int nGroove = -1;
        if (IsColumnButton(pControl, &nGroove))
        {
            // State 1 is a press that may still turn out to be a click, so the base class gets the
            // message too and tracks the button as usual.
            m_ptPress = point;
            m_nDragState = 1;
            SetCapture();
        }
    }
    CNWView::OnLButtonDown(nFlags, point);
}

void CGrooveHeaderView::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_nDragState == 1)
    {
        // Short moves end here without reaching the base class.
        if (std::abs(point.x - m_ptPress.x) < kHeaderDragSlop && std::abs(point.y - m_ptPress.y) < kHeaderDragSlop)
            return;
        // The dragged column is the pressed one, wherever the cursor has got to since.
        int nGroove = -1;
        if (IsColumnButton(ControlFromPoint(m_ptPress), &nGroove))
        {
            // Once the state is 3 the block below handles this same message, so the drop target
            // follows from the first move on.
            m_nDragSource = nGroove;
            m_nDragState = 3;
            // The press no longer clicks its button.
            CancelMouseTracking();
        }
    }
    if (m_nDragState == 3)
    {
        CGroovePane* pModel = FindGroovePane();
        CRect client;
        GetClientRect(&client);
        const int nAreaRight = client.right - kStripWidth;
        // Stored before the x is limited below, so the timer replays a point that still lies
        // beside the columns and scrolls on.
        m_ptLastDrag = point;
        // Beside the columns: the groove under the cursor scrolls into view, and again every
        // 100 ms while the cursor stays there.
        if (pModel && (point.x < 0 || point.x > nAreaRight))
        {
            const BOOL bScrolled = GetGrooveColumns()->ScrollGrooveIntoView(GetGrooveColumns()->GrooveAtX(point.x), m_hWnd);
            // After the scroll the point is pulled back to the column area, which makes the drop
            // target a column at its edge and not one out of sight.
            point.x = std::clamp<int>(point.x, 0, std::max(0, nAreaRight));
            if (bScrolled)
            {
                UpdateWindow();
                // Set only when something scrolled, so the repeating stops by itself at the first
                // or last groove.
                SetTimer(kTimerDragScroll, kDragScrollMs, nullptr);
            }
        }
        const int g = GrooveAtX(point.x);
        if (g != (m_nDropTarget == -1 ? m_nDragSource : m_nDropTarget))
            InvalidateGrooveButton(m_nDropTarget);
        // The dragged column's own place counts as no target, so a release there moves nothing.
        m_nDropTarget = g == m_nDragSource ? -1 : g;
        Invalidate(FALSE);
        if (CGroovePane* pModel = FindGroovePane(); pModel && GetGrooveColumns()->GetCellGrid() && GetGrooveColumns()->GetCellGrid()->m_hWnd)
            GetGrooveColumns()->GetCellGrid()->Invalidate(FALSE);
        return;
    }
    CNWView::OnMouseMove(nFlags, point);
}

void CGrooveHeaderView::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kTimerDragScroll)
        return;
    KillTimer(kTimerDragScroll);
    // Acts as a single shot: the replayed move sets the timer again if it scrolls. Without the
    // capture the drag is no longer this window's and the repeating ends.
    if (m_nDragState == 3 && ::GetCapture() == m_hWnd)
        SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(m_ptLastDrag.x, m_ptLastDrag.y));
}

void CGrooveHeaderView::OnLButtonUp(UINT nFlags, CPoint point)
{
    m_ptPress = CPoint(-1, -1);
    KillTimer(kTimerDragScroll);
    if (m_nDragState == 3)
    {
        // The state is cleared before the capture is released, so messages caused by the release
        // no longer find a drag.
        m_nDragState = 0;
        if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
        CGroovePane* pModel = FindGroovePane();
        // Kept in locals because the members are cleared before the model is called, and a repaint
        // during the move must not show the old drop target.
        const int nTarget = m_nDropTarget;
        const int nSource = m_nDragSource;
        m_nDropTarget = -1;
        m_nDragSource = -1;
        // The column lands where it was dropped: before the target when it moves left, after
        // it when it moves right (a drop on the last groove takes it to the end).
        if (pModel && nTarget != -1 && nTarget < pModel->GetGrooveCount(TRUE))
        {
            // MoveGroove takes the groove to insert before, counted while the source is still in
            // place. Moving 2 onto 5 passes 6 and ends at 5; moving 5 onto 2 passes 2. Either way
            // the column ends at nTarget, which is why the focus goes there.
            const int nBefore = nTarget > nSource ? nTarget + 1 : nTarget;
            if (SUCCEEDED(pModel->MoveGroove(nSource, nBefore)))
            {
                SetFocusGroove(nTarget);
                UpdateButtonNames();
                RefreshTriggerStates();
            }
        }
        Invalidate(FALSE);
        return;
    }
    // A press that never became a drag goes on to the base class, which completes the click.
    m_nDragState = 0;
    CNWView::OnLButtonUp(nFlags, point);
}

// ---- the keyboard ----

int CGrooveHeaderView::OnUpdateEditCommand(UINT nID, CCmdUI* pCmdUI)
{
    CGroovePane* pModel = FindGroovePane();
    if (nID == kHeaderCmdDelete)
    {
        // The last remaining groove cannot be deleted, so the command needs at least two.
        pCmdUI->Enable(pModel && pModel->GetGrooveCount(TRUE) > 1);
        return 1;
    }
    if (nID == kHeaderCmdSelectAll)
    {
        pCmdUI->Enable(pModel && pModel->IsMatrixInUse());
        return 1;
    }
    return 0;
}

int CGrooveHeaderView::OnEditCommand(UINT nID)
{
    CGroovePane* pModel = FindGroovePane();
    if (!pModel)
        return 0;
    // At least 1, so that End and the wrap to the left give groove 0 and not -1 when there are no
    // grooves.
    const int n = std::max(1, pModel->GetGrooveCount(TRUE));
    auto move = [&](int nTo) {
        InvalidateGrooveButton(m_nFocusGroove);
        m_nFocusGroove = nTo;
        // A scroll repaints the whole header by itself; only without one does the new button need
        // its own repaint.
        if (!GetGrooveColumns()->ScrollGrooveIntoView(nTo, m_hWnd))
            InvalidateGrooveButton(nTo);
        pModel->SetCurrentGroove(nTo);
    };
    switch (nID)
    {
    case kHeaderCmdDelete:
        pModel->RemoveGroove(m_nFocusGroove, TRUE, nullptr);
        // After the last groove is removed the current one may lie past the end: with current 7
        // and 7 grooves left it becomes 6.
        if (pModel->GetCurrentGroove() >= pModel->GetGrooveCount(TRUE))
            pModel->SetCurrentGroove(pModel->GetGrooveCount(TRUE) - 1);
        return 1;
    case kHeaderCmdRight:
        // Wraps at both ends: with 8 grooves, right from 7 goes to 0 and left from 0 goes to 7.
        move(m_nFocusGroove + 1 >= n ? 0 : m_nFocusGroove + 1);
        return 1;
    case kHeaderCmdLeft:
        move(m_nFocusGroove - 1 < 0 ? n - 1 : m_nFocusGroove - 1);
        return 1;
    case kHeaderCmdHome:
        move(0);
        return 1;
    case kHeaderCmdEnd:
        move(n - 1);
        return 1;
    case kHeaderCmdEnter:
    case kHeaderCmdCtrlEnter:
    case kHeaderCmdAltEnter:
        if (CNWMultiBtn* pButton = GetColumnButton(m_nFocusGroove))
        {
            // The modifiers come from the command id, not from the keys held, and Shift has no
            // counterpart here. Only this button takes the result directly.
            const int nOn =
                pModel->ToggleGroove(m_nFocusGroove, nID == kHeaderCmdCtrlEnter, 0, nID == kHeaderCmdAltEnter, TRUE);
            pButton->SetValue(nOn ? 1.0 : 0.0, FALSE);
            if (CGrooveViewTracks* pGrid = GetGrooveColumns()->GetCellGrid(); pGrid && pGrid->m_hWnd)
                pGrid->Invalidate(FALSE);
        }
        return 1;
    case kHeaderCmdInsert:
        pModel->InsertGroove(m_nFocusGroove, TRUE, nullptr);
        return 1;
    case kHeaderCmdSelectAll:
        if (CMidiDoc* pDoc = pModel->GetDocument())
        {
            pDoc->SelectAllGrooveInstances(TRUE);
            // A null sender means that this view is notified as well and repaints through
            // OnUpdate.
            if (CDocument* pDocument = GetDocument())
                pDocument->UpdateAllViews(nullptr, 0x100, nullptr);
        }
        return 1;
    case kHeaderCmdCtrlDown:
        // Leaves the header for the cells below: the grid takes the edit focus and the commands
        // that follow.
        if (CGrooveViewTracks* pGrid = GetGrooveColumns()->GetCellGrid())
            pGrid->TakeEditFocus();
        return 1;
    case kCmdEditName:
        if (GetColumnButton(m_nFocusGroove))
            EditGrooveName(m_nFocusGroove);
        return 1;
    default:
        return 0;
    }
}

// ---- the column menu ----

void CGrooveHeaderView::OnControlContextMenu(CNWControl* pControl, UINT nFlags, CMenu* pMenu)
{
    int nGroove = -1;
    if (!IsColumnButton(pControl, &nGroove))
    {
        CNWView::OnControlContextMenu(pControl, nFlags, pMenu);
        return;
    }
    CGroovePane* pModel = FindGroovePane();
    if (!pModel)
        return;
    TakeEditFocus();
    // Focus and current groove move to the clicked column before the menu opens, so the user sees
    // which one it will act on.
    SetFocusGroove(nGroove);
    pModel->SetCurrentGroove(nGroove);
    CMenu menu;
    if (!menu.LoadMenu(kMenuColumn))
        return;
    CMenu* pPopup = menu.GetSubMenu(0);
    if (!pPopup)
        return;
    PrepareColumnMenu(pPopup);
    const CRect rect = pControl->GetRect();
    // The menu opens at the button's lower left corner, which has to be in screen coordinates for
    // TrackPopupMenu.
    CPoint corner(rect.left, rect.bottom);
    CNWView::ClientToScreen(&corner);
    // With TPM_RETURNCMD the choice comes back as the result and no WM_COMMAND is sent; 0 means
    // the menu was closed without a choice.
    const UINT nCommand = static_cast<UINT>(pPopup->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, corner.x, corner.y, this));
    if (nCommand != 0)
        RunColumnCommand(nCommand, nGroove);
}

void CGrooveHeaderView::PrepareColumnMenu(CMenu* pPopup)
{
    CGroovePane* pModel = FindGroovePane();
    if (!pPopup)
        return;
    const BOOL bCanRemove = pModel && pModel->GetGrooveCount(TRUE) >= 2;
    pPopup->EnableMenuItem(kCmdRemoveGroove, MF_BYCOMMAND | (bCanRemove ? MF_ENABLED : MF_GRAYED));
}

void CGrooveHeaderView::RunColumnCommand(UINT nCommand, int nGroove)
{
    CGroovePane* pModel = FindGroovePane();
    // Negative grooves are stopped here; the cast to DWORD below would turn them into huge
    // indices.
    if (!pModel || nGroove < 0)
        return;
    switch (nCommand)
    {
    case kCmdColumnRemote:
        if (CGroovePaneGroovesParams* pParams = pModel->GetGrooveParams())
            pParams->QuickAssign(CGroovePaneGroovesParams::kOwner, GUID_NULL, static_cast<DWORD>(nGroove));
        break;
    case kCmdClearGroove:
        pModel->ClearGroove(nGroove);
        break;
    case kCmdSelectGroove:
        if (CMidiDoc* pDoc = pModel->GetDocument())
        {
            // Works as a switch: a selected groove loses only its own selection, while an
            // unselected one first clears everything else and then becomes the sole selection.
            // That is why the whole grid repaints in the second case.
            if (pDoc->IsGrooveCellSelected(nGroove))
                pDoc->SelectGrooveInstancesOfCell(nGroove, FALSE);
            else
            {
                pDoc->SelectAllGrooveInstances(FALSE);
                if (CGrooveViewTracks* pGrid = GetGrooveColumns()->GetCellGrid(); pGrid && pGrid->m_hWnd)
                    pGrid->Invalidate(FALSE);
                pDoc->SelectGrooveInstancesOfCell(nGroove, TRUE);
            }
            if (CGrooveViewTracks* pGrid = GetGrooveColumns()->GetCellGrid())
                pGrid->InvalidateGrooveColumn(nGroove);
            InvalidateGrooveButton(nGroove);
        }
        break;
    case kCmdRenameGroove:
        EditGrooveName(nGroove);
        break;
    case kCmdInsertGroove:
        pModel->InsertGroove(nGroove, TRUE, nullptr);
        break;
    case kCmdRemoveGroove:
        // Checked again although the menu greys the item, because the command can also come from a
        // caller that never prepared a menu.
        if (pModel->GetGrooveCount(TRUE) >= 2)
            pModel->RemoveGroove(nGroove, TRUE, nullptr);
        break;
    default:
        break;
    }
}

BOOL CGrooveHeaderView::EditGrooveName(int nGroove)
{
    CGroovePane* pModel = FindGroovePane();
    CNWMultiBtn* pButton = GetColumnButton(nGroove);
    if (!pModel || !pButton || !m_hWnd)
        return FALSE;
    // Editing starts from the stored name and not from ColumnName, so an unnamed groove opens
    // empty instead of with its number. The text is limited to 120.
    CPropText name(pModel->GetGrooveName(nGroove), 120);
    CCellPropEditCtrl editor(&name, 120);
    if (!editor.Edit(this, pButton->GetRect(), WS_BORDER | ES_AUTOHSCROLL, 0, 0, nullptr, 0, nullptr))
        return FALSE;
    CString text;
    name.Format(&text);
    if (FAILED(pModel->RenameGroove(nGroove, text, TRUE, nullptr)))
        return FALSE;
    // ColumnName is asked again because a name that was emptied falls back to the number.
    pButton->SetName(ColumnName(nGroove));
    InvalidateGrooveButton(nGroove);
    return TRUE;
}

void CGrooveHeaderView::OnActivateEditTarget()
{
    // The focus frame is drawn only while this view is the edit target, so gaining or losing that
    // role needs a repaint.
    if (m_hWnd)
        Invalidate(FALSE);
}

void CGrooveHeaderView::OnDeactivateEditTarget()
{
    if (m_hWnd)
        Invalidate(FALSE);
}

int CGrooveHeaderView::IsEditTargetVisible()
{
    // A window squeezed to no width or height counts as not visible, even when it is shown.
    if (!m_hWnd || !IsWindowVisible())
        return 0;
    CRect client;
    GetClientRect(&client);
    return client.Width() > 0 && client.Height() > 0 ? 1 : 0;
}

BOOL CGrooveHeaderView::OnToolTipNeedText(UINT, NMHDR* pNMHDR, LRESULT*)
{
    // The notification carries no mouse point, so the cursor is read and converted to find the
    // control under it.
    CPoint point;
    ::GetCursorPos(&point);
    ScreenToClient(&point);
    return SetControlTipText(ControlFromPoint(point), pNMHDR);
}

// ---- painting ----

void CGrooveHeaderView::OnDraw(CDC* pScreen)
{
    CRect clip;
    pScreen->GetClipBox(&clip);
    if (clip.IsRectEmpty())
        return;
    CDC memDC;
    if (!memDC.CreateCompatibleDC(pScreen))
        return;
    CBitmap bitmap;
    // The bitmap covers only the clip box, and painting goes there first so that the overlapping
    // layers do not flicker on screen.
    if (!bitmap.CreateCompatibleBitmap(pScreen, clip.Width(), clip.Height()))
        return;
    CBitmap* pOld = memDC.SelectObject(&bitmap);
    // Shifts the origin so that the drawing below can use client coordinates although the bitmap
    // starts at the clip's corner. The final BitBlt reads with the same coordinates.
    memDC.SetWindowOrg(clip.left, clip.top);
    {
        CAutoDCRestorer restore(&memDC, 0x7FF);
        CRect client;
        GetClientRect(&client);
        const int nAreaRight = std::max<int>(client.left, client.right - kStripWidth);
        memDC.FillSolidRect(&client, GetSkinColor(214));
        if (CGroovePane* pModel = FindGroovePane())
        {
            // The columns scrolled since the buttons were placed.
            if (pModel->GetFirstVisibleGroove() != m_nScrollCache)
                LayoutControls();
            const int c = pModel->GetCurrentGroove();
            // The fill stops at the strip; a current groove scrolled past it gives no positive
            // width and is skipped.
            const CRect column(GrooveX(c), client.top, std::min(GrooveX(c + 1), nAreaRight), client.bottom);
            if (column.Width() > 0)
                memDC.FillSolidRect(&column, GetSkinColor(147));
        }
        Paint(&memDC);
        // Covers the parts of column buttons that reach into the strip. This also paints over the
        // play source button, which is therefore drawn again right after.
        memDC.FillSolidRect(CRect(nAreaRight, client.top, client.right, client.bottom), GetSkinColor(214));
        if (m_pPlaySource)
            m_pPlaySource->Draw(&memDC);
        if (m_nDragState == 3 && m_nDropTarget != -1)
            if (CNWMultiBtn* pDrop = GetColumnButton(m_nDropTarget))
            {
                // Where the dragged column would land: its button shaded, the dragged name on it.
                const CRect drop = pDrop->GetRect();
                // The shade and the name come after the buttons, because they must lie on top of
                // the target's own face.
                CHatchOverlay shade;
                if (shade.Create(memDC.GetSafeHdc(), 32, 32, 0, 0, CHatchOverlay::kSolid, 64, GetSkinColor(229)))
                    shade.Fill(memDC.GetSafeHdc(), &drop);
                CFont* pFont = CNWControl::GetNormalFont();
                CFont* pOldFont = pFont != nullptr ? memDC.SelectObject(pFont) : nullptr;
                memDC.SetBkMode(TRANSPARENT);
                CRect text = drop;
                memDC.DrawText(ColumnName(m_nDragSource), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
                if (pOldFont != nullptr)
                    memDC.SelectObject(pOldFont);
            }
        if (IsActiveEditTarget())
            if (CNWMultiBtn* pButton = GetColumnButton(m_nFocusGroove))
            {
                CRect focus = pButton->GetRect();
                focus.right -= 1;
                focus.bottom -= 1;
                // Keeps the frame of a partly hidden column out of the strip.
                focus.right = std::min<int>(focus.right, nAreaRight);
                CPen pen(PS_SOLID, 1, GetSkinColor(230));
                CPen* pOldPen = memDC.SelectObject(&pen);
                CGdiObject* pOldBrush = memDC.SelectStockObject(NULL_BRUSH);
                memDC.Rectangle(&focus);
                // The pen has to leave the DC before its destructor runs, since GDI does not
                // delete a selected object properly.
                memDC.SelectObject(pOldPen);
                memDC.SelectObject(pOldBrush);
            }
        CPen frame(PS_SOLID, 1, GetSkinColor(213));
        CPen* pOldPen = memDC.SelectObject(&frame);
        // Draws the left, top and right edges only; the bottom stays open towards the columns.
        memDC.MoveTo(client.left, client.bottom);
        memDC.LineTo(client.left, client.top);
        memDC.LineTo(client.right - 1, client.top);
        memDC.LineTo(client.right - 1, client.bottom);
        memDC.SelectObject(pOldPen);
    }
    pScreen->BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &memDC, clip.left, clip.top, SRCCOPY);
    // The bitmap is swapped out only after the copy, which still needs it, and before both objects
    // are destroyed.
    memDC.SelectObject(pOld);
}
