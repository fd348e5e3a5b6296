// The four managers over the test plug-ins registered by regsvr: what each lists, with which
// descriptions and help topics, the exclusion list and its reset, stale synth keys, the bad
// plug-ins skipped with a log line while the start-up goes on, and creation by class id.

#include "AppProfile.h"
#include "CAudioPlugInManager.h"
#include "CMidiPlugInManager.h"
#include "CReWirePlugInManager.h"
#include "CSynthPlugInManager.h"
#include "ComApi.h"
#include "ExcludedPlugIns.h"
#include "INivoEventFilter.h"
#include "ITethraDevice.h"
#include "ModuleApi.h"
#include "PlugInClassIds.h"
#include "PlugInCreation.h"
#include "PlugInManagers.h"
#include "PlugInRegInfo.h"
#include "PlugInTestSupport.h"
#include "RegApi.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
using plugintest::ClassText;

// The tests exclude a plug-in by adding a subkey named with its class id in text form, then
// calling LoadExcludedPlugIns.
const std::u16string kExcludedKey = u"Software\\Quillane Music Software\\ExcludedPlugIns";

// Lets unique_ptr end a manager through Shutdown instead of delete. It also runs when a failed
// ASSERT leaves the test early, so no test calls Shutdown on a manager it holds this way.
template <class T>
struct ShutdownManager
{
    void operator()(T* p) const { p->Shutdown(); }
};
template <class T>
using ManagerPtr = std::unique_ptr<T, ShutdownManager<T>>;

// Each call makes a fresh manager and enumerates it once, so a test that changes the registry
// calls this again and compares the two lists. A caller that passes no pResult drops the result of
// Enumerate and judges the list alone.
template <class T>
ManagerPtr<T> Enumerated(BOOL* pResult = nullptr)
{
    ManagerPtr<T> manager(new T());
    const BOOL result = manager->Enumerate();
    if (pResult != nullptr)
        *pResult = result;
    return manager;
}

// Gives access to the record that steers the test ReWire library, through a function the library
// exports. The module handle is static and is not freed here, so the record stays in place between
// tests and a change made by one test lasts until it is undone. A missing export gives null, which
// the caller has to check.
MvTestTethraControl* TethraControl()
{
    static const std::string s_path = plugintest::PlugInPath("MvTestTethra");
    static HMODULE s_module = LoadLibrary(std::u16string(s_path.begin(), s_path.end()).c_str());
    auto pfn = reinterpret_cast<PFN_MVTEST_TETHRA_CONTROL>(GetProcAddress(s_module, "MvTestTethraControlRecord"));
    return pfn != nullptr ? pfn() : nullptr;
}

// Every test starts with the test plug-ins registered and the loaded exclusion list emptied.
// Registration happens once per process, so a test that unregisters something has to put it back
// itself.
class PlugInRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugintest::RegisterTestPlugIns();
        ClearExcludedPlugIns();
    }
    void TearDown() override
    {
        // The exclusion state has two halves, the registry key and the list loaded from it, and
        // both have to go. A key left behind would be picked up by the next LoadExcludedPlugIns
        // and hide a plug-in from a later test.
        SHDeleteKey(HKEY_CURRENT_USER, kExcludedKey.c_str());
        ClearExcludedPlugIns();
    }

    // Returns the same record object that GetPlugIn gives, so results can be compared by address.
    static const CRegPlugIn* Find(const CPlugInManager& manager, REFCLSID clsid) { return manager.FindByClsid(clsid, nullptr); }
};

