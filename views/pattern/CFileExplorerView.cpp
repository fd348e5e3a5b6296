/*
 * Hosts a folder tree inside a border decorator and ties it to the document's edit focus, the
 * transport and the stored explorer folder. Window creation fills the tree from its root; the
 * first initial update of the process then browses to the stored folder, and BrowseTo stores each
 * folder it manages to open. Document hints drive repainting, the check for a stopped transport
 * and a full reread of the tree. The view itself paints just the area around the tree, which is a
 * child window.
 */
#include "CFileExplorerView.h"

#include "CAppConfig.h"
#include "CAutoDCRestorer.h"
#include "CClipboard.h"
#include "CCmdUI.h"
#include "CEditContext.h"
#include "CMemDC.h"
#include "CMidiDoc.h"
#include "CNWControl.h"
#include "CResourceBrowserTreeCtrl.h"
#include "CTransport.h"
#include "CTreeCtrlBorderDecorator.h"
#include "FileApi.h"
#include "IModelDocument.h"
#include "IViewHost.h"
#include "ViewEditFocus.h"
#include "SkinColors.h"

IMPLEMENT_DYNCREATE(CFileExplorerView, CView)

BEGIN_MESSAGE_MAP(CFileExplorerView, CView)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_SETFOCUS()
    ON_WM_NCPAINT()
    ON_WM_NCCALCSIZE()
END_MESSAGE_MAP()

namespace
{
// Hints are bit flags and any one bit of this mask is enough to repaint: 0x14B is 0x100 + 0x40 +
// 0x8 + 0x2 + 0x1. It shares no bit with the two hints below, so each can be sent alone or
// combined.
constexpr LPARAM kRepaintHints = 0x14B;
constexpr LPARAM kExplorerTimerHint = 0x800;
constexpr LPARAM kDevicesHint = 0x10000;
// The program clipboard's target kind of the explorer.
constexpr int kPasteKind = 13;
// The View menu's command that shows or hides the loops-and-patterns pane.
constexpr UINT kCmdShowBrowser = 32850;

// Shared by all explorer views of the process, which is why only the first one restores the
// folder.
BOOL g_bFolderRestored = FALSE;
}  // namespace

BOOL CFileExplorerView::IsFolderRestored()
{
    return g_bFolderRestored;
}

void CFileExplorerView::SetFolderRestored(BOOL bRestored)
{
    g_bFolderRestored = bRestored;
}

CFileExplorerView::CFileExplorerView()
{
    m_pTree = new CResourceBrowserTreeCtrl(this);
    // The decorator takes over the tree, so m_pTree is valid only as long as m_pDecorator lives
    // and must not be deleted here.
    m_pDecorator = std::make_unique<CTreeCtrlBorderDecorator>(m_pTree, TVS_HASBUTTONS | TVS_SHOWSELALWAYS);
    m_framePen.CreatePen(PS_SOLID, 2, GetSkinColor(115));
    m_innerPen.CreatePen(PS_SOLID, 1, GetSkinColor(114));
}

CFileExplorerView::~CFileExplorerView()
{
    // The tree goes with its decorator and was given a pointer to this view, so both are released
    // while the view's own members still exist. m_pTree must not be used after this.
    m_pDecorator.reset();
    DeleteAllControls();
}

int CFileExplorerView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CView::OnCreate(lpcs) == -1)
        return -1;
    // The empty rectangle is a placeholder, since LayoutControls gives the decorator its real
    // size. Returning -1 makes the creation of the view's window fail.
    if (!m_pDecorator->Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kDecoratorId))
        return -1;
    m_pTree->SetRootFolder(kRootFlags, -1);
    // With no background colour the icons are drawn transparently over the row behind them.
    if (HIMAGELIST hImages = m_pTree->GetImageList(TVSIL_NORMAL))
        ImageList_SetBkColor(hImages, CLR_NONE);
    if (HTREEITEM hFirst = m_pTree->GetRootItem())
        m_pTree->Expand(hFirst, TVE_EXPAND);
    GetToolTipCtrl();
    return 0;
}

