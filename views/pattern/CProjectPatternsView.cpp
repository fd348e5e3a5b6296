/*
 * Shows the project's patterns as rows under two folder rows and deletes patterns from the project
 * on request. The constructor makes the tree object, OnCreate its window and the buttons, and
 * OnInitialUpdate the rows. A delete changes the model first and then sends a hint through the
 * document; the hint comes back to OnUpdate, which adjusts the rows. Null folder handles mean that
 * the tree is not built, and the next refresh hint then builds it. The timer work also arrives as
 * a document hint, not as a window message.
 */
#include "CProjectPatternsView.h"

#include "CAutoDCRestorer.h"
#include "CClipboard.h"
#include "CCmdUI.h"
#include "CCommandHistory.h"
#include "CEditContext.h"
#include "CMemDC.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CNWBitmapButton.h"
#include "CNWControl.h"
#include "COurToolTipCtrl.h"
#include "CPattern.h"
#include "CPatternBinTreeCtrl.h"
#include "CPatternCache.h"
#include "CTransport.h"
#include "IModelDocument.h"
#include "IViewHost.h"
#include "ViewEditFocus.h"
#include "ResStrings.h"
#include "SkinColors.h"
#include "resource.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

IMPLEMENT_DYNCREATE(CProjectPatternsView, CView)

BEGIN_MESSAGE_MAP(CProjectPatternsView, CView)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_SETFOCUS()
    ON_WM_NCPAINT()
    ON_WM_NCCALCSIZE()
END_MESSAGE_MAP()

namespace
{
// The tags of the rows a full build puts under "In use" and of every other pattern row.
constexpr int kInUseTag = 3;
constexpr int kOtherTag = 5;
// The document hints that refresh the tree, and the timer's.
constexpr LPARAM kRefreshHints = 0x14B;
// Shares no bit with kRefreshHints (0x800 & 0x14B is 0), so a timer update does not walk the rows.
constexpr LPARAM kProjectTimerHint = 0x800;
// Needs a bit in common with kRefreshHints for the tree to follow a delete: 0x41 & 0x14B is 0x41.
constexpr int kDeleteHint = 0x41;
constexpr UINT kDecoratorId = 2;
// The header's height above the band over the tree.
constexpr int kHeaderHeight = 16;

// One value for all instances of the view, so several open views share one purge interval.
DWORD g_dwLastPurge = 0;
}  // namespace

DWORD CProjectPatternsView::GetLastPurgeTime()
{
    return g_dwLastPurge;
}

void CProjectPatternsView::SetLastPurgeTime(DWORD dwTime)
{
    g_dwLastPurge = dwTime;
}

CProjectPatternsView::CProjectPatternsView()
{
    // Only the objects are made here. Their windows follow in OnCreate, which is why other methods
    // test GetSafeHwnd() before they use the tree.
    m_pTree = new CPatternBinTreeCtrl(this);
    m_pDecorator = std::make_unique<CTreeCtrlBorderDecorator>(m_pTree, 0);
}

CProjectPatternsView::~CProjectPatternsView()
{
    // Cleared first, as LayoutControls and OnMouseMove take a non-null pointer for a live button,
    // and the next step deletes the buttons.
    m_pDelete = m_pDeleteUnused = nullptr;
    DeleteAllControls();
    // Frees the tree as well, so m_pTree must not be used after this.
    m_pDecorator.reset();
}

CPatternBinTreeCtrl* CProjectPatternsView::GetTree() const
{
    return m_pTree;
}

int CProjectPatternsView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CView::OnCreate(lpcs) == -1)
        return -1;
    // The page's off-screen paint covers its whole client: it leaves the tree's area to the tree.
    ModifyStyle(0, WS_CLIPCHILDREN);
    // Created with an empty rectangle; OnSize gives it its real place.
    if (!m_pDecorator->Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kDecoratorId))
        return -1;
    GetToolTipCtrl();
    m_pDeleteUnused = MakeButton(IDB_BIN_DELETE_UNUSED, 0, 0, IDS_BIN_DELETE_UNUSED_TIP);
    m_pDelete = MakeButton(IDB_BIN_DELETE_BUTTON, IDB_BIN_DELETE_BUTTON, IDB_BIN_DELETE_PRESSED, IDS_BIN_DELETE_TIP);
    return 0;
}

