// The control classes over the window layer's controls, and owner drawing reflected from
// the parent to the control that draws itself.

#include "CListCtrl.h"
#include "MfcTestSupport.h"

#include <vector>

#include <gtest/gtest.h>

namespace
{
// Drives the control wrappers on real child windows of one parent that the fixture creates for
// each test. Most checks set something through a wrapper and read it back. The owner-draw checks
// instead send WM_DRAWITEM and WM_MEASUREITEM to the parent by hand and expect them to come back
// to the control's own virtual methods, which this list box records. The list view and tooltip
// tests reuse the same fixture.
class COwnerDrawList : public CListBox
{
public:
    // Starts at -1 because 0 is a valid item, so a DrawItem call for the first item can be told
    // from no call.
    UINT m_nDrawnItem = static_cast<UINT>(-1);
    UINT m_nMeasured = 0;
    void DrawItem(LPDRAWITEMSTRUCT lpDIS) override { m_nDrawnItem = lpDIS->itemID; }
    void MeasureItem(LPMEASUREITEMSTRUCT lpMIS) override
    {
        ++m_nMeasured;
        // The value is found again in the sent structure, which shows that the parent hands on the
        // caller's structure itself and not a copy.
        lpMIS->itemHeight = 21;
    }
};

class ControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.CreateEx(0, AfxGetWndClassName(), u"parent", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, nullptr,
                                      nullptr));
    }
    void TearDown() override
    {
        m_parent.DestroyWindow();
        // Handles messages still queued after the window is destroyed, so that they do not run
        // into the next test.
        HeadlessPumpMessages();
    }
    CWnd m_parent;
};

TEST_F(ControlsTest, ListAndComboBoxesKeepTheirItems)
{
    CListBox list;
    ASSERT_TRUE(list.Create(WS_VISIBLE | LBS_NOTIFY, CRect(0, 0, 100, 100), &m_parent, 10));
    EXPECT_EQ(0, list.AddString(u"alpha"));
    EXPECT_EQ(1, list.AddString(u"beta"));
    EXPECT_EQ(1, list.InsertString(1, u"between"));
    // Inserting at index 1 pushed "beta" from 1 to 2, so the data goes to "beta".
    list.SetItemData(2, 77);
    EXPECT_EQ(3, list.GetCount());
    CString str;
    list.GetText(1, str);
    EXPECT_EQ(CString(u"between"), str);
    EXPECT_EQ(77u, list.GetItemData(2));
    EXPECT_EQ(2, list.FindStringExact(-1, u"beta"));
    list.SetCurSel(2);
    EXPECT_EQ(2, list.GetCurSel());

    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST, CRect(0, 110, 100, 200), &m_parent, 11));
    combo.AddString(u"one");
    combo.AddString(u"two");
    // Matches by prefix, searching from the start because of the -1, and selects the item it
    // finds.
    EXPECT_EQ(1, combo.SelectString(-1, u"tw"));
    combo.GetLBText(combo.GetCurSel(), str);
    EXPECT_EQ(CString(u"two"), str);

    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_AUTOHSCROLL, CRect(0, 210, 100, 230), &m_parent, 12));
    edit.SetWindowText(u"hello world");
    // Characters 6 up to 11 are "world". The replacement also has five letters, so the caret ends
    // at 6 + 5 = 11 with nothing selected.
    edit.SetSel(6, 11);
    edit.ReplaceSel(u"there");
    edit.GetWindowText(str);
    EXPECT_EQ(CString(u"hello there"), str);
    int nStart = -1;
    int nEnd = -1;
    edit.GetSel(nStart, nEnd);
    EXPECT_EQ(11, nStart);
    EXPECT_EQ(11, nEnd);

    CButton check;
    ASSERT_TRUE(check.Create(u"check", WS_VISIBLE | BS_AUTOCHECKBOX, CRect(110, 0, 200, 20), &m_parent, 13));
    check.SetCheck(BST_CHECKED);
    EXPECT_EQ(BST_CHECKED, check.GetCheck());
}

