// Presets of the test plug-ins: stored images in the registry (below 1024 bytes) or in files,
// built-in presets, next and previous, the overwrite and delete prompts, and damaged presets that
// fail to load while the previous name stays.

#include "BeepApi.h"
#include "CPresetMgr.h"
#include "CoreUiHooks.h"
#include "FileApi.h"
#include "FolderPaths.h"
#include "PlugInCreation.h"
#include "PlugInRegInfo.h"
#include "PlugInTestSupport.h"
#include "RegApi.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using plugintest::ClassText;

// Tests in this file expect presets of the transpose and save-throwing plug-ins below this root
// and those of the gain plug-in below kFilterRoot. Clean deletes both trees, so a test that writes
// below another root must add it there.
const std::u16string kMidiRoot = u"Software\\Quillane Music Software\\MIDI Filters\\Presets";
const std::u16string kFilterRoot = u"SOFTWARE\\Quillane Music Software\\ActiveMovie\\Presets";

// Drops the high byte of each unit, so the text must be ASCII, as the class id used for the folder
// name is.
std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// The answer the prompts get, and how many were asked.
int g_answer = IDOK;
// SetUp sets this to zero, and within a test it keeps adding up: a cancelled delete followed by a
// confirmed one leaves 2.
int g_asked = 0;
// Ignores the text and the buttons, so a test learns that a prompt came up but not which one;
// g_answer must be set before the call that may ask.
int AnswerBox(HWND, LPCWSTR, LPCWSTR, UINT)
{
    ++g_asked;
    return g_answer;
}

// A wrapper around one created test plug-in.
class CTestWrap final : public IPresetWrap
{
public:
    // Uses EXPECT because a fatal gtest assertion returns from the function, which a constructor
    // does not allow. A test therefore goes on after a failed creation.
    explicit CTestWrap(REFCLSID clsid) : m_clsid(clsid)
    {
        EXPECT_EQ(S_OK, CreatePlugInObject(clsid, IID_IUnknown, reinterpret_cast<void**>(&m_pObject)));
    }
    // Gives back the one reference that creation returned, so pointers from State() end with the
    // wrapper.
    ~CTestWrap()
    {
        if (m_pObject != nullptr)
            m_pObject->Release();
    }
    // A copy would hold the same pointer without a reference of its own, and the object would be
    // released twice.
    CTestWrap(const CTestWrap&) = delete;
    CTestWrap& operator=(const CTestWrap&) = delete;

    IUnknown* GetPlugInObject() override { return m_pObject; }
    const CLSID& GetClassId() const override { return m_clsid; }
    CString GetPresetName() const override { return m_name; }
    void SetPresetName(const CString& strName) override { m_name = strName; }

    // Returns a borrowed pointer, or null when the plug-in lacks the interface. Callers must not
    // release it or use it after the wrapper is gone.
    IMvTestState* State()
    {
        IMvTestState* pState = nullptr;
        m_pObject->QueryInterface(IID_IMvTestState, reinterpret_cast<void**>(&pState));
        if (pState != nullptr)
            pState->Release(); // the object keeps it alive
        return pState;
    }

    // Public so that tests can compare the name the manager set through SetPresetName, which is
    // also the name a new manager finds its current preset by.
    CString m_name;

private:
    CLSID m_clsid;
    IUnknown* m_pObject = nullptr;
};

// Counts the two notifications apart: a save raises changes, a successful load raises newPresets.
// A load that fails must leave newPresets as it was.
class CListener final : public IAdviseNewPreset
{
public:
    HRESULT OnNewPreset() override
    {
        ++newPresets;
        return S_OK;
    }
    HRESULT OnPresetsChanged() override
    {
        ++changes;
        return S_OK;
    }
    int newPresets = 0;
    int changes = 0;
};

class PresetMgrTest : public ::testing::Test
{
protected:
    // Clean also runs here, not just in TearDown, so that presets left by a run that broke off
    // cannot show up in the lists and counts.
    void SetUp() override
    {
        plugintest::RegisterTestPlugIns();
        SetUserFoldersPath(FromUtf8(TestEnvironment::ScratchDir()).c_str());
        CoreUiHooks hooks{};
        hooks.pfnMessageBox = AnswerBox;
        SetCoreUiHooks(&hooks);
        g_answer = IDOK;
        g_asked = 0;
        Clean();
    }
    // Takes the message box hook out again, so that later tests in the same process do not get
    // this file's canned answers.
    void TearDown() override
    {
        Clean();
        SetCoreUiHooks(nullptr);
    }
    static void Clean()
    {
        SHDeleteKey(HKEY_CURRENT_USER, kMidiRoot.c_str());
        SHDeleteKey(HKEY_CURRENT_USER, kFilterRoot.c_str());
        std::error_code ec;
        std::filesystem::remove_all(TestEnvironment::ScratchDir() + "/Presets", ec);
    }
    static std::u16string FromUtf8(const std::string& text) { return std::u16string(text.begin(), text.end()); }