CNWBitmapButton* CProjectPatternsView::MakeButton(int nNormal, int nHot, int nPressed, UINT nTipId)
{
    auto* pButton = new CNWBitmapButton(this, nNormal, nHot, nPressed, FALSE, 0);
    NWAppearance look;
    // Read first, so that the fields not assigned below go back with the values the button already
    // had.
    pButton->GetColors(&look);
    look.crFace = look.crFaceOn = look.crFaceDisabled = ::GetSysColor(COLOR_BTNFACE);
    look.crText = look.crTextOn = ::GetSysColor(COLOR_BTNTEXT);
    look.crTextDisabled = ::GetSysColor(COLOR_GRAYTEXT);
    look.crFrame = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    look.dwStyle = 0x5110;
    look.nTextAlign = 0;
    look.nTextMargin = 0;
    look.nShortNameLength = 8;
    look.nLongNameLimit = 12;
    look.dwMask = 0xFFFFFFFF;
    pButton->SetColors(look);
    // The name is the tooltip; the look draws no text.
    pButton->SetName(LoadResString(nTipId));
    // The site owns the button from here on; the caller must not delete the returned pointer.
    AddControl(pButton, TRUE, FALSE);
    return pButton;
}

// Places both buttons from the tree's right and top edges, so the decorator must be moved before
// this is called, as OnSize does. It does nothing until the window, tooltip and buttons exist,
// because a size message can come before OnCreate has finished.
void CProjectPatternsView::LayoutControls()
{
    if (m_hWnd == nullptr || GetToolTipPtr() == nullptr || !m_pDelete || !m_pDeleteUnused ||
        m_pDecorator->GetSafeHwnd() == nullptr)
        return;
    CRect rcTree;
    m_pDecorator->GetWindowRect(&rcTree);
    ScreenToClient(&rcTree);
    const CSize unused = m_pDeleteUnused->GetSize();
    // With the tree's right edge at 198, its top at 18 and a button 16 wide, this gives (182, 1),
    // and the delete button goes to x = 182 - (16 + 4) = 162. The width of this one button spaces
    // both.
    const CPoint at(rcTree.right - unused.cx, rcTree.top - 17);
    m_pDeleteUnused->SetPosition(at, FALSE);
    m_pDelete->SetPosition(CPoint(at.x - (unused.cx + 4), at.y), FALSE);
    Invalidate(FALSE);
}

void CProjectPatternsView::OnControlClicked(CNWControl* pControl, UINT)
{
    if (pControl == m_pDelete)
    {
        OnEditCommand(kCmdDelete);
    }
    else if (pControl == m_pDeleteUnused)
    {
        // Only S_OK counts as a deletion; another success code, such as S_FALSE, sends no hint.
        if (CMidiDoc* pModel = ModelOf(GetDocument()); pModel && pModel->DeleteUnusedPatterns(TRUE, nullptr) == S_OK)
            UpdateViews(kDeleteHint);
    }
    // The buttons are no toggles.
    for (CNWBitmapButton* pButton : {m_pDelete, m_pDeleteUnused})
        if (pButton)
            pButton->SetValue(0.0, FALSE);
}

BOOL CProjectPatternsView::PreTranslateMessage(MSG* pMsg)
{
    RelayToolTipEvent(pMsg);
    return CView::PreTranslateMessage(pMsg);
}

BOOL CProjectPatternsView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // A tooltip's request for its text is answered here and does not reach the base.
    if (OnToolTipNeedText(reinterpret_cast<NMHDR*>(lParam)))
        return TRUE;
    return CView::OnNotify(wParam, lParam, pResult);
}

