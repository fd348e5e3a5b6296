// The tree view driven as its users drive it: items inserted, found and deleted, values by
// callback, expansion and selection the parent may refuse, keys, clicks, scrolling and sorting.

#include "TreeViewApi.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace
{
class TreeViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CMessageLog::Get().Clear();
        m_parent = CreateTestWindow(WS_POPUP | WS_VISIBLE, 0, 0, 400, 300);
        ASSERT_NE(nullptr, m_parent);
        // The parent answers the tree's questions and records what it heard.
        CMessageLog::Get().handler = [this](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
            if (msg != WM_NOTIFY)
                return false;
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header->hwndFrom != m_tree)
                return false;
            *result = 0;
            if (header->code == TVN_GETDISPINFO)
            {
                auto* info = reinterpret_cast<NMTVDISPINFO*>(lParam);
                const std::u16string text = u"item " + std::u16string(1, static_cast<char16_t>(u'0' + info->item.lParam % 10));
                if (info->item.mask & TVIF_TEXT)
                {
                    std::copy(text.begin(), text.end(), info->item.pszText);
                    info->item.pszText[text.size()] = 0;
                }
                if (info->item.mask & TVIF_IMAGE)
                    info->item.iImage = static_cast<int>(info->item.lParam);
                if (info->item.mask & TVIF_SELECTEDIMAGE)
                    info->item.iSelectedImage = static_cast<int>(info->item.lParam) + 1;
                if (info->item.mask & TVIF_CHILDREN)
                    info->item.cChildren = info->item.lParam >= 5 ? 1 : 0;
                return true;
            }
            // Only the notifications about an item carry one (NMTREEVIEW); the focus, click and key
            // notifications carry less, and are heard with 0.
            auto* nm = reinterpret_cast<NMTREEVIEW*>(lParam);
            switch (header->code)
            {
            case TVN_DELETEITEM:
                heard.push_back({header->code, nm->itemOld.lParam});
                break;
            case TVN_SELCHANGING:
            case TVN_SELCHANGED:
            case TVN_ITEMEXPANDING:
            case TVN_ITEMEXPANDED:
            case TVN_BEGINDRAG:
                heard.push_back({header->code, nm->itemNew.lParam});
                break;
            default:
                heard.push_back({header->code, 0});
                break;
            }
            if (header->code == TVN_ITEMEXPANDING)
            {
                *result = refuseExpand;
                if (!refuseExpand && onExpanding)
                    onExpanding(nm->itemNew.hItem);
            }
            if (header->code == TVN_SELCHANGING)
                *result = refuseSelect;
            return true;
        };
        m_tree = CreateWindowEx(0, WC_TREEVIEW, u"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
                                0, 0, 200, 100, m_parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(40)), nullptr, nullptr);
        ASSERT_NE(nullptr, m_tree);
    }
    void TearDown() override
    {
        CMessageLog::Get().handler = nullptr;
        DestroyWindow(m_parent);
        Pump();
    }

    HTREEITEM Insert(const char16_t* text, LPARAM data, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST, int children = 0)
    {
        TVINSERTSTRUCT insert = {};
        insert.hParent = parent;
        insert.hInsertAfter = after;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        insert.item.pszText = text ? const_cast<LPWSTR>(text) : LPSTR_TEXTCALLBACK;
        insert.item.iImage = text ? 0 : I_IMAGECALLBACK;
        insert.item.iSelectedImage = text ? 0 : I_IMAGECALLBACK;
        insert.item.cChildren = text ? children : I_CHILDRENCALLBACK;
        insert.item.lParam = data;
        return reinterpret_cast<HTREEITEM>(SendMessage(m_tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&insert)));
    }
    HTREEITEM Next(HTREEITEM item, UINT code)
    {
        return reinterpret_cast<HTREEITEM>(SendMessage(m_tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    LPARAM Data(HTREEITEM item)
    {
        TVITEM tv = {};
        tv.mask = TVIF_PARAM | TVIF_HANDLE;
        tv.hItem = item;
        return SendMessage(m_tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&tv)) ? tv.lParam : -1;
    }
    // The data of the items under a parent, in order.
    std::vector<LPARAM> Children(HTREEITEM parent)
    {
        std::vector<LPARAM> data;
        for (HTREEITEM item = parent == TVI_ROOT ? Next(nullptr, TVGN_ROOT) : Next(parent, TVGN_CHILD); item; item = Next(item, TVGN_NEXT))
            data.push_back(Data(item));
        return data;
    }
    bool Expanded(HTREEITEM item)
    {
        return (SendMessage(m_tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    }
    HTREEITEM Caret() { return Next(nullptr, TVGN_CARET); }
    RECT ItemRect(HTREEITEM item, BOOL textOnly)
    {
        RECT rect;
        *reinterpret_cast<HTREEITEM*>(&rect) = item;
        EXPECT_TRUE(SendMessage(m_tree, TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(&rect)));
        return rect;
    }

    HWND m_parent = nullptr;
    HWND m_tree = nullptr;
    std::vector<std::pair<UINT, LPARAM>> heard;
    bool refuseExpand = false;
    bool refuseSelect = false;
    std::function<void(HTREEITEM)> onExpanding;
};
}  // namespace

TEST_F(TreeViewTest, ItemsAreInsertedWhereAskedAndDeletedWithTheirChildren)
{
    HTREEITEM a = Insert(u"a", 1);
    HTREEITEM c = Insert(u"c", 3);
    Insert(u"b", 2, TVI_ROOT, a);
    Insert(u"bb", 4, TVI_ROOT, TVI_SORT);
    Insert(u"z", 0, TVI_ROOT, TVI_FIRST);
    EXPECT_EQ((std::vector<LPARAM>{0, 1, 2, 4, 3}), Children(TVI_ROOT));
    HTREEITEM a1 = Insert(u"a1", 11, a);
    Insert(u"a2", 12, a);
    Insert(u"a11", 111, a1);
    EXPECT_EQ((std::vector<LPARAM>{11, 12}), Children(a));
    EXPECT_EQ(a, Next(a1, TVGN_PARENT));
    EXPECT_EQ(nullptr, Next(a, TVGN_PARENT));
    EXPECT_EQ(4, Data(Next(c, TVGN_PREVIOUS)));
    EXPECT_EQ(nullptr, Next(c, TVGN_NEXT));
    EXPECT_EQ(8, SendMessage(m_tree, TVM_GETCOUNT, 0, 0));
    EXPECT_EQ(nullptr, Insert(u"orphan", 9, reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(9999))));

    WCHAR text[8] = {};
    TVITEM read = {};
    read.mask = TVIF_TEXT | TVIF_HANDLE;
    read.hItem = a1;
    read.pszText = text;
    read.cchTextMax = 2;   // cut to the buffer
    ASSERT_TRUE(SendMessage(m_tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&read)));
    EXPECT_EQ(std::u16string(u"a"), std::u16string(text));

    // The caret on a deleted item goes; the parent hears of every item, children first.
    ASSERT_TRUE(SendMessage(m_tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a1)));
    heard.clear();
    EXPECT_TRUE(SendMessage(m_tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a)));
    EXPECT_EQ((std::vector<std::pair<UINT, LPARAM>>{{TVN_DELETEITEM, 111}, {TVN_DELETEITEM, 11}, {TVN_DELETEITEM, 12}, {TVN_DELETEITEM, 1}}),
              heard);
    EXPECT_EQ(nullptr, Caret());
    EXPECT_EQ(-1, Data(a1));   // the handle is not reused
    EXPECT_FALSE(SendMessage(m_tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a)));
    EXPECT_TRUE(SendMessage(m_tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
    EXPECT_EQ(0, SendMessage(m_tree, TVM_GETCOUNT, 0, 0));
}

TEST_F(TreeViewTest, CallbacksAskTheParentAndExpansionMayBeRefused)
{
    HTREEITEM folder = Insert(nullptr, 5);
    HTREEITEM leaf = Insert(nullptr, 2);
    WCHAR text[32] = {};
    TVITEM read = {};
    read.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_HANDLE;
    read.hItem = folder;
    read.pszText = text;
    read.cchTextMax = 32;
    ASSERT_TRUE(SendMessage(m_tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&read)));
    EXPECT_EQ(std::u16string(u"item 5"), std::u16string(text));
    EXPECT_EQ(5, read.iImage);
    EXPECT_EQ(6, read.iSelectedImage);
    EXPECT_EQ(1, read.cChildren);

    // Refused, then accepted: the parent fills the folder while it is asked.
    refuseExpand = true;
    SendMessage(m_tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder));
    EXPECT_FALSE(Expanded(folder));
    refuseExpand = false;
    onExpanding = [&](HTREEITEM item) { Insert(u"inside", 50, item); };
    heard.clear();
    SendMessage(m_tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder));
    EXPECT_TRUE(Expanded(folder));
    EXPECT_EQ((std::vector<std::pair<UINT, LPARAM>>{{TVN_ITEMEXPANDING, 5}, {TVN_ITEMEXPANDED, 5}}), heard);
    EXPECT_EQ((std::vector<LPARAM>{50}), Children(folder));
    // An item with no children and no button does not expand.
    heard.clear();
    SendMessage(m_tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(leaf));
    EXPECT_FALSE(Expanded(leaf));
    EXPECT_TRUE(heard.empty());

    // A collapse hiding the caret moves it up to the folder.
    HTREEITEM inside = Next(folder, TVGN_CHILD);
    ASSERT_TRUE(SendMessage(m_tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(inside)));
    SendMessage(m_tree, TVM_EXPAND, TVE_TOGGLE, reinterpret_cast<LPARAM>(folder));
    EXPECT_FALSE(Expanded(folder));
    EXPECT_EQ(folder, Caret());
}