    // The value's type and size below root\{clsid}; 0 type when missing.
    static DWORD ValueType(const std::u16string& root, REFCLSID clsid, const std::u16string& name, DWORD* pcb = nullptr)
    {
        HKEY hKey = nullptr;
        // A missing key counts as a missing value. This return leaves *pcb untouched, so callers
        // should initialise it.
        if (RegOpenKeyEx(HKEY_CURRENT_USER, (root + u"\\" + ClassText(clsid)).c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
            return 0;
        DWORD type = 0;
        DWORD cb = 0;
        // With no data buffer the query yields just the type and the size in bytes, for example
        // 1023 for the preset "Small".
        if (RegQueryValueEx(hKey, name.c_str(), nullptr, &type, nullptr, &cb) != ERROR_SUCCESS)
            type = 0;
        RegCloseKey(hKey);
        if (pcb != nullptr)
            *pcb = cb;
        return type;
    }
    // Creates the class key if needed, so presets can be planted before a manager exists. A failed
    // assertion leaves this helper only; the calling test continues.
    static void SetValue(const std::u16string& root, REFCLSID clsid, const std::u16string& name, DWORD type, const void* pData, DWORD cb)
    {
        HKEY hKey = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_CURRENT_USER, (root + u"\\" + ClassText(clsid)).c_str(), 0, nullptr, 0,
                                                KEY_ALL_ACCESS, nullptr, &hKey, nullptr));
        RegSetValueEx(hKey, name.c_str(), 0, type, static_cast<const BYTE*>(pData), cb);
        RegCloseKey(hKey);
    }
    static void SetPath(REFCLSID clsid, const std::u16string& name, const std::u16string& path)
    {
        // The size is in bytes and includes the terminator: a path of 10 characters is stored as
        // (10 + 1) * 2 = 22 bytes.
        SetValue(kMidiRoot, clsid, name, REG_SZ, path.c_str(), static_cast<DWORD>((path.size() + 1) * 2));
    }
    // Lists the names in the manager's index order and marks every entry whose id is not -1 with a
    // star. The gain plug-in's built-in "Unity" reads "Unity*", and "Unity" once a stored preset
    // has taken its place.
    static std::vector<std::u16string> Names(CPresetMgr* pMgr)
    {
        std::vector<std::u16string> names;
        for (int i = 0; i < pMgr->GetPresetCount(); ++i)
        {
            CString name;
            LONG id = 0;
            EXPECT_TRUE(pMgr->GetPresetName(i, &name, &id));
            names.push_back(std::u16string(name.GetString()) + (id == -1 ? u"" : u"*"));
        }
        return names;
    }
};

TEST_F(PresetMgrTest, ManagerIsSharedPerWrapperAndRefusesBadArguments)
{
    CTestWrap wrap(CLSID_MvTestTranspose);
    CListener a;
    CListener b;
    CPresetMgr* pMgr = nullptr;
    EXPECT_EQ(E_POINTER, GetPresetMgr(&a, &wrap, nullptr));
    EXPECT_EQ(E_INVALIDARG, GetPresetMgr(&a, nullptr, &pMgr));
    EXPECT_EQ(E_INVALIDARG, GetPresetMgr(nullptr, &wrap, &pMgr));
    // None of the refused calls above may leave a manager behind.
    EXPECT_EQ(nullptr, FindPresetMgr(&wrap));

    ASSERT_EQ(S_OK, GetPresetMgr(&a, &wrap, &pMgr));
    CPresetMgr* pSame = nullptr;
    // One listener can register only once per manager. The refused call must not count as a user
    // either, since two releases are enough to end the manager below.
    EXPECT_EQ(E_UNEXPECTED, GetPresetMgr(&a, &wrap, &pSame));
    ASSERT_EQ(S_OK, GetPresetMgr(&b, &wrap, &pSame));
    EXPECT_EQ(pMgr, pSame);
    EXPECT_EQ(S_OK, ReleasePresetMgr(pMgr, &a));
    EXPECT_EQ(pMgr, FindPresetMgr(&wrap));
    EXPECT_EQ(E_POINTER, ReleasePresetMgr(nullptr, &b));
    // Both pointers name the same manager, which goes with its last listener, not with the one
    // that first asked for it.
    EXPECT_EQ(S_OK, ReleasePresetMgr(pSame, &b));
    EXPECT_EQ(nullptr, FindPresetMgr(&wrap));

    // A plug-in that keeps no state has no presets.
    CTestWrap stepSeq(CLSID_MvTestStepSeq);
    // pMgr still holds the old address here, so the null check that follows shows that the call
    // clears its output.
    EXPECT_EQ(S_FALSE, GetPresetMgr(&a, &stepSeq, &pMgr));
    EXPECT_EQ(nullptr, pMgr);
}

