#pragma once

#include "Win32.h"
#include "CString.h"

#include <map>

// CMRUManager: the four short lists of what the user used last, most recent first, at most 5
// entries each: device-chain files loaded as tracks (patches), soft synths, audio effects and
// MIDI effects. Loaded from the application's registry key at start-up and saved at exit.
// Ownership: one process-wide instance (GetInstance, DeleteMRUManager); owns its lists.
// Threads: [ui] only; no lock. Load and Save may block (registry I/O).
class CMRUManager
{
public:
    // One entry as the lists' readers get it.
    struct Entry
    {
        CString strName;  // synths: the display name; effects: empty
        GUID clsid;       // synths and effects: the plug-in's class id
    };

    // The key of a list entry: entries with the same class id are told apart by name (without
    // regard to case), others by class id (byte by byte). Patches carry a null class id.
    struct Key
    {
        CString strName;
        GUID clsid;
    };
    struct KeyLess
    {
        bool operator()(const Key& a, const Key& b) const;
    };
    typedef std::map<Key, LONG, KeyLess> List;  // entry -> order (0 = most recent)

    enum { kMaxEntries = 5 };

    // [ui] may block on the first call. The one instance, made on first use (null when memory
    // runs out).
    static CMRUManager* GetInstance();

    CMRUManager() = default;
    virtual ~CMRUManager() = default;

    // [ui] may block. Loads the patches, synths, audio effects and MIDI effects (the results of
    // the four loads are not passed on). E_UNEXPECTED when already loaded.
    HRESULT Load();
    // [ui] may block. Saves the four lists and clears the loaded flag. S_FALSE when not loaded;
    // the first list's failure when one could not be written (the others are still saved).
    HRESULT Save();
    BOOL IsLoaded() const { return m_bLoaded; }

    // [ui] never blocks. Put the entry at the top of its list. S_OK, or E_FAIL when memory runs
    // out.
    HRESULT AddPatch(LPCWSTR pszName);
    HRESULT AddSynth(REFCLSID clsid, LPCWSTR pszName);
    HRESULT AddFx(REFCLSID clsid);
    HRESULT AddNivo(REFCLSID clsid);

    // [ui] never blocks. Add every entry of the list to the caller's map, keyed by order; an
    // order already in the caller's map is left as it was. E_INVALIDARG for a null map.
    HRESULT GetPatches(std::map<LONG, CString>* pMap) const;
    HRESULT GetSynths(std::map<LONG, Entry>* pMap) const;
    HRESULT GetFx(std::map<LONG, Entry>* pMap) const;
    HRESULT GetNivo(std::map<LONG, Entry>* pMap) const;

private:
    enum ListKind
    {
        kPatches,
        kSynths,
        kFx,
        kNivo,
        kListCount
    };

    static HRESULT Add(List& list, const Key& key);
    static HRESULT GetEntries(const List& list, std::map<LONG, Entry>* pMap);
    HRESULT LoadPatches();
    HRESULT SavePatches();
    HRESULT LoadBinaryList(ListKind eKind);
    HRESULT SaveBinaryList(ListKind eKind);

    List m_lists[kListCount];
    BOOL m_bLoaded = FALSE;
};

// [ui] never blocks. Deletes the one instance (at exit).
void DeleteMRUManager();