TEST_F(PlugInRegistryTest, MidiEffectsAreListedWithTheirDescriptionsAndTopics)
{
    // The capture has to exist before the enumeration, because the line about the bad subkey is
    // written while Enumerate runs.
    plugintest::CLogCapture log;
    BOOL result = FALSE;
    auto manager = Enumerated<CMidiPlugInManager>(&result);
    EXPECT_TRUE(result);

    const CRegPlugIn* pTranspose = Find(*manager, CLSID_MvTestTranspose);
    ASSERT_NE(nullptr, pTranspose);
    EXPECT_EQ(CString(u"Quillane"), pTranspose->GetName());
    EXPECT_EQ(CString(u"Transpose"), pTranspose->GetLabel());
    // The empty u"" joined to the macro's literal makes the whole literal 16-bit text, as CString
    // needs here.
    EXPECT_EQ(CString(u"" MVTEST_TRANSPOSE_DESCRIPTION), pTranspose->GetDescription());
    EXPECT_EQ(CString(u"C:\\Help\\Transpose.chm"), pTranspose->GetHelpFilePath());
    EXPECT_EQ(MVTEST_TRANSPOSE_TOPIC, pTranspose->GetHelpTopic());
    EXPECT_TRUE(IsEqualGUID(IID_INivoEventFilter, pTranspose->GetKindId()));

    // Without a "QuillanePlugIns" entry: empty texts and topic -1.
    const CRegPlugIn* pStepSeq = Find(*manager, CLSID_MvTestStepSeq);
    ASSERT_NE(nullptr, pStepSeq);
    EXPECT_EQ(CString(u"Step Sequencer"), pStepSeq->GetLabel());
    EXPECT_TRUE(pStepSeq->GetDescription().IsEmpty());
    EXPECT_TRUE(pStepSeq->GetHelpFilePath().IsEmpty());
    EXPECT_EQ(-1, pStepSeq->GetHelpTopic());

    // The help topic stored as text and as a number; a description cut to 127 characters.
    ASSERT_NE(nullptr, Find(*manager, CLSID_MvTestTopicText));
    EXPECT_EQ(17, Find(*manager, CLSID_MvTestTopicText)->GetHelpTopic());
    ASSERT_NE(nullptr, Find(*manager, CLSID_MvTestTopicNumber));
    EXPECT_EQ(23, Find(*manager, CLSID_MvTestTopicNumber)->GetHelpTopic());
    ASSERT_NE(nullptr, Find(*manager, CLSID_MvTestLongDescription));
    EXPECT_EQ(127, Find(*manager, CLSID_MvTestLongDescription)->GetDescription().GetLength());

    // Plug-ins that will not load are still listed (nothing is created while listing).
    EXPECT_NE(nullptr, Find(*manager, CLSID_MvTestNoEntry));
    EXPECT_NE(nullptr, Find(*manager, CLSID_MvTestNotALibrary));
    EXPECT_NE(nullptr, Find(*manager, CLSID_MvTestNoServer));
    // The subkey that is no class id is passed over with a log line.
    EXPECT_TRUE(log.Has(MVTEST_GARBAGE_SUBKEY));

    // The list is sorted by the full names.
    for (int i = 1; i < manager->GetCount(); ++i)
        EXPECT_LE(manager->GetPlugIn(i - 1)->GetName().CompareNoCase(manager->GetPlugIn(i)->GetName()), 0) << i;

    // The browser's categories: one per group, with the labels.
    CPlugInCategoryMap map;
    // The position of a category in the map is not assumed: the loop looks for the group by name.
    // An entry's nIndex is a position in the manager's list, so it must lead back to the very
    // record found by class id above.
    manager->FillBrowserTree(&map);
    bool found = false;
    for (const auto& [key, category] : map)
    {
        if (category.strName != CString(u"Quillane"))
            continue;
        for (const CPlugInCategoryEntry& entry : category.entries)
            found = found || (entry.strLabel == CString(u"Transpose") && manager->GetPlugIn(static_cast<UINT>(entry.nIndex)) == pTranspose);
    }
    EXPECT_TRUE(found);

    // The menu: groups only, and the placeholder's title from the string table.
    HMENU hMenu = CreatePopupMenu();
    // The placeholder's text has to match the title the manager looks for, otherwise no menu is
    // put in its place.
    AppendMenu(hMenu, MF_STRING, 1, u"MIDI PLUGIN");
    ASSERT_TRUE(manager->BuildInsertMenu(hMenu, 500));
    const std::u16string menu = plugintest::MenuText(hMenu);
    DestroyMenu(hMenu);
    // Finding the text at position 0 means the menu starts with it. Ids are the first id plus the
    // list position: Acme's three records take 500 to 502, so Broken goes on with 503 and 504. The
    // Quillane group is checked without its ids.
    EXPECT_EQ(0u, menu.find(u"Nivo{Acme{Page Thrower=500, Save Thrower=501, Throwing Factory=502}, Broken{No Entry=503, Not A Library=504}"))
        << std::string(menu.begin(), menu.end());
    EXPECT_NE(std::u16string::npos, menu.find(u"Quillane{Step Sequencer="));
}