TEST_F(TreeViewTest, KeysAndClicksMoveTheCaretAndOpenFolders)
{
    HTREEITEM first = Insert(u"first", 1, TVI_ROOT, TVI_LAST, 1);
    HTREEITEM second = Insert(u"second", 2);
    onExpanding = [&](HTREEITEM item) {
        if (!Next(item, TVGN_CHILD))
            Insert(u"child", 10, item);
    };
    SetFocus(m_tree);
    Press(VK_DOWN);
    EXPECT_EQ(first, Caret());
    Press(VK_DOWN);
    EXPECT_EQ(second, Caret());
    refuseSelect = true;
    Press(VK_UP);
    EXPECT_EQ(second, Caret());
    refuseSelect = false;
    Press(VK_UP);
    EXPECT_EQ(first, Caret());
    Press(VK_RIGHT);   // opens
    EXPECT_TRUE(Expanded(first));
    Press(VK_RIGHT);   // goes in
    EXPECT_EQ(10, Data(Caret()));
    Press(VK_LEFT);    // goes up
    EXPECT_EQ(first, Caret());
    Press(VK_LEFT);    // closes
    EXPECT_FALSE(Expanded(first));
    Press(VK_END);
    EXPECT_EQ(second, Caret());

    // A click on the button toggles; on the label selects; a double click toggles.
    const RECT row = ItemRect(first, FALSE);
    const RECT label = ItemRect(first, TRUE);
    const int y = (row.top + row.bottom) / 2;
    TVHITTESTINFO hit = {};
    hit.pt = POINT{label.left - 19 / 2 - 2, y};
    EXPECT_EQ(first, reinterpret_cast<HTREEITEM>(SendMessage(m_tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))));
    EXPECT_EQ(static_cast<UINT>(TVHT_ONITEMBUTTON), hit.flags);
    HeadlessMouseInputAt(m_tree, WM_LBUTTONDOWN, hit.pt.x, y, 0);
    HeadlessMouseInputAt(m_tree, WM_LBUTTONUP, hit.pt.x, y, 0);
    Pump();
    EXPECT_TRUE(Expanded(first));
    EXPECT_EQ(second, Caret());
    HeadlessMouseInputAt(m_tree, WM_LBUTTONDOWN, label.left + 3, y, 0);
    HeadlessMouseInputAt(m_tree, WM_LBUTTONUP, label.left + 3, y, 0);
    HeadlessMouseInputAt(m_tree, WM_LBUTTONDBLCLK, label.left + 3, y, 0);
    HeadlessMouseInputAt(m_tree, WM_LBUTTONUP, label.left + 3, y, 0);
    Pump();
    EXPECT_EQ(first, Caret());
    EXPECT_FALSE(Expanded(first));

    // The caret's label is drawn in the highlight colour while the tree has the focus.
    HeadlessPumpMessages();
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), HeadlessGetPixel(m_tree, label.right - 2, y));
}

