// The tree view "SysTreeView32" (TreeViewApi.h).

#include "CommonControlsInternal.h"
#include "ControlsInternal.h"
#include "CControlPaint.h"
#include "CUiMessageMap.h"
#include "TreeViewApi.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_map>

namespace
{
// Implements a tree control as a window procedure: a message map hands window messages to small
// handlers, which fetch the window's state and work on it through shared helpers. Items sit in a
// hash map keyed by integer ids that double as the handles callers see; parent ids and ordered
// child lists give the tree its shape. The rows on screen are not stored but rebuilt from the
// expanded flags when painting, hit testing, scrolling or keyboard moves need them. Many steps
// notify the parent window and wait for its answer, during which it may change the tree, so
// several helpers look an item up again by id afterwards.
struct CTreeItem
{
    uintptr_t parent = 0;   // 0: a root item
    std::vector<uintptr_t> children;
    std::u16string text;
    // Set when the text was given as LPSTR_TEXTCALLBACK. The stored text is then empty and Shown
    // asks the parent for it each time.
    bool textCallback = false;
    // Either image index may hold I_IMAGECALLBACK, which makes Shown ask the parent instead.
    int image = 0;
    int selectedImage = 0;
    // What the caller says about children, kept apart from the real list above. A non-zero value
    // gives a button to an item whose children are not inserted yet; I_CHILDRENCALLBACK leaves the
    // answer to the parent.
    int cChildren = 0;
    LPARAM param = 0;
    // TVIS_ bits. TVIS_SELECTED follows the caret, so inserting or setting an item masks that bit
    // out of what the caller passes.
    UINT state = 0;
};

struct CTreeView
{
    std::unordered_map<uintptr_t, CTreeItem> items;
    std::vector<uintptr_t> roots;
    // Starts at 1 because 0 stands for "no item" and for the root level. It only counts up, so the
    // handle of a deleted item finds nothing instead of a newer item.
    uintptr_t nextHandle = 1;
    // The id of the selected item, 0 for none.
    uintptr_t caret = 0;
    int top = 0;   // the first visible row
    HIMAGELIST images = nullptr;
    HIMAGELIST stateImages = nullptr;
    // CLR_DEFAULT here, and -1 in the two colours below, mean that Paint looks up the system
    // colour at each painting, so a change of the system colours is followed.
    COLORREF lineColour = CLR_DEFAULT;
    COLORREF bkColour = static_cast<COLORREF>(-1);
    COLORREF textColour = static_cast<COLORREF>(-1);
    int indent = 19;
    int itemHeight = 0;   // 0: from the font
    // Set back to 0 by a new font or image list, which makes ItemHeight measure again.
    int measuredHeight = 0;   // the height from the font and the images, once measured
    // Null means the stock GUI font, chosen in FontOf. The font belongs to whoever set it and is
    // not deleted here.
    HFONT font = nullptr;
    bool focus = false;
    // A left press on an item arms a drag: a move past the drag distance with the button
    // still held tells the parent TVN_BEGINDRAG once.
    uintptr_t pressItem = 0;
    // In client coordinates. The drag distance is measured from here, and the parent gets this
    // point as ptDrag.
    POINT pressPoint = {0, 0};
};

// Each control's state lives on the heap, so it stays put while the parent, answering a
// notification, changes the control.
std::unordered_map<uintptr_t, std::unique_ptr<CTreeView>>& TreeViews()
{
    // Allocated once and never deleted, so the table stays usable during program exit, whatever
    // the order in which other statics are destroyed.
    static auto* table = new std::unordered_map<uintptr_t, std::unique_ptr<CTreeView>>();
    return *table;
}

// Gives the window's state, creating it at the first message that asks, so no creation handler is
// needed. The lock covers only the table lookup; the reference is used after it is released and
// stays good until OnNcDestroy erases the entry.
CTreeView& Tree(HWND hwnd)
{
    CUiLockGuard lock(UiLock());
    auto& slot = TreeViews()[reinterpret_cast<uintptr_t>(hwnd)];
    if (!slot)
        slot = std::make_unique<CTreeView>();
    return *slot;
}

// A handle is the id itself in the shape of a pointer. It must never be dereferenced; id 0 becomes
// the null handle.
HTREEITEM Handle(uintptr_t id)
{
    return reinterpret_cast<HTREEITEM>(id);
}

uintptr_t Id(HTREEITEM item)
{
    return reinterpret_cast<uintptr_t>(item);
}

// The pointer survives the insertion of other items, since unordered_map does not move its
// elements, but dies with its own item. After any call that can notify the parent, look the item
// up again.
CTreeItem* Find(CTreeView& t, uintptr_t id)
{
    auto found = t.items.find(id);
    return found == t.items.end() ? nullptr : &found->second;
}

// The parent must be 0 or an existing id: indexing the map with a missing one would add a blank
// item under it.
std::vector<uintptr_t>& Siblings(CTreeView& t, uintptr_t parent)
{
    return parent ? t.items[parent].children : t.roots;
}

// SendMessage returns only after the parent has handled the notification, so the header may live
// on the caller's stack. It has to be the first member of the larger notification structure,
// because the parent casts its address back to that type. Without a parent the answer is 0, which
// the callers take as no objection.
LRESULT Notify(HWND hwnd, NMHDR* header, UINT code)
{
    HWND parent = GetParent(hwnd);
    if (!parent)
        return 0;
    header->hwndFrom = hwnd;
    header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
    header->code = code;
    return SendMessage(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

// For id 0 or a deleted item only the handle is filled in and the mask stays 0, which tells the
// receiver that no other field is valid.
void FillItem(CTreeView& t, uintptr_t id, TVITEM& item)
{
    item = {};
    item.hItem = Handle(id);
    if (CTreeItem* it = Find(t, id))
    {
        item.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
        item.state = it->state;
        item.lParam = it->param;
    }
}

// The item's displayed values, asking the parent for those that come by callback.
struct CShown
{
    std::u16string text;
    int image = 0;
    int selectedImage = 0;
    int cChildren = 0;
};

// Starts from the stored values and replaces just those marked as callbacks, all asked for in a
// single TVN_GETDISPINFO. The parent may change the tree while answering, so item pointers held by
// the caller must be looked up again.
CShown Shown(HWND hwnd, CTreeView& t, uintptr_t id)
{
    CShown shown;
    CTreeItem* it = Find(t, id);
    if (!it)
        return shown;
    shown.text = it->text;
    shown.image = it->image;
    shown.selectedImage = it->selectedImage;
    shown.cChildren = it->cChildren;
    UINT mask = 0;
    if (it->textCallback)
        mask |= TVIF_TEXT;
    if (it->image == I_IMAGECALLBACK)
        mask |= TVIF_IMAGE;
    if (it->selectedImage == I_IMAGECALLBACK)
        mask |= TVIF_SELECTEDIMAGE;
    if (it->cChildren == I_CHILDRENCALLBACK)
        mask |= TVIF_CHILDREN;
    // Nothing comes by callback, so no message is sent.
    if (!mask)
        return shown;
    // Room for the parent to write the text into. It may instead point pszText at a string of its
    // own; both work because the text is copied right after the notification.
    WCHAR buffer[MAX_PATH] = {};
    NMTVDISPINFO info = {};
    info.item.mask = mask;
    info.item.hItem = Handle(id);
    info.item.state = it->state;
    info.item.lParam = it->param;
    info.item.pszText = buffer;
    info.item.cchTextMax = MAX_PATH;
    Notify(hwnd, &info.hdr, TVN_GETDISPINFO);
    if ((mask & TVIF_TEXT) && info.item.pszText)
        shown.text = info.item.pszText;
    // A field the parent leaves untouched is 0, since the structure was zeroed before the call.
    if (mask & TVIF_IMAGE)
        shown.image = info.item.iImage;
    if (mask & TVIF_SELECTEDIMAGE)
        shown.selectedImage = info.item.iSelectedImage;
    if (mask & TVIF_CHILDREN)
        shown.cChildren = info.item.cChildren;
    return shown;
}

bool HasButton(HWND hwnd, CTreeView& t, uintptr_t id)
{
    CTreeItem* it = Find(t, id);
    if (!it)
        return false;
    // Real children settle the matter whatever cChildren says, and spare a question to the parent.
    if (!it->children.empty())
        return true;
    if (it->cChildren == I_CHILDRENCALLBACK)
        return Shown(hwnd, t, id).cChildren != 0;
    return it->cChildren != 0;
}

// The rows shown, top to bottom, with their depth.
void VisibleRows(CTreeView& t, const std::vector<uintptr_t>& level, int depth, std::vector<std::pair<uintptr_t, int>>& rows)
{
    for (uintptr_t id : level)
    {
        rows.emplace_back(id, depth);
        const CTreeItem& it = t.items[id];
        // The children go directly behind their item. With roots A and C, and A expanded over B,
        // the rows are (A,0), (B,1), (C,0); with A collapsed, B is left out.
        if ((it.state & TVIS_EXPANDED) && !it.children.empty())
            VisibleRows(t, it.children, depth + 1, rows);
    }
}

// Built anew at each call, at a cost that grows with the number of rows shown. An index into the
// result is on the same scale as the top field, and the list is out of date once an item is added,
// deleted, expanded or collapsed.
std::vector<std::pair<uintptr_t, int>> Rows(CTreeView& t)
{
    std::vector<std::pair<uintptr_t, int>> rows;
    VisibleRows(t, t.roots, 0, rows);
    return rows;
}

// Answers -1 for an item that does not exist or lies under a collapsed ancestor.
int RowOf(const std::vector<std::pair<uintptr_t, int>>& rows, uintptr_t id)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].first == id)
            return static_cast<int>(i);
    return -1;
}

