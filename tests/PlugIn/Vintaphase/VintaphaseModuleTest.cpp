/*
 * Takes the module through one life in the registry: registering, creating a filter by class id,
 * and unregistering. Between the steps it reads the registry keys, the filter record and the
 * answer of CanUnloadNow. Registering and unregistering both run twice, because each must also
 * succeed when its work is already done.
 */
#include "CFilterRegistry.h"
#include "ModuleTestSupport.h"
#include "StrmIf.h"
#include "VintaphaseClassIds.h"

TEST(VintaphaseModule, RegistersIsCreatedByClassIdAndUnregistersTwice)
{
    CoInitialize(nullptr);
    {
        CTestModule module(u"Vintaphase");
        ASSERT_TRUE(module.Loaded());
        const std::u16string filter = ClsidText(CLSID_Vintaphase);
        const std::u16string page = ClsidText(CLSID_PhaserPropPage);
        ASSERT_EQ(module.Register(), S_OK);
        ASSERT_EQ(module.Register(), S_OK);
        EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"CLSID\\" + filter + u"\\InprocServer32", u"ThreadingModel"), u"Both");
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\" + page));
        CFilterRecord record;
        ASSERT_EQ(CFilterRegistry::Read(CLSID_Vintaphase, &record), S_OK);
        EXPECT_EQ(record.name, u"Vintaphase");
        EXPECT_EQ(record.dwMerit, 0x200000u);
        // "QuillanePlugins" and "QuillanePlugIns" are one key of the case-insensitive store.
        EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"QuillanePlugIns\\" + filter, u"Description"), u"Vintaphase");
        EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"QuillanePlugins\\" + filter, u"HelpFileTopic"), u"");
        // Only the filter is listed as a plug-in; the page has just its class entry. Registering
        // must not put the filter on the user's exclusion list either.
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"QuillanePlugins\\" + page));
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Software\\Quillane Music Software\\ExcludedPlugIns\\" + filter));
        // The key and texts exactly as installed copies stored them: the "Plugins" spelling and
        // texts written through the ANSI calls, stored as wide texts with their terminator.
        EXPECT_EQ(StoredKeyName(HKEY_CLASSES_ROOT, u"QuillanePlugIns"), u"QuillanePlugins");
        for (auto [name, text] : {std::pair<LPCWSTR, LPCWSTR>{u"Description", u"Vintaphase"}, {u"HelpFilePath", u""}, {u"HelpFileTopic", u""}})
            ExpectStoredText(HKEY_CLASSES_ROOT, u"QuillanePlugins\\" + filter, name, text);

        IBaseFilter* pFilter = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_Vintaphase, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)), S_OK);
        // A living filter keeps the module loaded, and its last Release makes unloading possible
        // again.
        EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
        pFilter->Release();
        EXPECT_EQ(module.CanUnloadNow(), S_OK);

        HKEY hKey = nullptr;
        // Adds a subkey that Register did not make. Deleting a registry key that still has subkeys
        // fails, so Unregister must remove the whole tree for the check on the plug-in key below
        // to pass.
        ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, (u"QuillanePlugins\\" + filter + u"\\Extra").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 &hKey, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(hKey);
        EXPECT_EQ(module.Unregister(), S_OK);
        EXPECT_EQ(module.Unregister(), S_OK);
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\" + filter));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\" + page));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"QuillanePlugins\\" + filter));
        // The filter's record must be gone too, not only its class keys.
        EXPECT_EQ(CFilterRegistry::Read(CLSID_Vintaphase, &record), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    }
    CoUninitialize();
}
