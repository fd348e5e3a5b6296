// The popup dialog site: placed inside the work area of the monitor holding the point (two
// monitors), its controls reached by the mouse, its background and controls painted, and on
// closing a 0x500 to its owner.

#include "CDlgPopupSiteBase.h"
#include "CNWLabelButton.h"
#include "NWTestHost.h"
#include "ReferencePicture.h"

namespace
{
// A window that counts the popups' closing messages.
class COwnerWnd : public CWnd
{
public:
    int m_nClosed = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_NWPOPUP_CLOSED)
        {
            ++m_nClosed;
            EXPECT_EQ(0u, wParam);
            EXPECT_EQ(0, lParam);
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// A popup of one label button; what it hears is kept by the test.
class CTestPopup : public CDlgPopupSiteBase
{
public:
    CTestPopup(CWnd* pParent, int* pClicks, bool* pDeleted) : CDlgPopupSiteBase(pParent), m_pClicks(pClicks), m_pDeleted(pDeleted) {}
    ~CTestPopup() override
    {
        DeleteAllControls();
        *m_pDeleted = true;
    }
    void GetPopupSize(CSize* pSize) override { *pSize = CSize(300, 100); }
    BOOL OnInitDialog() override
    {
        m_pButton = new CNWLabelButton(this, TRUE);
        m_pButton->SetSize(CSize(100, 20), FALSE);
        m_pButton->SetPosition(CPoint(10, 10), FALSE);
        NWAppearance a;
        m_pButton->GetColors(&a);
        a.dwMask = NWM_FACE | NWM_HOTTRACK;
        a.crFace = kOrange;
        a.dwStyle = 0;
        m_pButton->SetColors(a);
        AddControl(m_pButton, TRUE, FALSE);
        return CDlgPopupSiteBase::OnInitDialog();
    }
    void OnControlClicked(CNWControl*, UINT) override { ++*m_pClicks; }
    CNWLabelButton* m_pButton = nullptr;

private:
    int* m_pClicks;
    bool* m_pDeleted;
};

class DlgPopupSiteFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { SetUpWindowlessTests(); }
    void SetUp() override
    {
        MORVANE_MONITOR two[2] = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}, {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1000}}};
        ASSERT_TRUE(HeadlessSetMonitors(two, 2));
        ASSERT_TRUE(m_owner.CreateEx(0, AfxRegisterWndClass(0), u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr));
    }
    void TearDown() override
    {
        m_owner.DestroyWindow();
        HeadlessPumpMessages();
        HeadlessSetMonitors(nullptr, 0);
    }
    CTestPopup* Open(POINT pt)
    {
        auto* popup = new CTestPopup(&m_owner, &m_nClicks, &m_bDeleted);
        EXPECT_TRUE(CDlgPopupSiteBase::ShowPopup(popup, &m_owner, pt));
        return popup;
    }
    static CRect RectOf(CWnd* pWnd)
    {
        CRect rc;
        pWnd->GetWindowRect(&rc);
        return rc;
    }
    COwnerWnd m_owner;
    int m_nClicks = 0;
    bool m_bDeleted = false;
};
using DlgPopupSite = DlgPopupSiteFixture;
}  // namespace

TEST_F(DlgPopupSite, OpensInsideTheWorkAreaOfTheMonitorHoldingThePoint)
{
    // On the second monitor, 100 pixels from its right edge: 200 pixels further left.
    CTestPopup* popup = Open(POINT{3100, 500});
    EXPECT_EQ(CRect(2900, 500, 3200, 600), RectOf(popup));
    EXPECT_TRUE(popup->IsWindowVisible());
    EXPECT_EQ(m_owner.m_hWnd, ::GetWindow(popup->m_hWnd, GW_OWNER));
    popup->DestroyWindow();
    // Near the primary's bottom right: left and up into its work area (not the second monitor).
    popup = Open(POINT{1900, 1020});
    EXPECT_EQ(CRect(1620, 940, 1920, 1040), RectOf(popup));
    popup->DestroyWindow();
    // The second monitor's work area is lower than the primary's bottom.
    popup = Open(POINT{2000, 950});
    EXPECT_EQ(CRect(2000, 900, 2300, 1000), RectOf(popup));
    popup->DestroyWindow();
    // At the top-left corner it stays.
    popup = Open(POINT{0, 0});
    EXPECT_EQ(CRect(0, 0, 300, 100), RectOf(popup));
    popup->DestroyWindow();
    HeadlessPumpMessages();
    EXPECT_EQ(4, m_owner.m_nClosed);
}

TEST_F(DlgPopupSite, RoutesTheMouseToItsControlsAndClosesOnReleaseWhenAsked)
{
    CTestPopup* popup = Open(POINT{500, 400});
    ASSERT_NE(nullptr, popup->m_pButton);
    popup->UpdateWindow();
    std::string png = PicturePath("popup-site");
    EXPECT_EQ(S_OK, HeadlessSaveWindowPng(popup->m_hWnd, png.c_str()));
    EXPECT_EQ(kOrange, HeadlessGetPixel(popup->m_hWnd, 20, 15));
    EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), HeadlessGetPixel(popup->m_hWnd, 200, 50));
    // Without close on release the popup stays after a click.
    SyntheticInput input;
    input.Click(*popup, 20, 15).After(600).Do([] {});
    input.Run();
    EXPECT_EQ(1, m_nClicks);
    EXPECT_DOUBLE_EQ(1.0, popup->m_pButton->GetValue());
    EXPECT_FALSE(m_bDeleted);
    EXPECT_EQ(0, m_owner.m_nClosed);
    // With it, the release closes the popup: the owner hears of it and the object goes.
    popup->m_bCloseOnRelease = TRUE;
    input.Click(*popup, 20, 15).After(10).Do([] {});
    input.Run();
    EXPECT_EQ(2, m_nClicks);
    EXPECT_TRUE(m_bDeleted);
    EXPECT_EQ(1, m_owner.m_nClosed);
}