HFONT FontOf(const CTreeView& t)
{
    return t.font ? t.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// A height set by the caller wins, then the cached measurement, then a fresh one. The result is at
// least 1, which the functions that divide by it rely on.
int ItemHeight(HWND hwnd, CTreeView& t)
{
    if (t.itemHeight > 0)
        return t.itemHeight;
    if (t.measuredHeight > 0)
        return t.measuredHeight;
    HDC hdc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(hdc, FontOf(t));
    TEXTMETRIC tm{};
    GetTextMetrics(hdc, &tm);
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
    int height = tm.tmHeight + 2;
    int cx = 0;
    int cy = 0;
    // The taller of font and image decides, each with 2 pixels to spare. A font 13 high gives 15,
    // an image 16 high gives 18, so the row is 18.
    if (t.images && ImageList_GetIconSize(t.images, &cx, &cy))
        height = std::max(height, cy + 2);
    // The floor of 16 also keeps the cached value above 0, where 0 means "not measured".
    t.measuredHeight = std::max(height, 16);
    return t.measuredHeight;
}

// Counts whole rows only: 100 pixels at 18 per row make 5. At least 1 is answered, so that paging
// still moves in a window lower than one row.
int PageRows(HWND hwnd, CTreeView& t)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    return std::max(1, static_cast<int>((rc.bottom - rc.top) / ItemHeight(hwnd, t)));
}