void CFileExplorerView::OnDestroy()
{
    // The parent gets WM_DESTROY before its child windows are destroyed, so the focus can still be
    // given up and the nodes deleted through a live tree window. The handle test covers a creation
    // that failed before the tree had a window.
    DropViewEditFocus(GetDocument(), this);
    if (m_pTree->GetSafeHwnd())
        m_pTree->DeleteAllNodes(TRUE);
    CView::OnDestroy();
}

void CFileExplorerView::LayoutControls()
{
    if (m_hWnd == nullptr || m_pDecorator->GetSafeHwnd() == nullptr)
        return;
    CRect rc;
    GetClientRect(&rc);
    // Leaves one pixel free at the left, top and bottom for the frame, and none at the right. A
    // client area of 200 by 100 gives a decorator at (1, 1) of 199 by 98, which ends at x = 200
    // and y = 99.
    m_pDecorator->MoveWindow(rc.left + 1, rc.top + 1, rc.Width() - 1, rc.Height() - 2, TRUE);
}

void CFileExplorerView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    LayoutControls();
}

// Reports the background as erased, because OnDraw fills it in its buffer; erasing here first
// would flicker.
BOOL CFileExplorerView::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CFileExplorerView::OnNcPaint() {}

// Leaving the proposed rectangle as it is makes the client area cover the whole window, so there
// is no non-client border for OnNcPaint to draw.
void CFileExplorerView::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) {}

void CFileExplorerView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    if (!g_bFolderRestored)
    {
        // Set before the browse, so a stored folder that fails to open is not tried again by a
        // later view.
        g_bFolderRestored = TRUE;
        if (m_pTree->GetSafeHwnd())
            m_pTree->SetIndent(15);
        CAppConfig* pConfig = GetAppConfig();
        LPCWSTR pszFolder = pConfig ? pConfig->GetExplorerFolder() : nullptr;
        if (pszFolder && *pszFolder)
            BrowseTo(CString(pszFolder));
    }
    Invalidate(FALSE);
}