TEST_F(TreeViewTest, RowsScrollAndTheFirstVisibleItemCanBeSet)
{
    std::vector<HTREEITEM> items;
    for (int i = 0; i < 40; ++i)
        items.push_back(Insert(u"row", i));
    const int height = static_cast<int>(SendMessage(m_tree, TVM_GETITEMHEIGHT, 0, 0));
    const int page = static_cast<int>(SendMessage(m_tree, TVM_GETVISIBLECOUNT, 0, 0));
    EXPECT_EQ(100 / height, page);
    SCROLLINFO si = {};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(m_tree, SB_VERT, &si));
    EXPECT_EQ(39, si.nMax);
    EXPECT_EQ(static_cast<UINT>(page), si.nPage);

    ASSERT_TRUE(SendMessage(m_tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(items[10])));
    EXPECT_EQ(items[10], Next(nullptr, TVGN_FIRSTVISIBLE));
    EXPECT_EQ(0, ItemRect(items[10], FALSE).top);
    SendMessage(m_tree, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(items[11], Next(nullptr, TVGN_FIRSTVISIBLE));
    // The last rows cannot scroll above the bottom.
    SendMessage(m_tree, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(items[static_cast<size_t>(40 - page)], Next(nullptr, TVGN_FIRSTVISIBLE));
    // Making an item the caret brings it into view.
    ASSERT_TRUE(SendMessage(m_tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(items[2])));
    EXPECT_EQ(items[2], Next(nullptr, TVGN_FIRSTVISIBLE));
    TVHITTESTINFO hit = {};
    hit.pt = POINT{5, height + 1};
    EXPECT_EQ(items[3], reinterpret_cast<HTREEITEM>(SendMessage(m_tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))));
    hit.pt = POINT{5, 150};
    EXPECT_EQ(nullptr, reinterpret_cast<HTREEITEM>(SendMessage(m_tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))));
    EXPECT_EQ(static_cast<UINT>(TVHT_BELOW), hit.flags);
}

