// Dialog data exchange: values go to the controls and come back; a value that does not
// parse or fails its check is reported, the focus goes to its control and UpdateData fails
// without changing the members that follow.

#include "MfcTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The IDs also lay the controls out: SetUp puts a child at y = nID * 20, so 10, 11 and 12 give
// 200, 220 and 240, and children 20 high do not overlap.
const int IDC_NAME = 10;
const int IDC_EXCHANGE_COUNT = 11;
const int IDC_GAIN = 12;

// The members start with values that differ from what the tests type, so a load and a save can be
// told apart.
class CExchangeWnd : public CWnd
{
public:
    CString m_strName = u"first";
    int m_nCount = 42;
    double m_dGain = -1.5;

    // UpdateData runs this for both directions, and pDX says which one. A check has to follow the
    // transfer of its own member: while saving it then sees the value just read, and a failure
    // goes to the control last exchanged. The gain stays last so that a failure above leaves it
    // untouched.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_NAME, m_strName);
        // "second" has 6 characters and passes; "far too long" has 12 and fails.
        DDV_MaxChars(pDX, m_strName, 8);
        DDX_Text(pDX, IDC_EXCHANGE_COUNT, m_nCount);
        // Both ends belong to the range: 100 is accepted and 101 is refused.
        DDV_MinMaxInt(pDX, m_nCount, 0, 100);
        DDX_Text(pDX, IDC_GAIN, m_dGain);
    }
};

class DataExchangeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_wnd.CreateEx(0, AfxGetWndClassName(), u"dialog", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 200,
                                   nullptr, nullptr));
        for (int nID : {IDC_NAME, IDC_EXCHANGE_COUNT, IDC_GAIN})
        {
            // For a child window the menu argument carries the control ID, by which the exchange
            // finds it. The int is widened to pointer size before the cast.
            HWND hWnd = ::CreateWindowEx(0, AfxGetWndClassName(), nullptr, WS_CHILD | WS_VISIBLE, 0, nID * 20, 100, 20,
                                         m_wnd.m_hWnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(nID)), nullptr,
                                         nullptr);
            ASSERT_NE(nullptr, hWnd);
        }
        // The hook answers in place of a message box, so no test waits for a user. The lambda
        // captures nothing, so the vector reaches it through pContext.
        AfxSetMessageBoxHook(
            [](LPCTSTR lpszText, LPCTSTR, UINT, UINT, void* pContext) {
                static_cast<std::vector<CString>*>(pContext)->push_back(lpszText);
                return 1;  // IDOK
            },
            &m_messages);
    }
    void TearDown() override
    {
        // The hook holds the address of m_messages, which dies with the fixture, so it is removed
        // first.
        AfxSetMessageBoxHook(nullptr, nullptr);
        m_wnd.DestroyWindow();
        HeadlessPumpMessages();
    }
    CString Text(int nID)
    {
        CString str;
        m_wnd.GetDlgItemText(nID, str);
        return str;
    }

    CExchangeWnd m_wnd;
    std::vector<CString> m_messages;
};