// Feeds ReadPlugInTopic from a key of its own, so the values can be of types and forms that the
// registered plug-ins do not have.
TEST_F(PlugInRegistryTest, HelpTopicReadsANumberOrText)
{
    const std::u16string path = u"Software\\Morvane Tests\\Topic";
    HKEY hKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr));
    const DWORD number = 12;
    RegSetValueEx(hKey, u"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
    struct TextCase
    {
        const WCHAR* value;
        const WCHAR* text;
        LONG expected;
    };
    // Spaces around a number are accepted, but the text must be a number to its end: "9x" gives -1
    // and not 9. Since "-5" reads as -5, negative numbers pass through too.
    const TextCase cases[] = {{u"Plain", u"31", 31}, {u"Spaced", u" 8 ", 8}, {u"Negative", u"-5", -5},
                              {u"Word", u"seven", -1}, {u"Tail", u"9x", -1}, {u"Empty", u"", -1}};
    for (const TextCase& c : cases)
    {
        const std::u16string text = c.text;
        // The size is in bytes and includes the terminating zero: "31" is stored as (2 + 1) * 2 =
        // 6 bytes.
        RegSetValueEx(hKey, c.value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>((text.size() + 1) * 2));
    }
    // Two bytes of binary data are neither a DWORD nor text, and must read as -1 like a missing
    // value rather than as 3.
    const WORD shortValue = 3;
    RegSetValueEx(hKey, u"Short", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&shortValue), sizeof(shortValue));

    EXPECT_EQ(12, ReadPlugInTopic(hKey, u"Number"));
    for (const TextCase& c : cases)
        EXPECT_EQ(c.expected, ReadPlugInTopic(hKey, c.value)) << std::u16string(c.value).size();
    EXPECT_EQ(-1, ReadPlugInTopic(hKey, u"Short"));
    EXPECT_EQ(-1, ReadPlugInTopic(hKey, u"Missing"));
    RegCloseKey(hKey);
    // Deletes the parent key, so the "Topic" key goes with it.
    SHDeleteKey(HKEY_CURRENT_USER, u"Software\\Morvane Tests");
}

TEST_F(PlugInRegistryTest, AudioEffectsComeFromTheFilterMapper)
{
    auto manager = Enumerated<CAudioPlugInManager>();
    const CRegPlugIn* pGain = Find(*manager, CLSID_MvTestGain);
    ASSERT_NE(nullptr, pGain);
    // "Quillane ... Stereo ..." names move " Stereo" to the end.
    EXPECT_EQ(CString(u"Quillane Test Gain (Stereo)"), pGain->GetName());
    EXPECT_EQ(CString(u"" MVTEST_GAIN_DESCRIPTION), pGain->GetDescription());
    EXPECT_EQ(CString(u"" MVTEST_GAIN_HELP), pGain->GetHelpFilePath());
    EXPECT_EQ(MVTEST_GAIN_TOPIC, pGain->GetHelpTopic());
    // The soft synth is a filter with audio pins too, but is offered by the synth manager.
    EXPECT_EQ(nullptr, Find(*manager, CLSID_MvTestSynth));

    // Excluded: not listed.
    plugintest::MakeKey(HKEY_CURRENT_USER, kExcludedKey + u"\\" + ClassText(CLSID_MvTestGain));
    // The new key has to be loaded into the exclusion list before the next enumeration. The second
    // manager is a separate object, so pGain and the first list are left as they were.
    ASSERT_TRUE(LoadExcludedPlugIns());
    auto again = Enumerated<CAudioPlugInManager>();
    EXPECT_EQ(nullptr, Find(*again, CLSID_MvTestGain));
}

