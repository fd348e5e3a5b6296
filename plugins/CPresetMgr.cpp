/*
 * Keeps the preset list of one plug-in instance and loads, saves and deletes its presets. The list
 * merges the presets the plug-in offers itself with those stored under the current user's
 * registry, where a value holds either the state image or the path of a file with it. GetPresetMgr
 * finds or makes the one manager for a wrap and registers a listener; ReleasePresetMgr undoes
 * that. The list is read on first need by EnsureLoaded, and m_nCurrent caches an index into it, so
 * whatever shifts the entries must reset or renew it. Successful loads and finished saves or
 * deletions are reported to the listeners.
 */
#include "CPresetMgr.h"

#include "AppProfile.h"
#include "BeepApi.h"
#include "CWaitCursorScope.h"
#include "ComPtr.h"
#include "ComStream.h"
#include "CoreUiHooks.h"
#include "FileApi.h"
#include "FolderPaths.h"
#include "INivoEventFilter.h"
#include "IPlugInPresets.h"
#include "Memory.h"
#include "PlugInExceptionGuard.h"
#include "PlugInRegInfo.h"
#include "ResStrings.h"
#include "StrmIf.h"
#include "TextApi.h"
#include "resource.h"

#include <map>
#include <new>

namespace
{
const UINT kProductNameId = 57344;

// Maps a wrap to its manager without owning it or holding a reference. The destructor of the
// manager takes the entry out, so a pointer found here refers to a living object.
std::map<IPresetWrap*, CPresetMgr*>& Registry()
{
    static std::map<IPresetWrap*, CPresetMgr*> s_registry;
    return s_registry;
}

// The plug-in's persistence interface, or null.
CComPtr<IPersistStream> PersistOf(IUnknown* pObject)
{
    CComPtr<IPersistStream> pPersist;
    if (pObject != nullptr)
        pObject->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&pPersist));
    return pPersist;
}

