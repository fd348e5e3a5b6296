/*
 * Keeps the program's settings and user folders in one process-wide object, which GetAppConfig
 * makes on first use and DeleteAppConfig destroys. The constructor fills the settings from a
 * default table, Init replaces them from the INI file and makes the folders, the setters change
 * memory only, and Save writes the settings back. SetIniFile and SetParamAssignmentHooks have to
 * be called before Init, which uses both. Shutdown saves, drops the folders and then runs the save
 * hook. The integer settings are atomic; the texts and folders are plain data without a lock.
 */
#include "CAppConfig.h"

#include "AppProfile.h"
#include "CRegKeyBase.h"
#include "CUserFolder.h"
#include "CoreUiHooks.h"
#include "FolderPaths.h"
#include "WinReg.h"

#include <atomic>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace
{
// One row of the table below. The constructor copies row i to m_entries[i], and the accessors
// index m_entries by Setting, so the rows must stand in the order of that enum. A text setting
// starts empty whatever its nDefault says.
struct DefaultEntry
{
    LPCWSTR pszName;
    BOOL bIsInteger;
    LONG nDefault;
};

// The settings in table order: the order in which they are read and written.
const DefaultEntry s_defaults[CAppConfig::kSettingCount] = {
    {u"NumSynthControls", 1, 8},
    {u"NumFxControls", 1, 4},
    {u"UndoDepth", 1, 64},
    {u"MidiInPortCount", 1, 15},
    {u"BufferMsec", 1, 100},
    {u"SampleRate", 1, 44100},
    {u"DriverType", 1, 0},
    {u"DSoundOutput", 0, 0},
    {u"DSoundInput", 0, 0},
    {u"WDMOutput", 0, 0},
    {u"WDMInput", 0, 0},
    {u"ListMenuMax", 1, 25},
    {u"MidiNoDeviceWarn", 1, 1},
    {u"BitDepth", 1, 16},
    {u"24BitMode", 1, 0},
    {u"UsePatColors", 1, 1},
    {u"AsioOutput", 0, 0},
    {u"AsioInput", 0, 0},
    {u"MidiSyncOutputPort", 1, 0},
    {u"SendMidiSPP", 1, 1},
    {u"SendMidiStartNeverContinue", 1, 0},
    {u"RewireDecimationMS", 1, 0},
    {u"RewireChannelLimit", 1, 1},
    {u"DisableDSound", 1, 0},
    {u"XOmniFollowsActiveTrack", 1, 0},
    {u"DefaultStepSize", 1, 5},
    {u"DefaultStepCount", 1, 1},
    {u"DisableAsio", 1, 0},
    {u"AutoModeZoom", 1, 30},
    {u"DefaultBitDepth", 1, 16},
    {u"ExtraDiskBuffers", 1, 2},
    {u"FlushWriteBeforeRead", 1, 0},
    {u"DiskBufKBytes", 1, 128},
    {u"EnableReadCache", 1, 0},
    {u"EnableWriteCache", 1, 0},
    {u"FlushMultiple", 1, 1},
    {u"WavePicCacheMB", 1, 500},
    {u"WavePicCacheLevels", 1, 1},
    {u"WavePicCacheZoom", 1, 128},
    {u"PatchBrowseWidth", 1, 400},
    {u"DiskRecBufKBytes", 1, 128},
    {u"ContainerInspOpen", 1, 1},
    {u"PatchPopupPickerWidth", 1, 300},
    {u"PatchPopupPickerHeight", 1, 150},
    {u"ShowParamControls", 1, 0},
    {u"PatchBrowserAlpha", 1, 255},
    {u"CatchExceptions", 1, 1},
    {u"ShowMessageOnExceptions", 1, 1},
    {u"PatternBrowseMaxNodes", 1, 2500},
    {u"AddNewPatternToTrack", 1, 1},
    {u"MidiRoutingViewIsOpen", 1, 1},
    {u"OutputCtlsViewIsOpen", 1, 1},
    {u"FreezeTailLength100", 1, 300},
    {u"BaseFontSize", 1, 8},
    {u"V2EE", 1, 0},
    {u"MouseDnTrigger", 1, 0},
    {u"OpenLastProjectAtStartup", 1, 1},
    {u"LeftClickSetsNow", 1, 1},
    {u"RightClickSetsNow", 1, 1},
    {u"ShowTransportMultiMonitors", 1, 0},
    {u"ShowRAMMeter", 1, 0},
};

// Names both the INI section and, for the one value Save mirrors there, the registry sub key.
const WCHAR kOptionsSection[] = u"Options";
const int kTextChars = 80;  // 79 characters and the terminator

// Where a folder's default lies: the content folder, or a folder of its name in the user's
// content folder (what the user opens) or data folder (what the program keeps for the user).
enum FolderRoot
{
    kContent,
    kUserContent,
    kUserData
};

struct FolderDefault
{
    LPCWSTR pszName;
    FolderRoot root;
    LPCWSTR pszBelow;  // the default's name below its root (not for kContent)
};

// Indexed by Folder, so the rows must keep that enum's order. Several folders may share one
// default: the pattern folders, the browser and the explorer all start in Patterns.
const FolderDefault s_folderDefaults[CAppConfig::kFolderCount] = {
    {u"SaveFolder", kContent, nullptr},
    {u"ImportFolder", kContent, nullptr},
    {u"ExportFolder", kContent, nullptr},
    {u"GrooveFolder", kContent, nullptr},
    {u"OpenFolder", kUserContent, u"Sample Content"},
    {u"MidiPatternsFolder", kUserData, u"Patterns"},
    {u"AudioPatternsFolder", kUserData, u"Patterns"},
    {u"DeviceChainsFolder", kUserData, u"Device Chains"},
    {u"PictureCacheFolder", kUserData, u"Picture Cache"},
    {u"MetronomeWaveFilesFolder", kUserData, u"Metronome"},
    {u"ArpeggiatorPresetFolder", kUserData, u"Arpeggiator"},
    {u"BrowserFolder", kUserData, u"Patterns"},
    {u"ExplorerFolder", kUserData, u"Patterns"},
    {u"GrvFilesFolder", kUserData, u"GRV Files"},
};

// Hooks for the parameter assignments, kept outside the instance so that they can be set before it
// exists and outlive it. A null hook is skipped.
HRESULT (*s_pfnLoadParamAssignments)() = nullptr;
HRESULT (*s_pfnSaveParamAssignments)() = nullptr;

// The instance is read without a lock once made (the render path reads the settings); making and
// deleting it take the lock.
std::mutex s_instanceLock;
std::atomic<CAppConfig*> s_pInstance{nullptr};  // written under s_instanceLock

BOOL IsSampleRateKnown(LONG n)
{
    return n == 11025 || n == 22050 || n == 44100 || n == 48000 || n == 88200 || n == 96000;
}

// Adds a backslash only where one is lacking: "C:\" and "Patterns" give "C:\Patterns", and
// "C:\Data" gives "C:\Data\Patterns".
CString JoinFolder(const CString& strFolder, LPCWSTR pszName)
{
    CString strPath = strFolder;
    if (strPath.IsEmpty() || strPath[strPath.GetLength() - 1] != u'\\')
        strPath += u'\\';
    strPath += pszName;
    return strPath;
}

// Creates the last level of a folder when missing; an existing folder counts as success.
BOOL EnsureFolder(const CString& strPath)
{
    // A plain file of that name counts as failure, since no folder can be made there.
    DWORD dwAttributes = GetFileAttributes(strPath);
    if (dwAttributes != INVALID_FILE_ATTRIBUTES)
        return (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (CreateDirectory(strPath, nullptr))
        return TRUE;
    // Looks again after a failed creation, because another process may have made the folder since
    // the first look.
    dwAttributes = GetFileAttributes(strPath);
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Call it directly after the failing call, before anything else can change the last error. A last
// error of 0 would convert to S_OK and hide the failure, so it becomes E_FAIL.
HRESULT LastErrorResult()
{
    DWORD dwError = GetLastError();
    return dwError ? HRESULT_FROM_WIN32(dwError) : E_FAIL;
}

// The "key=value" lines of a section (without the closing NUL of the list).
std::vector<std::u16string> ReadSectionLines(LPCWSTR pszSection, LPCWSTR pszFile)
{
    std::vector<std::u16string> lines;
    // Grows the buffer fourfold from 4096 up to 16,777,216 characters until the section fits.
    for (DWORD cch = 4096; cch <= (1u << 24); cch *= 4)
    {
        std::vector<WCHAR> buffer(cch, 0);
        DWORD cchRead = GetPrivateProfileSection(pszSection, buffer.data(), cch, pszFile);
        // GetPrivateProfileSection reports a cut list by returning the buffer size less 2: with
        // 4096 characters, 4094 means cut and leads to a try with 16384.
        if (cchRead + 2 >= cch)
            continue;  // cut: try a bigger buffer
        for (DWORD i = 0; i < cchRead && buffer[i];)
        {
            std::u16string line(&buffer[i]);
            // Steps over the line and its NUL: "A=1" at index 0 puts the next line at index 4.
            i += static_cast<DWORD>(line.size()) + 1;
            lines.push_back(line);
        }
        break;
    }
    return lines;
}
}  // namespace

CAppConfig::CAppConfig()
{
    for (int i = 0; i < kSettingCount; ++i)
    {
        m_entries[i].pszName = s_defaults[i].pszName;
        m_entries[i].pszSection = kOptionsSection;
        m_entries[i].bIsInteger = s_defaults[i].bIsInteger;
        m_entries[i].szText[0] = 0;
        m_entries[i].nValue.store(s_defaults[i].nDefault);
    }
}

// Does not save: changes since the last Save are lost unless Shutdown ran first.
CAppConfig::~CAppConfig()
{
    ReleaseFolders();
}

// Registers both hooks at once, replacing the earlier pair; null removes one. Init calls the
// first, Shutdown the second.
void CAppConfig::SetParamAssignmentHooks(HRESULT (*pfnLoad)(), HRESULT (*pfnSave)())
{
    s_pfnLoadParamAssignments = pfnLoad;
    s_pfnSaveParamAssignments = pfnSave;
}

// Null or empty goes back to the default file. The path is looked up afresh by each Init and Save,
// so a change between them makes Save write to the new file.
void CAppConfig::SetIniFile(LPCWSTR pszPath)
{
    m_strIniFile = pszPath ? pszPath : u"";
}

CString CAppConfig::GetIniFile() const
{
    if (!m_strIniFile.IsEmpty())
        return m_strIniFile;
    return JoinFolder(GetProgramFolderPath(), u"MORVANE.INI");
}

// Every pointer GetFolder handed out, and any path text taken from such a folder, must no longer
// be used after this.
void CAppConfig::ReleaseFolders()
{
    for (auto& pFolder : m_folders)
        pFolder.reset();
}

// Refuses a second call while initialised. The flag is set last, so after a failure Init can be
// called again; settings read by the failed attempt stay and serve as the defaults of the next
// one.
HRESULT CAppConfig::Init()
{
    if (m_bInitialised)
        return E_UNEXPECTED;

    CString strIni = GetIniFile();
    for (Entry& entry : m_entries)
    {
        if (entry.bIsInteger)
        {
            // The current value is passed as the default, so a key missing from the file leaves
            // the setting as it was.
            UINT uValue = GetPrivateProfileInt(entry.pszSection, entry.pszName, entry.nValue.load(), strIni);
            entry.nValue.store(static_cast<LONG>(uValue));
        }
        else
        {
            std::vector<WCHAR> buffer(4096, 0);
            WCHAR szDefault[kTextChars];
            lstrcpyn(szDefault, entry.szText, kTextChars);
            GetPrivateProfileString(entry.pszSection, entry.pszName, szDefault, buffer.data(), 4096, strIni);
            // Keeps the first 79 characters of a longer text; lstrcpyn always puts the terminator
            // within the 80.
            lstrcpyn(entry.szText, buffer.data(), kTextChars);
        }
    }

    // What the user makes and opens lives in the user's folders, never beside the program.
    CString strContent = GetContentFolder();
    const CString strUserContent = GetUserContentFolderPath();
    const CString strUserData = GetUserDataFolderPath();
    // Clears what an earlier failed attempt may have left before the folders are made anew.
    ReleaseFolders();
    for (int i = 0; i < kFolderCount; ++i)
    {
        const FolderDefault& folder = s_folderDefaults[i];
        CString strDefault = strContent;
        if (folder.root != kContent)
        {
            // Only the user roots get here, because pszBelow is null for kContent. The folder must
            // exist before its CUserFolder is made, and a failure ends Init.
            strDefault = JoinFolder(folder.root == kUserContent ? strUserContent : strUserData, folder.pszBelow);
            if (!EnsureFolder(strDefault))
                return E_UNEXPECTED;
        }
        m_folders[i].reset(new (std::nothrow) CUserFolder(folder.pszName, strDefault));
        if (!m_folders[i])
            return E_UNEXPECTED;
    }

    // Runs once settings and folders are in place, so the hook can use them. The object does not
    // count as initialised yet: a Save called from the hook would answer E_UNEXPECTED.
    if (s_pfnLoadParamAssignments)
    {
        HRESULT hr = s_pfnLoadParamAssignments();
        if (FAILED(hr))
            return hr;
    }
    m_bInitialised = TRUE;
    return S_OK;
}

// Replaces the whole section rather than single keys, so lines that are not in the table have to
// be read from the old file and carried over, or they would vanish.
HRESULT CAppConfig::Save()
{
    if (!m_bInitialised)
        return E_UNEXPECTED;

    CString strIni = GetIniFile();
    // The settings in table order, then whatever else the section holds, in one replacement of
    // the section: the file is rewritten once, through a temporary file.
    std::u16string section;
    for (const Entry& entry : m_entries)
    {
        section += entry.pszName;
        section += u'=';
        if (entry.bIsInteger)
        {
            // Written as unsigned: a setting of -1 becomes 4294967295.
            std::string digits = std::to_string(static_cast<DWORD>(entry.nValue.load()));
            section += std::u16string(digits.begin(), digits.end());
        }
        else
        {
            section += entry.szText;
        }
        // Each line ends in its own NUL, so the string holds many of them, as in "UndoDepth=64",
        // NUL, "MidiInPortCount=15", NUL. Its length has to come from the string object, never
        // from a search for the first NUL.
        section += u'\0';
    }
    for (const std::u16string& line : ReadSectionLines(kOptionsSection, strIni))
    {
        size_t equals = line.find(u'=');
        // A line without an equals sign counts as a key as a whole and is carried over unless it
        // matches a setting's name.
        CString strKey(line.substr(0, equals == std::u16string::npos ? line.size() : equals));
        strKey.Trim();
        BOOL bOurs = FALSE;
        for (const Entry& entry : m_entries)
        {
            // Compares without case, as INI keys do: an old "undodepth=32" is dropped here instead
            // of standing beside the new UndoDepth line.
            if (strKey.CompareNoCase(entry.pszName) == 0)
            {
                bOurs = TRUE;
                break;
            }
        }
        if (!bOurs)
        {
            section += line;
            section += u'\0';
        }
    }
    // The empty string that ends the list; without it the call would have no end marker of its own
    // after the last line.
    section += u'\0';
    if (!WritePrivateProfileSection(kOptionsSection, section.c_str(), strIni))
        return LastErrorResult();

    // This one setting is also kept in the registry profile. The INI file is already replaced at
    // this point, so E_FAIL here does not mean that the settings were left unsaved there.
    if (!WriteAppProfileInt(kOptionsSection, u"RewireChannelLimit", GetInt(kRewireChannelLimit)))
        return E_FAIL;
    return S_OK;
}

// S_FALSE when there is nothing to shut down. If Save fails, the folders stay and the object
// remains initialised, so the call can be repeated.
HRESULT CAppConfig::Shutdown()
{
    if (!m_bInitialised)
        return S_FALSE;
    HRESULT hr = Save();
    if (FAILED(hr))
        return hr;
    // The folders are gone before the save hook runs: GetFolder answers null inside it.
    ReleaseFolders();
    if (s_pfnSaveParamAssignments)
    {
        hr = s_pfnSaveParamAssignments();
        if (FAILED(hr))
            return hr;
    }
    m_bInitialised = FALSE;
    return S_OK;
}

LPCWSTR CAppConfig::GetSettingName(Setting eSetting) const
{
    return m_entries[eSetting].pszName;
}

// Relaxed order is enough for a single value, but it promises nothing between settings: a reader
// may see one new value and another old one. The index is not checked here or in the other plain
// accessors, so it must be a real setting.
LONG CAppConfig::GetInt(Setting eSetting) const
{
    return m_entries[eSetting].nValue.load(std::memory_order_relaxed);
}

void CAppConfig::SetInt(Setting eSetting, LONG nValue)
{
    m_entries[eSetting].nValue.store(nValue, std::memory_order_relaxed);
}

// Points into the live entry, so a later SetText changes the text the caller sees. Copy it to keep
// it.
LPCWSTR CAppConfig::GetText(Setting eSetting) const
{
    return m_entries[eSetting].szText;
}

void CAppConfig::SetText(Setting eSetting, LPCWSTR pszText)
{
    lstrcpyn(m_entries[eSetting].szText, pszText ? pszText : u"", kTextChars);
}

// The settings with rules of their own.

LONG CAppConfig::GetBufferMsec()
{
    LONG n = GetInt(kBufferMsec);
    // Limits whatever the INI file held to 2..350 and stores the result, so the next Save writes
    // the corrected value: 1000 is read as 350 and saved as 350.
    LONG nCorrected = n < 2 ? 2 : (n > 350 ? 350 : n);
    if (nCorrected != n)
        SetInt(kBufferMsec, nCorrected);
    return nCorrected;
}

void CAppConfig::SetBufferMsec(LONG nValue)
{
    SetInt(kBufferMsec, nValue < 1 ? 2 : (nValue > 350 ? 350 : nValue));
}

LONG CAppConfig::GetSampleRate()
{
    LONG n = GetInt(kSampleRate);
    // A rate outside the list, such as 32000, is replaced by 44100 in the stored setting too, not
    // just in the answer.
    if (!IsSampleRateKnown(n))
    {
        n = 44100;
        SetInt(kSampleRate, n);
    }
    return n;
}

void CAppConfig::SetSampleRate(LONG nValue)
{
    SetInt(kSampleRate, IsSampleRateKnown(nValue) ? nValue : 44100);
}

LONG CAppConfig::GetBitDepth()
{
    // The panel mode overrides the answer only. The stored depth is untouched, and it is what Save
    // writes.
    return IsReWirePanelMode() ? 32 : GetInt(kBitDepth);
}

LONG CAppConfig::Get24BitMode()
{
    return IsReWirePanelMode() ? 4 : GetInt(kBit24Mode);
}

LONG CAppConfig::SetRewireChannelLimit(LONG nValue)
{
    // Taken as unsigned, a negative number is huge and falls under the upper test: -1 and 0 both
    // give 64, while 1 to 64 are kept. The return value tells the caller what was stored.
    DWORD dw = static_cast<DWORD>(nValue);
    SetInt(kRewireChannelLimit, (dw == 0 || dw > 64) ? 64 : nValue);
    return GetInt(kRewireChannelLimit);
}

LONG CAppConfig::SetDefaultStepSize(LONG nValue)
{
    // Clamped to 0..8, and the stored value is returned: 12 gives 8.
    SetInt(kDefaultStepSize, nValue < 0 ? 0 : (nValue > 8 ? 8 : nValue));
    return GetInt(kDefaultStepSize);
}

void CAppConfig::SetDefaultStepCount(LONG nValue)
{
    SetInt(kDefaultStepCount, nValue < 0 ? 0 : (nValue > 3 ? 3 : nValue));
}

void CAppConfig::SetDefaultBitDepth(LONG nValue)
{
    // Any other depth is ignored and the earlier setting stays.
    if (nValue == 16 || nValue == 24)
        SetInt(kDefaultBitDepth, nValue);
}

void CAppConfig::GetPatchPopupPickerSize(SIZE* pSize)
{
    if (!pSize)
        return;
    pSize->cx = GetInt(kPatchPopupPickerWidth);
    pSize->cy = GetInt(kPatchPopupPickerHeight);
}

void CAppConfig::SetPatchPopupPickerSize(LONG cx, LONG cy)
{
    SetInt(kPatchPopupPickerWidth, cx);
    SetInt(kPatchPopupPickerHeight, cy);
}

// The settings without rules.

// The user folders.

CUserFolder* CAppConfig::GetFolder(Folder eFolder) const
{
    // Null for an index out of range, and also before Init and after Shutdown, when no folders
    // exist. GetFolderPath passes that null on, and SetFolderPath then does nothing.
    if (eFolder < 0 || eFolder >= kFolderCount)
        return nullptr;
    return m_folders[eFolder].get();
}

LPCWSTR CAppConfig::GetFolderPath(Folder eFolder) const
{
    CUserFolder* pFolder = GetFolder(eFolder);
    return pFolder ? pFolder->GetPath() : nullptr;
}

void CAppConfig::SetFolderPath(Folder eFolder, LPCWSTR pszPath)
{
    if (CUserFolder* pFolder = GetFolder(eFolder))
        pFolder->SetPath(pszPath, TRUE);
}

// Makes the getter and setter of one folder by pasting its name: SaveFolder gives GetSaveFolder
// and SetSaveFolder, both using kSaveFolder. A new line below therefore needs a Folder value and
// two declarations of matching names.
#define MORVANE_FOLDER_ACCESSORS(Name)                 \
    LPCWSTR CAppConfig::Get##Name()                    \
    {                                                  \
        return GetFolderPath(k##Name);                 \
    }                                                  \
    void CAppConfig::Set##Name(LPCWSTR pszPath)        \
    {                                                  \
        SetFolderPath(k##Name, pszPath);               \
    }

MORVANE_FOLDER_ACCESSORS(SaveFolder)
MORVANE_FOLDER_ACCESSORS(ImportFolder)
MORVANE_FOLDER_ACCESSORS(ExportFolder)
MORVANE_FOLDER_ACCESSORS(GrooveFolder)
MORVANE_FOLDER_ACCESSORS(OpenFolder)
MORVANE_FOLDER_ACCESSORS(MidiPatternsFolder)
MORVANE_FOLDER_ACCESSORS(AudioPatternsFolder)
MORVANE_FOLDER_ACCESSORS(DeviceChainsFolder)
MORVANE_FOLDER_ACCESSORS(PictureCacheFolder)
MORVANE_FOLDER_ACCESSORS(MetronomeWaveFilesFolder)
MORVANE_FOLDER_ACCESSORS(ArpeggiatorPresetFolder)
MORVANE_FOLDER_ACCESSORS(BrowserFolder)
MORVANE_FOLDER_ACCESSORS(ExplorerFolder)

#undef MORVANE_FOLDER_ACCESSORS

CString CAppConfig::GetContentFolder()
{
    // Without a content folder of the machine's, the user's own.
    CString strProgram = GetUserContentFolderPath();
    CRegKeyBase key(u"SOFTWARE\\Quillane Music Software", u"", FALSE, CRegKeyBase::kRootLocalMachine);
    if (!key.IsOpen())
        return strProgram;
    WCHAR szPath[MAX_PATH] = {};
    // The size is in bytes, twice the number of characters. The user's folder is the default, so
    // it also stands in when the value is missing.
    key.ReadStringBuf(u"ProjectDir", strProgram, szPath, sizeof(szPath));
    CString strPath(szPath);
    if (strPath.IsEmpty())
        return strProgram;
    // An existing folder is taken as it is, and a file of that name gives the user's folder. A
    // path that does not exist is created, and the user's folder is the way out if that fails.
    DWORD dwAttributes = GetFileAttributes(strPath);
    if (dwAttributes != INVALID_FILE_ATTRIBUTES)
        return (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) ? strPath : strProgram;
    return SUCCEEDED(CreateFolderPath(strPath)) ? strPath : strProgram;
}

CString CAppConfig::GetMostRecentlyUsedFile()
{
    CRegKeyBase key(GetAppRegistryKeyPath(), u"Options", TRUE, CRegKeyBase::kRootCurrentUser);
    // A copy, because the member is the output of the read and must not be its default at the same
    // time. With it, a missing registry value leaves the last known file in place.
    CString strCached = m_strMostRecentlyUsedFile;
    key.ReadString(u"MostRecentlyUsedFile", strCached, m_strMostRecentlyUsedFile);
    return m_strMostRecentlyUsedFile;
}

BOOL CAppConfig::SetMostRecentlyUsedFile(LPCWSTR pszPath)
{
    CRegKeyBase key(GetAppRegistryKeyPath(), u"Options", TRUE, CRegKeyBase::kRootCurrentUser);
    // Writes the registry only; the member follows at the next GetMostRecentlyUsedFile. Null is
    // stored as an empty text.
    return key.WriteString(u"MostRecentlyUsedFile", pszPath ? pszPath : u"");
}

// The object returned holds only the defaults until someone calls Init. Null means that memory ran
// out; nothing is remembered of that, so the next call tries again.
CAppConfig* GetAppConfig()
{
    CAppConfig* pConfig = s_pInstance.load(std::memory_order_acquire);
    if (pConfig != nullptr)
        return pConfig;
    std::lock_guard<std::mutex> lock(s_instanceLock);
    // Looks again under the lock, because another thread may have made the instance between the
    // first look and the lock; without this, two could be made.
    pConfig = s_pInstance.load(std::memory_order_relaxed);
    if (pConfig == nullptr)
    {
        pConfig = new (std::nothrow) CAppConfig;
        // The release store pairs with the acquire load above: a thread that sees the pointer also
        // sees the finished constructor's entries.
        s_pInstance.store(pConfig, std::memory_order_release);
    }
    return pConfig;
}

// Call it once no thread uses the instance, as pointers handed out earlier dangle afterwards. It
// does not save, so Shutdown comes first. A later GetAppConfig makes a fresh object with the
// defaults.
void DeleteAppConfig()
{
    CAppConfig* pConfig = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_instanceLock);
        // Taken out under the lock, so of two calls at once only one gets the pointer; the other
        // deletes null, which does nothing.
        pConfig = s_pInstance.exchange(nullptr, std::memory_order_acq_rel);
    }
    delete pConfig;
}

BOOL IsScrollLockOff()
{
    const int kVkScroll = 0x91;
    // The low bit of the key state is the toggle, set while Scroll Lock is on. Whether the key is
    // held down just now does not matter.
    return (GetCoreUiHooks().pfnGetKeyState(kVkScroll) & 1) == 0 ? TRUE : FALSE;
}
