// The property-page host, played by a property frame: a headless parent window and a page
// site that records what it is told; both page kinds of the test plug-in.

#include "QlPlugInTestSupport.h"

using namespace qltest;

namespace
{
LRESULT CALLBACK FrameProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

INT_PTR CALLBACK PlainDialogProc(HWND, UINT uMsg, WPARAM, LPARAM)
{
    return uMsg == WM_INITDIALOG ? TRUE : FALSE;
}

class PropertyPageTest : public CPlugInFixture
{
protected:
    void SetUp() override
    {
        CPlugInFixture::SetUp();
        Register();
        WNDCLASS wc{};
        wc.lpfnWndProc = FrameProc;
        wc.lpszClassName = u"QlTestFrame";
        RegisterClass(&wc);
        m_hFrame = CreateWindowEx(0, u"QlTestFrame", u"Properties", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, m_hFrame);
    }
    void TearDown() override
    {
        if (m_pPage != nullptr)
        {
            EXPECT_EQ(0u, m_pPage->Release());
        }
        EXPECT_EQ(1, m_site.m_cRef);
        EXPECT_EQ(0, m_pControl->nObjects);
        DestroyWindow(m_hFrame);
        CPlugInFixture::TearDown();
    }
    void Make(REFCLSID clsid)
    {
        m_pPage = Create<IPropertyPage>(clsid);
        ASSERT_NE(nullptr, m_pPage);
    }
    // The page's window: the only child of the frame.
    HWND PageWindow() { return GetWindow(m_hFrame, GW_CHILD); }
    LONG_PTR ExStyle() { return GetWindowLongPtr(PageWindow(), GWL_EXSTYLE); }

    HWND m_hFrame = nullptr;
    IPropertyPage* m_pPage = nullptr;
    CRecordingPageSite m_site;
    const RECT m_rect{10, 20, 330, 260};
};
} // namespace

TEST_F(PropertyPageTest, PageInfoGivesTheNameAndTheDialogTemplatesSize)
{
    Make(CLSID_QlTestGainPage);
    PROPPAGEINFO info{};
    ASSERT_EQ(S_OK, m_pPage->GetPageInfo(&info));
    EXPECT_EQ(sizeof(PROPPAGEINFO), info.cb);
    ASSERT_NE(nullptr, info.pszTitle);
    EXPECT_EQ(std::u16string(u"Gain"), info.pszTitle);
    CoTaskMemFree(info.pszTitle);
    EXPECT_EQ(nullptr, info.pszDocString);
    EXPECT_EQ(nullptr, info.pszHelpFile);
    EXPECT_EQ(0u, info.dwHelpContext);
    // The template's own size, in pixels of its font, measured apart (not the 100 by 100 default).
    HWND hDialog = CreateDialogParam(m_hPlugIn, MAKEINTRESOURCE(IDD_QLTEST_GAIN_PAGE), GetDesktopWindow(), PlainDialogProc, 0);
    ASSERT_NE(nullptr, hDialog) << GetLastError() << " " << info.size.cx;
    RECT rc{};
    GetWindowRect(hDialog, &rc);
    RECT units{0, 0, 160, 90};
    MapDialogRect(hDialog, &units);
    DestroyWindow(hDialog);
    EXPECT_EQ(rc.right - rc.left, info.size.cx);
    EXPECT_EQ(rc.bottom - rc.top, info.size.cy);
    EXPECT_EQ(units.right, info.size.cx);
    EXPECT_EQ(units.bottom, info.size.cy);
    EXPECT_NE(100, info.size.cx);
    EXPECT_EQ(E_POINTER, m_pPage->GetPageInfo(nullptr));
    EXPECT_EQ(E_NOTIMPL, m_pPage->Help(nullptr));
    EXPECT_EQ(E_NOTIMPL, m_pPage->TranslateAccelerator(nullptr));
}

