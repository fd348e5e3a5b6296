/*
 * Adds pattern pictures, previewing and dragging to the shell tree. Each row's node gives the path
 * that the mouse handlers pass on, either to the configuration as the current folder or to
 * CPatternBrowseView as a file to preview or drag. A press is remembered in m_hPressed for the
 * drag that may follow it. The play or stop picture is not stored: it is worked out from the
 * pattern cache when the control asks for it, so a change shows once the row is repainted.
 */
#include "CResourceBrowserTreeCtrl.h"

#include "CAppConfig.h"
#include "CFileExplorerView.h"
#include "CMemDC.h"
#include "CMidiDoc.h"
#include "CPatternBrowseView.h"
#include "CPatternCache.h"
#include "IModelDocument.h"
#include "ITreeNode.h"
#include "SkinColors.h"
#include "resource.h"

IMPLEMENT_DYNAMIC(CResourceBrowserTreeCtrl, CShellTreeCtrl)

BEGIN_MESSAGE_MAP(CResourceBrowserTreeCtrl, CShellTreeCtrl)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
    ON_NOTIFY_REFLECT(TVN_BEGINDRAG, OnBeginDrag)
    ON_NOTIFY_REFLECT(TVN_GETDISPINFO, OnGetDispInfo)
END_MESSAGE_MAP()

namespace
{
// The path a node stands for on disk (its parsing name where it has no file-system path).
CString NodePath(ITreeNode* pNode)
{
    // A null node gives an empty path, so GetItemPath can pass a missing parent without a test.
    if (!pNode)
        return CString();
    const CString& path = pNode->GetFileSystemPath();
    return path.IsEmpty() ? pNode->GetParsingName() : path;
}
}  // namespace

CResourceBrowserTreeCtrl::CResourceBrowserTreeCtrl(CFileExplorerView* pOwner) : m_pOwner(pOwner) {}

CResourceBrowserTreeCtrl::~CResourceBrowserTreeCtrl()
{
    m_images.DeleteImageList();
}

void CResourceBrowserTreeCtrl::SetImageLists()
{
    // The list is made and filled once, however often this is called. Its six 16 by 16 pictures
    // match the image constants 0 to 5, and magenta marks the transparent pixels.
    if (m_images.GetSafeHandle() == nullptr && m_images.Create(16, 16, ILC_COLORDDB | ILC_MASK, 6, 1))
    {
        CBitmap bitmap;
        if (bitmap.LoadBitmap(IDB_BIN_IMAGES))
            m_images.Add(&bitmap, RGB(255, 0, 255));
    }
    SetImageList(&m_images, TVSIL_NORMAL);
}

CString CResourceBrowserTreeCtrl::GetItemPath()
{
    if (m_hWnd == nullptr)
        return CString();
    HTREEITEM hCaret = GetSelectedItem();
    ITreeNode* pNode = NodeOf(hCaret);
    if (!pNode)
        return CString();
    if (pNode->IsFolder())
        return NodePath(pNode);
    return NodePath(pNode->GetParent());
}

void CResourceBrowserTreeCtrl::OnPaint()
{
    // Made before the test for an empty clip box, because it validates the window; without it
    // WM_PAINT would keep coming. memDC is destroyed first, so its copy is made while this context
    // is still open.
    CPaintDC dc(this);
    CMemDC memDC(&dc);
    if (memDC.GetClipBox().IsRectEmpty())
        return;
    CRect rcClient;
    GetClientRect(&rcClient);
    memDC.FillSolidRect(&rcClient, GetSkinColor(168));
    // Hands the buffer to the control's own painting, so the rows are drawn there and not straight
    // to the screen.
    DefWindowProc(WM_PAINT, reinterpret_cast<WPARAM>(memDC.m_hDC), 0);
}

BOOL CResourceBrowserTreeCtrl::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CResourceBrowserTreeCtrl::OnLButtonDown(UINT nFlags, CPoint point)
{
    UINT uFlags = 0;
    // Noted before the base handler runs, as the control can send the drag notification from
    // inside that call. It is null for a press on no row.
    m_hPressed = HitTest(point, &uFlags);
    ITreeNode* pNode = NodeOf(m_hPressed);
    if (pNode && pNode->IsFolder())
    {
        CAppConfig* pConfig = GetAppConfig();
        if (uFlags & (TVHT_ONITEMICON | TVHT_ONITEMBUTTON))
        {
            // The wait cursor stays until the end of the block, as opening a folder may have to
            // read it from disk.
            CWaitCursor wait;
            Expand(m_hPressed, TVE_TOGGLE);
            if (pConfig)
                pConfig->SetExplorerFolder(NodePath(pNode).GetString());
        }
        else if ((uFlags & TVHT_ONITEMLABEL) && pConfig)
        {
            pConfig->SetExplorerFolder(NodePath(pNode).GetString());
        }
    }
    CShellTreeCtrl::OnLButtonDown(nFlags, point);
}

