// Property sheets and pages: the pages under a tab control, what the sheet asks of its pages
// when the user turns them, applies, confirms or cancels, and the Apply button.

#include "MfcTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const UINT IDD_NUMBERS = 210;
const UINT IDD_FLAGS = 211;
const int IDC_NUMBER = 1010;

// One log for all pages, so that the order of calls between pages shows as well.
std::vector<std::string> g_calls;

class CRecordingPage : public CPropertyPage
{
public:
    CRecordingPage(UINT nIDTemplate, const char* name) : CPropertyPage(nIDTemplate), m_name(name) {}

    void DoDataExchange(CDataExchange* pDX) override
    {
        // Both templates use this class; the exchange runs only where the number field exists. A
        // value outside 0 to 10, such as 77, makes the validation fail and the page refuse to be
        // left.
        if (GetDlgItem(IDC_NUMBER) != nullptr)
        {
            DDX_Text(pDX, IDC_NUMBER, m_nNumber);
            DDV_MinMaxInt(pDX, m_nNumber, 0, 10);
        }
    }
    BOOL OnSetActive() override
    {
        // Logged before the base class answers, as in the overrides below, so a refusal is
        // recorded too.
        g_calls.push_back(m_name + ".SetActive");
        return CPropertyPage::OnSetActive();
    }
    BOOL OnKillActive() override
    {
        g_calls.push_back(m_name + ".KillActive");
        return CPropertyPage::OnKillActive();
    }
    BOOL OnApply() override
    {
        g_calls.push_back(m_name + ".Apply");
        return CPropertyPage::OnApply();
    }
    void OnReset() override
    {
        g_calls.push_back(m_name + ".Reset");
        CPropertyPage::OnReset();
    }
    BOOL OnQueryCancel() override
    {
        g_calls.push_back(m_name + ".QueryCancel");
        return CPropertyPage::OnQueryCancel();
    }

    std::string m_name;
    int m_nNumber = 4;
};

class PropertySheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_calls.clear();
        // Message boxes are answered with IDOK and their text is stored in m_messages. The hook
        // holds a pointer into the fixture, so TearDown must remove it.
        AfxSetMessageBoxHook(
            [](LPCTSTR lpszText, LPCTSTR, UINT, UINT, void* pContext) {
                static_cast<std::vector<CString>*>(pContext)->push_back(lpszText);
                return IDOK;
            },
            &m_messages);
    }
    void TearDown() override
    {
        AfxSetMessageBoxHook(nullptr, nullptr);
        HeadlessPumpMessages();
    }
    std::vector<CString> m_messages;
};

std::u16string TabText(CWnd* pTab, int index)
{
    // Room for 31 characters and the NUL, matching cchTextMax below.
    WCHAR text[32] = {};
    TCITEM item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 32;
    pTab->SendMessage(TCM_GETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    return text;
}
}  // namespace