void CProjectPatternsView::OnDestroy()
{
    // Done before the base handler, so that the document does not keep a view without a window as
    // its edit target.
    DropViewEditFocus(GetDocument(), this);
    CView::OnDestroy();
}

// Keeps a margin of 2 pixels at the sides, 18 above and 3 below the tree: a client of 200 by 300
// gives a tree from (2, 18) to (198, 297).
void CProjectPatternsView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    if (m_pDecorator->GetSafeHwnd())
        m_pDecorator->MoveWindow(2, 18, cx - 4, cy - 21, TRUE);
    LayoutControls();
}

BOOL CProjectPatternsView::OnEraseBkgnd(CDC*)
{
    // OnDraw fills the whole client itself, so erasing first would only add flicker.
    return TRUE;
}

void CProjectPatternsView::OnNcPaint() {}

// Leaving the proposed rectangle unchanged makes the whole window client area, so OnNcPaint has no
// frame to draw.
void CProjectPatternsView::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) {}

void CProjectPatternsView::UpdateViews(LPARAM lHint)
{
    // The null sender makes the document update this view too; the tree relies on that to follow
    // its own deletes.
    if (CDocument* pDoc = GetDocument())
        pDoc->UpdateAllViews(nullptr, lHint, nullptr);
    else
        Invalidate(FALSE);
}

// ---- Drawing ----

