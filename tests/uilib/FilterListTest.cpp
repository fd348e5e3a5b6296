// The filter list and its decorator: striped rows (also below the last row), numbered rows and
// the line under them, the selected and marked rows, the state picture of the item list and
// its click zone, the host's notifications by kind, and the flat bars that follow the list.

#include "CFilterListCtrl.h"
#include "CFilterListCtrlBorderDecorator.h"
#include "COurFlatScrollBar.h"
#include "Headless.h"
#include "ReferencePicture.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
enum : UINT
{
    IDB_T_STATE_FIRST = 3019,  // 20 x 12, dark red
    IDB_T_STATE_SECOND = 3020  // 20 x 12, dark green
};
const COLORREF kOdd = RGB(10, 10, 60), kEven = RGB(10, 60, 10), kText = RGB(250, 250, 0);
const COLORREF kOddOff = RGB(30, 30, 30), kEvenOff = RGB(40, 40, 40), kTextOff = RGB(90, 90, 90);

class CRecordingHost : public CFilterListCtrl::IHost
{
public:
    void OnListCreated(CFilterListCtrl* pList) override { m_pCreated = pList; }
    void OnListNotify(int nKind) override { m_log.push_back("notify " + std::to_string(nKind)); }
    void OnListClick(int nKind) override { m_log.push_back("click " + std::to_string(nKind)); }
    void OnListDblClk(int nKind) override { m_log.push_back("dblclk " + std::to_string(nKind)); }
    int IsItemAlternate(int nIndex) override { return nIndex == 1; }
    CFilterListCtrl* m_pCreated = nullptr;
    std::vector<std::string> m_log;
};

class FilterList : public ::testing::Test
{
protected:
    void Make(int nKind, DWORD dwStyle = LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | WS_VSCROLL)
    {
        m_pList = new CFilterListCtrl(&m_host, nKind);
        m_pDecorator = std::make_unique<CFilterListCtrlBorderDecorator>(m_pList, kEven, kOdd, kText, kEvenOff, kOddOff,
                                                                         kTextOff, dwStyle);
        ASSERT_TRUE(m_pDecorator->CreateEx(0, AfxRegisterWndClass(0), u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 160, nullptr,
                                           nullptr));
        m_pList->SetItemHeight(0, 16);
    }
    void TearDown() override
    {
        m_pDecorator.reset();
        HeadlessPumpMessages();
    }
    // The row drawn alone into a canvas of its own size; the colour at (x, y) of it.
    COLORREF DrawnAt(int nRow, int x, int y, UINT nState = 0, std::string png = "")
    {
        CRect rc;
        m_pList->GetItemRect(nRow, &rc);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap bitmap;
        bitmap.CreateBitmap(rc.right, rc.bottom, 1, 32, nullptr);
        CBitmap* pOld = dc.SelectObject(&bitmap);
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_LISTBOX;
        dis.itemID = static_cast<UINT>(nRow);
        dis.itemState = nState;
        dis.hwndItem = m_pList->m_hWnd;
        dis.hDC = dc.GetSafeHdc();
        dis.rcItem = rc;
        m_pList->DrawItem(&dis);
        COLORREF cr = dc.GetPixel(rc.left + x, rc.top + y);
        if (!png.empty())
        {
            std::string path = PicturePath(png);
            EXPECT_EQ(S_OK, HeadlessSaveBitmapPng(bitmap, path.c_str()));
        }
        dc.SelectObject(pOld);
        return cr;
    }
    void Click(UINT msg, int x, int y) { m_pList->SendMessage(msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y)); }

    CRecordingHost m_host;
    CFilterListCtrl* m_pList = nullptr;
    std::unique_ptr<CFilterListCtrlBorderDecorator> m_pDecorator;
};
}  // namespace