TEST_F(PresetMgrTest, SmallImagesGoToTheRegistryLargeOnesToFiles)
{
    CTestWrap wrap(CLSID_MvTestTranspose);
    CListener listener;
    CPresetMgr* pMgr = nullptr;
    ASSERT_EQ(S_OK, GetPresetMgr(&listener, &wrap, &pMgr));
    IMvTestState* pState = wrap.State();
    ASSERT_NE(nullptr, pState);

    // 1023 bytes is the largest image kept in the registry; the 1024 bytes saved next are the
    // smallest that go to a file.
    pState->SetImageSize(1023);
    pState->SetValue(3);
    ASSERT_TRUE(pMgr->SavePreset(CString(u"Small")));
    DWORD cb = 0;
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), ValueType(kMidiRoot, CLSID_MvTestTranspose, u"Small", &cb));
    EXPECT_EQ(1023u, cb);

    pState->SetImageSize(1024);
    pState->SetValue(5);
    ASSERT_TRUE(pMgr->SavePreset(CString(u"Large/One")));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), ValueType(kMidiRoot, CLSID_MvTestTranspose, u"Large/One"));
    // The file holds exactly the image, under a name without the separator.
    const std::string folder = TestEnvironment::ScratchDir() + "/Presets/" +
                               Narrow(ClassText(CLSID_MvTestTranspose));
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().filename().string());
    // A single file shows that "Small" made none.
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(std::string::npos, files[0].find('/'));
    EXPECT_EQ(1024u, std::filesystem::file_size(folder + "/" + files[0]));

    EXPECT_EQ(2, listener.changes);
    EXPECT_EQ(CString(u"Large/One"), wrap.m_name);
    // "Large/One" comes first although it was saved last, so indexes do not follow the order of
    // saving: it is 0 and "Small" is 1.
    EXPECT_EQ((std::vector<std::u16string>{u"Large/One", u"Small"}), Names(pMgr));

    // Loading each brings its state back and tells the listener.
    pState->SetValue(0);
    ASSERT_TRUE(pMgr->LoadPreset(1));
    EXPECT_EQ(3, pState->GetValue());
    EXPECT_EQ(CString(u"Small"), wrap.m_name);
    ASSERT_TRUE(pMgr->LoadPreset(0));
    EXPECT_EQ(5, pState->GetValue());
    EXPECT_EQ(2, listener.newPresets);

    // A manager made anew reads the stored list.
    ReleasePresetMgr(pMgr, &listener);
    ASSERT_EQ(S_OK, GetPresetMgr(&listener, &wrap, &pMgr));
    // Asking for the index does not read the list, but asking for the count does. The order of
    // these three checks matters: only after the count is the wrapper's name "Large/One" found at
    // index 0.
    EXPECT_EQ(-1, pMgr->GetCurrentPresetIndex()) << "the list was not loaded yet";
    EXPECT_EQ(2, pMgr->GetPresetCount());
    EXPECT_EQ(0, pMgr->GetCurrentPresetIndex());

    // Deleting asks, removes the value and the file.
    g_answer = IDCANCEL;
    // The name matches regardless of case, and Cancel must leave the list whole.
    EXPECT_FALSE(pMgr->DeletePreset(CString(u"large/one")));
    EXPECT_EQ(2, pMgr->GetPresetCount());
    g_answer = IDOK;
    EXPECT_TRUE(pMgr->DeletePreset(CString(u"large/one")));
    EXPECT_EQ(1, pMgr->GetPresetCount());
    EXPECT_EQ(0u, ValueType(kMidiRoot, CLSID_MvTestTranspose, u"Large/One"));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_TRUE(wrap.m_name.IsEmpty());
    // The two deletes asked once each; saving under new names asked nothing.
    EXPECT_EQ(2, g_asked);
    ReleasePresetMgr(pMgr, &listener);
}