void CProjectPatternsView::OnDraw(CDC* pDC)
{
    // Drawn off screen and copied to the clip box as the buffer goes out of scope.
    CMemDC memDC(pDC);
    const CRect& rcClip = memDC.GetClipBox();
    if (rcClip.IsRectEmpty())
        return;
    {
        // The inner block ends before memDC does, so the font and the other settings are put back
        // while the buffer's device context still exists.
        CAutoDCRestorer restore(&memDC, ADR_BKCOLOR | ADR_TEXTCOLOR | ADR_BKMODE | ADR_PEN | ADR_BRUSH | ADR_BITMAP |
                                            ADR_FONT | ADR_ROP2 | ADR_STRETCHMODE | ADR_MAPMODE);
        CRect rc;
        GetClientRect(&rc);
        memDC.FillSolidRect(&rc, GetSkinColor(168));
        memDC.Draw3dRect(&rc, GetSkinColor(169), GetSkinColor(169));
        if (m_pDecorator->GetSafeHwnd())
        {
            CRect rcTree;
            m_pDecorator->GetWindowRect(&rcTree);
            ScreenToClient(&rcTree);
            // 16 pixels high with one free row above the tree: for a tree top of 18 it covers rows
            // 1 to 16. LayoutControls uses the same offset of 17 for the buttons.
            CRect rcBand(rcTree.left, rcTree.top - 17, rcTree.right, rcTree.top - 1);
            memDC.FillSolidRect(&rcBand, GetSkinColor(170));
            // The 50 pixels left free at the right keep a long title from running under the two
            // buttons; it ends in an ellipsis instead.
            CRect rcTitle(rcBand.left + 1, rcBand.top, rcBand.right - 50, rcBand.bottom);
            memDC.SelectObject(CNWControl::GetNormalFont());
            memDC.SetTextColor(GetSkinColor(169));
            memDC.SetBkColor(GetSkinColor(168));
            memDC.SetBkMode(TRANSPARENT);
            memDC.DrawText(LoadResString(IDS_BIN_TITLE), &rcTitle, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
        }
        if (ModelOf(GetDocument()))
        {
            Paint(&memDC);
            if (IsActiveEditTarget())
            {
                // Drawn last, so that the brackets lie over everything else. OnActivateEditTarget
                // and OnDeactivateEditTarget repaint the view to show or remove them.
                CRect rcFocus(rc.left, rc.top, rc.right - 1, rc.bottom - 1);
                GetViewEditContext(GetDocument())->DrawFocusBrackets(&memDC, rcFocus);
            }
        }
    }
}

// ---- The rows ----

HTREEITEM CProjectPatternsView::InsertPatternRow(HTREEITEM hParent, short nId, int nTag, HTREEITEM hAfter)
{
    // The row stores no text or picture, only the id and tag packed into lParam; the control asks
    // for the rest when it needs it. PatternIdOf gets the id back from the same value.
    TVINSERTSTRUCT insert = {};
    insert.hParent = hParent;
    insert.hInsertAfter = hAfter;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.item.pszText = LPSTR_TEXTCALLBACK;
    insert.item.iImage = I_IMAGECALLBACK;
    insert.item.iSelectedImage = I_IMAGECALLBACK;
    insert.item.lParam = static_cast<LPARAM>(CPatternBinTreeCtrl::MakeData(nId, nTag));
    return m_pTree->InsertItem(&insert);
}

// Starts from an empty tree, puts in the two folder rows and then fills each with its patterns.
// Without a model, or if the patterns cannot be collected, the two folders stay empty but their
// handles are valid, so later hints go to RefreshTree.
void CProjectPatternsView::BuildTree()
{
    if (m_pTree->GetSafeHwnd() == nullptr)
        return;
    m_pTree->DeleteAllItems();
    // The deleted rows' handles are no longer valid, so they are dropped at once.
    m_hInUse = m_hNotInUse = nullptr;
    for (HTREEITEM* phRoot : {&m_hInUse, &m_hNotInUse})
    {
        const CString text = LoadResString(phRoot == &m_hInUse ? IDS_BIN_IN_USE : IDS_BIN_NOT_IN_USE);
        TVINSERTSTRUCT insert = {};
        insert.hParent = TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
        // The control copies the text during the insertion, so the local string may end with the
        // loop pass.
        insert.item.pszText = const_cast<LPWSTR>(text.GetString());
        insert.item.iImage = I_IMAGECALLBACK;
        insert.item.iSelectedImage = I_IMAGECALLBACK;
        // Gives the folder an expand button even while it has no rows.
        insert.item.cChildren = 1;
        *phRoot = m_pTree->InsertItem(&insert);
    }
    CMidiDoc* pModel = ModelOf(GetDocument());
    std::set<short> used, unused;
    if (!pModel || FAILED(pModel->CollectUnusedPatterns(&used, &unused)))
        return;
    // The rows of a folder are put in their sorted order at once, each appended: a sorted
    // insertion of each row would ask for the texts of all the rows before it.
    for (const auto& [hRoot, ids, nTag] : {std::tuple{m_hInUse, &used, kInUseTag}, std::tuple{m_hNotInUse, &unused, kOtherTag}})
    {
        std::vector<std::pair<CString, short>> rows;
        rows.reserve(ids->size());
        bool bStopped = false;
        for (short nId : *ids)
        {
            CPattern* pPattern = nullptr;
            if (FAILED(pModel->GetPattern(nId, &pPattern)) || !pPattern)
            {
                // A pattern that cannot be fetched ends the build: the rows gathered so far are
                // still inserted, but a stop in the first folder leaves the second one empty.
                bStopped = true;
                break;
            }
            rows.emplace_back(CPatternBinTreeCtrl::RowText(pPattern->GetName(), pPattern->GetDuration()), nId);
        }
        // Stable: equal texts keep their ascending ids, as one sorted insertion after the other.
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            // Compares UTF-16 code units without regard to language or case: "B" (66) comes before
            // "a" (97), and "10" before "2".
            return std::u16string_view(a.first.GetString()) < std::u16string_view(b.first.GetString());
        });
        for (const auto& row : rows)
            InsertPatternRow(hRoot, row.second, nTag, TVI_LAST);
        if (bStopped)
            return;
    }
}

