/*
 * Draws the project's pattern rows on demand and turns mouse actions on them into calls on the
 * model. A row holds just an id and a tag in its item data, so each handler looks the pattern up
 * afresh through the owner's document, and name, length and icon are worked out when the tree asks
 * for them. Clicks change the pattern's selected flag and then apply the preview rule shared with
 * the disk browser, double clicks make the pattern active, and drags hand its id to the
 * transport's shared payload.
 */
#include "CPatternBinTreeCtrl.h"

#include "CMemDC.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "CPatternBrowseView.h"
#include "CPatternDataSource.h"
#include "CPatternDragData.h"
#include "CProjectPatternsView.h"
#include "CTransport.h"
#include "IModelDocument.h"
#include "ResStrings.h"
#include "resource.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CPatternBinTreeCtrl, CHiddenScrollBarTreeCtrl)

BEGIN_MESSAGE_MAP(CPatternBinTreeCtrl, CHiddenScrollBarTreeCtrl)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
    ON_NOTIFY_REFLECT(NM_DBLCLK, OnDblClick)
    ON_NOTIFY_REFLECT(TVN_BEGINDRAG, OnBeginDrag)
    ON_NOTIFY_REFLECT(TVN_GETDISPINFO, OnGetDispInfo)
END_MESSAGE_MAP()

namespace
{
// The ticks of one beat in the rows' beat counts.
constexpr LONG kTicksPerBeat = 960;
}  // namespace

CPatternBinTreeCtrl::CPatternBinTreeCtrl(CProjectPatternsView* pOwner) : m_pOwner(pOwner) {}

// Whole beats only, as the division drops the remainder: 3840 ticks show 4, 1000 show 1 and 959
// show 0.
CString CPatternBinTreeCtrl::RowText(const CString& name, LONG lTicks)
{
    CString text;
    text.Format(LoadResString(IDS_BIN_ROW_FORMAT), name.GetString(), static_cast<int>(lTicks / kTicksPerBeat));
    return text;
}

int CPatternBinTreeCtrl::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CHiddenScrollBarTreeCtrl::OnCreate(lpcs) == -1)
        return -1;
    if (m_images.Create(16, 16, ILC_COLORDDB | ILC_MASK, 6, 1))
    {
        CBitmap bitmap;
        // The image list copies the pixels, so the local bitmap may go at the end of the block.
        // Magenta becomes the transparent colour.
        if (bitmap.LoadBitmap(IDB_BIN_IMAGES))
            m_images.Add(&bitmap, RGB(255, 0, 255));
        SetImageList(&m_images, TVSIL_NORMAL);
    }
    return 0;
}

void CPatternBinTreeCtrl::OnPaint()
{
    CPaintDC dc(this);
    CMemDC memDC(&dc);
    if (memDC.GetClipBox().IsRectEmpty())
        return;
    // The tree control accepts a device context in wParam and paints into the buffer instead of
    // the window.
    DefWindowProc(WM_PAINT, reinterpret_cast<WPARAM>(memDC.m_hDC), 0);
}

BOOL CPatternBinTreeCtrl::OnEraseBkgnd(CDC*)
{
    // Claiming the background as erased avoids a flash before the buffered paint covers it.
    return TRUE;
}

void CPatternBinTreeCtrl::OnLButtonDown(UINT nFlags, CPoint point)
{
    UINT uFlags = 0;
    HTREEITEM hItem = HitTest(point, &uFlags);
    if (hItem && !GetParentItem(hItem) && (uFlags & (TVHT_ONITEMICON | TVHT_ONITEMBUTTON)))
        Expand(hItem, TVE_TOGGLE);
    CHiddenScrollBarTreeCtrl::OnLButtonDown(nFlags, point);
}

HTREEITEM CPatternBinTreeCtrl::RowUnderCursor(UINT* pFlags) const
{
    // The click notifications carry no position, so the cursor is read and converted to client
    // coordinates.
    CPoint pt;
    ::GetCursorPos(&pt);
    ::ScreenToClient(m_hWnd, &pt);
    return HitTest(pt, pFlags);
}

CMidiDoc* CPatternBinTreeCtrl::Model() const
{
    return m_pOwner != nullptr ? ModelOf(m_pOwner->GetDocument()) : nullptr;
}