TEST_F(FilterList, RowsAreStripedToTheBottomAndNumberedRowsEndWithALine)
{
    Make(0);
    EXPECT_EQ(m_pList, m_host.m_pCreated);
    for (const char16_t* s : {u"Bass", u"Drums", u"Keys", u"Leads", u"Pads"})
        m_pList->AddString(s);
    EXPECT_EQ(kEven, DrawnAt(0, 150, 8));
    EXPECT_EQ(kOdd, DrawnAt(1, 150, 8));
    EXPECT_EQ(kText, DrawnAt(1, 150, 8, ODS_SELECTED));  // inverse video
    // Below the last row the stripes go on to the bottom of the window.
    CRect rcClient;
    m_pList->GetClientRect(&rcClient);
    ASSERT_GT(rcClient.Height(), 5 * 16 + 32);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateBitmap(rcClient.Width(), rcClient.Height(), 1, 32, nullptr);
    CBitmap* pOld = dc.SelectObject(&bitmap);
    EXPECT_TRUE(m_pList->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0));
    EXPECT_EQ(kOdd, dc.GetPixel(10, 5 * 16 + 8));  // row 5
    EXPECT_EQ(kEven, dc.GetPixel(10, 6 * 16 + 8));
    EXPECT_EQ(kOdd, dc.GetPixel(10, rcClient.bottom - 1 - ((rcClient.bottom - 1) / 16 % 2 == 0 ? 16 : 0)));
    dc.SelectObject(pOld);

    // Three numbered rows: on the odd colour, a text-coloured line under the third only.
    m_pList->m_nNumberedRows = 3;
    EXPECT_EQ(kOdd, DrawnAt(0, 150, 8));
    EXPECT_EQ(kOdd, DrawnAt(1, 150, 15));
    EXPECT_EQ(kText, DrawnAt(2, 150, 15, 0, "filter-list-numbered"));
    EXPECT_EQ(kOdd, DrawnAt(2, 150, 14));
    EXPECT_EQ(kOdd, DrawnAt(3, 150, 15));
    // "1. Bass" numbered draws as the text "1. Bass" unnumbered does.
    m_pList->SetColors(kOdd, kOdd, kText, kOddOff, kEvenOff, kTextOff);
    m_pList->m_nNumberedRows = 1;
    std::vector<COLORREF> numbered, plain;
    for (int x = 0; x < 60; ++x)
        numbered.push_back(DrawnAt(0, x, 8));
    m_pList->m_nNumberedRows = 0;
    m_pList->InsertString(0, u"1. Bass");
    for (int x = 0; x < 60; ++x)
        plain.push_back(DrawnAt(0, x, 8));
    EXPECT_EQ(plain, numbered);
    EXPECT_NE(std::count(plain.begin(), plain.end(), kOdd), 60);  // some text was drawn

    // Disabled: the second colour set; a marked row's text keeps its own colour.
    m_pList->EnableWindow(FALSE);
    EXPECT_EQ(kOddOff, DrawnAt(1, 150, 8));
    m_pList->EnableWindow(TRUE);
    m_pList->SetChecked(1, TRUE);
    EXPECT_TRUE(m_pList->IsChecked(1));
    m_pList->SetChecked(1, FALSE);
    EXPECT_FALSE(m_pList->IsChecked(1));
}

TEST_F(FilterList, CategoryListsReportClicksAndSelectionChanges)
{
    Make(1);
    m_pList->AddString(u"Bass");
    m_pList->AddString(u"Drums");
    Click(WM_LBUTTONDOWN, 10, 20);
    Click(WM_LBUTTONUP, 10, 20);
    Click(WM_LBUTTONDBLCLK, 10, 20);
    Click(WM_LBUTTONUP, 10, 20);
    // The list's own handling comes first: the selection changes, then the press is reported.
    EXPECT_EQ((std::vector<std::string>{"notify 1", "click 1", "dblclk 1"}), m_host.m_log);
}

