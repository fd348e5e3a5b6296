#include "CFilterRegistry.h"
#include "ModuleTestSupport.h"
#include "PanmixClassIds.h"
#include "StrmIf.h"

TEST(PanmixModule, RegistersIsCreatedByClassIdAndUnregistersTwice)
{
    CoInitialize(nullptr);
    {
        CTestModule module(u"Panmix");
        ASSERT_TRUE(module.Loaded());
        const std::u16string filter = ClsidText(CLSID_Panmix);
        const std::u16string page = ClsidText(CLSID_PanmixPropPage);
        const std::u16string plugIn = u"QuillanePlugIns\\" + filter;
        const std::u16string excluded = u"Software\\Quillane Music Software\\ExcludedPlugIns\\" + filter;
        for (int pass = 0; pass < 2; ++pass)
            ASSERT_EQ(module.Register(), S_OK); // twice rewrites the same values

        EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"CLSID\\" + filter + u"\\InprocServer32", u"ThreadingModel"), u"Both");
        EXPECT_NE(ReadText(HKEY_CLASSES_ROOT, u"CLSID\\" + filter + u"\\InprocServer32", nullptr).find(u"libPanmix.so"), std::u16string::npos);
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\" + page));
        CFilterRecord record;
        ASSERT_EQ(CFilterRegistry::Read(CLSID_Panmix, &record), S_OK);
        EXPECT_EQ(record.name, u"Panmix Plug-In");
        EXPECT_EQ(record.dwMerit, 0x200000u);
        EXPECT_EQ(record.pins.size(), 2u);
        EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, plugIn, u"Description"), u"Panmix Plug-In");
        EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, plugIn, u"HelpFilePath"), u"");
        EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, plugIn, u"HelpFileTopic"), u"");
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, excluded));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"QuillanePlugIns\\" + page)); // pages get no plug-in key

        IBaseFilter* pFilter = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_Panmix, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)), S_OK);
        CLSID clsid{};
        pFilter->GetClassID(&clsid);
        EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_Panmix));
        EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
        pFilter->Release();
        EXPECT_EQ(module.CanUnloadNow(), S_OK);

        // A subkey another tool added goes with the plug-in key.
        HKEY hKey = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, (plugIn + u"\\Extra\\Deeper").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(hKey);
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, (excluded + u"\\Sub").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(hKey);
        EXPECT_EQ(module.Unregister(), S_OK);
        EXPECT_EQ(module.Unregister(), S_OK);
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\" + filter));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\" + page));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, plugIn));
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, excluded));
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"Software\\Quillane Music Software\\ExcludedPlugIns"));
        EXPECT_EQ(CFilterRegistry::Read(CLSID_Panmix, &record), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    }
    CoUninitialize();
}