// An open registry key, closed with the object.
class CKey
{
public:
    CKey() = default;
    ~CKey()
    {
        if (m_hKey != nullptr)
            RegCloseKey(m_hKey);
    }
    CKey(const CKey&) = delete;
    CKey& operator=(const CKey&) = delete;
    BOOL Open(const CString& path, BOOL bCreate)
    {
        const LSTATUS status = bCreate ? RegCreateKeyEx(HKEY_CURRENT_USER, path.GetString(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_hKey, nullptr)
                                       : RegOpenKeyEx(HKEY_CURRENT_USER, path.GetString(), 0, KEY_ALL_ACCESS, &m_hKey);
        // The handle is cleared after a failure so that the destructor has nothing to close.
        if (status != ERROR_SUCCESS)
            m_hKey = nullptr;
        return m_hKey != nullptr;
    }
    HKEY Get() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};

// A whole file's bytes; FALSE for a missing, unreadable or empty file.
BOOL ReadWholeFile(const CString& path, std::vector<BYTE>& bytes)
{
    HANDLE hFile = CreateFile(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD high = 0;
    const DWORD size = GetFileSize(hFile, &high);
    // A file of 4 GB or more is refused through the high part, since the size has to fit one
    // DWORD.
    BOOL bOk = size != INVALID_FILE_SIZE && high == 0 && size > 0;
    if (bOk)
    {
        bytes.resize(size);
        DWORD read = 0;
        // A short read counts as a failure, so a cut image never reaches the plug-in.
        bOk = ReadFile(hFile, bytes.data(), size, &read, nullptr) && read == size;
    }
    CloseHandle(hFile);
    return bOk;
}

BOOL WriteWholeFile(const CString& path, const BYTE* pBytes, ULONG cb)
{
    HANDLE hFile = CreateFile(path.GetString(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD written = 0;
    const BOOL bOk = WriteFile(hFile, pBytes, cb, &written, nullptr) && written == cb;
    CloseHandle(hFile);
    // A partly written file is removed, so a failed write leaves no broken image behind.
    if (!bOk)
        DeleteFile(path.GetString());
    return bOk;
}

// Resolves "." and ".." by text alone; the file need not exist. When the buffer is too small
// GetFullPathName returns the size it needs, which fails the upper test and gives an empty string.
CString PresetFullPath(const CString& path)
{
    WCHAR full[MAX_PATH * 2] = {};
    const DWORD n = GetFullPathName(path.GetString(), MAX_PATH * 2, full, nullptr);
    return n > 0 && n < MAX_PATH * 2 ? CString(full) : CString();
}
} // namespace

CPresetMgr::CPresetMgr(IPresetWrap* pWrap, REFCLSID clsid) : m_clsid(clsid), m_pWrap(pWrap)
{
}

CPresetMgr::~CPresetMgr()
{
    // Without this, FindPresetMgr would hand out a dead pointer for the wrap.
    Registry().erase(m_pWrap);
}

ULONG CPresetMgr::AddRef()
{
    return static_cast<ULONG>(++m_cRef);
}

ULONG CPresetMgr::Release()
{
    // The count is kept in a local because the object may be gone before the return.
    const LONG c = --m_cRef;
    if (c == 0)
        delete this;
    return static_cast<ULONG>(c);
}

// The interface the plug-in supports picks the root, with the base filter tested first. Loading,
// saving, listing and deleting all go through here, so they meet at the same key.
CString CPresetMgr::RootKeyFor(IUnknown* pObject)
{
    if (pObject != nullptr)
    {
        CComPtr<IBaseFilter> pFilter;
        if (SUCCEEDED(pObject->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pFilter))) && pFilter != nullptr)
            return u"SOFTWARE\\Quillane Music Software\\ActiveMovie\\Presets";
        CComPtr<INivoEventFilter> pNivo;
        if (SUCCEEDED(pObject->QueryInterface(IID_INivoEventFilter, reinterpret_cast<void**>(&pNivo))) && pNivo != nullptr)
            return u"Software\\Quillane Music Software\\MIDI Filters\\Presets";
    }
    return CString(GetAppRegistryKeyPath()) + u"\\Presets";
}

CString CPresetMgr::PresetFolderFor(REFCLSID clsid)
{
    // The presets a user saves are the user's: never beside the program.
    CString folder = GetUserDataFolderPath();
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != u'\\')
        folder += u'\\';
    // The result has no separator at its end. WriteStored adds one, and IsInsidePresetFolder
    // expects one right after the folder's text.
    return folder + u"Presets\\" + ClassIdRegistryText(clsid);
}

// Characters are replaced one for one, so the length stays within the limit: "A/B: x" becomes
// "A_B_ x".
CString CPresetMgr::FileNameFor(const CString& strName)
{
    CString name = ValueName(strName);
    for (int i = 0; i < name.GetLength(); ++i)
    {
        const WCHAR c = name[i];
        if (c < 0x20 || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
            c == u'|')
            name.SetAt(i, u'_');
    }
    // No name may climb out of the folder, nor be only dots.
    while (name.Find(u"..") >= 0)
        name.Replace(u"..", u"_.");
    if (name == CString(u"."))
        name = u"_";
    return name;
}

// The cut keeps a name within the buffer LoadList enumerates with. A longer value name would make
// RegEnumValue fail there and end the listing early.
CString CPresetMgr::ValueName(const CString& strName)
{
    return strName.GetLength() > kMaxName ? strName.Left(kMaxName) : strName;
}

// Both paths are made full first, so ".." cannot slip past the comparison. With the folder C:\P\X,
// the file C:\P\X\a passes; C:\P\XY\a fails because no separator follows the prefix, and
// C:\P\X\s\a fails because it lies deeper. An empty folder text or a path with nothing after the
// separator also fails.
BOOL CPresetMgr::IsInsidePresetFolder(const CString& strPath) const
{
    const CString folder = PresetFullPath(PresetFolderFor(m_clsid));
    const CString path = PresetFullPath(strPath);
    if (folder.IsEmpty() || path.GetLength() <= folder.GetLength() + 1)
        return FALSE;
    if (_wcsicmp(path.Left(folder.GetLength()).GetString(), folder.GetString()) != 0 || path[folder.GetLength()] != u'\\')
        return FALSE;
    // Directly in the folder: no further separator.
    return path.Mid(folder.GetLength() + 1).Find(u'\\') < 0;
}

