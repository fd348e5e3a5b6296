// Dialogs: a modal dialog from a template loads its members into its controls, runs its own
// loop with its owner disabled, and on OK checks and stores the controls' values; a value
// that fails its check keeps the dialog open.

#include "MfcTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace
{
// The template with this ID has to supply the four controls below as an edit field, a check box, a
// combo box and a slider, since the exchange and the steps send them the messages of those kinds.
const UINT IDD_SETTINGS = 200;
const int IDC_COUNT = 1001;
const int IDC_LOOP = 1002;
const int IDC_CHOICE = 1003;
const int IDC_LEVEL = 1004;

// DoModal does not return until the dialog ends, so a test cannot act on the dialog from outside.
// It queues steps beforehand, and the dialog's own loop runs them through OnKickIdle.
class CSettingsDlg : public CDialog
{
public:
    // This just notes the template and the parent; the window comes with DoModal or Create.
    explicit CSettingsDlg(CWnd* pParent) : CDialog(IDD_SETTINGS, pParent) {}

    int m_nCount = 3;
    int m_nLoop = 1;
    int m_nChoice = 1;
    int m_nLevel = 40;
    bool m_bOwnerWasDisabled = false;
    // What the "user" does, one step each time the dialog's loop is idle.
    std::deque<std::function<void(CSettingsDlg*)>> m_steps;

    // Runs once to load when the dialog starts and again to store on OK. The count is checked
    // before the later members are read, so a bad count leaves those as they were.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_COUNT, m_nCount);
        DDV_MinMaxInt(pDX, m_nCount, 0, 10);
        DDX_Check(pDX, IDC_LOOP, m_nLoop);
        DDX_CBIndex(pDX, IDC_CHOICE, m_nChoice);
        DDX_Slider(pDX, IDC_LEVEL, m_nLevel);
        // On loading, this check also gives the slider its range of 0 to 100; on saving it tests
        // the position.
        DDV_MinMaxSlider(pDX, static_cast<DWORD>(m_nLevel), 0, 100);
    }
    // The strings must be in the combo box before the base call, because that call loads the
    // members into the controls, and selecting index 1 needs a second item to exist.
    BOOL OnInitDialog() override
    {
        for (LPCTSTR psz : {u"first", u"second", u"third"})
            SendDlgItemMessage(IDC_CHOICE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(psz));
        return CDialog::OnInitDialog();
    }
    // The modal loop sends WM_KICKIDLE when its queue is empty. One step is run per call, so a
    // later step sees the results of the earlier one.
    afx_msg LRESULT OnKickIdle(WPARAM, LPARAM)
    {
        // The flag is only ever set, so it still tells the test about the disabled owner after
        // DoModal has enabled it again.
        if (m_pParentWnd != nullptr && !m_pParentWnd->IsWindowEnabled())
            m_bOwnerWasDisabled = true;
        if (!m_steps.empty())
        {
            // The step is copied out and removed before it runs, because it may end the dialog or
            // send messages of its own, and it must not be run twice.
            auto step = m_steps.front();
            m_steps.pop_front();
            step(this);
        }
        // FALSE says there is no more idle work, so the loop waits for a message before it becomes
        // idle again. A further step therefore needs some message to arrive first.
        return FALSE;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSettingsDlg, CDialog)
    ON_MESSAGE(WM_KICKIDLE, OnKickIdle)
END_MESSAGE_MAP()

class MfcDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_owner.CreateEx(0, AfxGetWndClassName(), u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                     nullptr, nullptr));
        AfxSetMessageBoxHook(
            [](LPCTSTR lpszText, LPCTSTR, UINT, UINT, void* pContext) {
                static_cast<std::vector<CString>*>(pContext)->push_back(lpszText);
                return IDOK;
            },
            &m_messages);
    }
    void TearDown() override
    {
        // Removed before m_messages goes away, since the hook points to it.
        AfxSetMessageBoxHook(nullptr, nullptr);
        m_owner.DestroyWindow();
        HeadlessPumpMessages();
    }
    CWnd m_owner;
    std::vector<CString> m_messages;
};