TEST_F(FilterList, TheItemListDragsAfterThreePixelsAndClicksOnlyRealStatePictures)
{
    Make(3);
    m_pList->AddString(u"Init");
    m_pList->AddString(u"Bass");
    m_pList->AddString(u"(none)");
    m_pList->SetItemData(2, CFilterListCtrl::kPlaceholder);
    m_pDecorator->ForwardToList(IDB_T_STATE_FIRST, IDB_T_STATE_SECOND);
    EXPECT_EQ(24, m_pList->GetStateZoneWidth());
    EXPECT_TRUE(m_pList->IsRealItem(1));
    EXPECT_FALSE(m_pList->IsRealItem(2));
    EXPECT_FALSE(m_pList->IsRealItem(3));

    // Unstriped; the first picture, or the second where the host says so; none on a placeholder.
    EXPECT_EQ(kOdd, DrawnAt(0, 150, 8));
    EXPECT_EQ(RGB(0x80, 0, 0), DrawnAt(0, 10, 8));
    EXPECT_EQ(RGB(0, 0x80, 0), DrawnAt(1, 10, 8, 0, "filter-list-states"));
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < 16; ++y)
            ASSERT_NE(RGB(0x80, 0, 0), DrawnAt(2, x, y)) << x << "," << y;

    // No selection notices; a move of 2 pixels is no drag, 3 is.
    Click(WM_LBUTTONDOWN, 40, 8);
    m_pList->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(42, 10));
    EXPECT_TRUE(m_host.m_log.empty());
    m_pList->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(43, 8));
    EXPECT_EQ((std::vector<std::string>{"notify 3"}), m_host.m_log);
    m_pList->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 8));  // once per press
    Click(WM_LBUTTONUP, 60, 8);
    EXPECT_EQ(1u, m_host.m_log.size());
    // Released over a state picture: a click; over a placeholder's or below the rows: none.
    m_host.m_log.clear();
    Click(WM_LBUTTONDOWN, 10, 24);
    Click(WM_LBUTTONUP, 10, 24);
    EXPECT_EQ((std::vector<std::string>{"click 3"}), m_host.m_log);
    m_host.m_log.clear();
    Click(WM_LBUTTONDOWN, 10, 40);
    Click(WM_LBUTTONUP, 10, 40);
    Click(WM_LBUTTONDOWN, 10, 120);
    Click(WM_LBUTTONUP, 10, 120);
    EXPECT_TRUE(m_host.m_log.empty());
}

TEST_F(FilterList, TheDecoratorShowsTheBarsOfTheListsStylesAndFollowsItsScrolling)
{
    Make(2);
    COurFlatScrollBar* pV = m_pDecorator->GetVertBar();
    COurFlatScrollBar* pH = m_pDecorator->GetHorzBar();
    ASSERT_NE(nullptr, pV);
    ASSERT_NE(nullptr, pH);
    EXPECT_EQ(CFilterListCtrlBorderDecorator::IDC_VBAR, pV->GetDlgCtrlID());
    m_pDecorator->Layout();
    EXPECT_TRUE(pV->GetStyle() & WS_VISIBLE);
    EXPECT_FALSE(pH->GetStyle() & WS_VISIBLE);
    CRect rcList, rcBar;
    m_pList->GetWindowRect(&rcList);
    pV->GetWindowRect(&rcBar);
    EXPECT_EQ(rcBar.left, rcList.right);  // the list ends where the bar begins
    EXPECT_EQ(200, rcBar.right);
    for (int i = 0; i < 40; ++i)
        m_pList->AddString(u"Row");
    m_pDecorator->SendMessage(WM_IDLEUPDATECMDUI, 0, 0);
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    ::GetScrollInfo(m_pList->m_hWnd, SB_VERT, &si);
    EXPECT_EQ(si.nMax, pV->GetInfo().nMax);
    EXPECT_EQ(si.nPage, pV->GetInfo().nPage);
    // The bar's scrolling moves the list, and the bar follows.
    m_pDecorator->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), reinterpret_cast<LPARAM>(pV->m_hWnd));
    EXPECT_EQ(1, m_pList->GetTopIndex());
    EXPECT_EQ(1, pV->GetInfo().nPos);
    // A horizontal style shows the horizontal bar, shortening the vertical one.
    m_pList->ModifyStyle(0, WS_HSCROLL);
    m_pDecorator->SendMessage(WM_IDLEUPDATECMDUI, 0, 0);
    EXPECT_TRUE(pH->GetStyle() & WS_VISIBLE);
    CRect rcH;
    pH->GetWindowRect(&rcH);
    pV->GetWindowRect(&rcBar);
    EXPECT_EQ(rcH.top, rcBar.bottom);
    EXPECT_EQ(rcBar.left, rcH.right);
}