void CPresetMgr::NotifyNewPreset()
{
    // The loop runs over a copy, so a listener may register or leave during the call without
    // upsetting the iteration.
    const std::set<IAdviseNewPreset*> listeners = m_listeners;
    for (IAdviseNewPreset* pListener : listeners)
        pListener->OnNewPreset();
}

void CPresetMgr::NotifyPresetsChanged()
{
    const std::set<IAdviseNewPreset*> listeners = m_listeners;
    for (IAdviseNewPreset* pListener : listeners)
        pListener->OnPresetsChanged();
}

BOOL CPresetMgr::Ask(UINT nTextId)
{
    const CString text = LoadResString(nTextId);
    const CString caption = LoadResString(kProductNameId);
    const CoreUiHooks& hooks = GetCoreUiHooks();
    HWND hOwner = hooks.pfnGetAppMainWnd != nullptr ? hooks.pfnGetAppMainWnd() : nullptr;
    // Anything but OK, closing the box included, counts as a refusal.
    return hooks.pfnMessageBox(hOwner, text.GetString(), caption.GetString(), MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

// Case is ignored, as it is in registry value names, so two entries never differ by case alone.
int CPresetMgr::FindEntry(const CString& strName) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
    {
        if (_wcsicmp(m_entries[i].name.GetString(), strName.GetString()) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Keeps the list sorted without regard to case and free of duplicates. An existing name keeps its
// place and spelling and only changes its id. With "Bass" and "Lead" listed, "Keys" goes in at 1
// and moves "Lead" to 2, so an index taken earlier may no longer fit.
int CPresetMgr::AddEntry(const CString& strName, LONG id)
{
    const int nExisting = FindEntry(strName);
    if (nExisting >= 0)
    {
        m_entries[static_cast<size_t>(nExisting)].id = id;
        return nExisting;
    }
    size_t at = 0;
    while (at < m_entries.size() && _wcsicmp(m_entries[at].name.GetString(), strName.GetString()) <= 0)
        ++at;
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(at), Entry{id, strName});
    return static_cast<int>(at);
}

void CPresetMgr::EnsureLoaded()
{
    if (!m_bLoaded)
        LoadList();
}

void CPresetMgr::LoadList()
{
    CWaitCursorScope wait;
    m_entries.clear();
    m_bLoaded = 0;
    IUnknown* pObject = m_pWrap->GetPlugInObject();
    CComPtr<IPlugInPresets> pBuiltIn;
    if (pObject != nullptr)
        pObject->QueryInterface(IID_IPlugInPresets, reinterpret_cast<void**>(&pBuiltIn));
    if (pBuiltIn != nullptr)
    {
        SaveExceptionContext(m_clsid);
        // The upper bound ends the loop even for a plug-in that answers every index. Any result
        // but S_OK, S_FALSE included, or an empty name marks the end.
        for (LONG i = 0; i < kMaxBuiltIn; ++i)
        {
            WCHAR name[kMaxName + 1] = {};
            const HRESULT hr = PlugInGuardedCall("GetPresetName", pBuiltIn.p, [&] { return pBuiltIn->GetPresetName(i, name, kMaxName + 1); });
            // Ends the text by force, in case the plug-in filled the whole buffer.
            name[kMaxName] = 0;
            if (hr != S_OK || name[0] == 0)
                break;
            AddEntry(CString(name), i);
        }
    }
    CKey key;
    // Stored presets come after the built-in ones, so a stored preset of the same name takes over
    // the entry: its id turns to -1 and LoadPreset reads the registry.
    if (key.Open(RootKeyFor(pObject) + u"\\" + ClassIdRegistryText(m_clsid), FALSE))
    {
        for (DWORD i = 0;; ++i)
        {
            WCHAR name[kMaxName + 1] = {};
            // Set anew in each round because RegEnumValue overwrites it with the length of the
            // name found.
            DWORD cch = kMaxName + 1;
            if (RegEnumValue(key.Get(), i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            // The key's default value has an empty name and is no preset.
            if (name[0] != 0)
                AddEntry(CString(name), -1);
        }
        m_nCurrent = -1;
    }
    m_bLoaded = 1;
}

int CPresetMgr::GetPresetCount()
{
    EnsureLoaded();
    return static_cast<int>(m_entries.size());
}

BOOL CPresetMgr::GetCurrentPresetName(CString* pName)
{
    if (pName == nullptr)
        return 0;
    const CString name = m_pWrap->GetPresetName();
    *pName = name.IsEmpty() ? CString(LoadResString(IDS_NO_PRESET)) : name;
    return 1;
}

// Answers from the cache, else looks up the wrap's name and caches a hit. It does not read the
// list itself, so before the list is loaded the lookup finds nothing and gives -1.
int CPresetMgr::GetCurrentPresetIndex()
{
    if (m_nCurrent != -1)
        return m_nCurrent;
    CString name;
    GetCurrentPresetName(&name);
    if (name == LoadResString(IDS_NO_PRESET))
        return -1;
    const int nIndex = FindEntry(name);
    if (nIndex >= 0)
        m_nCurrent = nIndex;
    return nIndex;
}

BOOL CPresetMgr::GetPresetName(int nIndex, CString* pName, LONG* pId)
{
    // The current name comes from the wrap without reading the list. A caller that wants the id
    // takes the longer way, since only the entry holds it.
    if (pId == nullptr && nIndex == m_nCurrent && nIndex != -1)
    {
        if (pName != nullptr)
            *pName = m_pWrap->GetPresetName();
        return 1;
    }
    EnsureLoaded();
    if (nIndex < 0 || nIndex >= static_cast<int>(m_entries.size()))
        return 0;
    if (pName != nullptr)
        *pName = m_entries[static_cast<size_t>(nIndex)].name;
    if (pId != nullptr)
        *pId = m_entries[static_cast<size_t>(nIndex)].id;
    return 1;
}

BOOL CPresetMgr::LoadImage(IUnknown* pObject, const BYTE* pBytes, ULONG cb)
{
    CComPtr<IPersistStream> pPersist = PersistOf(pObject);
    if (pPersist == nullptr || cb == 0)
        return FALSE;
    // The block must be movable for CreateStreamOnHGlobal. Once that succeeds the stream owns the
    // block and frees it on its last release; until then each failing path frees it here.
    HGLOBAL hBlock = GlobalAlloc(GMEM_MOVEABLE, cb);
    if (hBlock == nullptr)
        return FALSE;
    void* p = GlobalLock(hBlock);
    if (p == nullptr)
    {
        GlobalFree(hBlock);
        return FALSE;
    }
    memcpy(p, pBytes, cb);
    GlobalUnlock(hBlock);
    CComPtr<IStream> pStream;
    if (FAILED(CreateStreamOnHGlobal(hBlock, TRUE, &pStream)) || pStream == nullptr)
    {
        GlobalFree(hBlock);
        return FALSE;
    }
    SaveExceptionContext(m_clsid);
    const HRESULT hr = PlugInGuardedCall("Load", pPersist.p, [&] { return pPersist->Load(pStream); });
    return SUCCEEDED(hr);
}

BOOL CPresetMgr::LoadStored(IUnknown* pObject, const CString& strName)
{
    CKey key;
    if (!key.Open(RootKeyFor(pObject) + u"\\" + ClassIdRegistryText(m_clsid), FALSE))
        return FALSE;
    const CString valueName = ValueName(strName);
    DWORD type = 0;
    DWORD cb = 0;
    // The first query asks only for type and size. A text value names a file; any other type is
    // taken as the image itself.
    if (RegQueryValueEx(key.Get(), valueName.GetString(), nullptr, &type, nullptr, &cb) != ERROR_SUCCESS)
        return FALSE;
    if (type == REG_SZ)
    {
        const CString path = ReadPlugInText(key.Get(), valueName.GetString(), MAX_PATH * 2);
        if (path.IsEmpty())
            return FALSE;
        // The path comes from the registry and could name any file, so it is checked before the
        // file is opened.
        if (!IsInsidePresetFolder(path))
        {
            LogPlugInWarning(u"Preset \"%s\": its file lies outside the preset folder; not loaded.", strName.GetString());
            return FALSE;
        }
        std::vector<BYTE> bytes;
        if (!ReadWholeFile(path, bytes))
            return FALSE;
        return LoadImage(pObject, bytes.data(), static_cast<ULONG>(bytes.size()));
    }
    if (cb == 0)
        return FALSE;
    std::vector<BYTE> bytes(cb);
    DWORD read = cb;
    // A size that differs from the first query means the value changed in between, and the load is
    // given up.
    if (RegQueryValueEx(key.Get(), valueName.GetString(), nullptr, &type, bytes.data(), &read) != ERROR_SUCCESS || read != cb)
        return FALSE;
    return LoadImage(pObject, bytes.data(), cb);
}

BOOL CPresetMgr::LoadPreset(int nIndex)
{
    // The index -1 drops the selection: the name is cleared and the listeners hear of it, but the
    // plug-in's state is left as it is. It returns 0 when nothing was selected.
    if (nIndex == -1)
    {
        const int nWas = m_nCurrent;
        m_nCurrent = -1;
        if (nWas == -1)
            return 0;
        m_pWrap->SetPresetName(CString());
        NotifyNewPreset();
        return 1;
    }
    EnsureLoaded();
    if (nIndex < 0 || nIndex >= static_cast<int>(m_entries.size()))
        return 0;
    CComPtr<IUnknown> pObject(m_pWrap->GetPlugInObject());
    m_nCurrent = nIndex;
    // A copy, so the name used after the plug-in's call does not depend on the list staying
    // unchanged.
    const Entry entry = m_entries[static_cast<size_t>(nIndex)];
    BOOL bOk = FALSE;
    if (pObject != nullptr)
    {
        if (entry.id == -1)
        {
            bOk = LoadStored(pObject, entry.name);
        }
        else
        {
            CComPtr<IPlugInPresets> pBuiltIn;
            pObject->QueryInterface(IID_IPlugInPresets, reinterpret_cast<void**>(&pBuiltIn));
            if (pBuiltIn != nullptr)
            {
                SaveExceptionContext(m_clsid);
                const LONG id = entry.id;
                bOk = SUCCEEDED(PlugInGuardedCall("LoadPreset", pBuiltIn.p, [&] { return pBuiltIn->LoadPreset(id); }));
            }
        }
    }
    if (!bOk)
        return 0;
    // Name and notice follow only a successful load, so listeners see the new name when they ask
    // for it.
    m_pWrap->SetPresetName(entry.name);
    NotifyNewPreset();
    return 1;
}

// Images below kFileThreshold go straight into the value; one of exactly that size already goes to
// a file, and the value holds its path. The value is written after the file, so it does not point
// to an image that failed to be written.
BOOL CPresetMgr::WriteStored(HKEY hClassKey, const CString& strValueName, const CString& strName, const BYTE* pBytes, ULONG cb)
{
    if (cb < kFileThreshold)
        return RegSetValueEx(hClassKey, strValueName.GetString(), 0, REG_BINARY, pBytes, cb) == ERROR_SUCCESS;
    const CString folder = PresetFolderFor(m_clsid);
    if (FAILED(CreateFolderPath(folder.GetString())))
    {
        LogPlugInWarning(u"Preset \"%s\": the folder %s cannot be made.", strName.GetString(), folder.GetString());
        return FALSE;
    }
    const CString path = folder + u"\\" + FileNameFor(strName);
    if (!WriteWholeFile(path, pBytes, cb))
    {
        LogPlugInWarning(u"Preset \"%s\": the file %s cannot be written.", strName.GetString(), path.GetString());
        return FALSE;
    }
    // The size is in bytes and counts the terminator: a path of 40 characters gives 82.
    const DWORD cbPath = static_cast<DWORD>((path.GetLength() + 1) * sizeof(WCHAR));
    if (RegSetValueEx(hClassKey, strValueName.GetString(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.GetString()), cbPath) !=
        ERROR_SUCCESS)
    {
        // With no value naming it, the file could not be found again, so it is removed.
        DeleteFile(path.GetString());
        return FALSE;
    }
    return TRUE;
}

BOOL CPresetMgr::SavePreset(const CString& strName)
{
    CComPtr<IUnknown> pObject(m_pWrap->GetPlugInObject());
    CComPtr<IPersistStream> pPersist = PersistOf(pObject);
    if (pPersist == nullptr || strName.IsEmpty())
        return 0;
    EnsureLoaded();
    CKey key;
    // The key is opened before the question, so the user is not asked about an overwrite that
    // could not be stored anyway. The question also comes up for the name of a built-in preset,
    // whose entry then becomes a stored one.
    if (!key.Open(RootKeyFor(pObject) + u"\\" + ClassIdRegistryText(m_clsid), TRUE))
        return 0;
    if (FindEntry(strName) >= 0 && !Ask(IDS_PRESET_CONFIRM_OVERWRITE))
        return 0;

    CComPtr<IStream> pStream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &pStream)) || pStream == nullptr)
        return 0;
    SaveExceptionContext(m_clsid);
    HRESULT hr = PlugInGuardedCall("Save", pPersist.p, [&] { return pPersist->Save(pStream, TRUE); });
    BOOL bOk = FALSE;
    if (SUCCEEDED(hr))
    {
        // The image is what the plug-in wrote, not the whole block.
        ULARGE_INTEGER end{};
        LARGE_INTEGER zero{};
        HGLOBAL hBlock = nullptr;
        // A seek by zero from the current position tells how many bytes were written, while
        // GlobalSize may be larger. An empty image or one above 0x7FFFFFFF bytes is refused.
        if (SUCCEEDED(pStream->Seek(zero, STREAM_SEEK_CUR, &end)) && end.QuadPart > 0 && end.QuadPart <= 0x7FFFFFFF &&
            SUCCEEDED(GetHGlobalFromStream(pStream, &hBlock)) && GlobalSize(hBlock) >= end.QuadPart)
        {
            const BYTE* pBytes = static_cast<const BYTE*>(GlobalLock(hBlock));
            if (pBytes != nullptr)
            {
                bOk = WriteStored(key.Get(), ValueName(strName), strName, pBytes, static_cast<ULONG>(end.QuadPart));
                // Only unlocked, not freed: the stream made the block and frees it on release.
                GlobalUnlock(hBlock);
            }
        }
    }
    else
    {
        LogPlugInWarning(u"Preset \"%s\": the plug-in could not save its state (0x%08X).", strName.GetString(), static_cast<unsigned>(hr));
    }
    pStream.Release();
    // A preset that was not written is neither listed nor named.
    if (bOk)
    {
        // AddEntry may shift the entries, so the index it returns replaces the cached one.
        m_nCurrent = AddEntry(ValueName(strName), -1);
        m_pWrap->SetPresetName(strName);
    }
    // Sent after a failed write as well.
    NotifyPresetsChanged();
    return bOk;
}

BOOL CPresetMgr::DeletePreset(const CString& strName)
{
    CComPtr<IUnknown> pObject(m_pWrap->GetPlugInObject());
    if (PersistOf(pObject) == nullptr)
        return 0;
    EnsureLoaded();
    const int nIndex = FindEntry(strName);
    if (nIndex < 0)
        return 0;
    // A built-in preset belongs to the plug-in and cannot be deleted, so this only beeps.
    if (m_entries[static_cast<size_t>(nIndex)].id != -1)
    {
        MessageBeep(MB_OK);
        return 0;
    }
    if (!Ask(IDS_PRESET_CONFIRM_DELETE))
        return 0;
    m_entries.erase(m_entries.begin() + nIndex);
    // Erasing moves the later entries down by one, so a cached index could point to the wrong
    // preset.
    m_nCurrent = -1;
    CKey key;
    if (!key.Open(RootKeyFor(pObject) + u"\\" + ClassIdRegistryText(m_clsid), TRUE))
        return 0;
    const CString valueName = ValueName(strName);
    DWORD type = 0;
    DWORD cb = 0;
    if (RegQueryValueEx(key.Get(), valueName.GetString(), nullptr, &type, nullptr, &cb) != ERROR_SUCCESS)
        return 0;
    // The file goes before the value, because the value is the only record of its path.
    if (type == REG_SZ)
    {
        const CString path = ReadPlugInText(key.Get(), valueName.GetString(), MAX_PATH * 2);
        // A path outside the class's preset folder is not the program's to delete.
        if (!path.IsEmpty() && IsInsidePresetFolder(path))
            DeleteFile(path.GetString());
    }
    RegDeleteValue(key.Get(), valueName.GetString());
    m_pWrap->SetPresetName(CString());
    NotifyPresetsChanged();
    return 1;
}

BOOL CPresetMgr::SelectNextPreset()
{
    // The count is taken first because it loads the list that GetCurrentPresetIndex searches. Of
    // five presets, index 2 leads to 3, while 3 and 4 both lead to 4, so the last one is loaded
    // again. An empty list gives -1, which drops the selection.
    const int nCount = GetPresetCount();
    const int nNext = GetCurrentPresetIndex() + 1;
    return LoadPreset(nNext < nCount - 1 ? nNext : nCount - 1);
}

BOOL CPresetMgr::SelectPreviousPreset()
{
    const int nPrevious = GetCurrentPresetIndex() - 1;
    // From the first preset this goes to -1 and drops the selection; with none selected it stays
    // at -1 and LoadPreset returns 0.
    return LoadPreset(nPrevious >= 0 ? nPrevious : -1);
}

// Each success adds one reference and one listener, to be matched by one ReleasePresetMgr call. A
// plug-in without a persistence interface gives S_FALSE and a null manager, so a caller must test
// the pointer and not only for failure. A listener already registered gives E_UNEXPECTED.
HRESULT GetPresetMgr(IAdviseNewPreset* pListener, IPresetWrap* pWrap, CPresetMgr** ppMgr)
{
    if (ppMgr == nullptr)
        return E_POINTER;
    *ppMgr = nullptr;
    if (pWrap == nullptr)
        return E_INVALIDARG;
    CPresetMgr* pMgr = FindPresetMgr(pWrap);
    BOOL bCreated = FALSE;
    if (pMgr == nullptr)
    {
        IUnknown* pObject = pWrap->GetPlugInObject();
        if (pObject == nullptr)
            return E_FAIL;
        if (PersistOf(pObject) == nullptr)
            return S_FALSE;
        pMgr = new (std::nothrow) CPresetMgr(pWrap, pWrap->GetClassId());
        if (pMgr == nullptr)
            return E_OUTOFMEMORY;
        try
        {
            Registry().emplace(pWrap, pMgr);
        }
        catch (const std::bad_alloc&)
        {
            delete pMgr;
            return E_OUTOFMEMORY;
        }
        bCreated = TRUE;
    }
    HRESULT hr = S_OK;
    if (pListener == nullptr)
        hr = E_INVALIDARG;
    else if (pMgr->m_listeners.count(pListener) != 0)
        hr = E_UNEXPECTED;
    else
        pMgr->m_listeners.insert(pListener);
    if (FAILED(hr))
    {
        // A manager nobody holds is not kept.
        if (bCreated)
            delete pMgr;
        return hr;
    }
    pMgr->AddRef();
    *ppMgr = pMgr;
    return S_OK;
}

HRESULT ReleasePresetMgr(CPresetMgr* pMgr, IAdviseNewPreset* pListener)
{
    if (pMgr == nullptr || pListener == nullptr)
        return E_POINTER;
    // The listener is taken out before Release, which may delete the manager. The reference is
    // dropped even when the listener was not registered.
    pMgr->m_listeners.erase(pListener);
    pMgr->Release();
    return S_OK;
}

CPresetMgr* FindPresetMgr(IPresetWrap* pWrap)
{
    auto it = Registry().find(pWrap);
    return it != Registry().end() ? it->second : nullptr;
}