TEST_F(PlugInRegistryTest, SoftSynthsDropStaleKeysAndHonourExclusions)
{
    plugintest::CLogCapture log;
    const std::u16string staleKey = u"NivoSoftSynths\\" + ClassText(CLSID_MvTestNoName);
    // Planted before the enumeration, because Enumerate itself is expected to delete the
    // registration of a class it finds no name for.
    plugintest::MakeKey(HKEY_CLASSES_ROOT, staleKey);
    auto manager = Enumerated<CSynthPlugInManager>();
    const CRegPlugIn* pSynth = Find(*manager, CLSID_MvTestSynth);
    ASSERT_NE(nullptr, pSynth);
    EXPECT_EQ(CString(MVTEST_SYNTH_NAME), pSynth->GetLabel());
    EXPECT_EQ(-1, pSynth->GetHelpTopic());
    // One record in all: neither the nameless class nor the subkey that is no class id has left an
    // entry behind.
    EXPECT_EQ(1, manager->GetCount());
    // The class without a name: not listed, and its registration is gone.
    EXPECT_FALSE(plugintest::KeyExists(HKEY_CLASSES_ROOT, staleKey));
    EXPECT_TRUE(log.Has(u"{not-a-class-id}"));

    // Excluded: not listed, its key kept.
    plugintest::MakeKey(HKEY_CURRENT_USER, kExcludedKey + u"\\" + ClassText(CLSID_MvTestSynth));
    ASSERT_TRUE(LoadExcludedPlugIns());
    auto again = Enumerated<CSynthPlugInManager>();
    EXPECT_EQ(0, again->GetCount());
    // An excluded synth is treated differently from a stale one: it is left out of the list but
    // keeps its registration, so it can come back once the exclusion is lifted.
    EXPECT_TRUE(plugintest::KeyExists(HKEY_CLASSES_ROOT, u"NivoSoftSynths\\" + ClassText(CLSID_MvTestSynth)));

    HMENU hMenu = CreatePopupMenu();
    AppendMenu(hMenu, MF_STRING, 1, u"SYNTH PLUGIN");
    // Built from the first manager, whose list dates from before the exclusion. That is why the
    // synth is in this menu although the second manager has no records.
    ASSERT_TRUE(manager->BuildInsertMenu(hMenu, 10));
    // The doubled ampersand is the menu escape for a single one; MenuText returns the raw item
    // text.
    EXPECT_EQ(u"Orbi && VST instruments{" MVTEST_SYNTH_NAME u"=10}", plugintest::MenuText(hMenu));
    DestroyMenu(hMenu);
}

TEST_F(PlugInRegistryTest, NonHostedListSkipsMissingAndInvalidEntries)
{
    const WCHAR section[] = u"NonHostedSynthUIs";
    // Count says 4, but entry 1 is not written and entry 3 is no class id. The loader must step
    // over both and still reach entry 2, and it returns the stored count of 4, not the two ids it
    // could use.
    WriteAppProfileInt(section, u"Count", 4);
    WriteAppProfileString(section, u"0", ClassText(CLSID_MvTestSynth).c_str());
    WriteAppProfileString(section, u"2", ClassText(CLSID_MvTestGain).c_str());
    WriteAppProfileString(section, u"3", u"no class id");
    // Enumerate is not called here: the list of non-hosted synths is loaded on its own.
    ManagerPtr<CSynthPlugInManager> manager(new CSynthPlugInManager());
    EXPECT_EQ(4, manager->LoadNonHostedUIs());
    EXPECT_TRUE(manager->IsNonHostedUI(CLSID_MvTestSynth));
    EXPECT_TRUE(manager->IsNonHostedUI(CLSID_MvTestGain));
    EXPECT_FALSE(manager->IsNonHostedUI(CLSID_MvTestTranspose));
    // With the whole section deleted there is no Count either, and the second manager must report
    // 0.
    SHDeleteKey(HKEY_CURRENT_USER, (std::u16string(GetAppRegistryKeyPath()) + u"\\" + section).c_str());
    ManagerPtr<CSynthPlugInManager> empty(new CSynthPlugInManager());
    EXPECT_EQ(0, empty->LoadNonHostedUIs());
}

