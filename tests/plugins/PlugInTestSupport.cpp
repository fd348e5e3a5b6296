/*
 * Sets up the registry, the log and the resources for the plug-in tests, and turns lists, class
 * ids and menus into plain text they can compare. RegisterTestPlugIns prepares the process once:
 * resources and COM first, then a child process per library to register it, then one entry written
 * by hand. CLogCapture puts a CLineLog into the process-wide CDebugLog for as long as it lives,
 * and the tests search the lines it has gathered. The registry helpers work on the real root keys,
 * so what they write stays until it is deleted.
 */
#include "PlugInTestSupport.h"

#include "AfxDefs.h"
#include "BuildTreePath.h"
#include "ComApi.h"
#include "ModuleApi.h"
#include "RegApi.h"

#include <mutex>

namespace plugintest
{
namespace
{
// Widens each byte to one 16-bit unit without decoding, so the text has to be plain ASCII.
std::u16string FromUtf8String(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}
} // namespace

// Only puts the text together and does not check the file, so it also serves for a path that is no
// loadable library.
std::string PlugInPath(const std::string& name)
{
    return std::string(MORVANE_PLUGIN_DIR) + "/lib" + name + ".so";
}

// Registers or, with bUnregister, unregisters one test library in a child process. The tests take
// a result of 0 as success.
int RegSvr(const std::string& name, bool bUnregister)
{
    std::vector<std::string> args = {MORVANE_REGSVR_PATH, "/s"};
    if (bUnregister)
        args.push_back("/u");
    args.push_back(PlugInPath(name));
    return ChildProcess::Run(args);
}

std::vector<std::u16string> ListRows(CListBox* pList)
{
    std::vector<std::u16string> rows;
    for (int i = 0; i < pList->GetCount(); ++i)
    {
        CString text;
        pList->GetText(i, text);
        rows.emplace_back(text.GetString());
    }
    return rows;
}

std::u16string ClassText(REFCLSID clsid)
{
    // A class id in braces is 38 characters long, 39 with the terminating zero, so 40 are enough.
    WCHAR text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return text;
}

// Creates missing parent keys too and accepts a key that exists. A failed ASSERT returns from this
// function alone; the calling test goes on with the failure recorded.
void MakeKey(HKEY root, const std::u16string& path)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr));
    RegCloseKey(hKey);
}

bool KeyExists(HKEY root, const std::u16string& path)
{
    HKEY hKey = nullptr;
    // Any failure to open counts as a missing key, not just a key that is not there.
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return false;
    RegCloseKey(hKey);
    return true;
}

// Also removes what RegisterTestPlugIns wrote under these keys, and that function will not write
// it again in the same process.
void ClearPlugInKeys()
{
    SHDeleteKey(HKEY_CLASSES_ROOT, u"QuillanePlugIns");
    SHDeleteKey(HKEY_CLASSES_ROOT, u"NivoSoftSynths");
    SHDeleteKey(HKEY_LOCAL_MACHINE, u"Software\\Quillane Music Software\\MIDI Filters");
    SHDeleteKey(HKEY_CURRENT_USER, u"Software\\Quillane Music Software\\ExcludedPlugIns");
}

void UseProgramResources()
{
    // Loaded on the first call and kept, while the resource handle is set again on every call.
    static HMODULE s_resources = LoadLibrary(u"JovResMv2");
    AfxSetResourceHandle(s_resources);
}

void RegisterTestPlugIns()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        UseProgramResources();
        CoInitialize(nullptr);
        for (const char* name : {"MvTestSynth", "MvTestGain", "MvTestMidiFx", "MvTestBad", "MvTestNoEntry", "MvTestGarbage", "MvTestTethra"})
            EXPECT_EQ(0, RegSvr(name)) << name;
        // The file that is no library, as a MIDI effect.
        const std::u16string key = u"CLSID\\" + ClassText(CLSID_MvTestNotALibrary);
        HKEY hKey = nullptr;
        // Registers by hand what has no library to register itself: the default value of the class
        // key is the name, and that of InprocServer32 is the path.
        RegCreateKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
        const std::u16string name = MVTEST_NOT_A_LIBRARY_NAME;
        RegSetValueEx(hKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()), static_cast<DWORD>((name.size() + 1) * 2));
        RegCloseKey(hKey);
        RegCreateKeyEx(HKEY_CLASSES_ROOT, (key + u"\\InprocServer32").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
        const std::u16string path = FromUtf8String(PlugInPath("MvTestNotALibrary"));
        RegSetValueEx(hKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()), static_cast<DWORD>((path.size() + 1) * 2));
        RegCloseKey(hKey);
        // Puts the class among the MIDI filters, where the MIDI manager lists it although it
        // cannot be loaded.
        MakeKey(HKEY_LOCAL_MACHINE, u"Software\\Quillane Music Software\\MIDI Filters\\" + ClassText(CLSID_MvTestNotALibrary));
    });
}