TEST_F(DataExchangeTest, ValuesGoToTheControlsAndComeBack)
{
    // FALSE loads the controls from the members; TRUE further down stores the controls back.
    ASSERT_TRUE(m_wnd.UpdateData(FALSE));
    EXPECT_EQ(CString(u"first"), Text(IDC_NAME));
    EXPECT_EQ(CString(u"42"), Text(IDC_EXCHANGE_COUNT));
    EXPECT_EQ(CString(u"-1.5"), Text(IDC_GAIN));

    m_wnd.SetDlgItemText(IDC_NAME, u"second");
    // Blanks around the number are accepted, and 100 is the highest value the check allows.
    m_wnd.SetDlgItemText(IDC_EXCHANGE_COUNT, u" 100 ");
    // The exponent form is parsed as well: 2.25e1 is 22.5.
    m_wnd.SetDlgItemText(IDC_GAIN, u"2.25e1");
    ASSERT_TRUE(m_wnd.UpdateData(TRUE));
    EXPECT_EQ(CString(u"second"), m_wnd.m_strName);
    EXPECT_EQ(100, m_wnd.m_nCount);
    EXPECT_DOUBLE_EQ(22.5, m_wnd.m_dGain);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(DataExchangeTest, ABadValueIsReportedAndStopsTheExchange)
{
    struct Case
    {
        const char16_t* pszName;
        const char16_t* pszCount;
        const char16_t* pszMessage;
        int nFocusID;
    };
    // The first two rows fail while parsing: "12x" has a trailing letter and 99999999999 does not
    // fit a 32-bit int. 101 parses but fails the range check, so its message differs. In the last
    // row the count 5 is fine, but the name is checked before it.
    const Case cases[] = {
        {u"ok", u"12x", u"Please enter an integer.", IDC_EXCHANGE_COUNT},
        {u"ok", u"99999999999", u"Please enter an integer.", IDC_EXCHANGE_COUNT},
        {u"ok", u"101", u"Please enter an integer between 0 and 100.", IDC_EXCHANGE_COUNT},
        {u"far too long", u"5", u"Please enter no more than 8 characters.", IDC_NAME},
    };
    for (const Case& c : cases)
    {
        // The trace shows the index of the failing row.
        SCOPED_TRACE(&c - cases);
        m_messages.clear();
        m_wnd.m_dGain = -1.5;
        m_wnd.SetDlgItemText(IDC_NAME, c.pszName);
        m_wnd.SetDlgItemText(IDC_EXCHANGE_COUNT, c.pszCount);
        // 7 is a good value, so the gain can keep -1.5 only if the exchange never got this far.
        m_wnd.SetDlgItemText(IDC_GAIN, u"7");
        EXPECT_FALSE(m_wnd.UpdateData(TRUE));
        // One failure gives one message. The ASSERT guards the index on the next line.
        ASSERT_EQ(1u, m_messages.size());
        EXPECT_EQ(CString(c.pszMessage), m_messages[0]);
        EXPECT_EQ(m_wnd.GetDlgItem(c.nFocusID)->m_hWnd, ::GetFocus());
        EXPECT_DOUBLE_EQ(-1.5, m_wnd.m_dGain);  // the exchange stopped before it
    }
}
} // namespace

namespace
{
TEST(DataExchangeRadioTest, ARadioGroupIsTheIndexOfItsCheckedButton)
{
    CWnd dlg;
    ASSERT_TRUE(dlg.CreateEx(0, AfxGetWndClassName(), u"radios", WS_OVERLAPPED, 0, 0, 200, 200, nullptr, nullptr));
    // Three radio buttons in one group, then a control that starts the next group.
    HWND hWnds[4] = {};
    // A group runs from one WS_GROUP button up to the next, so the first three buttons form it and
    // the fourth is outside.
    const DWORD styles[4] = {WS_GROUP | BS_AUTORADIOBUTTON, BS_AUTORADIOBUTTON, BS_AUTORADIOBUTTON,
                             WS_GROUP | BS_AUTORADIOBUTTON};
    for (int i = 0; i < 4; ++i)
    {
        // The buttons get the IDs 20 to 23. DDX_Radio is given 20, the first of the group, and
        // finds the others by walking on from there.
        hWnds[i] = ::CreateWindowEx(0, u"Button", u"r", WS_CHILD | WS_VISIBLE | styles[i], 0, i * 20, 80, 16, dlg.m_hWnd,
                                    reinterpret_cast<HMENU>(static_cast<intptr_t>(20 + i)), nullptr, nullptr);
        ASSERT_NE(nullptr, hWnds[i]);
    }
    ::SendMessage(hWnds[3], BM_SETCHECK, BST_CHECKED, 0);  // outside the group: never counted

    // Index 2 stands for the third button, ID 22; loading checks it and clears the others in the
    // group.
    int nValue = 2;
    CDataExchange load(&dlg, FALSE);
    DDX_Radio(&load, 20, nValue);
    EXPECT_EQ(BST_UNCHECKED, ::SendMessage(hWnds[0], BM_GETCHECK, 0, 0));
    EXPECT_EQ(BST_CHECKED, ::SendMessage(hWnds[2], BM_GETCHECK, 0, 0));
    EXPECT_EQ(BST_CHECKED, ::SendMessage(hWnds[3], BM_GETCHECK, 0, 0));

    // BM_SETCHECK changes just the button it is sent to, so the old button is cleared by hand
    // before the next one is checked.
    CDataExchange save(&dlg, TRUE);
    ::SendMessage(hWnds[2], BM_SETCHECK, BST_UNCHECKED, 0);
    ::SendMessage(hWnds[1], BM_SETCHECK, BST_CHECKED, 0);
    DDX_Radio(&save, 20, nValue);
    EXPECT_EQ(1, nValue);
    ::SendMessage(hWnds[1], BM_SETCHECK, BST_UNCHECKED, 0);
    DDX_Radio(&save, 20, nValue);
    EXPECT_EQ(-1, nValue);  // none checked
    dlg.DestroyWindow();
}
} // namespace
