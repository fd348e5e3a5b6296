/*
 * Takes the Panmix property page through its whole life: creation by class id, activation in a
 * frame window, showing, moving, applying, deactivation and last release. The round is made twice,
 * once with the filter as the page's object and once with the test's own site object, and the page
 * must behave the same for both.
 */
#include "ModuleTestSupport.h"
#include "PageSiteSupport.h"
#include "PanmixClassIds.h"

TEST(PanmixPage, ABlankPageOnTheFilterAndOnAnObjectWithoutMediaParameters)
{
    CoInitialize(nullptr);
    {
        CTestModule module(u"Panmix");
        ASSERT_TRUE(module.Loaded());
        ASSERT_EQ(module.Register(), S_OK);
        IUnknown* filter = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_Panmix, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&filter)), S_OK);
        CTestPageSite site;
        HWND frame = site.CreateFrame();
        ASSERT_NE(frame, nullptr);
        // The site serves as page site in both rounds and as the edited object in the second.
        for (IUnknown* object : {filter, static_cast<IUnknown*>(&site)})
        {
            IPropertyPage* page = nullptr;
            ASSERT_EQ(CoCreateInstance(CLSID_PanmixPropPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, reinterpret_cast<void**>(&page)),
                      S_OK);
            ASSERT_EQ(page->SetPageSite(&site), S_OK);
            ASSERT_EQ(page->SetObjects(1, &object), S_OK);
            RECT rc{0, 0, 400, 100};
            ASSERT_EQ(page->Activate(frame, &rc, FALSE), S_OK);
            HWND child = GetWindow(frame, GW_CHILD);
            ASSERT_NE(child, nullptr);
            EXPECT_EQ(GetWindow(child, GW_CHILD), nullptr); // blank: no controls
            PROPPAGEINFO info{};
            ASSERT_EQ(page->GetPageInfo(&info), S_OK);
            EXPECT_EQ(std::u16string(info.pszTitle), u"Panmix");
            // GetPageInfo allocates the title for the caller, who has to free it.
            CoTaskMemFree(info.pszTitle);
            EXPECT_EQ(page->Show(SW_SHOW), S_OK);
            EXPECT_EQ(page->Move(&rc), S_OK);
            EXPECT_EQ(page->IsPageDirty(), S_FALSE);
            EXPECT_EQ(page->Apply(), S_OK);
            EXPECT_EQ(page->Deactivate(), S_OK);
            EXPECT_EQ(GetWindow(frame, GW_CHILD), nullptr);
            // Taking back the objects and the site makes the page drop its references, so that the
            // release below can reach zero.
            page->SetObjects(0, nullptr);
            page->SetPageSite(nullptr);
            EXPECT_EQ(page->Release(), 0u);
        }
        filter->Release();
        EXPECT_EQ(module.CanUnloadNow(), S_OK);
        module.Unregister();
    }
    CoUninitialize();
}