void UpdateScroll(HWND hwnd, CTreeView& t)
{
    const int rows = static_cast<int>(Rows(t).size());
    // The vertical bar is there while the rows do not fit (the control adds and removes it
    // itself); the page is measured after, on the client area the bar leaves.
    const bool needed = rows > PageRows(hwnd, t);
    // The bar is touched only when its presence has to change. Showing or hiding it alters the
    // client area and can bring a WM_SIZE, whose handler calls this function again; the comparison
    // lets that inner call end.
    if (needed != ((GetWindowLongPtr(hwnd, GWL_STYLE) & WS_VSCROLL) != 0))
        ShowScrollBar(hwnd, SB_VERT, needed);
    const int page = PageRows(hwnd, t);
    // Keeps the last page full: with 30 rows and a page of 10 the top row is at most 20. With
    // fewer rows than a page it is 0. Callers may therefore set any top row and leave the
    // correction to this line.
    t.top = std::clamp(t.top, 0, std::max(0, rows - page));
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    si.nMin = 0;
    // The bar's range ends at the last row's index. Its highest position is nMax - nPage + 1, so
    // 30 rows and a page of 10 give 29 - 10 + 1 = 20, the same limit as the clamp above.
    si.nMax = std::max(0, rows - 1);
    si.nPage = static_cast<UINT>(page);
    si.nPos = t.top;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

// The press no longer arms a drag; the mouse it held is given back.
void EndPress(HWND hwnd, CTreeView& t)
{
    // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED to this window before it
    // returns.
    t.pressItem = 0;
    // Only the control's own capture is released; one held by another window stays.
    if (GetCapture() == hwnd)
        ReleaseCapture();
}

// The step after a change to the number, height or indent of rows. The whole client area is
// repainted, because one row added or removed moves those below it.
void Changed(HWND hwnd, CTreeView& t)
{
    UpdateScroll(hwnd, t);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// The x at which an item's image or label begins. With 19 pixels per level, an item at depth 1
// starts at 19, or at 38 when the roots too have a column for lines or buttons. That column needs
// TVS_LINESATROOT together with TVS_HASLINES or TVS_HASBUTTONS.
int Indent(HWND hwnd, const CTreeView& t, int depth)
{
    const LONG_PTR style = GetWindowLongPtr(hwnd, GWL_STYLE);
    const bool atRoot = (style & TVS_LINESATROOT) && (style & (TVS_HASLINES | TVS_HASBUTTONS));
    return (depth + (atRoot ? 1 : 0)) * t.indent;
}

// Declared ahead because SelectCaret calls it, while its definition further down needs ExpandItem.
bool EnsureVisible(HWND hwnd, CTreeView& t, uintptr_t id);

// Expands, collapses or toggles; answers whether anything was done.
bool ExpandItem(HWND hwnd, CTreeView& t, uintptr_t id, UINT action)
{
    CTreeItem* it = Find(t, id);
    if (!it)
        return false;
    // TVE_TOGGLE is TVE_COLLAPSE and TVE_EXPAND together, so the mask keeps these two bits and
    // drops other flags.
    action &= TVE_TOGGLE;
    const bool expanded = (it->state & TVIS_EXPANDED) != 0;
    if (action == TVE_TOGGLE)
        action = expanded ? TVE_COLLAPSE : TVE_EXPAND;
    // The item is already in the state asked for: no notification goes out and the caller hears
    // that nothing was done.
    if ((action == TVE_EXPAND) == expanded)
        return false;
    // An item without children may still go on if it claims to have some, since the parent can
    // insert them while it handles TVN_ITEMEXPANDING.
    if (action == TVE_EXPAND && it->children.empty() && !HasButton(hwnd, t, id))
        return false;
    NMTREEVIEW nm = {};
    nm.action = action;
    FillItem(t, id, nm.itemNew);
    // A non-zero answer from the parent forbids the change.
    if (Notify(hwnd, &nm.hdr, TVN_ITEMEXPANDING))
        return false;
    it = Find(t, id);   // the parent may have changed the tree
    if (!it)
        return false;
    // The marker I_CHILDRENCALLBACK is kept below, so that the parent is asked again next time; a
    // plain claim of children is dropped.
    if (action == TVE_EXPAND && it->children.empty())
    {
        // Nothing came to show: the item loses its button.
        if (it->cChildren != I_CHILDRENCALLBACK)
            it->cChildren = 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return false;
    }
    // TVIS_EXPANDEDONCE stays set for good, as a collapse clears only TVIS_EXPANDED.
    if (action == TVE_EXPAND)
        it->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    else
        it->state &= ~static_cast<UINT>(TVIS_EXPANDED);
    // A caret hidden by the collapse moves up to the collapsed item.
    if (action == TVE_COLLAPSE && t.caret)
    {
        // Climbs from the caret's parent, so collapsing the caret item itself leaves the caret
        // alone. If the collapsed item is met on the way, the caret was inside its branch.
        for (uintptr_t up = t.items[t.caret].parent; up; up = t.items[up].parent)
        {
            if (up == id)
            {
                t.items[t.caret].state &= ~static_cast<UINT>(TVIS_SELECTED);
                t.caret = id;
                it->state |= TVIS_SELECTED;
                break;
            }
        }
    }
    Changed(hwnd, t);
    // Filled again so that the parent sees the state after the change.
    FillItem(t, id, nm.itemNew);
    Notify(hwnd, &nm.hdr, TVN_ITEMEXPANDED);
    return true;
}

// Moves the selection to an item, or to none for id 0. The reason in the last parameter goes to
// the parent as the action of both notifications. Answers false for an unknown item or when the
// parent refuses.
bool SelectCaret(HWND hwnd, CTreeView& t, uintptr_t id, UINT how)
{
    if (id && !Find(t, id))
        return false;
    // Selecting the caret item again sends no selection notifications; it is only brought into
    // view.
    if (id == t.caret)
    {
        if (id)
            EnsureVisible(hwnd, t, id);
        return true;
    }
    NMTREEVIEW nm = {};
    nm.action = how;
    FillItem(t, t.caret, nm.itemOld);
    FillItem(t, id, nm.itemNew);
    if (Notify(hwnd, &nm.hdr, TVN_SELCHANGING))
        return false;
    // Old and new items are looked up after the parent has answered, as it may have deleted either
    // one.
    if (CTreeItem* old = Find(t, t.caret))
        old->state &= ~static_cast<UINT>(TVIS_SELECTED);
    t.caret = id;
    if (CTreeItem* it = Find(t, id))
        it->state |= TVIS_SELECTED;
    // This may expand collapsed ancestors, with their own notifications, before TVN_SELCHANGED is
    // sent.
    if (id)
        EnsureVisible(hwnd, t, id);
    InvalidateRect(hwnd, nullptr, TRUE);
    // Both items are filled again for their present state. If the old one is gone by now, only its
    // handle is passed.
    FillItem(t, nm.itemOld.hItem ? Id(nm.itemOld.hItem) : 0, nm.itemOld);
    FillItem(t, id, nm.itemNew);
    Notify(hwnd, &nm.hdr, TVN_SELCHANGED);
    return true;
}

bool EnsureVisible(HWND hwnd, CTreeView& t, uintptr_t id)
{
    if (!Find(t, id))
        return false;
    // Each collapsed ancestor up to the root level has to open before the item has a row at all.
    for (uintptr_t up = t.items[id].parent; up; up = t.items[up].parent)
    {
        if (!(t.items[up].state & TVIS_EXPANDED))
            ExpandItem(hwnd, t, up, TVE_EXPAND);
    }
    const auto rows = Rows(t);
    const int row = RowOf(rows, id);
    // The parent may have refused an expansion, which leaves the item hidden.
    if (row < 0)
        return false;
    const int page = PageRows(hwnd, t);
    // Scrolls no further than needed: up until the item is the first row, or down until it is the
    // last. With top 5, a page of 10 and the item in row 17, the top becomes 17 - 10 + 1 = 8 and
    // rows 8 to 17 show. An item already on the page moves nothing.
    if (row < t.top)
        t.top = row;
    else if (row >= t.top + page)
        t.top = row - page + 1;
    Changed(hwnd, t);
    return true;
}

// Deletes an item and its children (children first, each heard of by the parent). An item
// deleted with its parent is not taken out of the parent's list one by one: the list goes whole.
void DeleteItem(HWND hwnd, CTreeView& t, uintptr_t id, bool withParent = false)
{
    CTreeItem* it = Find(t, id);
    if (!it)
        return;
    // A copy, because the recursive calls notify the parent, which may change the list during the
    // loop.
    const std::vector<uintptr_t> children = it->children;
    for (uintptr_t child : children)
        DeleteItem(hwnd, t, child, true);
    it = Find(t, id);
    if (!it)
        return;
    // The children are gone from the map. Their ids must leave the list before the parent is
    // notified, since a walk over the rows would index them and add blank items.
    it->children.clear();
    NMTREEVIEW nm = {};
    // Taken while the item still exists: its lParam lets the parent release data it attached to
    // the item.
    FillItem(t, id, nm.itemOld);
    Notify(hwnd, &nm.hdr, TVN_DELETEITEM);
    it = Find(t, id);
    if (!it)
        return;
    // With its parent going too, the item leaves the sibling list alone, and the caller drops that
    // list whole.
    if (!withParent)
    {
        auto& siblings = Siblings(t, it->parent);
        siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
        if (it->parent)
        {
            CTreeItem& parent = t.items[it->parent];
            // An item left without children must not stay expanded: ExpandItem would take it for
            // open already and refuse to expand it.
            if (parent.children.empty())
                parent.state &= ~static_cast<UINT>(TVIS_EXPANDED);
        }
    }
    // When the caret item is deleted the tree is left without a caret; no neighbour takes its
    // place.
    if (t.caret == id)
        t.caret = 0;
    t.items.erase(id);
}

// Builds the item, stores it, then places its id among its siblings. Answers the new handle, or
// null if the parent item does not exist.
HTREEITEM InsertItem(HWND hwnd, CTreeView& t, const TVINSERTSTRUCT& insert)
{
    uintptr_t parent = (insert.hParent == nullptr || insert.hParent == TVI_ROOT) ? 0 : Id(insert.hParent);
    if (parent && !Find(t, parent))
        return nullptr;
    CTreeItem item;
    item.parent = parent;
    const TVITEM& in = insert.item;
    if (in.mask & TVIF_TEXT)
    {
        // LPSTR_TEXTCALLBACK is a marker and no string, so it must be recognised before the
        // pointer is read.
        if (in.pszText == LPSTR_TEXTCALLBACK)
            item.textCallback = true;
        else if (in.pszText)
            item.text = in.pszText;
    }
    if (in.mask & TVIF_IMAGE)
        item.image = in.iImage;
    if (in.mask & TVIF_SELECTEDIMAGE)
        item.selectedImage = in.iSelectedImage;
    if (in.mask & TVIF_CHILDREN)
        item.cChildren = in.cChildren;
    if (in.mask & TVIF_PARAM)
        item.param = in.lParam;
    // Only the bits named by stateMask count. The selected bit is dropped because selecting goes
    // through SelectCaret, which also clears it on the previous item.
    if (in.mask & TVIF_STATE)
        item.state = in.state & in.stateMask & ~static_cast<UINT>(TVIS_SELECTED);
    const uintptr_t id = t.nextHandle++;
    // The item goes into the map before its id is placed, because the sorted insertion below reads
    // its text through Shown.
    t.items[id] = item;
    auto& siblings = Siblings(t, parent);
    // The end is the place for TVI_LAST, for null and for an hInsertAfter that is not among these
    // siblings.
    auto where = siblings.end();
    if (insert.hInsertAfter == TVI_FIRST)
        where = siblings.begin();
    else if (insert.hInsertAfter == TVI_SORT)
    {
        // The new item goes before the first sibling with a greater text, so behind equal ones: a
        // second "b" among "a", "b", "c" lands at index 2. Texts compare by character code, upper
        // case letters before lower case. The siblings must already be in order for the result to
        // be sorted.
        const std::u16string text = Shown(hwnd, t, id).text;
        where = std::find_if(siblings.begin(), siblings.end(),
                             [&](uintptr_t other) { return Shown(hwnd, t, other).text > text; });
    }
    else if (insert.hInsertAfter != TVI_LAST && insert.hInsertAfter != nullptr)
    {
        auto after = std::find(siblings.begin(), siblings.end(), Id(insert.hInsertAfter));
        if (after != siblings.end())
            where = after + 1;
    }
    siblings.insert(where, id);
    Changed(hwnd, t);
    return Handle(id);
}

// Answers the id a TVGN_ code asks for, 0 if there is none. The first switch takes the codes that
// need no starting item, the second those that start from one.
uintptr_t NextItem(HWND hwnd, CTreeView& t, UINT code, uintptr_t id)
{
    switch (code)
    {
    case TVGN_ROOT:
        return t.roots.empty() ? 0 : t.roots.front();
    case TVGN_CARET:
        return t.caret;
    case TVGN_FIRSTVISIBLE:
    {
        // The row at the top of the window, not the first root.
        const auto rows = Rows(t);
        return t.top < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(t.top)].first : 0;
    }
    case TVGN_LASTVISIBLE:
    {
        // The last row of the whole expanded tree, even if it lies below the window.
        const auto rows = Rows(t);
        return rows.empty() ? 0 : rows.back().first;
    }
    // The control keeps no drop highlight, so there is none to report.
    case TVGN_DROPHILITE:
        return 0;
    default:
        break;
    }
    CTreeItem* it = Find(t, id);
    if (!it)
        return 0;
    switch (code)
    {
    case TVGN_PARENT:
        return it->parent;
    case TVGN_CHILD:
        return it->children.empty() ? 0 : it->children.front();
    case TVGN_NEXT:
    case TVGN_PREVIOUS:
    {
        // Next and previous stay within one sibling list and answer 0 at its ends, unlike the
        // visible variants below, which step through rows across levels.
        const auto& siblings = Siblings(t, it->parent);
        auto at = std::find(siblings.begin(), siblings.end(), id);
        if (code == TVGN_NEXT)
            return (at == siblings.end() || at + 1 == siblings.end()) ? 0 : *(at + 1);
        return at == siblings.begin() ? 0 : *(at - 1);
    }
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE:
    {
        const auto rows = Rows(t);
        const int row = RowOf(rows, id);
        // An item under a collapsed ancestor has no row and therefore no visible neighbour.
        if (row < 0)
            return 0;
        const int next = row + (code == TVGN_NEXTVISIBLE ? 1 : -1);
        return next >= 0 && next < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(next)].first : 0;
    }
    default:
        (void)hwnd;
        return 0;
    }
}