// Deletes the rows that no longer belong under hRoot, then adds the missing ones, so rows that
// stay keep their selection. With rows 1, 2, 3 and wanted 2, 3, 4, row 1 goes and row 4 is added.
// The caller must have checked the model, the tree window and the folder handle.
void CProjectPatternsView::RefreshFolder(HTREEITEM hRoot, const std::set<short>& wanted, const std::set<short>& other)
{
    CMidiDoc* pModel = ModelOf(GetDocument());
    std::set<short> present;
    for (HTREEITEM hItem = m_pTree->GetChildItem(hRoot); hItem;)
    {
        // Taken before the row may be deleted, since a deleted row has no next sibling to ask for.
        HTREEITEM hNext = m_pTree->GetNextSiblingItem(hItem);
        const short nId = CPatternBinTreeCtrl::PatternIdOf(m_pTree->GetItemData(hItem));
        if (!wanted.count(nId) || other.count(nId))
            m_pTree->DeleteItem(hItem);
        else
            present.insert(nId);
        hItem = hNext;
    }
    for (short nId : wanted)
    {
        if (present.count(nId))
            continue;
        CPattern* pPattern = nullptr;
        // Ids after a failed one get no row in this pass; the next refresh finds them missing and
        // tries again.
        if (FAILED(pModel->GetPattern(nId, &pPattern)) || !pPattern)
            return;
        // The rows already stand in the tree, so the control has to find the new row's place among
        // them by text.
        InsertPatternRow(hRoot, nId, kOtherTag, TVI_SORT);
    }
}

void CProjectPatternsView::RefreshTree()
{
    CMidiDoc* pModel = ModelOf(GetDocument());
    if (!pModel || !m_hInUse || !m_hNotInUse || m_pTree->GetSafeHwnd() == nullptr)
        return;
    std::set<short> used, unused;
    // On failure the rows stay as they were, while BuildTree has already emptied the tree by this
    // point.
    if (FAILED(pModel->CollectUnusedPatterns(&used, &unused)))
        return;
    RefreshFolder(m_hInUse, used, unused);
    RefreshFolder(m_hNotInUse, unused, used);
}

HTREEITEM CProjectPatternsView::HitTestCursor() const
{
    if (m_pTree->GetSafeHwnd() == nullptr)
        return nullptr;
    CPoint pt;
    ::GetCursorPos(&pt);
    ::ScreenToClient(m_pTree->m_hWnd, &pt);
    UINT uFlags = 0;
    HTREEITEM hItem = m_pTree->HitTest(pt, &uFlags);
    // A point beside the label or below the last row sets none of these flags and gives null.
    return uFlags & (TVHT_ONITEM | TVHT_ONITEMINDENT | TVHT_ONITEMBUTTON | TVHT_ONITEMSTATEICON) ? hItem : nullptr;
}

void CProjectPatternsView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    Invalidate(FALSE);
    // The base call above reaches OnUpdate with a hint of 0, which builds nothing, so the first
    // build is made here.
    BuildTree();
    if (m_pTree->GetSafeHwnd())
        m_pTree->SetIndent(15);
}

void CProjectPatternsView::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    if (!ModelOf(GetDocument()))
    {
        if (m_pTree->GetSafeHwnd())
        {
            m_pTree->DeleteAllItems();
            // Null handles make OnUpdate choose BuildTree once a model is there again.
            m_hInUse = m_hNotInUse = nullptr;
        }
        return;
    }
    if (lHint & kRefreshHints)
    {
        if (!m_hInUse || !m_hNotInUse)
            BuildTree();
        else
            RefreshTree();
        Invalidate(FALSE);
        if (m_pTree->GetSafeHwnd())
            m_pTree->Invalidate(FALSE);
    }
    if (lHint & kProjectTimerHint)
        OnTimerTick();
}