// The tree has its vertical bar (the WS_VSCROLL style, as its users read it) exactly while its
// visible rows do not fit: a folder expanded past the page adds it, collapsed takes it away
// again; the bar narrows the client area, not the page.
TEST_F(TreeViewTest, TheVerticalBarIsThereWhileTheRowsDoNotFit)
{
    const int page = static_cast<int>(SendMessage(m_tree, TVM_GETVISIBLECOUNT, 0, 0));
    auto bar = [this] { return (GetWindowLongPtr(m_tree, GWL_STYLE) & WS_VSCROLL) != 0; };
    auto width = [this] {
        RECT rc;
        GetClientRect(m_tree, &rc);
        return rc.right - rc.left;
    };
    const int wide = width();
    HTREEITEM folder = Insert(u"folder", 100, TVI_ROOT, TVI_LAST, 1);
    for (int i = 1; i < page; ++i)
        Insert(u"row", i);
    EXPECT_FALSE(bar()) << "a page of rows fits";
    for (int i = 0; i < 10; ++i)
        Insert(u"child", 200 + i, folder);
    EXPECT_FALSE(bar()) << "collapsed children take no row";

    ASSERT_TRUE(SendMessage(m_tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder)));
    EXPECT_TRUE(bar());
    EXPECT_EQ(wide - GetSystemMetrics(SM_CXVSCROLL), width());
    EXPECT_EQ(page, static_cast<int>(SendMessage(m_tree, TVM_GETVISIBLECOUNT, 0, 0)));
    SCROLLINFO si = {};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(m_tree, SB_VERT, &si));
    EXPECT_EQ(page + 10 - 1, si.nMax);

    ASSERT_TRUE(SendMessage(m_tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(folder)));
    EXPECT_FALSE(bar());
    EXPECT_EQ(wide, width());
    ASSERT_TRUE(SendMessage(m_tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder)));
    ASSERT_TRUE(bar());
    ASSERT_TRUE(SendMessage(m_tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
    EXPECT_FALSE(bar()) << "an empty tree";
}

TEST_F(TreeViewTest, ChildrenSortByTheCallersOrderOrByText)
{
    HTREEITEM parent = Insert(u"parent", 100);
    for (LPARAM data : {3, 1, 2, 5, 4})
        Insert(data % 2 ? u"odd" : u"even", data, parent);
    TVSORTCB sort = {};
    sort.hParent = parent;
    sort.lpfnCompare = [](LPARAM a, LPARAM b, LPARAM descending) {
        return static_cast<int>(descending ? b - a : a - b);
    };
    sort.lParam = 1;
    ASSERT_TRUE(SendMessage(m_tree, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort)));
    EXPECT_EQ((std::vector<LPARAM>{5, 4, 3, 2, 1}), Children(parent));
    // By text, keeping the order of equal texts.
    ASSERT_TRUE(SendMessage(m_tree, TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(parent)));
    EXPECT_EQ((std::vector<LPARAM>{4, 2, 5, 3, 1}), Children(parent));
    EXPECT_EQ(static_cast<LRESULT>(CLR_DEFAULT), SendMessage(m_tree, TVM_SETLINECOLOR, 0, RGB(1, 2, 3)));
    EXPECT_EQ(static_cast<LRESULT>(RGB(1, 2, 3)), SendMessage(m_tree, TVM_GETLINECOLOR, 0, 0));
}