// The width of an item's label: its text and a margin of 2 pixels on each side.
int LabelWidth(HWND hwnd, CTreeView& t, uintptr_t id)
{
    HDC hdc = GetDC(hwnd);
    // The width depends on the font selected into the DC, so it must be the one Paint draws with.
    // The old font goes back before the DC is released.
    HGDIOBJ old = SelectObject(hdc, FontOf(t));
    const std::u16string text = Shown(hwnd, t, id).text;
    SIZE size{0, 0};
    GetTextExtentPoint32(hdc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
    return size.cx + 4;
}

// Where a point lies: the item's row and the part of it.
uintptr_t HitTest(HWND hwnd, CTreeView& t, POINT p, UINT* flags)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    *flags = TVHT_NOWHERE;
    if (p.y < 0)
    {
        *flags = TVHT_ABOVE;
        return 0;
    }
    if (p.y >= rc.bottom)
    {
        *flags = TVHT_BELOW;
        return 0;
    }
    const auto rows = Rows(t);
    const int height = ItemHeight(hwnd, t);
    // Rows are counted from the top row: with top 3 and a height of 18, y = 40 falls in row 3 + 2
    // = 5.
    const int row = t.top + p.y / height;
    // Below the last item, yet inside the window: no item, and the flags stay TVHT_NOWHERE.
    if (row >= static_cast<int>(rows.size()))
        return 0;
    const auto [id, depth] = rows[static_cast<size_t>(row)];
    const int indent = Indent(hwnd, t, depth);
    const LONG_PTR style = GetWindowLongPtr(hwnd, GWL_STYLE);
    if (p.x < indent)
    {
        // The button's column is the one level of indent just left of the item: for an item
        // starting at 38 with 19 per level, x from 19 to 37. HasButton comes last in the test
        // because it may have to ask the parent.
        const bool button = (style & TVS_HASBUTTONS) && p.x >= indent - t.indent && HasButton(hwnd, t, id);
        *flags = button ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
        return id;
    }
    int x = indent;
    if (t.images)
    {
        int cx = 0;
        int cy = 0;
        ImageList_GetIconSize(t.images, &cx, &cy);
        // The 2 pixels after the image are counted as part of it. Paint and OnGetItemRect leave
        // the same gap, and the three must agree for clicks to match what is drawn.
        if (p.x < x + cx + 2)
        {
            *flags = TVHT_ONITEMICON;
            return id;
        }
        x += cx + 2;
    }
    *flags = p.x < x + LabelWidth(hwnd, t, id) ? TVHT_ONITEMLABEL : TVHT_ONITEMRIGHT;
    return id;
}