TEST_F(PresetMgrTest, BuiltInPresetsStepAndGiveWayToStoredOnes)
{
    CTestWrap wrap(CLSID_MvTestGain);
    CListener listener;
    CPresetMgr* pMgr = nullptr;
    ASSERT_EQ(S_OK, GetPresetMgr(&listener, &wrap, &pMgr));
    IMvTestState* pState = wrap.State();
    ASSERT_NE(nullptr, pState);
    EXPECT_EQ((std::vector<std::u16string>{u"Loud*", u"Quiet*", u"Unity*"}), Names(pMgr));

    CString name;
    ASSERT_TRUE(pMgr->GetCurrentPresetName(&name));
    EXPECT_EQ(CString(u"No Preset"), name);
    EXPECT_FALSE(pMgr->GetCurrentPresetName(nullptr));

    // Next from none: the first; next on the last reloads the last.
    ASSERT_TRUE(pMgr->SelectNextPreset());
    EXPECT_EQ(200, pState->GetValue());
    ASSERT_TRUE(pMgr->SelectNextPreset());
    ASSERT_TRUE(pMgr->SelectNextPreset());
    EXPECT_EQ(100, pState->GetValue());
    pState->SetValue(1);
    // The value was changed to 1 just before, so reading 100 again proves a real reload and not
    // merely an index that stayed at 2.
    ASSERT_TRUE(pMgr->SelectNextPreset());
    EXPECT_EQ(2, pMgr->GetCurrentPresetIndex());
    EXPECT_EQ(100, pState->GetValue());
    ASSERT_TRUE(pMgr->SelectPreviousPreset());
    EXPECT_EQ(25, pState->GetValue());
    EXPECT_EQ(CString(u"Quiet"), wrap.m_name);
    ASSERT_TRUE(pMgr->SelectPreviousPreset());
    // Previous on the first resets to no preset.
    ASSERT_TRUE(pMgr->SelectPreviousPreset());
    EXPECT_EQ(-1, pMgr->GetCurrentPresetIndex());
    pMgr->GetCurrentPresetName(&name);
    EXPECT_EQ(CString(u"No Preset"), name);
    EXPECT_FALSE(pMgr->LoadPreset(-1)) << "already none";

    // A built-in preset cannot be deleted: a beep, nothing changes.
    const LONG beeps = HeadlessGetBeepCount();
    EXPECT_FALSE(pMgr->DeletePreset(CString(u"Quiet")));
    EXPECT_EQ(beeps + 1, HeadlessGetBeepCount());
    EXPECT_EQ(3, pMgr->GetPresetCount());
    EXPECT_EQ(0, g_asked);

    // Saving under a built-in name asks; Cancel writes nothing, OK leaves one stored entry.
    pState->SetValue(300);
    g_answer = IDCANCEL;
    EXPECT_FALSE(pMgr->SavePreset(CString(u"unity")));
    EXPECT_EQ(0u, ValueType(kFilterRoot, CLSID_MvTestGain, u"unity"));
    g_answer = IDOK;
    ASSERT_TRUE(pMgr->SavePreset(CString(u"unity")));
    // The stored preset replaces the built-in entry at index 2 instead of adding a fourth, and the
    // list keeps the spelling "Unity" although "unity" was saved.
    EXPECT_EQ((std::vector<std::u16string>{u"Loud*", u"Quiet*", u"Unity"}), Names(pMgr));
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), ValueType(kFilterRoot, CLSID_MvTestGain, u"unity"));
    pState->SetValue(100);
    // The state was set to 100, the built-in value, so the 300 read next can come only from the
    // stored image.
    ASSERT_TRUE(pMgr->LoadPreset(2));
    EXPECT_EQ(300, pState->GetValue());
    EXPECT_EQ(2, g_asked);
    ReleasePresetMgr(pMgr, &listener);
}