// Acts on the change from running to stopped, not on the stopped state. For ticks that see
// running, running, stopped, stopped, the selections are cleared at the third tick only.
void CProjectPatternsView::OnTimerTick()
{
    CMidiDoc* pModel = ModelOf(GetDocument());
    CTransport* pTransport = GetTransport();
    if (!pModel || !pTransport)
        return;
    const BOOL bRunning = pTransport->IsPlaying();
    if (!m_bPreviewSeen && bRunning)
    {
        m_bPreviewSeen = TRUE;
    }
    else if (m_bPreviewSeen && !bRunning)
    {
        // The transport stopped: every preview selection ends.
        pModel->SelectAllCachedPatterns(FALSE);
        pModel->SelectAllPatterns(FALSE);
        if (m_pTree->GetSafeHwnd())
            m_pTree->Invalidate(FALSE);
        m_bPreviewSeen = FALSE;
    }
    IViewHost* pHost = GetViewHost();
    const LONG lLoading = pHost ? pHost->GetLoadDepth() : 0;
    const DWORD dwNow = ::GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFF000 to 0x00000800
    // it is 0x1800, or 6144 ms, which is over the limit. A missing host counts as no loading.
    if (!bRunning && lLoading <= 0 && dwNow - g_dwLastPurge > kPurgeIntervalMs)
    {
        if (CPatternCache* pCache = CPatternCache::GetInstance())
            pCache->Purge();
        // Set even if there was no cache to purge, so the next attempt also waits the full
        // interval.
        g_dwLastPurge = dwNow;
    }
}

// ---- The edit focus and Delete ----

bool CProjectPatternsView::IsActiveEditTarget()
{
    return IsViewEditTarget(GetDocument(), this) != FALSE;
}

void CProjectPatternsView::SetPasteTarget()
{
    if (CTransport* pTransport = GetTransport())
        if (CClipboard* pClipboard = pTransport->GetClipboard())
            pClipboard->SetTargetKind(1);
}

void CProjectPatternsView::Activate()
{
    TakeViewEditFocus(GetDocument(), this);
    SetPasteTarget();
}

// Returns 1 for a command this view answers for, even if it is disabled, and 0 for others. pCmdUI
// may be null when only that answer is wanted.
int CProjectPatternsView::OnUpdateEditCommand(UINT nID, CCmdUI* pCmdUI)
{
    if (nID == kCmdDelete)
    {
        HTREEITEM hCaret = m_pTree->GetSafeHwnd() ? m_pTree->GetSelectedItem() : nullptr;
        // Only pattern rows have a parent; the two folder rows are at the root and cannot be
        // deleted.
        if (pCmdUI)
            pCmdUI->Enable(hCaret && m_pTree->GetParentItem(hCaret));
        return 1;
    }
    if (nID == kCmdSelectAll)
    {
        CMidiDoc* pModel = ModelOf(GetDocument());
        if (pCmdUI)
            pCmdUI->Enable(pModel && pModel->GetPatternCount() > 0);
        return 1;
    }
    return 0;
}

int CProjectPatternsView::OnEditCommand(UINT nID)
{
    return nID == kCmdDelete ? DeleteCaretPattern() : 0;
}

// Returns 1 after a deletion and also when the caret is on no pattern row, where there is nothing
// to do; 0 means that there is no model or that the command failed.
int CProjectPatternsView::DeleteCaretPattern()
{
    HTREEITEM hCaret = m_pTree->GetSafeHwnd() ? m_pTree->GetSelectedItem() : nullptr;
    if (!hCaret || !m_pTree->GetParentItem(hCaret))
        return 1;
    CMidiDoc* pModel = ModelOf(GetDocument());
    if (!pModel)
        return 0;
    const short nId = CPatternBinTreeCtrl::PatternIdOf(m_pTree->GetItemData(hCaret));
    CMvCommand* pCommand = nullptr;
    if (FAILED(CMvCommand::Open(&pCommand, pModel, LoadResString(IDS_BIN_DELETE), kDeleteHint, 0, 1, 0, 0)) || !pCommand)
        return 0;
    // Submit runs only if the deletion succeeded. If either fails, the open command must be
    // cancelled here; after a successful Submit this method no longer touches it.
    if (FAILED(pModel->DeletePattern(nId, TRUE, pCommand)) || FAILED(pCommand->Submit(GetCommandHistory())))
    {
        pCommand->CancelAndDelete();
        return 0;
    }
    if (CTransport* pTransport = GetTransport())
        if (CClipboard* pClipboard = pTransport->GetClipboard())
            pClipboard->Clear();
    // Comes last, as the refresh it causes deletes the row behind hCaret.
    UpdateViews(kDeleteHint);
    return 1;
}