void CResourceBrowserTreeCtrl::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    UINT uFlags = 0;
    HTREEITEM hItem = HitTest(point, &uFlags);
    ITreeNode* pNode = NodeOf(hItem);
    // Off any node the double click ends here and the base does not see it.
    if (!pNode)
        return;
    if ((uFlags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMBUTTON)) && pNode->IsFolder())
        if (CAppConfig* pConfig = GetAppConfig())
            pConfig->SetExplorerFolder(NodePath(pNode).GetString());
    CShellTreeCtrl::OnLButtonDblClk(nFlags, point);
}

HTREEITEM CResourceBrowserTreeCtrl::RowUnderCursor(UINT* pFlags) const
{
    // The click notification carries no position, so the cursor is asked for it.
    CPoint pt;
    ::GetCursorPos(&pt);
    ::ScreenToClient(m_hWnd, &pt);
    return HitTest(pt, pFlags);
}

void CResourceBrowserTreeCtrl::OnClick(NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
    // The edit focus is taken for a click anywhere in the tree, before the tests that limit
    // previewing to a file's icon or button.
    if (m_pOwner)
        m_pOwner->TakeEditFocus();
    UINT uFlags = 0;
    HTREEITEM hItem = RowUnderCursor(&uFlags);
    ITreeNode* pNode = NodeOf(hItem);
    if (!pNode || pNode->IsFolder() || !(uFlags & (TVHT_ONITEMICON | TVHT_ONITEMBUTTON)))
        return;
    CPatternBrowseView::PreviewPatternFile(Model(), NodePath(pNode));
    CRect rc;
    // Covers the whole row and not just its label, so that the icon is drawn again and
    // OnGetDispInfo can choose between play and stop.
    if (GetItemRect(hItem, &rc, FALSE))
        InvalidateRect(&rc, FALSE);
}

CMidiDoc* CResourceBrowserTreeCtrl::Model() const
{
    // A non-null result also proves that there is an owner; OnBeginDrag relies on this when it
    // uses m_pOwner untested.
    return m_pOwner != nullptr ? ModelOf(m_pOwner->GetDocument()) : nullptr;
}

void CResourceBrowserTreeCtrl::OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    CMidiDoc* pModel = Model();
    if (!pModel)
        return;
    m_pOwner->TakeEditFocus();
    // The row that was pressed comes first; the notification's own row serves only if the press
    // hit none.
    HTREEITEM hItem = m_hPressed ? m_hPressed : reinterpret_cast<const NMTREEVIEW*>(pNMHDR)->itemNew.hItem;
    ITreeNode* pNode = NodeOf(hItem);
    if (!pNode || pNode->IsFolder())
        return;
    CPatternBrowseView::DragFileInto(pModel, this, NodePath(pNode), TRUE);
    Invalidate(FALSE);
}

void CResourceBrowserTreeCtrl::OnGetDispInfo(NMHDR* pNMHDR, LRESULT* pResult)
{
    // The base fills in its answer first; the pictures set below then replace its choice.
    CShellTreeCtrl::OnGetDispInfo(pNMHDR, pResult);
    auto* pInfo = reinterpret_cast<NMTVDISPINFO*>(pNMHDR);
    auto* pNode = reinterpret_cast<ITreeNode*>(pInfo->item.lParam);
    if (!pNode)
        return;
    int nImage = kImagePlay;
    const bool bRoot = pNode->GetParent() == nullptr;
    // The order of the tests decides: an expanded root keeps the root picture, while an expanded
    // folder below it shows as open even if it is a network folder. Closed, that one gets the
    // network picture.
    if (pNode->IsFolder() && !bRoot && (GetItemState(pInfo->item.hItem, TVIS_EXPANDED) & TVIS_EXPANDED))
        nImage = kImageOpenFolder;
    else if (bRoot)
        nImage = kImageRoot;
    else if (pNode->IsNetworkFolder())
        nImage = kImageNetwork;
    else if (pNode->IsFolder())
        nImage = kImageFolder;
    else
    {
        CPatternCache* pCache = CPatternCache::GetInstance();
        // Asks by the same path that OnClick previews, so both must go on using NodePath for the
        // two to match. Without a cache the file shows play.
        nImage = pCache && pCache->IsSelectedByName(NodePath(pNode)) ? kImageStop : kImagePlay;
    }
    pInfo->item.iImage = nImage;
    // Set to the same picture, so that the icon does not change when the row is selected.
    pInfo->item.iSelectedImage = nImage;
}