TEST_F(PropertySheetTest, PagesUnderTheTabsAndTheApplyButton)
{
    CRecordingPage numbers(IDD_NUMBERS, "numbers"), flags(IDD_FLAGS, "flags");
    // The last argument picks page 1 as the first active page, so only "flags.SetActive" is logged
    // although both pages have been added.
    CPropertySheet sheet(u"Settings", nullptr, 1);
    sheet.AddPage(&numbers);
    sheet.AddPage(&flags);
    ASSERT_TRUE(sheet.Create());
    EXPECT_EQ((std::vector<std::string>{"flags.SetActive"}), g_calls);
    EXPECT_EQ(1, sheet.GetActiveIndex());
    EXPECT_EQ(&flags, sheet.GetActivePage());
    CWnd* pTab = sheet.GetTabControl();
    ASSERT_NE(nullptr, pTab);
    EXPECT_EQ(2, pTab->SendMessage(TCM_GETITEMCOUNT));
    EXPECT_EQ(u"Numbers", TabText(pTab, 0));
    EXPECT_EQ(u"Flags", TabText(pTab, 1));
    EXPECT_TRUE(flags.IsWindowVisible());
    EXPECT_FALSE(numbers.IsWindowVisible());
    // The page not yet shown already has its window, made as a child without a caption.
    EXPECT_TRUE(numbers.GetStyle() & WS_CHILD);
    EXPECT_FALSE(numbers.GetStyle() & WS_CAPTION);
    // The pages lie in the tab control's display area; the buttons in a row below it.
    CRect tab, page, ok, cancel, apply;
    pTab->GetWindowRect(&tab);
    flags.GetWindowRect(&page);
    sheet.GetDlgItem(IDOK)->GetWindowRect(&ok);
    sheet.GetDlgItem(IDCANCEL)->GetWindowRect(&cancel);
    sheet.GetDlgItem(ID_APPLY_NOW)->GetWindowRect(&apply);
    // A rectangle's right and bottom lie just outside it, so the page's last point is one less in
    // each direction.
    EXPECT_TRUE(tab.PtInRect(page.TopLeft()) && tab.PtInRect(CPoint(page.right - 1, page.bottom - 1)));
    EXPECT_GT(ok.top, tab.bottom);
    EXPECT_EQ(ok.top, apply.top);
    EXPECT_LT(ok.right, cancel.left);
    EXPECT_LT(cancel.right, apply.left);
    EXPECT_EQ(nullptr, sheet.GetDlgItem(IDHELP));

    // Apply: disabled until a page changes; it applies every page.
    EXPECT_FALSE(sheet.GetDlgItem(ID_APPLY_NOW)->IsWindowEnabled());
    flags.SetModified();
    EXPECT_TRUE(sheet.GetDlgItem(ID_APPLY_NOW)->IsWindowEnabled());
    g_calls.clear();
    sheet.GetDlgItem(ID_APPLY_NOW)->SendMessage(BM_CLICK);
    // The active page is validated first through KillActive, then every page is applied in the
    // order added, including "numbers", which was never active.
    EXPECT_EQ((std::vector<std::string>{"flags.KillActive", "numbers.Apply", "flags.Apply"}), g_calls);
    EXPECT_FALSE(sheet.GetDlgItem(ID_APPLY_NOW)->IsWindowEnabled());
    sheet.DestroyWindow();
}

TEST_F(PropertySheetTest, ARefusedPageStaysAndOKAndCancelAskEveryPage)
{
    CRecordingPage numbers(IDD_NUMBERS, "numbers"), flags(IDD_FLAGS, "flags");
    CPropertySheet sheet(u"Settings");
    sheet.AddPage(&numbers);
    sheet.AddPage(&flags);
    ASSERT_TRUE(sheet.Create());
    // 77 breaks the limit of 10, so KillActive fails: the sheet stays on page 0 and one message is
    // shown.
    numbers.SetDlgItemText(IDC_NUMBER, u"77");
    g_calls.clear();
    EXPECT_FALSE(sheet.SetActivePage(1));
    EXPECT_EQ(0, sheet.GetActiveIndex());
    ASSERT_EQ(1u, m_messages.size());
    numbers.SetDlgItemText(IDC_NUMBER, u"6");
    EXPECT_TRUE(sheet.SetActivePage(&flags));
    EXPECT_EQ(1, sheet.GetActiveIndex());
    g_calls.clear();
    sheet.SendMessage(WM_COMMAND, IDOK);
    EXPECT_EQ((std::vector<std::string>{"flags.KillActive", "numbers.Apply", "flags.Apply"}), g_calls);
    // DDX_Text moved the 6 from the field into the member while the pages were being left and
    // confirmed.
    EXPECT_EQ(6, numbers.m_nNumber);
    EXPECT_EQ(nullptr, sheet.GetSafeHwnd());  // a modeless sheet goes on OK

    // The page objects can serve a second sheet because the first one's window is gone.
    CPropertySheet second(u"Again");
    second.AddPage(&numbers);
    second.AddPage(&flags);
    ASSERT_TRUE(second.Create());
    g_calls.clear();
    second.SendMessage(WM_COMMAND, IDCANCEL);
    // Page 0 is active here, and only it is asked through QueryCancel; then both pages are reset.
    EXPECT_EQ((std::vector<std::string>{"numbers.QueryCancel", "numbers.Reset", "flags.Reset"}), g_calls);
    EXPECT_EQ(nullptr, second.GetSafeHwnd());
}