void CProjectPatternsView::OnActivateEditTarget()
{
    BringViewsFloatingFrameToTop(this);
    Invalidate(FALSE);
}

void CProjectPatternsView::OnDeactivateEditTarget()
{
    Invalidate(FALSE);
}

void CProjectPatternsView::CloseEditTarget()
{
    // The focus is given up before the command is sent, because SendMessage returns only after the
    // main window has handled it.
    DropViewEditFocus(GetDocument(), this);
    if (IViewHost* pHost = GetViewHost())
        if (CWnd* pMain = pHost->GetMainWnd())
            pMain->SendMessage(WM_COMMAND, 32850, 0);
}

int CProjectPatternsView::IsEditTargetVisible()
{
    // The handle is tested first, as IsWindowVisible needs a window. It also reports false if a
    // parent window is hidden.
    return m_hWnd != nullptr && IsWindowVisible() ? 1 : 0;
}

// A press on a button captures the mouse, so that the release arrives here even if the cursor has
// left the view. OnLButtonUp takes the capture as the sign that a button was pressed.
void CProjectPatternsView::OnLButtonDown(UINT nFlags, CPoint point)
{
    Activate();
    if (FocusControlAt(point))
    {
        SetCapture();
        GetFocusControl()->OnLButtonDown(nFlags, point);
        return;
    }
    CView::OnLButtonDown(nFlags, point);
}

void CProjectPatternsView::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (::GetCapture() == m_hWnd)
    {
        // The control gets the release while the capture is still held.
        if (CNWControl* pControl = GetFocusControl())
            pControl->OnLButtonUp(nFlags, point);
        ReleaseCapture();
        return;
    }
    CView::OnLButtonUp(nFlags, point);
}

void CProjectPatternsView::OnMouseMove(UINT nFlags, CPoint point)
{
    // The band between the header and the tree, left of the buttons, shows the vertical-size
    // arrow.
    if (m_pDecorator && m_pDecorator->GetSafeHwnd() && m_pDelete)
    {
        CRect rcClient;
        GetClientRect(&rcClient);
        CRect rcTree;
        m_pDecorator->GetWindowRect(&rcTree);
        // Only the tree's height is used, so its screen coordinates need no conversion. With the
        // sizes OnSize sets the difference is 21, so rows 17 to 20 pass.
        if (point.y > kHeaderHeight && point.y < rcClient.Height() - rcTree.Height() && point.x < m_pDelete->GetRect().left)
            ::SetCursor(::LoadCursor(nullptr, IDC_SIZENS));
    }
    // The site sees every move; the control that was pressed gets it as well while the mouse is
    // captured.
    CNWControlSite::OnMouseMove(point);
    if (::GetCapture() == m_hWnd)
        if (CNWControl* pControl = GetFocusControl())
            pControl->OnMouseMove(nFlags, point);
    CView::OnMouseMove(nFlags, point);
}

void CProjectPatternsView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    Activate();
    if (FocusControlAt(point))
        GetFocusControl()->OnLButtonDblClk(nFlags, point);
    CView::OnLButtonDblClk(nFlags, point);
}

void CProjectPatternsView::OnSetFocus(CWnd* pOldWnd)
{
    CView::OnSetFocus(pOldWnd);
    // Focus alone changes only the paste target; the edit focus is taken on a mouse press, through
    // Activate.
    SetPasteTarget();
}
