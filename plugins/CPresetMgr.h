#pragma once

// CPresetMgr: the preset list of one plug-in wrapper: the plug-in's built-in presets (through
// IPlugInPresets) and the stored ones (its IPersistStream image, kept per plug-in class under a
// preset root key: REG_BINARY below 1024 bytes, else a file in the program folder's
// "Presets\{CLSID}" whose path the REG_SZ value holds), sorted by name case-insensitively. The
// chosen preset's name lives in the wrapper; the manager tells its listeners when a preset was
// chosen or the list changed.
// Ownership: reference-counted per wrapper (GetPresetMgr / ReleasePresetMgr); deletes itself at
// 0, leaving the program-wide registry of managers. Listeners are borrowed.
// Threads: [ui] only; the count is interlocked, nothing else is locked. Calls into the plug-in
// run inside the plug-in guard.

#include "IAdviseNewPreset.h"
#include "IPresetWrap.h"

#include <atomic>
#include <set>
#include <vector>

class CPresetMgr
{
public:
    // Stored images of at least this many bytes go to files.
    static constexpr ULONG kFileThreshold = 1024;
    // Built-in presets asked for at most.
    static constexpr LONG kMaxBuiltIn = 1024;
    static constexpr int kMaxName = 255;

    // [ui] may block (loads the list when needed).
    int GetPresetCount();
    // The wrapper's preset name, or "No Preset" when it has none. 0 only for a null out.
    BOOL GetCurrentPresetName(CString* pName);
    // The index of the current preset in the list as loaded (never loads it); -1 when none.
    int GetCurrentPresetIndex();
    // The entry's name and id (the built-in preset's index, -1 for a stored one); with a null
    // pId and the current index, the wrapper's preset name. 0 when the index is not in the list.
    BOOL GetPresetName(int nIndex, CString* pName, LONG* pId);
    // Applies the preset at the index; -1 resets to no preset. 1 on success.
    BOOL LoadPreset(int nIndex);
    // Stores the plug-in's present state under the name (asks before overwriting). 1 on success.
    BOOL SavePreset(const CString& strName);
    // Deletes the stored preset of the name (asks first; a built-in one beeps). 1 when deleted.
    BOOL DeletePreset(const CString& strName);
    BOOL SelectNextPreset();
    BOOL SelectPreviousPreset();

    // The root key below HKEY_CURRENT_USER the plug-in's presets are stored under, by the
    // interfaces the plug-in object answers.
    static CString RootKeyFor(IUnknown* pObject);
    // The folder of the class's preset files: <user's data folder>\Presets\{CLSID}
    // (GetUserDataFolderPath).
    static CString PresetFolderFor(REFCLSID clsid);
    // The preset name as a file name: separators, ':', ".." and control characters replaced.
    static CString FileNameFor(const CString& strName);

private:
    friend HRESULT GetPresetMgr(IAdviseNewPreset* pListener, IPresetWrap* pWrap, CPresetMgr** ppMgr);
    friend HRESULT ReleasePresetMgr(CPresetMgr* pMgr, IAdviseNewPreset* pListener);

    struct Entry
    {
        LONG id;
        CString name;
    };

    CPresetMgr(IPresetWrap* pWrap, REFCLSID clsid);
    ~CPresetMgr();
    CPresetMgr(const CPresetMgr&) = delete;
    CPresetMgr& operator=(const CPresetMgr&) = delete;

    ULONG AddRef();
    ULONG Release();

    void LoadList();
    void EnsureLoaded();
    // Enters the name (or gives an existing entry of that name the id); its index.
    int AddEntry(const CString& strName, LONG id);
    // The index of the entry of that name (case-insensitively), -1.
    int FindEntry(const CString& strName) const;
    BOOL LoadStored(IUnknown* pObject, const CString& strName);
    BOOL LoadImage(IUnknown* pObject, const BYTE* pBytes, ULONG cb);
    // Writes the stored preset; FALSE (nothing kept) on failure.
    BOOL WriteStored(HKEY hClassKey, const CString& strValueName, const CString& strName, const BYTE* pBytes, ULONG cb);
    BOOL Ask(UINT nTextId);
    void NotifyNewPreset();
    void NotifyPresetsChanged();
    // The value name of a preset: the name cut to 255 characters.
    static CString ValueName(const CString& strName);
    // Whether the stored path names a file directly in the class's preset folder.
    BOOL IsInsidePresetFolder(const CString& strPath) const;

    BOOL m_bLoaded = 0;
    std::set<IAdviseNewPreset*> m_listeners;
    CLSID m_clsid;
    IPresetWrap* m_pWrap;
    std::vector<Entry> m_entries;
    int m_nCurrent = -1;
    std::atomic<LONG> m_cRef{0};
};

// [ui] may block. The wrapper's preset manager, made on first need, with the listener added and
// one reference for the caller: S_OK. E_POINTER, E_INVALIDARG for a null wrapper or listener,
// E_FAIL when the wrapper has no plug-in, S_FALSE (no manager) when the plug-in keeps no state
// (no IPersistStream), E_UNEXPECTED when the listener was added already, E_OUTOFMEMORY.
HRESULT GetPresetMgr(IAdviseNewPreset* pListener, IPresetWrap* pWrap, CPresetMgr** ppMgr);
// [ui] never blocks. Removes the listener and drops the reference. E_POINTER for null.
HRESULT ReleasePresetMgr(CPresetMgr* pMgr, IAdviseNewPreset* pListener);
// [ui] never blocks. The manager of a wrapper, or null (no reference added).
CPresetMgr* FindPresetMgr(IPresetWrap* pWrap);
