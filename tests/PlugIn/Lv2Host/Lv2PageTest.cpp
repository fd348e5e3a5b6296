// The generic page of an LV2 plug-in, made by class id as the program's property windows make it:
// a row per control of its kind (a slider, logarithmic where the port asks; a check box; a list),
// values in the port's units, the name and author on top; it follows automation and a change
// made on it reaches the plug-in's parameter.

#include "AfxCtrls.h"
#include "BuildTreePath.h"
#include "CLv2PropPage.h"
#include "Headless.h"
#include "Lv2ClassId.h"
#include "Lv2HostClassIds.h"
#include "Lv2TestBundles.h"
#include "Lv2TestUris.h"
#include "MediaParams.h"
#include "ModuleTestSupport.h"
#include "PageSiteSupport.h"
#include "ReferencePicture.h"

#include <gtest/gtest.h>

namespace
{
class Lv2PageTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { lv2test::UseTestLv2Bundles({LV2HOST_TEST_BUNDLE}); }

    // The control window of a page row, found as the page made it (the row's id).
    static HWND Control(HWND hPage, int nRow) { return GetDlgItem(hPage, static_cast<int>(CLv2PropPage::kFirstControlId) + nRow); }
};
}  // namespace

TEST_F(Lv2PageTest, ARowPerControlOfItsKindThatFollowsTheParametersAndSetsThem)
{
    CoInitialize(nullptr);
    {
        CTestModule module(u"Lv2Host");
        ASSERT_TRUE(module.Loaded());
        ASSERT_EQ(S_OK, module.Register());
        IUnknown* pFilter = nullptr;
        ASSERT_EQ(S_OK, CoCreateInstance(Lv2ClassIdOfUri(lv2test::kGain), nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&pFilter)));
        IMediaParams* pParams = nullptr;
        ASSERT_EQ(S_OK, pFilter->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&pParams)));

        CTestPageSite site;
        HWND hFrame = site.CreateFrame(520, 180);
        IPropertyPage* pPage = nullptr;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Lv2PropPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, reinterpret_cast<void**>(&pPage)));
        ASSERT_EQ(S_OK, pPage->SetPageSite(&site));
        ASSERT_EQ(S_OK, pPage->SetObjects(1, &pFilter));
        // The page's caption and size, as the program's property window sizes itself by them.
        PROPPAGEINFO info{};
        info.cb = sizeof(info);
        ASSERT_EQ(S_OK, pPage->GetPageInfo(&info));
        EXPECT_EQ(std::u16string(u"Controls"), std::u16string(info.pszTitle));
        CoTaskMemFree(info.pszTitle);
        EXPECT_GT(info.size.cx, 300);
        EXPECT_GT(info.size.cy, 100);
        RECT rc{0, 0, 520, 180};
        ASSERT_EQ(S_OK, pPage->Activate(hFrame, &rc, FALSE));
        ASSERT_EQ(S_OK, pPage->Show(SW_SHOW));
        const HWND hPage = GetWindow(hFrame, GW_CHILD);
        ASSERT_NE(nullptr, hPage);
        EXPECT_EQ(u"Morvane Test Gain  \x2014  Morvane tests", TextOf(GetDlgItem(hPage, static_cast<int>(CLv2PropPage::kFirstControlId) - 1)));

        // The kinds: gain and tone sliders, mute a check box, curve a list of its three points.
        WCHAR cls[32] = {};
        const struct
        {
            int nRow;
            const char16_t* className;
        } kinds[] = {{0, u"msctls_trackbar32"}, {1, u"Button"}, {2, u"ComboBox"}, {3, u"msctls_trackbar32"}};
        for (const auto& k : kinds)
        {
            ASSERT_NE(nullptr, Control(hPage, k.nRow)) << k.nRow;
            GetClassName(Control(hPage, k.nRow), cls, 32);
            EXPECT_EQ(std::u16string(k.className), std::u16string(cls)) << k.nRow;
        }
        EXPECT_EQ(3, static_cast<int>(SendMessage(Control(hPage, 2), CB_GETCOUNT, 0, 0)));
        EXPECT_EQ(1, static_cast<int>(SendMessage(Control(hPage, 2), CB_GETCURSEL, 0, 0))) << "the default, Square";
        // The logarithmic tone's 1 kHz sits at log(50) / log(1000) of its slider.
        EXPECT_EQ(566, static_cast<int>(SendMessage(Control(hPage, 3), TBM_GETPOS, 0, 0)));
        EXPECT_EQ(500, static_cast<int>(SendMessage(Control(hPage, 0), TBM_GETPOS, 0, 0)));

        // Automation moves the parameter: the page follows at its next refresh.
        ASSERT_EQ(S_OK, pParams->SetParam(0, 0.5f));
        ASSERT_EQ(S_OK, pParams->SetParam(1, 1.0f));
        SendMessage(hPage, WM_TIMER, 1, 0);
        EXPECT_EQ(250, static_cast<int>(SendMessage(Control(hPage, 0), TBM_GETPOS, 0, 0)));
        EXPECT_EQ(BST_CHECKED, static_cast<int>(SendMessage(Control(hPage, 1), BM_GETCHECK, 0, 0)));
        HeadlessPumpMessages();
        ExpectWindowLikeReference(hPage, "PlugIn/Lv2Host", "lv2-generic-page");

        // A change on the page sets the parameter.
        SendMessage(Control(hPage, 0), TBM_SETPOS, TRUE, 750);
        SendMessage(hPage, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 750), reinterpret_cast<LPARAM>(Control(hPage, 0)));
        MP_DATA value = 0.0f;
        ASSERT_EQ(S_OK, pParams->GetParam(0, &value));
        EXPECT_FLOAT_EQ(1.5f, value);
        SendMessage(Control(hPage, 2), CB_SETCURSEL, 0, 0);
        SendMessage(hPage, WM_COMMAND, MAKEWPARAM(CLv2PropPage::kFirstControlId + 2, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Control(hPage, 2)));
        ASSERT_EQ(S_OK, pParams->GetParam(2, &value));
        EXPECT_EQ(0.0f, value);

        EXPECT_EQ(S_OK, pPage->Deactivate());
        pPage->SetObjects(0, nullptr);
        pPage->SetPageSite(nullptr);
        pPage->Release();
        pParams->Release();
        pFilter->Release();
        module.Unregister();
    }
    CoUninitialize();
}