// Paints into the DC a WM_PAINT or WM_PRINTCLIENT gives (an owner's off-screen copy), else
// between BeginPaint and EndPaint.
void Paint(HWND hwnd, CTreeView& t, WPARAM hdcGiven)
{
    CControlPaint paint(hwnd, hdcGiven);
    HDC hdc = paint.Dc();
    RECT rc;
    GetClientRect(hwnd, &rc);
    const COLORREF back = t.bkColour == static_cast<COLORREF>(-1) ? GetSysColor(COLOR_WINDOW) : t.bkColour;
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(hdc, &rc, brush);
    // FillRect has finished with the brush, so it can go at once.
    DeleteObject(brush);
    const LONG_PTR style = GetWindowLongPtr(hwnd, GWL_STYLE);
    const COLORREF text = t.textColour == static_cast<COLORREF>(-1) ? GetSysColor(COLOR_WINDOWTEXT) : t.textColour;
    const COLORREF line = t.lineColour == CLR_DEFAULT ? GetSysColor(COLOR_GRAYTEXT) : t.lineColour;
    HGDIOBJ oldFont = SelectObject(hdc, FontOf(t));
    SetBkMode(hdc, TRANSPARENT);
    const auto rows = Rows(t);
    const int height = ItemHeight(hwnd, t);
    int cx = 0;
    int cy = 0;
    if (t.images)
        ImageList_GetIconSize(t.images, &cx, &cy);
    // Goes on until a row would start below the client area, so a row cut off at the bottom is
    // drawn too, though PageRows does not count it.
    for (int row = t.top, y = 0; row < static_cast<int>(rows.size()) && y < rc.bottom; ++row, y += height)
    {
        const auto [id, depth] = rows[static_cast<size_t>(row)];
        const CTreeItem& it = t.items[id];
        const CShown shown = Shown(hwnd, t, id);
        const int indent = Indent(hwnd, t, depth);
        const int mid = y + height / 2;
        if ((style & TVS_HASLINES) && indent > 0)
        {
            // The lines run through the middle of the item's own indent column. Setting every
            // second pixel makes them dotted.
            const int lx = indent - t.indent / 2;
            for (int x = lx; x < indent; x += 2)
                SetPixel(hdc, x, mid, line);
            for (int yy = y; yy < y + height; yy += 2)
            {
                // The vertical line runs the full height of the row if a sibling follows, and ends
                // at the middle for the last one.
                const bool last = NextItem(hwnd, t, TVGN_NEXT, id) == 0;
                if (!last || yy <= mid)
                    SetPixel(hdc, lx, yy, line);
            }
        }
        // Uses the values already fetched by Shown; HasButton could ask the parent a second time
        // for the same row.
        if ((style & TVS_HASBUTTONS) && indent > 0 && (shown.cChildren != 0 || !it.children.empty()))
        {
            // A box of 9 by 9 pixels around the crossing of the lines: 4 on either side of the
            // centre, with right and bottom one past the last pixel.
            RECT box{indent - t.indent / 2 - 4, mid - 4, indent - t.indent / 2 + 5, mid + 5};
            FillRect(hdc, &box, GetSysColorBrush(COLOR_WINDOW));
            HBRUSH frame = CreateSolidBrush(line);
            FrameRect(hdc, &box, frame);
            DeleteObject(frame);
            RECT minus{box.left + 2, mid, box.right - 2, mid + 1};
            FillRect(hdc, &minus, GetSysColorBrush(COLOR_WINDOWTEXT));
            // A collapsed item gets the upright stroke as well, which turns the minus into a plus.
            if (!(it.state & TVIS_EXPANDED))
            {
                RECT plus{indent - t.indent / 2, box.top + 2, indent - t.indent / 2 + 1, box.bottom - 2};
                FillRect(hdc, &plus, GetSysColorBrush(COLOR_WINDOWTEXT));
            }
        }
        int x = indent;
        const bool selected = id == t.caret;
        if (t.images)
        {
            const int image = selected ? shown.selectedImage : shown.image;
            // Centres the image in the row: a height of 20 and an image of 16 leave 2 pixels above
            // it.
            ImageList_Draw(t.images, image, hdc, x, y + (height - cy) / 2, ILD_TRANSPARENT);
            x += cx + 2;
        }
        SIZE size{0, 0};
        GetTextExtentPoint32(hdc, shown.text.c_str(), static_cast<int>(shown.text.size()), &size);
        RECT label{x, y, x + size.cx + 4, y + height};
        // Without the focus the selection is marked only under TVS_SHOWSELALWAYS, and then in the
        // button colours.
        if (selected && (t.focus || (style & TVS_SHOWSELALWAYS)))
        {
            FillRect(hdc, &label, GetSysColorBrush(t.focus ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
            SetTextColor(hdc, GetSysColor(t.focus ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
        }
        else
        {
            SetTextColor(hdc, text);
        }
        RECT textRect{x + 2, y, label.right, y + height};
        // DT_NOPREFIX draws an ampersand as it is instead of underlining the character after it.
        DrawText(hdc, shown.text.c_str(), static_cast<int>(shown.text.size()), &textRect,
                 DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        if (selected && t.focus)
            DrawFocusRect(hdc, &label);
    }
    // The DC may belong to the caller, so its former font is put back.
    SelectObject(hdc, oldFont);
}

// Takes any row number, even a negative one; UpdateScroll brings it into range. The window is
// repainted only if the top row really moved, so scrolling on at either end does not redraw.
void Scroll(HWND hwnd, CTreeView& t, int top)
{
    const int before = t.top;
    t.top = top;
    UpdateScroll(hwnd, t);
    if (t.top != before)
        InvalidateRect(hwnd, nullptr, TRUE);
}

// Tells the parent of the key, then acts on it. The moving keys choose a target row and share the
// selection at the end; the others act at once and return.
void Key(HWND hwnd, CTreeView& t, WPARAM key)
{
    NMTVKEYDOWN nm = {};
    nm.wVKey = static_cast<WORD>(key);
    Notify(hwnd, &nm.hdr, TVN_KEYDOWN);
    // Read after the notification, because the parent may have changed the tree in it.
    const auto rows = Rows(t);
    if (rows.empty())
        return;
    // Without a caret this is -1, which the cases below turn into a start at the first row.
    int row = RowOf(rows, t.caret);
    const int page = PageRows(hwnd, t);
    const int last = static_cast<int>(rows.size()) - 1;
    int target = row;
    switch (key)
    {
    case VK_UP:
        target = row < 0 ? 0 : std::max(0, row - 1);
        break;
    case VK_DOWN:
        target = row < 0 ? 0 : std::min(last, row + 1);
        break;
    case VK_HOME:
        target = 0;
        break;
    case VK_END:
        target = last;
        break;
    case VK_PRIOR:
        target = std::max(0, row - page);
        break;
    case VK_NEXT:
        // From row 20 of 25 with a page of 10 the target is 30, held to the last row, 24.
        target = std::min(last, std::max(row, 0) + page);
        break;
    case VK_RIGHT:
        // The first press opens the item. Once it is open, ExpandItem answers false and the caret
        // moves on to the first child.
        if (t.caret && !ExpandItem(hwnd, t, t.caret, TVE_EXPAND) && (t.items[t.caret].state & TVIS_EXPANDED) &&
            !t.items[t.caret].children.empty())
            SelectCaret(hwnd, t, t.items[t.caret].children.front(), TVC_BYKEYBOARD);
        return;
    case VK_LEFT:
        // The mirror of the right arrow: an open item closes, otherwise the caret goes to the
        // parent item, if there is one.
        if (t.caret && !ExpandItem(hwnd, t, t.caret, TVE_COLLAPSE) && t.items[t.caret].parent)
            SelectCaret(hwnd, t, t.items[t.caret].parent, TVC_BYKEYBOARD);
        return;
    case VK_ADD:
        if (t.caret)
            ExpandItem(hwnd, t, t.caret, TVE_EXPAND);
        return;
    case VK_SUBTRACT:
        if (t.caret)
            ExpandItem(hwnd, t, t.caret, TVE_COLLAPSE);
        return;
    case VK_RETURN:
    {
        NMHDR header = {};
        Notify(hwnd, &header, NM_RETURN);
        return;
    }
    default:
        return;
    }
    // At the first or last row the target equals the present row and nothing is sent.
    if (target >= 0 && target != row)
        SelectCaret(hwnd, t, rows[static_cast<size_t>(target)].first, TVC_BYKEYBOARD);
}

// The handlers of the control's messages, one per message (the map below names them).
namespace TreeViewMessages
{
HTREEITEM ItemOf(LPARAM lParam)
{
    return reinterpret_cast<HTREEITEM>(lParam);
}

// The items of a whole tree go, each heard of by the parent.
void DeleteAll(HWND hwnd, CTreeView& t)
{
    // Works on a copy, as the parent is notified during the loop. The items are deleted as if with
    // their parent, so none is cut out of the root list singly; the list is cleared afterwards.
    const std::vector<uintptr_t> roots = t.roots;
    for (uintptr_t id : roots)
        DeleteItem(hwnd, t, id, true);
    t.roots.clear();
}

LRESULT OnInsertItem(HWND hwnd, UINT, WPARAM, LPARAM lParam)
{
    return lParam ? reinterpret_cast<LRESULT>(InsertItem(hwnd, Tree(hwnd), *reinterpret_cast<const TVINSERTSTRUCT*>(lParam))) : 0;
}

LRESULT OnDeleteItem(HWND hwnd, UINT, WPARAM, LPARAM lParam)
{
    CTreeView& t = Tree(hwnd);
    const HTREEITEM item = ItemOf(lParam);
    // The root handle and null both ask for the whole tree to be emptied.
    if (item == TVI_ROOT || item == nullptr)
    {
        DeleteAll(hwnd, t);
        t.top = 0;
    }
    else if (!Find(t, Id(item)))
    {
        return FALSE;
    }
    else
    {
        DeleteItem(hwnd, t, Id(item));
    }
    Changed(hwnd, t);
    return TRUE;
}

// The answer tells that the item exists, not that it changed: an item already in that state, or a
// refusal by the parent, still gives TRUE.
LRESULT OnExpand(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam)
{
    CTreeView& t = Tree(hwnd);
    const uintptr_t id = Id(ItemOf(lParam));
    if (!Find(t, id))
        return FALSE;
    ExpandItem(hwnd, t, id, static_cast<UINT>(wParam));
    return TRUE;
}

LRESULT OnGetNextItem(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam)
{
    return static_cast<LRESULT>(NextItem(hwnd, Tree(hwnd), static_cast<UINT>(wParam), Id(ItemOf(lParam))));
}

LRESULT OnSelectItem(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam)
{
    CTreeView& t = Tree(hwnd);
    const uintptr_t id = Id(ItemOf(lParam));
    if (wParam == TVGN_CARET)
        return SelectCaret(hwnd, t, id, TVC_UNKNOWN);
    if (wParam == TVGN_FIRSTVISIBLE)
    {
        if (!EnsureVisible(hwnd, t, id))
            return FALSE;
        // Making the item visible has opened its ancestors, so it has a row now. Near the end of
        // the list the clamping can leave it below the top: row 28 of 30 with a page of 10 gives a
        // top row of 20.
        Scroll(hwnd, t, RowOf(Rows(t), id));
        return TRUE;
    }
    // As no drop highlight is kept, clearing it is the one such request that succeeds.
    return wParam == TVGN_DROPHILITE && id == 0;
}

LRESULT OnEnsureVisible(HWND hwnd, UINT, WPARAM, LPARAM lParam)
{
    return EnsureVisible(hwnd, Tree(hwnd), Id(ItemOf(lParam)));
}

LRESULT OnSetItem(HWND hwnd, UINT, WPARAM, LPARAM lParam)
{
    CTreeView& t = Tree(hwnd);
    auto* item = reinterpret_cast<TVITEM*>(lParam);
    CTreeItem* it = item ? Find(t, Id(item->hItem)) : nullptr;
    if (!it)
        return FALSE;
    if (item->mask & TVIF_TEXT)
    {
        it->textCallback = item->pszText == LPSTR_TEXTCALLBACK;
        // A callback or null text empties the stored one, so no old text is left behind.
        it->text = it->textCallback || !item->pszText ? std::u16string() : std::u16string(item->pszText);
    }
    if (item->mask & TVIF_IMAGE)
        it->image = item->iImage;
    if (item->mask & TVIF_SELECTEDIMAGE)
        it->selectedImage = item->iSelectedImage;
    if (item->mask & TVIF_CHILDREN)
        it->cChildren = item->cChildren;
    if (item->mask & TVIF_PARAM)
        it->param = item->lParam;
    if (item->mask & TVIF_STATE)
    {
        // Bits outside the mask keep their value, and a bit in the mask but not in the state is
        // cleared. The selected bit is left out because it must match the caret.
        const UINT mask = item->stateMask & ~static_cast<UINT>(TVIS_SELECTED);
        it->state = (it->state & ~mask) | (item->state & mask);
    }
    Changed(hwnd, t);
    return TRUE;
}

LRESULT OnGetItem(HWND hwnd, UINT, WPARAM, LPARAM lParam)
{
    CTreeView& t = Tree(hwnd);
    auto* item = reinterpret_cast<TVITEM*>(lParam);
    if (!item || !Find(t, Id(item->hItem)))
        return FALSE;
    const uintptr_t id = Id(item->hItem);
    const UINT mask = item->mask;
    // The parent is asked only if one of the displayed values is wanted, so reading just the
    // lParam or the state sends no notification.
    const CShown shown = (mask & (TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN)) ? Shown(hwnd, t, id) : CShown();
    const CTreeItem* it = Find(t, id);   // the parent, giving the values, may have changed the tree
    if (!it)
        return FALSE;
    if ((mask & TVIF_TEXT) && item->pszText && item->cchTextMax > 0)
    {
        // Leaves room for the closing zero: with cchTextMax 5, "Folder" is copied as "Fold" and a
        // zero.
        const size_t n = std::min<size_t>(shown.text.size(), static_cast<size_t>(item->cchTextMax) - 1);
        std::copy(shown.text.begin(), shown.text.begin() + static_cast<ptrdiff_t>(n), item->pszText);
        item->pszText[n] = 0;
    }
    if (mask & TVIF_IMAGE)
        item->iImage = shown.image;
    if (mask & TVIF_SELECTEDIMAGE)
        item->iSelectedImage = shown.selectedImage;
    if (mask & TVIF_CHILDREN)
        item->cChildren = shown.cChildren;
    if (mask & TVIF_PARAM)
        item->lParam = it->param;
    if (mask & TVIF_STATE)
        item->state = it->state & item->stateMask;
    return TRUE;
}

LRESULT OnGetItemState(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam)
{
    CTreeItem* it = Find(Tree(hwnd), Id(reinterpret_cast<HTREEITEM>(wParam)));
    return it ? static_cast<LRESULT>(it->state & static_cast<UINT>(lParam)) : 0;
}

LRESULT OnGetCount(HWND hwnd, UINT, WPARAM, LPARAM)
{
    // Counts all items, including those hidden under collapsed ones.
    return static_cast<LRESULT>(Tree(hwnd).items.size());
}

LRESULT OnGetVisibleCount(HWND hwnd, UINT, WPARAM, LPARAM)
{
    // The number of whole rows the window has room for, even if the tree has fewer.
    return PageRows(hwnd, Tree(hwnd));
}

LRESULT OnGetIndent(HWND hwnd, UINT, WPARAM, LPARAM)
{
    return Tree(hwnd).indent;
}

LRESULT OnSetIndent(HWND hwnd, UINT, WPARAM wParam, LPARAM)
{
    CTreeView& t = Tree(hwnd);
    // Holds each level to at least 4 pixels, so that zero or a negative value cannot fold the
    // levels together or turn the indent around.
    t.indent = std::max(static_cast<int>(wParam), 4);
    Changed(hwnd, t);
    return 0;
}

LRESULT OnGetImageList(HWND hwnd, UINT, WPARAM wParam, LPARAM)
{
    return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? Tree(hwnd).stateImages : Tree(hwnd).images);
}

LRESULT OnSetImageList(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam)
{
    CTreeView& t = Tree(hwnd);
    HIMAGELIST& slot = wParam == TVSIL_STATE ? t.stateImages : t.images;
    // The list before goes back to the caller and is not destroyed here; the control does not own
    // its image lists.
    HIMAGELIST old = slot;
    slot = reinterpret_cast<HIMAGELIST>(lParam);
    // The image height is part of the measured row height.
    t.measuredHeight = 0;
    Changed(hwnd, t);
    return reinterpret_cast<LRESULT>(old);
}

// A colour set: the control repaints and answers the colour before.
LRESULT SetColour(HWND hwnd, COLORREF& slot, LPARAM colour)
{
    // The slot refers to a field in the window's own state, which lets one function serve all
    // three colours. The answer may be the marker for the system colour.
    const COLORREF old = slot;
    slot = static_cast<COLORREF>(colour);
    InvalidateRect(hwnd, nullptr, TRUE);
    return static_cast<LRESULT>(old);
}

LRESULT OnSetLineColor(HWND hwnd, UINT, WPARAM, LPARAM lParam)
{
    return SetColour(hwnd, Tree(hwnd).lineColour, lParam);
}

LRESULT OnGetLineColor(HWND hwnd, UINT, WPARAM, LPARAM)
{
    return static_cast<LRESULT>(Tree(hwnd).lineColour);
}

LRESULT OnSetBkColor(HWND hwnd, UINT, WPARAM, LPARAM lParam)
{
    return SetColour(hwnd, Tree(hwnd).bkColour, lParam);
}

LRESULT OnGetBkColor(HWND hwnd, UINT, WPARAM, LPARAM)
{
    return static_cast<LRESULT>(Tree(hwnd).bkColour);
}

LRESULT OnSetTextColor(HWND hwnd, UINT, WPARAM, LPARAM lParam)
{
    return SetColour(hwnd, Tree(hwnd).textColour, lParam);
}

LRESULT OnGetTextColor(HWND hwnd, UINT, WPARAM, LPARAM)
{
    return static_cast<LRESULT>(Tree(hwnd).textColour);
}

LRESULT OnSetItemHeight(HWND hwnd, UINT, WPARAM wParam, LPARAM)
{
    CTreeView& t = Tree(hwnd);
    // Read before the change, as the caller is given the height in effect until now, measured if
    // need be.
    const int old = ItemHeight(hwnd, t);
    // The low word is tested as a signed number, so -1 or 0 goes back to the height measured from
    // font and images, while 24 sets 24.
    t.itemHeight = static_cast<int>(static_cast<short>(wParam)) > 0 ? static_cast<int>(wParam) : 0;
    Changed(hwnd, t);
    return old;
}

LRESULT OnGetItemHeight(HWND hwnd, UINT, WPARAM, LPARAM)
{
    return ItemHeight(hwnd, Tree(hwnd));
}

// wParam: only the label (after the image), else the whole row.
LRESULT OnGetItemRect(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam)
{
    CTreeView& t = Tree(hwnd);
    auto* rect = reinterpret_cast<RECT*>(lParam);
    if (!rect)
        return FALSE;
    // The caller passes the item's handle in the first bytes of the rectangle that receives the
    // answer, so it must be read before the rectangle is written.
    const uintptr_t id = Id(*reinterpret_cast<HTREEITEM*>(lParam));
    const auto rows = Rows(t);
    const int row = RowOf(rows, id);
    if (row < 0)
        return FALSE;
    RECT rc;
    GetClientRect(hwnd, &rc);
    const int height = ItemHeight(hwnd, t);
    // Negative for a row scrolled off above: row 2 with top 5 and a height of 18 gives -54. A row
    // below the window likewise gets a place outside the client area.
    const int y = (row - t.top) * height;
    *rect = RECT{rc.left, y, rc.right, y + height};
    if (wParam)
    {
        // Follows the layout in Paint: the indent, then the image and its gap, then the label.
        rect->left = Indent(hwnd, t, rows[static_cast<size_t>(row)].second);
        if (t.images)
        {
            int cx = 0;
            int cy = 0;
            ImageList_GetIconSize(t.images, &cx, &cy);
            rect->left += cx + 2;
        }
        rect->right = rect->left + LabelWidth(hwnd, t, id);
    }
    return TRUE;
}

LRESULT OnHitTest(HWND hwnd, UINT, WPARAM, LPARAM lParam)
{
    auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
    if (!info)
        return 0;
    info->hItem = Handle(HitTest(hwnd, Tree(hwnd), info->pt, &info->flags));
    return reinterpret_cast<LRESULT>(info->hItem);
}

// The parent's children (the roots for 0) put in order: by the compare function given, else
// by their texts.
LRESULT SortChildren(HWND hwnd, CTreeView& t, uintptr_t parent, PFNTVCOMPARE compare, LPARAM sortParam)
{
    if (parent && !Find(t, parent))
        return FALSE;
    // A copy is sorted, so the real list stays whole while the compare function or the parent's
    // answers run.
    std::vector<uintptr_t> order = Siblings(t, parent);
    if (compare)
    {
        std::stable_sort(order.begin(), order.end(), [&](uintptr_t a, uintptr_t b) {
            // The compare function gets the items' lParam values, not their handles. Items it
            // calls equal keep their order, as the sort is stable.
            return compare(t.items[a].param, t.items[b].param, sortParam) < 0;
        });
    }
    else
    {
        // All texts are fetched before sorting, so the parent is asked once for each item and the
        // comparisons cannot see a text change halfway.
        std::vector<std::pair<std::u16string, uintptr_t>> keyed;
        for (uintptr_t id : order)
            keyed.emplace_back(Shown(hwnd, t, id).text, id);
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < keyed.size(); ++i)
            order[i] = keyed[i].second;
    }
    // The parent item may have been deleted during the callbacks; storing the order then would add
    // a blank item.
    if (!parent || Find(t, parent))
        Siblings(t, parent) = order;
    // Sorting keeps the number of rows, so the scroll range needs no update.
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

LRESULT OnSortChildrenCB(HWND hwnd, UINT, WPARAM, LPARAM lParam)
{
    CTreeView& t = Tree(hwnd);
    auto* sort = reinterpret_cast<const TVSORTCB*>(lParam);
    // A missing compare function is refused here, since SortChildren would take null as a wish to
    // sort by text.
    if (!sort || !sort->lpfnCompare)
        return FALSE;
    const uintptr_t parent = (sort->hParent == TVI_ROOT || !sort->hParent) ? 0 : Id(sort->hParent);
    return SortChildren(hwnd, t, parent, sort->lpfnCompare, sort->lParam);
}

LRESULT OnSortChildren(HWND hwnd, UINT, WPARAM, LPARAM lParam)
{
    CTreeView& t = Tree(hwnd);
    const HTREEITEM item = ItemOf(lParam);
    return SortChildren(hwnd, t, (item == TVI_ROOT || !item) ? 0 : Id(item), nullptr, 0);
}

LRESULT OnSetFont(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam)
{
    CTreeView& t = Tree(hwnd);
    t.font = reinterpret_cast<HFONT>(wParam);
    // The row height came from the old font and is measured again when next needed.
    t.measuredHeight = 0;
    // A non-zero lParam is the sender's request to redraw at once.
    if (lParam)
        Changed(hwnd, t);
    return 0;
}

LRESULT OnGetFont(HWND hwnd, UINT, WPARAM, LPARAM)
{
    return reinterpret_cast<LRESULT>(Tree(hwnd).font);
}

LRESULT OnSize(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A new height changes how many rows fit, and with it the scroll bar and perhaps the top row.
    UpdateScroll(hwnd, Tree(hwnd));
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// A press of a button on a row: the caret goes to the item pressed (with the left button).
// Answers the item pressed and what of it the press hit.
uintptr_t PressItem(HWND hwnd, CTreeView& t, LPARAM lParam, UINT* flags)
{
    // Taking the focus can notify the parent through FocusChanged, so it comes first and the hit
    // test sees the tree as it is afterwards.
    SetFocus(hwnd);
    // Read as signed values, since a position can be negative when the mouse is left of or above
    // the window.
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return HitTest(hwnd, t, p, flags);
}

// A left press on the button expands or collapses; elsewhere on the row the item becomes the
// caret. Answers whether the press was taken by the button.
bool LeftPress(HWND hwnd, CTreeView& t, uintptr_t id, UINT flags)
{
    if (id && (flags & TVHT_ONITEMBUTTON))
    {
        ExpandItem(hwnd, t, id, TVE_TOGGLE);
        return true;
    }
    // The whole row selects, including the indent and the space right of the label; only the
    // button is handled apart.
    if (id && (flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT)))
        SelectCaret(hwnd, t, id, TVC_BYMOUSE);
    return false;
}

LRESULT OnLButtonDown(HWND hwnd, UINT, WPARAM, LPARAM lParam)
{
    CTreeView& t = Tree(hwnd);
    UINT flags = 0;
    const uintptr_t id = PressItem(hwnd, t, lParam, &flags);
    // A press on the button ends here: it arms no drag and sends no NM_CLICK.
    if (LeftPress(hwnd, t, id, flags))
        return 0;
    // Only the image and the label arm a drag. A press elsewhere on the row selects without
    // arming.
    t.pressItem = id && (flags & TVHT_ONITEM) ? id : 0;
    t.pressPoint = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    NMHDR header = {};
    Notify(hwnd, &header, NM_CLICK);
    // A press on an item holds the mouse until the release or the drag's start, so that a
    // pointer leaving the tree on its first move still starts a drag.
    if (t.pressItem && IsWindow(hwnd) && GetCapture() == nullptr)
        SetCapture(hwnd);
    return 0;
}

LRESULT OnLButtonDblClk(HWND hwnd, UINT, WPARAM, LPARAM lParam)
{
    CTreeView& t = Tree(hwnd);
    UINT flags = 0;
    const uintptr_t id = PressItem(hwnd, t, lParam, &flags);
    if (LeftPress(hwnd, t, id, flags))
        return 0;
    // A double click never starts a drag.
    t.pressItem = 0;
    t.pressPoint = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    NMHDR header = {};
    // The parent can keep the item from toggling by answering non-zero.
    if (!Notify(hwnd, &header, NM_DBLCLK) && id && (flags & TVHT_ONITEM))
        ExpandItem(hwnd, t, id, TVE_TOGGLE);
    return 0;
}

LRESULT OnRButtonDown(HWND hwnd, UINT, WPARAM, LPARAM lParam)
{
    UINT flags = 0;
    // Takes the focus but leaves the caret where it is; the item hit is not used here.
    PressItem(hwnd, Tree(hwnd), lParam, &flags);
    NMHDR header = {};
    Notify(hwnd, &header, NM_RCLICK);
    return 0;
}

// With the left button held past the drag distance from the press, the parent hears
// TVN_BEGINDRAG for the item pressed.
LRESULT OnMouseMove(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CTreeView& t = Tree(hwnd);
    if (!t.pressItem)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    // The button was released without this window hearing of it, so the press is over.
    if (!(wParam & MK_LBUTTON))
    {
        EndPress(hwnd, t);
        return 0;
    }
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // The move must exceed the limit in one direction at least: with a drag width of 4, moving 4
    // pixels sideways does nothing and 5 starts the drag.
    if (std::abs(p.x - t.pressPoint.x) <= GetSystemMetrics(SM_CXDRAG) && std::abs(p.y - t.pressPoint.y) <= GetSystemMetrics(SM_CYDRAG))
        return 0;
    // Kept aside because EndPress clears it. The press ends before the notification, so
    // TVN_BEGINDRAG is sent once and the parent can capture the mouse for its own drag.
    const uintptr_t id = t.pressItem;
    EndPress(hwnd, t);
    // The item may have been deleted since it was pressed.
    if (!Find(t, id))
        return 0;
    NMTREEVIEW nm = {};
    FillItem(t, id, nm.itemNew);
    nm.ptDrag = t.pressPoint;
    Notify(hwnd, &nm.hdr, TVN_BEGINDRAG);
    return 0;
}

LRESULT OnLButtonUp(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    EndPress(hwnd, Tree(hwnd));
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT OnCaptureChanged(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Another window took the mouse: the press no longer starts a drag.
    if (reinterpret_cast<HWND>(lParam) != hwnd)
        Tree(hwnd).pressItem = 0;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT OnKeyDown(HWND hwnd, UINT, WPARAM wParam, LPARAM)
{
    Key(hwnd, Tree(hwnd), wParam);
    return 0;
}

LRESULT OnGetDlgCode(HWND, UINT, WPARAM, LPARAM)
{
    // Asks a dialog to leave the arrow keys and characters to the tree instead of moving the focus
    // with them.
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
}

// The first row shown after a scroll bar's request.
int ScrolledTop(CTreeView& t, int page, WPARAM request)
{
    // The results may lie outside the rows; Scroll corrects them. SB_BOTTOM, for one, answers the
    // number of rows, which is brought back to the start of the last full page.
    switch (LOWORD(request))
    {
    case SB_LINEUP: return t.top - 1;
    case SB_LINEDOWN: return t.top + 1;
    case SB_PAGEUP: return t.top - page;
    case SB_PAGEDOWN: return t.top + page;
    case SB_TOP: return 0;
    case SB_BOTTOM: return static_cast<int>(Rows(t).size());
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: return static_cast<int>(static_cast<short>(HIWORD(request)));
    default: return t.top;
    }
}

LRESULT OnVScroll(HWND hwnd, UINT, WPARAM wParam, LPARAM)
{
    CTreeView& t = Tree(hwnd);
    const int page = PageRows(hwnd, t);
    Scroll(hwnd, t, ScrolledTop(t, page, wParam));
    return 0;
}

LRESULT OnMouseWheel(HWND hwnd, UINT, WPARAM wParam, LPARAM)
{
    CTreeView& t = Tree(hwnd);
    // Three rows for each notch. Turning the wheel forward gives a positive delta and moves
    // towards the top: 240 goes 6 rows up, -120 goes 3 down.
    Scroll(hwnd, t, t.top - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3);
    return 0;
}

void FocusChanged(HWND hwnd, bool focus)
{
    Tree(hwnd).focus = focus;
    // The selection's colours and the focus rectangle depend on the focus.
    InvalidateRect(hwnd, nullptr, TRUE);
    NMHDR header = {};
    Notify(hwnd, &header, focus ? NM_SETFOCUS : NM_KILLFOCUS);
}

LRESULT OnSetFocus(HWND hwnd, UINT, WPARAM, LPARAM)
{
    FocusChanged(hwnd, true);
    return 0;
}

LRESULT OnKillFocus(HWND hwnd, UINT, WPARAM, LPARAM)
{
    FocusChanged(hwnd, false);
    return 0;
}

LRESULT OnEraseBkgnd(HWND, UINT, WPARAM, LPARAM)
{
    // Claims the background as erased. Paint fills the whole client area itself, and erasing it
    // first would make it flicker.
    return 1;
}

// WM_PAINT and WM_PRINTCLIENT (whose wParam is the DC to paint on).
LRESULT OnPaint(HWND hwnd, UINT, WPARAM wParam, LPARAM)
{
    Paint(hwnd, Tree(hwnd), wParam);
    return 0;
}

LRESULT OnDestroy(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The parent hears of every item before the window goes.
    DeleteAll(hwnd, Tree(hwnd));
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT OnNcDestroy(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    {
        // The lock is held just for the erase and let go before DefWindowProc runs. The erase
        // frees the window's state, so no reference obtained from Tree may be used after it.
        CUiLockGuard lock(UiLock());
        TreeViews().erase(reinterpret_cast<uintptr_t>(hwnd));
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// A handler is reached only through its entry here, so a new message needs both a function above
// and a line in this table. WM_PAINT and WM_PRINTCLIENT share one handler.
constexpr auto kMap = UiMessageMap<WNDPROC>({
    {TVM_INSERTITEM, OnInsertItem},
    {TVM_DELETEITEM, OnDeleteItem},
    {TVM_EXPAND, OnExpand},
    {TVM_GETNEXTITEM, OnGetNextItem},
    {TVM_SELECTITEM, OnSelectItem},
    {TVM_ENSUREVISIBLE, OnEnsureVisible},
    {TVM_GETITEM, OnGetItem},
    {TVM_SETITEM, OnSetItem},
    {TVM_GETITEMSTATE, OnGetItemState},
    {TVM_GETCOUNT, OnGetCount},
    {TVM_GETVISIBLECOUNT, OnGetVisibleCount},
    {TVM_GETINDENT, OnGetIndent},
    {TVM_SETINDENT, OnSetIndent},
    {TVM_GETIMAGELIST, OnGetImageList},
    {TVM_SETIMAGELIST, OnSetImageList},
    {TVM_SETLINECOLOR, OnSetLineColor},
    {TVM_GETLINECOLOR, OnGetLineColor},
    {TVM_SETBKCOLOR, OnSetBkColor},
    {TVM_GETBKCOLOR, OnGetBkColor},
    {TVM_SETTEXTCOLOR, OnSetTextColor},
    {TVM_GETTEXTCOLOR, OnGetTextColor},
    {TVM_SETITEMHEIGHT, OnSetItemHeight},
    {TVM_GETITEMHEIGHT, OnGetItemHeight},
    {TVM_GETITEMRECT, OnGetItemRect},
    {TVM_HITTEST, OnHitTest},
    {TVM_SORTCHILDRENCB, OnSortChildrenCB},
    {TVM_SORTCHILDREN, OnSortChildren},
    {WM_SETFONT, OnSetFont},
    {WM_GETFONT, OnGetFont},
    {WM_SIZE, OnSize},
    {WM_LBUTTONDOWN, OnLButtonDown},
    {WM_LBUTTONDBLCLK, OnLButtonDblClk},
    {WM_RBUTTONDOWN, OnRButtonDown},
    {WM_MOUSEMOVE, OnMouseMove},
    {WM_LBUTTONUP, OnLButtonUp},
    {WM_CAPTURECHANGED, OnCaptureChanged},
    {WM_KEYDOWN, OnKeyDown},
    {WM_GETDLGCODE, OnGetDlgCode},
    {WM_VSCROLL, OnVScroll},
    {WM_MOUSEWHEEL, OnMouseWheel},
    {WM_SETFOCUS, OnSetFocus},
    {WM_KILLFOCUS, OnKillFocus},
    {WM_ERASEBKGND, OnEraseBkgnd},
    {WM_PAINT, OnPaint},
    {WM_PRINTCLIENT, OnPaint},
    {WM_DESTROY, OnDestroy},
    {WM_NCDESTROY, OnNcDestroy},
});
}  // namespace TreeViewMessages
}  // namespace

// The window procedure to register for the control's class, which is why it stands outside the
// unnamed namespace. It holds no logic of its own and passes DefWindowProc along to the dispatch.
LRESULT CALLBACK UiTreeViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return TreeViewMessages::kMap.Dispatch(DefWindowProc, hwnd, msg, wParam, lParam);
}