TEST_F(PlugInRegistryTest, ExclusionListReadsSubkeysAndSkipsBadNames)
{
    plugintest::CLogCapture log;
    plugintest::MakeKey(HKEY_CURRENT_USER, kExcludedKey + u"\\" + ClassText(CLSID_MvTestGain));
    plugintest::MakeKey(HKEY_CURRENT_USER, kExcludedKey + u"\\Not A Class Id");
    EXPECT_TRUE(LoadExcludedPlugIns());
    EXPECT_TRUE(IsPlugInExcluded(CLSID_MvTestGain));
    EXPECT_TRUE(log.Has(u"Not A Class Id"));
    // The built-in exclusions close the list.
    ASSERT_GE(GetExcludedPlugIns().size(), 5u);
    for (const CLSID& clsid : g_BuiltInExclusions)
        EXPECT_TRUE(IsPlugInExcluded(clsid));

    // "Reset": the key goes, nothing but the built-in ones is excluded.
    HKEY hKey = nullptr;
    // The key exists already, since MakeKey created it as the parent of the two subkeys above.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, kExcludedKey.c_str(), 0, KEY_ALL_ACCESS, &hKey));
    const DWORD reset = 1;
    RegSetValueEx(hKey, u"Reset", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&reset), sizeof(reset));
    RegCloseKey(hKey);
    // The second load finds a non-zero Reset, so it deletes the key with its subkeys and replaces
    // the loaded list instead of adding to it. The exclusion of the test gain effect is gone as a
    // result.
    EXPECT_TRUE(LoadExcludedPlugIns());
    EXPECT_FALSE(IsPlugInExcluded(CLSID_MvTestGain));
    EXPECT_FALSE(plugintest::KeyExists(HKEY_CURRENT_USER, kExcludedKey));
}

TEST_F(PlugInRegistryTest, ReWireDevicesHideTheProgramAndSurviveFailures)
{
    MvTestTethraControl* pControl = TethraControl();
    ASSERT_NE(nullptr, pControl);
    // A copy by value, written back after the failure cases. The record outlives this test, so a
    // failure left switched on would reach the later ones.
    const MvTestTethraControl saved = *pControl;

    BOOL result = FALSE;
    auto manager = Enumerated<CReWirePlugInManager>(&result);
    EXPECT_TRUE(result);
    ASSERT_EQ(3, manager->GetCount());
    // "morvane VERSION 2" is the program itself, in another letter case.
    // Device names are not grouped: a device is opened by its full name.
    EXPECT_EQ(CString(u"Acme Bass Station"), manager->GetPlugIn(0)->GetName());
    EXPECT_EQ(CString(u"Acme Drum Machine"), manager->GetPlugIn(1)->GetLabel());
    int index = -1;
    // The name is compared without regard to letter case, so "zeta pad" finds "Zeta Pad" at
    // position 2.
    EXPECT_EQ(S_OK, manager->FindByClsidAndName(CLSID_Tethra, u"zeta pad", &index));
    EXPECT_EQ(2, index);
    // Two different refusals: E_FAIL when no record matches, as for the program's own device, and
    // E_UNEXPECTED when there is no place to store the index, even though the name is in the list.
    EXPECT_EQ(E_FAIL, manager->FindByClsidAndName(CLSID_Tethra, u"Morvane Version 2", &index));
    EXPECT_EQ(E_UNEXPECTED, manager->FindByClsidAndName(CLSID_Tethra, u"Zeta Pad", nullptr));
    // The devices share one class id, so the class id alone cannot tell them apart. This is why
    // the lookup above takes the name as well.
    for (int i = 0; i < manager->GetCount(); ++i)
        EXPECT_TRUE(IsEqualGUID(CLSID_Tethra, manager->GetPlugIn(i)->GetClassId()));

    // A flat menu of full names.
    HMENU hMenu = CreatePopupMenu();
    AppendMenu(hMenu, MF_STRING, 1, u"REWIRE PLUGIN");
    ASSERT_TRUE(manager->BuildInsertMenu(hMenu, 700));
    EXPECT_EQ(u"ReWire Devices{Acme Bass Station=700, Acme Drum Machine=701, Zeta Pad=702}", plugintest::MenuText(hMenu));
    DestroyMenu(hMenu);

    // A name that fails ends the list there; a failing count gives no devices and start-up goes on.
    pControl->nFailNameAt = 1;
    auto partial = Enumerated<CReWirePlugInManager>(&result);
    EXPECT_TRUE(result);
    EXPECT_EQ(1, partial->GetCount());
    // Switched off first, so that the next enumeration meets the failing count alone.
    pControl->nFailNameAt = -1;
    pControl->bFailCount = TRUE;
    auto none = Enumerated<CReWirePlugInManager>(&result);
    EXPECT_TRUE(result);
    EXPECT_EQ(0, none->GetCount());
    hMenu = CreatePopupMenu();
    AppendMenu(hMenu, MF_STRING, 1, u"REWIRE PLUGIN");
    // A manager without devices still replaces the placeholder and reports success; the popup is
    // just empty.
    ASSERT_TRUE(none->BuildInsertMenu(hMenu, 700));
    EXPECT_EQ(u"ReWire Devices{}", plugintest::MenuText(hMenu));
    DestroyMenu(hMenu);
    *pControl = saved;

    // Without the ReWire wrapper: no devices, and start-up goes on.
    ASSERT_EQ(0, plugintest::RegSvr("MvTestTethra", true));
    auto missing = Enumerated<CReWirePlugInManager>(&result);
    EXPECT_TRUE(result);
    EXPECT_EQ(0, missing->GetCount());
    // Registers the wrapper again, because RegisterTestPlugIns does its work once per process.
    // Without this line a later test that expects the three devices would find none.
    ASSERT_EQ(0, plugintest::RegSvr("MvTestTethra"));
}

