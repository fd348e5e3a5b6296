#pragma once

#include "CString.h"
#include "CUndoMap.h"
#include "CUndoVector.h"
#include "Win32.h"

#include <map>
#include <vector>

class CPattern;

// CPatternCache: the patterns the pattern browser and bin loaded from pattern files without
// making them part of the project. The browser finds a file's pattern by name, shows and
// previews it and drags it into the project; the document counts the cached patterns'
// selection as part of the pattern selection. A pattern not asked for during 25 seconds is
// dropped by the next purge (the project-patterns view purges on its periodic refresh), unless
// it is selected or queued for preview.
// Ownership: one program-wide object, made on first use and deleted at exit (Release); owns
// the cached patterns.
// Threads: [ui] only, no lock.
class CPatternCache
{
public:
    // How long a pattern stays cached after it was last asked for, in milliseconds.
    static constexpr DWORD kLeaseMs = 25000;

    virtual ~CPatternCache();

    // [ui] The program's cache, made empty on the first call.
    static CPatternCache* Get();
    // [ui] never blocks. The program's cache when it exists, else null.
    static CPatternCache* GetInstance();
    // [ui] Deletes the program's cache and every pattern it holds.
    static void Release();

    // [ui] E_INVALIDARG for null; the pattern map's failure (an ID cached already).
    HRESULT Add(CPattern* pPattern);
    // [ui] Add, then the name, and the lease starts (when the ID had none). E_INVALIDARG for an
    // empty name.
    HRESULT AddNamed(CPattern* pPattern, const CString& name);
    // [ui] The pattern (borrowed); its lease starts again. E_INVALIDARG when the ID is not
    // cached or the out is null.
    HRESULT Lookup(short nId, CPattern** ppPattern);
    HRESULT GetByIndex(int nIndex, CPattern** ppPattern);
    // [ui] Takes the pattern out of the cache and hands it to the caller, who owns it then.
    HRESULT Remove(short nId, CPattern** ppPattern);
    // [ui] Appends the pattern cached under the file name (borrowed); its lease starts again.
    HRESULT LoadByName(const CString& name, std::vector<CPattern*>* pPatterns);
    BOOL IsSelectedByName(const CString& name);
    int CountSelected();
    // [ui] Adds every cached (ID, pattern) in ID order.
    HRESULT CollectAll(std::map<short, CPattern*>* pAll);
    HRESULT ToggleSelected(short nId);
    // [ui] Appends the selected cached patterns (borrowed); S_FALSE when none.
    HRESULT GetSelectedPatterns(std::vector<CPattern*>* pPatterns);
    // [ui] Destroys every pattern whose lease has run out (more than 25 s since it was last
    // asked for, counted in unsigned 32-bit milliseconds, so right across the tick count's wrap)
    // and that is neither selected nor queued for preview. S_OK.
    HRESULT Purge();

    int GetCount() const { return static_cast<int>(m_ids.size()); }

private:
    CPatternCache() = default;

    CUndoMap<short, CPattern*> m_patterns;   // owns the patterns
    CUndoVector<short> m_ids;                // in the order of adding
    std::map<short, DWORD> m_access;         // tick count of the last access
    std::map<CString, short> m_names;        // file name -> ID
};