// A left press on an item moved past the drag distance (4 pixels) with the button held tells the
// parent TVN_BEGINDRAG once, for that item, also when the first move is already outside the
// tree (the press holds the mouse until the release or the drag); a shorter move, a move after
// the release, a press off any item and a right press tell nothing, and no gesture leaves the
// mouse held.
TEST_F(TreeViewTest, APressMovedPastTheDragDistanceBeginsOneDrag)
{
    HTREEITEM first = Insert(u"first", 1);
    Insert(u"second", 2);
    const RECT label = ItemRect(first, TRUE);
    int x = label.left + 2;
    const int y = (label.top + label.bottom) / 2;
    auto drags = [this] {
        return std::count_if(heard.begin(), heard.end(), [](const auto& h) { return h.first == TVN_BEGINDRAG; });
    };
    // Two moves, to (dx, dy) and then twice as far.
    struct Gesture
    {
        const char* what;
        UINT press;
        int dx, dy;
        bool releaseFirst;
        long expected;
    };
    const Gesture gestures[] = {
        {"within the distance", WM_LBUTTONDOWN, 2, 2, false, 0},
        {"past it across", WM_LBUTTONDOWN, 5, 0, false, 1},
        {"past it down", WM_LBUTTONDOWN, 0, -5, false, 1},
        // The first move already over the parent, below the tree: a quick hand leaves the tree
        // before the tree sees a move.
        {"out of the tree at once", WM_LBUTTONDOWN, 0, 150, false, 1},
        {"after the release", WM_LBUTTONDOWN, 20, 0, true, 0},
        {"a right press", WM_RBUTTONDOWN, 20, 0, false, 0},
    };
    for (const Gesture& g : gestures)
    {
        heard.clear();
        x = x == label.left + 2 ? label.left + 12 : label.left + 2;  // no press makes a double click
        HeadlessMouseInputAt(m_tree, g.press, x, y, 0);
        Pump();  // the press is handled before the next input comes, as in the program's loop
        if (g.releaseFirst)
            HeadlessMouseInputAt(m_tree, WM_LBUTTONUP, x, y, 0);
        HeadlessMouseInputAt(m_tree, WM_MOUSEMOVE, x + g.dx, y + g.dy, 0);
        HeadlessMouseInputAt(m_tree, WM_MOUSEMOVE, x + 2 * g.dx, y + 2 * g.dy, 0);
        Pump();
        EXPECT_EQ(g.expected, drags()) << g.what;
        if (g.expected)
        {
            const auto found = std::find_if(heard.begin(), heard.end(), [](const auto& h) { return h.first == TVN_BEGINDRAG; });
            EXPECT_EQ(1, found->second) << g.what;
        }
        HeadlessMouseInputAt(m_tree, g.press == WM_LBUTTONDOWN ? WM_LBUTTONUP : WM_RBUTTONUP, x, y, 0);
        Pump();
        EXPECT_EQ(nullptr, GetCapture()) << g.what << ": the tree still holds the mouse";
    }
    // A press below the last row is on no item.
    heard.clear();
    RECT client;
    GetClientRect(m_tree, &client);
    HeadlessMouseInputAt(m_tree, WM_LBUTTONDOWN, x, client.bottom - 2, 0);
    HeadlessMouseInputAt(m_tree, WM_MOUSEMOVE, x + 20, client.bottom - 2, 0);
    HeadlessMouseInputAt(m_tree, WM_LBUTTONUP, x + 20, client.bottom - 2, 0);
    Pump();
    EXPECT_EQ(0, drags());
}