TEST_F(PropertyPageTest, FirstKindShowsItsDialogInTheFrameAndPassesTheOperationsOn)
{
    Make(CLSID_QlTestGainPage);
    // A new page is dirty; nothing that needs the window works without one.
    EXPECT_EQ(S_OK, m_pPage->IsPageDirty());
    EXPECT_EQ(E_UNEXPECTED, m_pPage->Show(SW_SHOW));
    EXPECT_EQ(E_UNEXPECTED, m_pPage->Move(&m_rect));
    EXPECT_EQ(E_UNEXPECTED, m_pPage->Apply());
    EXPECT_EQ(E_UNEXPECTED, m_pPage->Deactivate());

    // The objects: two are refused, a null one too; one is attached and read.
    IUnknown* pObject = Create<IUnknown>(CLSID_QlTestGain);
    IUnknown* objects[2] = {pObject, pObject};
    EXPECT_EQ(E_UNEXPECTED, m_pPage->SetObjects(2, objects));
    IUnknown* pNull = nullptr;
    EXPECT_EQ(E_POINTER, m_pPage->SetObjects(1, &pNull));
    EXPECT_EQ(E_POINTER, m_pPage->SetObjects(1, nullptr));
    m_pControl->bPageSetObject = FALSE;
    EXPECT_EQ(E_FAIL, m_pPage->SetObjects(1, objects));
    m_pControl->bPageSetObject = TRUE;
    m_pControl->Clear();
    ASSERT_EQ(S_OK, m_pPage->SetObjects(1, objects));
    EXPECT_EQ(std::vector<std::string>({"GainPage.SetObject", "GainPage.UpdateFromObject"}), m_pControl->calls);

    // Activation: a child dialog of the frame, placed and shown, entered by dialog navigation.
    EXPECT_EQ(E_POINTER, m_pPage->Activate(m_hFrame, nullptr, FALSE));
    ASSERT_EQ(S_OK, m_pPage->Activate(m_hFrame, &m_rect, FALSE));
    HWND hPage = PageWindow();
    ASSERT_NE(nullptr, hPage);
    EXPECT_TRUE(ExStyle() & WS_EX_CONTROLPARENT);
    EXPECT_TRUE(IsWindowVisible(hPage));
    RECT rc{};
    GetWindowRect(hPage, &rc);
    POINT origin{0, 0};
    ClientToScreen(m_hFrame, &origin);
    EXPECT_EQ(m_rect.left + origin.x, rc.left);
    EXPECT_EQ(m_rect.top + origin.y, rc.top);
    EXPECT_EQ(m_rect.right - m_rect.left, rc.right - rc.left);
    EXPECT_EQ(m_rect.bottom - m_rect.top, rc.bottom - rc.top);
    EXPECT_NE(std::find(m_pControl->pageMessages.begin(), m_pControl->pageMessages.end(), UINT(WM_INITDIALOG)),
              m_pControl->pageMessages.end());
    EXPECT_EQ(1, m_pControl->Count("GainPage.Activate"));
    EXPECT_EQ(E_UNEXPECTED, m_pPage->Activate(m_hFrame, &m_rect, FALSE));  // a second one

    // The dialog's messages reach the page.
    m_pControl->pageMessages.clear();
    SendMessage(hPage, WM_COMMAND, MAKEWPARAM(IDC_QLTEST_MODE, BN_CLICKED), 0);
    EXPECT_EQ(std::vector<UINT>({WM_COMMAND}), m_pControl->pageMessages);

    // Show: the three commands a frame uses; anything else leaves the window as it was.
    EXPECT_EQ(E_INVALIDARG, m_pPage->Show(SW_MINIMIZE));
    EXPECT_TRUE(IsWindowVisible(hPage));
    EXPECT_FALSE(IsIconic(hPage));
    EXPECT_EQ(S_OK, m_pPage->Show(SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(hPage));
    EXPECT_EQ(S_OK, m_pPage->Show(SW_SHOW));
    RECT moved{0, 0, 200, 100};
    EXPECT_EQ(S_OK, m_pPage->Move(&moved));
    GetWindowRect(hPage, &rc);
    EXPECT_EQ(200, rc.right - rc.left);
    EXPECT_EQ(E_POINTER, m_pPage->Move(nullptr));

    // Apply needs the site, even on an active page; a refusal keeps the page dirty.
    EXPECT_EQ(E_UNEXPECTED, m_pPage->Apply());
    ASSERT_EQ(S_OK, m_pPage->SetPageSite(&m_site));
    EXPECT_EQ(E_UNEXPECTED, m_pPage->SetPageSite(&m_site));
    EXPECT_EQ(2, m_site.m_cRef);
    m_pControl->bPageApply = FALSE;
    EXPECT_EQ(E_FAIL, m_pPage->Apply());
    EXPECT_EQ(S_OK, m_pPage->IsPageDirty());
    m_pControl->bPageApply = TRUE;
    EXPECT_EQ(S_OK, m_pPage->Apply());
    EXPECT_EQ(S_FALSE, m_pPage->IsPageDirty());

    // A refused Deactivate keeps the window; an accepted one destroys it.
    m_pControl->bPageDeactivate = FALSE;
    EXPECT_EQ(E_FAIL, m_pPage->Deactivate());
    EXPECT_TRUE(IsWindow(hPage));
    EXPECT_TRUE(ExStyle() & WS_EX_CONTROLPARENT);
    m_pControl->bPageDeactivate = TRUE;
    EXPECT_EQ(S_OK, m_pPage->Deactivate());
    EXPECT_FALSE(IsWindow(hPage));
    EXPECT_EQ(E_UNEXPECTED, m_pPage->Show(SW_SHOW));

    // The last release lets go of the site and the object.
    m_pControl->Clear();
    EXPECT_EQ(0u, m_pPage->Release());
    m_pPage = nullptr;
    EXPECT_EQ(std::vector<std::string>({"GainPage.ReleaseObject"}), m_pControl->calls);
    EXPECT_EQ(0u, pObject->Release());
}

TEST_F(PropertyPageTest, SecondKindMakesItsOwnWindowAndTellsTheSiteWhenItIsDirty)
{
    Make(CLSID_QlTestMixPage);
    ASSERT_EQ(S_OK, m_pPage->Activate(m_hFrame, &m_rect, FALSE));
    EXPECT_EQ(std::vector<std::string>({"MixPage.CreatePageWindow", "MixPage.SetHost", "MixPage.Activate", "MixPage.Show"}),
              m_pControl->calls);
    HWND hPage = m_pControl->hPageWindow;
    ASSERT_NE(nullptr, hPage);
    EXPECT_EQ(hPage, PageWindow());
    EXPECT_TRUE(ExStyle() & WS_EX_CONTROLPARENT);
    ASSERT_NE(nullptr, m_pControl->pHost);

    // Without a site the host only marks the page; with one, the site hears of it.
    EXPECT_EQ(S_OK, m_pControl->pHost->SetDirty());
    ASSERT_EQ(S_OK, m_pPage->SetPageSite(&m_site));
    ASSERT_EQ(S_OK, m_pPage->Apply());
    EXPECT_EQ(S_FALSE, m_pPage->IsPageDirty());
    SendMessage(hPage, WM_COMMAND, MAKEWPARAM(IDC_QLTEST_MODE, BN_CLICKED), 0);
    EXPECT_EQ(std::vector<DWORD>({PROPPAGESTATUS_DIRTY}), m_site.m_statusChanges);
    EXPECT_EQ(S_OK, m_pPage->IsPageDirty());

    // The page's own show answer is the frame's.
    m_pControl->bPageShow = FALSE;
    EXPECT_EQ(E_FAIL, m_pPage->Show(SW_SHOW));
    m_pControl->bPageShow = TRUE;

    m_pControl->Clear();
    ASSERT_EQ(S_OK, m_pPage->Deactivate());
    EXPECT_EQ(std::vector<std::string>({"MixPage.Deactivate", "MixPage.SetHost(null)", "MixPage.DestroyPageWindow"}),
              m_pControl->calls);
    EXPECT_FALSE(IsWindow(hPage));
    EXPECT_EQ(S_OK, m_pPage->SetPageSite(nullptr));
    EXPECT_EQ(E_UNEXPECTED, m_pPage->SetPageSite(nullptr));
}

TEST_F(PropertyPageTest, AFrameReleasingAnActivePageTakesItsWindowAlong)
{
    Make(CLSID_QlTestGainPage);
    ASSERT_EQ(S_OK, m_pPage->SetPageSite(&m_site));
    ASSERT_EQ(S_OK, m_pPage->Activate(m_hFrame, &m_rect, FALSE));
    HWND hPage = PageWindow();
    EXPECT_EQ(0u, m_pPage->Release());
    m_pPage = nullptr;
    EXPECT_FALSE(IsWindow(hPage));
}