// ---------------------------------------------------------------- the log

// Final: the capture deletes it through its own type, which nothing derives from.
class CLineLog final : public IJovLog
{
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The reference counts are fixed numbers and Release deletes nothing, because CLogCapture owns
    // the object.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetFileName(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT Open(LPWSTR, int) override { return E_NOTIMPL; }
    HRESULT Close() override { return S_OK; }
    // Reports an open log, and IsChannelActive an active channel, so a caller that asks first
    // still goes on to write.
    HRESULT IsOpen() override { return S_OK; }
    HRESULT AddChannel(LPWSTR, int*) override { return E_NOTIMPL; }
    HRESULT RemoveChannel(int) override { return S_OK; }
    HRESULT RemoveAllChannels() override { return S_OK; }
    HRESULT IsChannelActive(int, int) override { return S_OK; }
    HRESULT SetLoggingLevel(int, int) override { return S_OK; }
    HRESULT GetLoggingLevel(int, int*) override { return E_NOTIMPL; }
    HRESULT GetChannelName(int, LPWSTR*) override { return E_NOTIMPL; }
    HRESULT Start() override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    HRESULT Pause() override { return S_OK; }
    HRESULT OutputText(int, int, LPWSTR pszText) override
    {
        // Lines may come from several threads. The text is copied into the vector, so the caller's
        // buffer need not outlive the call.
        std::lock_guard<std::mutex> lock(m_mutex);
        lines.push_back(pszText);
        return S_OK;
    }
    HRESULT OutputHexDump(int, int, BYTE*, UINT, int, LPWSTR) override { return E_NOTIMPL; }
    HRESULT FindChannel(LPWSTR, int*) override { return E_NOTIMPL; }
    HRESULT LoadSettings() override { return S_OK; }
    HRESULT SaveSettings() override { return S_OK; }
    HRESULT GetLoggedItemCount(int, int*) override { return E_NOTIMPL; }

    std::mutex m_mutex;
    std::vector<std::u16string> lines;
};

CLogCapture::CLogCapture() : m_pLog(new CLineLog())
{
    // The log is attached before the outputs are switched on, so the first line already has a
    // place to go.
    CDebugLog::Instance().AttachLog(m_pLog, 0);
    CDebugLog::Instance().SetOutputsOff(FALSE);
}

CLogCapture::~CLogCapture()
{
    // The reverse of the constructor, with the delete last: CDebugLog must have let go of the log
    // before it is destroyed. The outputs stay off afterwards.
    CDebugLog::Instance().SetOutputsOff(TRUE);
    CDebugLog::Instance().Detach();
    delete m_pLog;
}

const std::vector<std::u16string>& CLogCapture::Lines() const
{
    return m_pLog->lines;
}

// Looks for the text as a part of any one line, with letter case counting.
bool CLogCapture::Has(const std::u16string& text) const
{
    for (const std::u16string& line : m_pLog->lines)
    {
        if (line.find(text) != std::u16string::npos)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- menus

std::u16string MenuText(HMENU hMenu)
{
    std::u16string text;
    const int count = GetMenuItemCount(hMenu);
    for (int i = 0; i < count; ++i)
    {
        if (!text.empty())
            text += u", ";
        WCHAR item[256] = {};
        GetMenuString(hMenu, static_cast<UINT>(i), item, 256, MF_BYPOSITION);
        HMENU hSub = GetSubMenu(hMenu, i);
        const UINT state = GetMenuState(hMenu, static_cast<UINT>(i), MF_BYPOSITION);
        // The submenu test has to come before the separator test. For a popup, GetMenuState
        // returns the number of its items in the high byte, where MF_SEPARATOR (0x800) also lies,
        // so a submenu of 8 items would pass for a separator.
        if (hSub != nullptr)
            text += std::u16string(item) + u"{" + MenuText(hSub) + u"}";
        else if ((state & MF_SEPARATOR) != 0)
            text += u"-";
        else
        {
            const UINT id = GetMenuItemID(hMenu, i);
            std::string number = std::to_string(id);
            text += std::u16string(item) + u"=" + std::u16string(number.begin(), number.end());
        }
    }
    return text;
}
} // namespace plugintest