void CPatternBinTreeCtrl::OnClick(NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
    if (m_pOwner)
        m_pOwner->Activate();
    CMidiDoc* pModel = Model();
    if (!pModel)
        return;
    UINT uFlags = 0;
    HTREEITEM hItem = RowUnderCursor(&uFlags);
    if (!hItem || !GetParentItem(hItem) || !(uFlags & (TVHT_ONITEMICON | TVHT_ONITEMBUTTON)))
        return;
    const DWORD_PTR dwData = GetItemData(hItem);
    if (!dwData)
        return;
    // The selection must change before the preview rule runs, since the rule reads the list of
    // selected patterns.
    pModel->TogglePatternSelected(PatternIdOf(dwData));
    if (m_pOwner)
        m_pOwner->UpdateViews(0x100);
    CPatternBrowseView::ApplyPreviewRule(pModel);
    // The repaint makes the tree ask for its images again, which swaps the play and stop icons.
    Invalidate(FALSE);
}

void CPatternBinTreeCtrl::OnDblClick(NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
    CMidiDoc* pModel = Model();
    if (!pModel)
        return;
    UINT uFlags = 0;
    HTREEITEM hItem = RowUnderCursor(&uFlags);
    if (hItem && (uFlags & (TVHT_ONITEM | TVHT_ONITEMINDENT | TVHT_ONITEMBUTTON | TVHT_ONITEMSTATEICON)) &&
        GetParentItem(hItem) && IsPatternData(GetItemData(hItem)))
    {
        // The id is taken out first, so nothing after RefreshTree depends on the item handle.
        const short nId = PatternIdOf(GetItemData(hItem));
        if (m_pOwner)
            m_pOwner->RefreshTree();
        pModel->SetActivePatternInstance(-1, nullptr);
        pModel->SetActivePattern(nId, nullptr);
        *pResult = 1;  // no expansion
    }
    // Runs for any double click while there is a model, even one that hit no pattern row.
    if (m_pOwner)
        m_pOwner->UpdateViews(0x140);
}

void CPatternBinTreeCtrl::OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    if (m_pOwner)
        m_pOwner->Activate();
    const auto* pInfo = reinterpret_cast<const NMTREEVIEW*>(pNMHDR);
    HTREEITEM hItem = pInfo->itemNew.hItem;
    if (!hItem)
        return;
    const DWORD_PTR dwData = GetItemData(hItem);
    if (!IsPatternData(dwData))
        return;
    CTransport* pTransport = GetTransport();
    CPatternDragData* pPayload = pTransport ? pTransport->GetDragPayload() : nullptr;
    if (!pPayload)
        return;
    CPatternDataSource source;
    // The single item names a pattern already in the project by its id. Unlike the drag from disk,
    // no command is attached to the payload here.
    if (FAILED(source.Offer(pPayload, {CPatternDragDrop(PatternIdOf(dwData), u"", 0, 0, -1)}, this)))
        return;
    // DoDragDrop returns only when the drag has ended, so the flag is set for exactly that time.
    pPayload->SetDragInProgress(TRUE);
    source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
    pPayload->SetDragInProgress(FALSE);
}

void CPatternBinTreeCtrl::OnGetDispInfo(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    auto* pInfo = reinterpret_cast<NMTVDISPINFO*>(pNMHDR);
    TVITEM& item = pInfo->item;
    const bool bRoot = GetParentItem(item.hItem) == nullptr;
    CMidiDoc* pModel = Model();
    CPattern* pPattern = nullptr;
    // A lookup that fails leaves the pattern null; the row then gets image -1 and an empty text
    // rather than an error.
    if (!bRoot && pModel && IsPatternData(item.lParam))
        if (FAILED(pModel->GetPattern(PatternIdOf(item.lParam), &pPattern)))
            pPattern = nullptr;
    int nImage = -1;
    if (bRoot)
        nImage = kImageFolder;
    else if (pPattern)
        nImage = pPattern->IsSelected() ? kImageStop : kImagePlay;
    if (item.mask & TVIF_IMAGE)
        item.iImage = nImage;
    if (item.mask & TVIF_SELECTEDIMAGE)
        item.iSelectedImage =
            bRoot && (GetItemState(item.hItem, TVIS_EXPANDED) & TVIS_EXPANDED) ? kImageOpenFolder : nImage;
    // Folder rows are left out, so their text buffer stays as it came.
    if ((item.mask & TVIF_TEXT) && item.pszText && item.cchTextMax > 0 && !bRoot)
    {
        item.pszText[0] = 0;
        if (pPattern)
        {
            const CString text = RowText(pPattern->GetName(), pPattern->GetDuration());
            // One place is kept for the terminator: a buffer of 10 takes at most 9 characters of
            // the name and beat count.
            const int nCopy = std::min(text.GetLength(), item.cchTextMax - 1);
            std::copy(text.GetString(), text.GetString() + nCopy, item.pszText);
            item.pszText[nCopy] = 0;
        }
    }
}