TEST_F(PlugInRegistryTest, StartUpRunsEveryManagerAndGoesOnPastBadPlugIns)
{
    // A subkey that is no class id is there from the start, so the start-up must get past it and
    // still return TRUE.
    plugintest::MakeKey(HKEY_CURRENT_USER, kExcludedKey + u"\\Not A Class Id");
    std::vector<UINT> announced;
    // The lambda captures nothing, so it can serve as a plain function pointer; the vector reaches
    // it through the context pointer. The ids are collected in the order of the calls, and that
    // order is part of the check.
    const BOOL result = StartPlugInManagers([](UINT id, void* pContext) { static_cast<std::vector<UINT>*>(pContext)->push_back(id); },
                                            &announced);
    EXPECT_TRUE(result);
    EXPECT_EQ((std::vector<UINT>{16572, 16573, 16574, 16267}), announced);
    EXPECT_NE(nullptr, GetMidiPlugInManager()->FindByClsid(CLSID_MvTestTranspose, nullptr));
    EXPECT_NE(nullptr, GetSynthPlugInManager()->FindByClsid(CLSID_MvTestSynth, nullptr));
    EXPECT_NE(nullptr, GetAudioPlugInManager()->FindByClsid(CLSID_MvTestGain, nullptr));
    EXPECT_EQ(3, GetReWirePlugInManager()->GetCount());
    // These managers are made by the start-up and fetched through the global getters, so they are
    // ended together here and not by a ManagerPtr.
    ShutdownPlugInManagers();
}

// One class that cannot be created, with the error expected for it. The text in what only labels a
// failed check.
struct CreationCase
{
    const char* what;
    CLSID clsid;
    HRESULT expected;
};

TEST_F(PlugInRegistryTest, CreationByClassIdRefusesBadLibrariesWithALogLine)
{
    const CreationCase cases[] = {
        {"no library at the path", CLSID_MvTestNoServer, CO_E_DLLNOTFOUND},
        {"a file that is no library", CLSID_MvTestNotALibrary, CO_E_DLLNOTFOUND},
        {"no DllGetClassObject", CLSID_MvTestNoEntry, CO_E_ERRORINDLL},
        {"a factory that throws", CLSID_MvTestThrowingFactory, E_PLUGIN_EXCEPTION},
    };
    for (const CreationCase& c : cases)
    {
        // A new capture per case, so that a line logged for an earlier class cannot satisfy this
        // one.
        plugintest::CLogCapture log;
        // Starts as a non-null dummy, so the null check below proves that a failed creation clears
        // the output pointer. The dummy is not dereferenced.
        IUnknown* pObject = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(c.expected, CreatePlugInObject(c.clsid, IID_IUnknown, reinterpret_cast<void**>(&pObject))) << c.what;
        EXPECT_EQ(nullptr, pObject) << c.what;
        EXPECT_TRUE(log.Has(ClassText(c.clsid))) << c.what;
    }

    INivoEventFilter* pFilter = nullptr;
    ASSERT_EQ(S_OK, CreatePlugInObject(CLSID_MvTestTranspose, IID_INivoEventFilter, reinterpret_cast<void**>(&pFilter)));
    ASSERT_NE(nullptr, pFilter);
    // A successful creation hands the caller a reference, which has to be given back.
    pFilter->Release();
}
} // namespace