TEST_F(MfcDialogTest, OKStoresTheControlsAndCancelLeavesTheMembers)
{
    CSettingsDlg dlg(&m_owner);
    CString strLoaded;
    // None of the expected values 1, 1, 40 and 100 is -1, so a step that never ran makes the
    // checks below fail.
    LRESULT nCheckLoaded = -1;
    LRESULT nChoiceLoaded = -1;
    LRESULT nLevelLoaded = -1;
    LRESULT nLevelMax = -1;
    // The step first notes what was loaded, then changes the controls, then presses OK. Capturing
    // by reference works because the step runs inside DoModal, while these locals are alive.
    dlg.m_steps.push_back([&](CSettingsDlg* p) {
        p->GetDlgItemText(IDC_COUNT, strLoaded);
        nCheckLoaded = p->SendDlgItemMessage(IDC_LOOP, BM_GETCHECK);
        nChoiceLoaded = p->SendDlgItemMessage(IDC_CHOICE, CB_GETCURSEL);
        nLevelLoaded = p->SendDlgItemMessage(IDC_LEVEL, TBM_GETPOS);
        nLevelMax = p->SendDlgItemMessage(IDC_LEVEL, TBM_GETRANGEMAX);
        p->SendDlgItemMessage(IDC_LEVEL, TBM_SETPOS, TRUE, 75);
        p->SetDlgItemText(IDC_COUNT, u"7");
        p->SendDlgItemMessage(IDC_LOOP, BM_SETCHECK, BST_UNCHECKED);
        p->SendDlgItemMessage(IDC_CHOICE, CB_SETCURSEL, 2);
        // OK stores the controls through DoDataExchange and then ends the loop with IDOK.
        p->SendMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(CString(u"3"), strLoaded);
    EXPECT_EQ(BST_CHECKED, nCheckLoaded);
    EXPECT_EQ(1, nChoiceLoaded);
    EXPECT_EQ(40, nLevelLoaded);
    EXPECT_EQ(100, nLevelMax);  // the range comes from the check while loading
    EXPECT_EQ(75, dlg.m_nLevel);
    EXPECT_EQ(7, dlg.m_nCount);
    EXPECT_EQ(0, dlg.m_nLoop);
    EXPECT_EQ(2, dlg.m_nChoice);
    EXPECT_TRUE(dlg.m_bOwnerWasDisabled);
    EXPECT_TRUE(m_owner.IsWindowEnabled());
    EXPECT_EQ(nullptr, dlg.m_hWnd);

    // A fresh dialog starts at 3 again. Cancel ends it without an exchange, so the typed 9 never
    // reaches the member.
    CSettingsDlg cancelled(&m_owner);
    cancelled.m_steps.push_back([](CSettingsDlg* p) {
        p->SetDlgItemText(IDC_COUNT, u"9");
        p->SendMessage(WM_COMMAND, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, cancelled.DoModal());
    EXPECT_EQ(3, cancelled.m_nCount);
}

TEST_F(MfcDialogTest, AValueThatFailsItsCheckKeepsTheDialogOpen)
{
    CSettingsDlg dlg(&m_owner);
    bool bStillOpen = false;
    // 77 parses but is above the limit of 10, so OK fails in the exchange and does not end the
    // loop.
    dlg.m_steps.push_back([](CSettingsDlg* p) {
        p->SetDlgItemText(IDC_COUNT, u"77");
        p->SendMessage(WM_COMMAND, IDOK);
        p->PostMessage(WM_NULL);  // the next input, after which the loop is idle again
    });
    // Reached only if the dialog survived the first OK. 10 is the upper limit and is accepted, so
    // this OK closes it.
    dlg.m_steps.push_back([&](CSettingsDlg* p) {
        bStillOpen = ::IsWindow(p->m_hWnd) && ::GetFocus() == p->GetDlgItem(IDC_COUNT)->m_hWnd;
        p->SetDlgItemText(IDC_COUNT, u"10");
        p->SendMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_TRUE(bStillOpen);
    // The first OK gave the one message; the second added none.
    ASSERT_EQ(1u, m_messages.size());
    EXPECT_EQ(CString(u"Please enter an integer between 0 and 10."), m_messages[0]);
    EXPECT_EQ(10, dlg.m_nCount);
}

TEST_F(MfcDialogTest, AMissingTemplateFailsWithMinusOne)
{
    // The cast picks the constructor that takes a numeric template ID.
    CDialog dlg(static_cast<UINT>(999), &m_owner);
    EXPECT_EQ(-1, dlg.DoModal());
    // A failed start must not leave the owner disabled.
    EXPECT_TRUE(m_owner.IsWindowEnabled());
}
} // namespace

namespace
{
// Create returns at once, so the test works on the dialog directly and queues no steps.
TEST_F(MfcDialogTest, AModelessDialogLoadsItsControlsAndGoesWithItsWindow)
{
    CSettingsDlg dlg(&m_owner);
    dlg.m_nCount = 5;
    ASSERT_TRUE(dlg.Create(IDD_SETTINGS, &m_owner));
    EXPECT_TRUE(m_owner.IsWindowEnabled());  // modeless: the owner stays usable
    CString str;
    dlg.GetDlgItemText(IDC_COUNT, str);
    EXPECT_EQ(CString(u"5"), str);
    EXPECT_EQ(&dlg, CWnd::FromHandlePermanent(dlg.m_hWnd));

    dlg.SetDlgItemText(IDC_COUNT, u"8");
    // Stores the controls without closing the dialog, which OK would do.
    EXPECT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(8, dlg.m_nCount);
    // Kept because DestroyWindow clears m_hWnd, and the test still has to ask about the old
    // handle.
    HWND hWnd = dlg.m_hWnd;
    EXPECT_TRUE(dlg.DestroyWindow());
    EXPECT_FALSE(::IsWindow(hWnd));
    EXPECT_EQ(nullptr, dlg.m_hWnd);
}
} // namespace