TEST_F(PresetMgrTest, DamagedPresetsFailAndKeepThePreviousName)
{
    CTestWrap wrap(CLSID_MvTestTranspose);
    CListener listener;
    // Written by hand: a value shorter than the plug-in reads, an empty file, a file outside the
    // preset folder, a path to nothing, and one good image.
    const BYTE shortImage[4] = {1, 2, 3, 4};
    SetValue(kMidiRoot, CLSID_MvTestTranspose, u"A Short", REG_BINARY, shortImage, sizeof(shortImage));
    const std::string folder = TestEnvironment::ScratchDir() + "/Presets/" +
                               Narrow(ClassText(CLSID_MvTestTranspose));
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/Empty").close();
    SetPath(CLSID_MvTestTranspose, u"B Empty", FromUtf8(folder + "/Empty"));
    const std::string outside = TestEnvironment::ScratchDir() + "/Outside";
    {
        std::ofstream file(outside, std::ios::binary);
        // A well-formed image of the same size as the good one, so the load can fail only because
        // of where the file lies.
        const LONG image[2] = {9, 8};
        file.write(reinterpret_cast<const char*>(image), sizeof(image));
    }
    SetPath(CLSID_MvTestTranspose, u"C Outside", FromUtf8(outside));
    SetPath(CLSID_MvTestTranspose, u"D Missing", FromUtf8(folder + "/Nothing"));
    const LONG good[2] = {7, 8};
    SetValue(kMidiRoot, CLSID_MvTestTranspose, u"E Good", REG_BINARY, good, sizeof(good));

    CPresetMgr* pMgr = nullptr;
    ASSERT_EQ(S_OK, GetPresetMgr(&listener, &wrap, &pMgr));
    // The leading letters fix the order: the four damaged presets are 0 to 3 and the good one is
    // 4.
    ASSERT_EQ(5, pMgr->GetPresetCount());
    // The good preset is loaded first, so that there is a name and a value of 7 for the failures
    // to leave alone.
    ASSERT_TRUE(pMgr->LoadPreset(4));
    EXPECT_EQ(7, wrap.State()->GetValue());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FALSE(pMgr->LoadPreset(i)) << i;
        EXPECT_EQ(CString(u"E Good"), wrap.m_name) << i;
        // After a failed load the index and the name differ on purpose: the index moves to the
        // damaged entry while the wrapper still says "E Good".
        EXPECT_EQ(i, pMgr->GetCurrentPresetIndex()) << "the chosen position is kept";
    }
    EXPECT_EQ(7, wrap.State()->GetValue());
    EXPECT_EQ(1, listener.newPresets);

    // Deleting the preset whose file lies outside removes only the value.
    ASSERT_TRUE(pMgr->DeletePreset(CString(u"C Outside")));
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_EQ(0u, ValueType(kMidiRoot, CLSID_MvTestTranspose, u"C Outside"));
    ReleasePresetMgr(pMgr, &listener);
}

TEST_F(PresetMgrTest, AFailedSaveIsNotListed)
{
    plugintest::CLogCapture log;
    CTestWrap wrap(CLSID_MvTestSaveThrows);
    CListener listener;
    CPresetMgr* pMgr = nullptr;
    ASSERT_EQ(S_OK, GetPresetMgr(&listener, &wrap, &pMgr));
    // A failed save must leave no trace in any of three places: the list, the wrapper's name and
    // the registry.
    EXPECT_FALSE(pMgr->SavePreset(CString(u"Never")));
    EXPECT_EQ(0, pMgr->GetPresetCount());
    EXPECT_TRUE(wrap.m_name.IsEmpty());
    EXPECT_EQ(0u, ValueType(kMidiRoot, CLSID_MvTestSaveThrows, u"Never"));
    EXPECT_FALSE(pMgr->SavePreset(CString()));
    ReleasePresetMgr(pMgr, &listener);
}

// Needs no fixture, because FileNameFor is static and works on the text alone.
TEST(PresetFileNameTest, NamesBecomeSafeFileNames)
{
    struct Case
    {
        const WCHAR* name;
        const WCHAR* file;
    };
    // Separators, colons and tabs become underscores, and so does a leading dot: in "../up" the
    // first dot and the slash are replaced while the second dot stays, giving "_._up".
    const Case cases[] = {{u"Plain Name", u"Plain Name"}, {u"a/b\\c", u"a_b_c"}, {u"..", u"_."},
                          {u"../up", u"_._up"},         {u"C:drive", u"C_drive"}, {u"tab\there", u"tab_here"}};
    for (const Case& c : cases)
        EXPECT_EQ(CString(c.file), CPresetMgr::FileNameFor(CString(c.name))) << std::u16string(c.name).size();
    // Long names are cut, here from 300 characters to 255.
    EXPECT_EQ(255, CPresetMgr::FileNameFor(CString(std::u16string(300, u'x').c_str())).GetLength());
}
} // namespace