// An owner that paints the tree off screen hands it a memory DC with WM_PAINT (or
// WM_PRINTCLIENT): the tree draws into that DC, its background and its rows, at the DC's window
// origin, and leaves the window's own pending paint alone.
TEST_F(TreeViewTest, APaintGivenADcDrawsIntoThatDc)
{
    constexpr COLORREF kBack = RGB(218, 220, 224);
    SendMessage(m_tree, TVM_SETBKCOLOR, 0, static_cast<LPARAM>(kBack));
    SendMessage(m_tree, TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(RGB(0, 0, 128)));
    Insert(u"Pattern", 1);
    Pump();
    const RECT label = ItemRect(Next(nullptr, TVGN_ROOT), TRUE);
    for (UINT msg : {static_cast<UINT>(WM_PAINT), static_cast<UINT>(WM_PRINTCLIENT)})
    {
        SCOPED_TRACE(msg == WM_PAINT ? "WM_PAINT" : "WM_PRINTCLIENT");
        HDC screen = GetDC(m_tree);
        HDC mem = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 100);
        HGDIOBJ old = SelectObject(mem, bitmap);
        // The owner's copy of the band from y = 2 down, as an off-screen paint of it has it.
        SetWindowOrgEx(mem, 0, 2, nullptr);
        InvalidateRect(m_tree, nullptr, FALSE);
        SendMessage(m_tree, msg, reinterpret_cast<WPARAM>(mem), 0);
        RECT update{};
        EXPECT_TRUE(GetUpdateRect(m_tree, &update, FALSE)) << "the window's own paint is still due";
        EXPECT_EQ(kBack, GetPixel(mem, 150, 90)) << "the background below the rows";
        int nText = 0;
        for (int x = label.left; x < label.right; ++x)
            for (int y = std::max<LONG>(label.top, 2); y < label.bottom; ++y)
                nText += GetPixel(mem, x, y) != kBack ? 1 : 0;
        EXPECT_GT(nText, 5) << "the row's label";
        SelectObject(mem, old);
        DeleteObject(bitmap);
        DeleteDC(mem);
        ReleaseDC(m_tree, screen);
        Pump();
    }
}