HRESULT CFileExplorerView::BrowseTo(const CString& path)
{
    if (path.IsEmpty())
        return E_INVALIDARG;
    if (m_pTree->GetSafeHwnd() == nullptr)
        return E_UNEXPECTED;
    // A folder that is not there (a shortcut to a folder since removed) leaves the tree as it is.
    const DWORD dwAttributes = ::GetFileAttributes(path.GetString());
    // A path that names a file is refused here too, before the tree is touched.
    if (dwAttributes == INVALID_FILE_ATTRIBUTES || !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return E_FAIL;
    // Redrawing is off until the SetRedraw(TRUE) below. A return added between the two would leave
    // the tree frozen on screen.
    m_pTree->SetRedraw(FALSE);
    HTREEITEM hFirst = m_pTree->GetRootItem();
    if (hFirst && (m_pTree->GetItemState(hFirst, TVIS_EXPANDED) & TVIS_EXPANDED))
        m_pTree->Expand(hFirst, TVE_COLLAPSE);
    HTREEITEM hFound = m_pTree->SelectPath(path.GetString());
    if (!hFound)
    {
        // The folder exists but the tree listed its parent before it came: read the tree again
        // once.
        m_pTree->DeleteAllNodes(TRUE);
        m_pTree->SetRootFolder(kRootFlags, -1);
        hFound = m_pTree->SelectPath(path.GetString());
        if (!hFound)
            if (HTREEITEM hRoot = m_pTree->GetRootItem())
                m_pTree->Expand(hRoot, TVE_EXPAND);
    }
    m_pTree->SetRedraw(TRUE);
    m_pTree->Invalidate(FALSE);
    // Only a folder that the tree could select takes the focus and is stored, so a failed browse
    // keeps the earlier setting.
    if (!hFound)
        return E_FAIL;
    m_pTree->SetFocus();
    if (CAppConfig* pConfig = GetAppConfig())
        pConfig->SetExplorerFolder(path.GetString());
    return S_OK;
}

void CFileExplorerView::Refresh()
{
    if (m_pTree->GetSafeHwnd() == nullptr)
        return;
    // Has to be read before DeleteAllNodes, which removes the selection along with the nodes.
    const CString selected = m_pTree->GetSelectedPath();
    m_pTree->SetRedraw(FALSE);
    m_pTree->DeleteAllNodes(TRUE);
    m_pTree->SetRootFolder(kRootFlags, -1);
    // SelectPath is tried only when something was selected; with no selection, or a path that can
    // no longer be found, the drives folder is selected.
    if (selected.IsEmpty() || !m_pTree->SelectPath(selected.GetString()))
        m_pTree->SelectSpecialFolder(CSIDL_DRIVES, nullptr);
    m_pTree->SetRedraw(TRUE);
    m_pTree->Invalidate(FALSE);
}

CString CFileExplorerView::GetSelectedPath()
{
    return m_pTree ? m_pTree->GetItemPath() : CString();
}

void CFileExplorerView::Redraw()
{
    Invalidate(FALSE);
}

// ---- Drawing ----

void CFileExplorerView::OnDraw(CDC* pDC)
{
    CRect rcClip;
    pDC->GetClipBox(&rcClip);
    if (rcClip.IsRectEmpty())
        return;
    // Cuts the decorator's area out of the clip region so that the fill below cannot paint over
    // the tree. GetWindowRect answers in screen coordinates, hence the conversion.
    if (m_pDecorator->GetSafeHwnd())
    {
        CRect rcTree;
        m_pDecorator->GetWindowRect(&rcTree);
        ScreenToClient(&rcTree);
        pDC->ExcludeClipRect(&rcTree);
    }
    // Drawn off screen and copied to the clip box as the buffer goes out of scope.
    CMemDC memDC(pDC);
    {
        // The inner block makes the restorer run before memDC is destroyed, so the view's pen is
        // no longer selected when the buffer is let go.
        CAutoDCRestorer restore(&memDC, ADR_BKCOLOR | ADR_TEXTCOLOR | ADR_BKMODE | ADR_PEN | ADR_BRUSH | ADR_BITMAP |
                                            ADR_FONT | ADR_ROP2 | ADR_STRETCHMODE | ADR_MAPMODE);
        CRect rc;
        GetClientRect(&rc);
        memDC.FillSolidRect(&rc, GetSkinColor(168));
        memDC.Draw3dRect(&rc, GetSkinColor(169), GetSkinColor(169));
        memDC.SelectObject(&m_framePen);
        memDC.SetBkColor(GetSkinColor(168));
        memDC.SetTextColor(GetSkinColor(169));
        memDC.SelectObject(CNWControl::GetNormalFont());
        // Without a project only the fill and the border are drawn, with no controls or focus
        // brackets.
        if (ModelOf(GetDocument()))
        {
            Paint(&memDC);
            if (IsActiveEditTarget())
            {
                CRect rcFocus(rc.left, rc.top, rc.right - 1, rc.bottom - 1);
                GetViewEditContext(GetDocument())->DrawFocusBrackets(&memDC, rcFocus);
            }
        }
    }
}

// ---- Document updates ----

void CFileExplorerView::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    // The tests are independent, as one hint value may carry several of the flags.
    if (lHint & kRepaintHints)
        Invalidate(FALSE);
    if (lHint & kExplorerTimerHint)
        OnTimerTick();
    if (lHint & kDevicesHint)
        Refresh();
}

// Compares the transport with the state kept from the previous tick and acts on the change alone.
// For ticks reading stopped, playing, playing, stopped, the selections are cleared once, at the
// fourth. A missing transport counts as stopped, and a run that starts and ends between two ticks
// goes unnoticed.
void CFileExplorerView::OnTimerTick()
{
    CTransport* pTransport = GetTransport();
    const BOOL bPlaying = pTransport && pTransport->IsPlaying() ? TRUE : FALSE;
    if (!m_bPlaying && bPlaying)
    {
        m_bPlaying = TRUE;
    }
    else if (m_bPlaying && !bPlaying)
    {
        // The transport stopped: every preview selection ends, once.
        if (CMidiDoc* pModel = ModelOf(GetDocument()))
        {
            pModel->SelectAllPatterns(FALSE);
            pModel->SelectAllCachedPatterns(FALSE);
        }
        if (m_pTree->GetSafeHwnd())
            m_pTree->Invalidate(FALSE);
        m_bPlaying = FALSE;
    }
}