TEST_F(ControlsTest, AnOwnerDrawnControlDrawsAndMeasuresItselfThroughItsParent)
{
    COwnerDrawList list;
    ASSERT_TRUE(list.Create(WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, CRect(0, 0, 100, 100), &m_parent, 20));
    list.AddString(u"item");

    DRAWITEMSTRUCT dis = {};
    dis.CtlType = ODT_LISTBOX;
    dis.CtlID = 20;
    dis.itemID = 0;
    // A draw request names its control by window handle; the measure structure below has no such
    // field, so there the control is found by its ID.
    dis.hwndItem = list.m_hWnd;
    EXPECT_EQ(TRUE, m_parent.SendMessage(WM_DRAWITEM, 20, reinterpret_cast<LPARAM>(&dis)));
    EXPECT_EQ(0u, list.m_nDrawnItem);

    MEASUREITEMSTRUCT mis = {};
    mis.CtlType = ODT_LISTBOX;
    mis.CtlID = 20;
    // The list may already have been measured when it was created, so only the increase counts.
    UINT nMeasuredBefore = list.m_nMeasured;
    m_parent.SendMessage(WM_MEASUREITEM, 20, reinterpret_cast<LPARAM>(&mis));
    EXPECT_EQ(nMeasuredBefore + 1, list.m_nMeasured);
    EXPECT_EQ(21u, mis.itemHeight);
}
TEST_F(ControlsTest, ABitmapButtonShowsTheFaceOfItsState)
{
    CBitmapButton button;
    ASSERT_TRUE(button.Create(nullptr, WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 10, 10), &m_parent, 30));
    // The first resource is the normal face and the second the pressed one; SizeToContent then
    // takes the button's size from the bitmap, 4 by 2.
    ASSERT_TRUE(button.LoadBitmaps(300, 301));
    button.SizeToContent();
    CRect rect;
    button.GetClientRect(&rect);
    EXPECT_EQ(CSize(4, 2), rect.Size());

    // Drawn into a memory DC through the parent, as the button asks for it.
    CClientDC screen(nullptr);
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(&screen));
    CBitmap target;
    ASSERT_TRUE(target.CreateCompatibleBitmap(&screen, 4, 2));
    HGDIOBJ hOld = dc.SelectObject(target.m_hObject);
    DRAWITEMSTRUCT dis = {};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = 30;
    dis.hwndItem = button.m_hWnd;
    dis.hDC = dc.m_hDC;
    dis.rcItem = {0, 0, 4, 2};
    m_parent.SendMessage(WM_DRAWITEM, 30, reinterpret_cast<LPARAM>(&dis));
    EXPECT_EQ(RGB(0xFF, 0, 0), dc.GetPixel(1, 1));
    // Only the state changes between the two messages, so the change from red to blue comes from
    // choosing the other face.
    dis.itemState = ODS_SELECTED;
    m_parent.SendMessage(WM_DRAWITEM, 30, reinterpret_cast<LPARAM>(&dis));
    EXPECT_EQ(RGB(0, 0, 0xFF), dc.GetPixel(1, 1));
    // The target bitmap is destroyed before dc, and GDI does not delete a bitmap that is still
    // selected, so the old one goes back first.
    dc.SelectObject(hOld);
    CDC::DeleteTempMap();
}
} // namespace

// The list control over the report list view: columns and sub-item texts (a text longer than
// the first read buffer comes back whole), item data, and the walk over the selected items.
TEST_F(ControlsTest, AListControlKeepsItsSubItemsAndWalksItsSelection)
{
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 280, 200), &m_parent, 17016));
    EXPECT_EQ(0, list.InsertColumn(0, u"File Name", LVCFMT_LEFT, 90));
    EXPECT_EQ(1, list.InsertColumn(1, u"Path", LVCFMT_LEFT, 180));
    EXPECT_EQ(180, list.GetColumnWidth(1));
    // 603 characters in all, given to row 2 only, so the long text has short neighbours.
    const CString strLong = CString(u"D:\\") + CString(std::u16string(600, u'x').c_str());
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_EQ(i, list.InsertItem(i, u"take.wav"));
        ASSERT_TRUE(list.SetItemText(i, 1, i == 2 ? strLong : CString(u"C:\\songs")));
        ASSERT_TRUE(list.SetItemData(i, 100 + i));
    }
    EXPECT_EQ(4, list.GetItemCount());
    EXPECT_EQ(strLong, list.GetItemText(2, 1));
    EXPECT_EQ(CString(u"take.wav"), list.GetItemText(3, 0));
    EXPECT_EQ(103u, list.GetItemData(3));

    // With nothing selected the position is null, which is also what ends the loop below.
    EXPECT_EQ(nullptr, list.GetFirstSelectedItemPosition());
    ASSERT_TRUE(list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED));
    ASSERT_TRUE(list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_EQ(2u, list.GetSelectedCount());
    std::vector<int> selected;
    // GetNextSelectedItem returns the item at pos and moves pos on, so the loop header has no step
    // of its own.
    for (POSITION pos = list.GetFirstSelectedItemPosition(); pos;)
        selected.push_back(list.GetNextSelectedItem(pos));
    EXPECT_EQ((std::vector<int>{1, 3}), selected);
    // The search starts after the given item, so item 1 is skipped although it is selected too.
    EXPECT_EQ(3, list.GetNextItem(1, LVNI_SELECTED));

    CRect rect;
    ASSERT_TRUE(list.GetItemRect(1, &rect, LVIR_BOUNDS));
    UINT flags = 0;
    // The height is taken from the item's own rectangle, so the test does not depend on header or
    // row height.
    EXPECT_EQ(1, list.HitTest(CPoint(10, rect.CenterPoint().y), &flags));
    EXPECT_EQ(static_cast<UINT>(LVHT_ONITEMLABEL), flags);
    ASSERT_TRUE(list.DeleteAllItems());
    // Deleting the items must take their selection with them, or the count would still be 2.
    EXPECT_EQ(0u, list.GetSelectedCount());
    list.DestroyWindow();
}

// A tooltip control is made empty and sizes itself when it shows: made at a default size, every
// control site's tooltip would hold a window surface of that size (a thousand track strips held
// close to 2 GB).
TEST_F(ControlsTest, ATooltipControlIsMadeEmpty)
{
    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&m_parent, TTS_ALWAYSTIP));
    CRect rc;
    tip.GetWindowRect(&rc);
    // Checked right after creation, before any tool or text is added, so a size found here could
    // only be a default one.
    EXPECT_TRUE(rc.IsRectEmpty()) << rc.Width() << "x" << rc.Height();
    EXPECT_FALSE(tip.IsWindowVisible());
    tip.DestroyWindow();
}