// ---- The edit focus ----

bool CFileExplorerView::IsActiveEditTarget()
{
    return IsViewEditTarget(GetDocument(), this) != FALSE;
}

// Does nothing when there is no transport or it has no clipboard.
void CFileExplorerView::SetPasteTarget()
{
    if (CTransport* pTransport = GetTransport())
        if (CClipboard* pClipboard = pTransport->GetClipboard())
            pClipboard->SetTargetKind(kPasteKind);
}

void CFileExplorerView::TakeEditFocus()
{
    TakeViewEditFocus(GetDocument(), this);
    SetPasteTarget();
}

int CFileExplorerView::OnUpdateEditCommand(UINT nID, CCmdUI* pCmdUI)
{
    if (nID != kCmdSelectAll)
        return 0;
    CMidiDoc* pModel = ModelOf(GetDocument());
    // pCmdUI may be null; the command is still reported as answered, only without setting a state.
    if (pCmdUI)
        pCmdUI->Enable(pModel && pModel->GetPatternCount() > 0);
    return 1;
}

int CFileExplorerView::OnEditCommand(UINT nID)
{
    if (nID != kCmdRefresh)
        return 0;
    Refresh();
    return 1;
}

void CFileExplorerView::OnActivateEditTarget()
{
    BringViewsFloatingFrameToTop(this);
    Invalidate(FALSE);
}

void CFileExplorerView::OnDeactivateEditTarget()
{
    Invalidate(FALSE);
}

void CFileExplorerView::CloseEditTarget()
{
    // The focus is given up first, because SendMessage runs the whole command before it returns.
    DropViewEditFocus(GetDocument(), this);
    if (IViewHost* pHost = GetViewHost())
        if (CWnd* pMain = pHost->GetMainWnd())
            pMain->SendMessage(WM_COMMAND, kCmdShowBrowser, 0);
}

int CFileExplorerView::IsEditTargetVisible()
{
    // IsWindowVisible is also false when a parent window is hidden, so a view on a hidden panel
    // does not count as visible.
    return m_hWnd != nullptr && IsWindowVisible() ? 1 : 0;
}

// ---- Mouse and keys ----

void CFileExplorerView::OnLButtonDown(UINT nFlags, CPoint point)
{
    TakeEditFocus();
    // GetFocusControl is used without a null test, relying on FocusControlAt to leave a focus
    // control set whenever it succeeds.
    if (FocusControlAt(point))
        GetFocusControl()->OnLButtonDown(nFlags, point);
    CView::OnLButtonDown(nFlags, point);
}

void CFileExplorerView::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (CNWControl* pControl = GetFocusControl())
        pControl->OnLButtonUp(nFlags, point);
    // The control has had its button-up by now. The test keeps the view from releasing a capture
    // that another window holds.
    if (::GetCapture() == m_hWnd)
        ReleaseCapture();
    CView::OnLButtonUp(nFlags, point);
}

void CFileExplorerView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    TakeEditFocus();
    CView::OnLButtonDblClk(nFlags, point);
}

void CFileExplorerView::OnSetFocus(CWnd* pOldWnd)
{
    CView::OnSetFocus(pOldWnd);
    // Keyboard focus alone changes the paste target but not the document's edit target, which
    // takes a mouse press through TakeEditFocus.
    SetPasteTarget();
}

BOOL CFileExplorerView::PreTranslateMessage(MSG* pMsg)
{
    // The message goes on to the base class in either case, so relaying it to the tooltip never
    // consumes it.
    if (pMsg->message >= WM_MOUSEMOVE && pMsg->message <= 0x209)
        RelayToolTipEvent(pMsg);
    return CView::PreTranslateMessage(pMsg);
}
