/*
 * Builds the list of DirectX audio effects and their insert menu. Enumerate gathers class ids and
 * names into one vector, first from the filter mapper and then from the DMO enumerator, and only
 * afterwards drops unwanted entries, reads their descriptions from the registry and inserts the
 * rest. The two sources share the kMaxEntries limit, so the filters are fetched first and the DMOs
 * get the room that is left. COM must already be initialised on the calling thread.
 */
#include "CAudioPlugInManager.h"

#include "CRegAudioPlugIn.h"
#include "ComApi.h"
#include "ComPtr.h"
#include "DmoReg.h"
#include "ExcludedPlugIns.h"
#include "FaultGuard.h"
#include "FilterMapper.h"
#include "PlugInClassIds.h"
#include "PlugInKinds.h"
#include "PlugInRegInfo.h"
#include "resource.h"
#include "ResStrings.h"
#include "Uuids.h"

#include <new>
#include <string>
#include <vector>

namespace
{
// Frees nothing itself, so the vector may copy entries about; Enumerate releases the names after
// its loop.
struct CFoundEntry
{
    CLSID clsid;
    LPWSTR pszName; // task memory
};

// Both keys the enumeration reads, opened for reading when they exist.
struct CDescriptionKeys
{
    HKEY hPlugIns = nullptr;
    HKEY hSynths = nullptr;
    CDescriptionKeys()
    {
        // A failed open puts the handle back to null, which the destructor and the lookups take to
        // mean that the key is absent.
        if (RegOpenKeyEx(HKEY_CLASSES_ROOT, u"QuillanePlugIns", 0, KEY_READ, &hPlugIns) != ERROR_SUCCESS)
            hPlugIns = nullptr;
        if (RegOpenKeyEx(HKEY_CLASSES_ROOT, u"NivoSoftSynths", 0, KEY_READ, &hSynths) != ERROR_SUCCESS)
            hSynths = nullptr;
    }
    ~CDescriptionKeys()
    {
        if (hPlugIns != nullptr)
            RegCloseKey(hPlugIns);
        if (hSynths != nullptr)
            RegCloseKey(hSynths);
    }
};

// Any failure to open counts as absent, denied access included.
bool HasSubKey(HKEY hParent, const CString& name)
{
    if (hParent == nullptr)
        return false;
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(hParent, name.GetString(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return false;
    RegCloseKey(hKey);
    return true;
}

// A name beginning with "Quillane" that holds " Stereo " loses its first " Stereo " and ends
// with " (Stereo)".
CString StereoName(const CString& name)
{
    if (name.Left(8) != CString(u"Quillane"))
        return name;
    const int nAt = name.Find(u" Stereo ");
    if (nAt < 0)
        return name;
    // The marker is eight characters long but only seven are skipped, so its closing space stays
    // as the separator. Found at 8, it leaves characters 0 to 7 and those from 15 on.
    return name.Left(nAt) + name.Mid(nAt + 7) + CString(u" (Stereo)");
}

// Restores the unhandled-exception filter in force when the enumeration began.
class CExceptionFilterScope
{
public:
    // The filter in force can be read only by replacing it, so it is swapped for null and put back
    // at once. The destructor then undoes whatever a component installed in the meantime.
    CExceptionFilterScope() : m_pFilter(SetUnhandledExceptionFilter(nullptr)) { SetUnhandledExceptionFilter(m_pFilter); }
    ~CExceptionFilterScope() { SetUnhandledExceptionFilter(m_pFilter); }
    CExceptionFilterScope(const CExceptionFilterScope&) = delete;
    CExceptionFilterScope& operator=(const CExceptionFilterScope&) = delete;

private:
    LPTOP_LEVEL_EXCEPTION_FILTER m_pFilter;
};

void FetchFilters(IFilterMapper* pMapper, std::vector<CFoundEntry>& found)
{
    CComPtr<IEnumRegFilters> pEnum;
    // The zero merit admits filters of the lowest rank, and GUID_NULL accepts any audio subtype on
    // either pin.
    pMapper->EnumMatchingFilters(&pEnum, 0, TRUE, MEDIATYPE_Audio, GUID_NULL, FALSE, TRUE, MEDIATYPE_Audio, GUID_NULL);
    if (pEnum == nullptr)
        return;
    std::vector<REGFILTER*> records(CAudioPlugInManager::kMaxEntries, nullptr);
    ULONG fetched = 0;
    pEnum->Next(CAudioPlugInManager::kMaxEntries, records.data(), &fetched);
    for (ULONG i = 0; i < fetched && i < CAudioPlugInManager::kMaxEntries; ++i)
    {
        if (records[i] == nullptr)
            continue;
        found.push_back(CFoundEntry{records[i]->Clsid, records[i]->Name});
        CoTaskMemFree(records[i]);
    }
}

// Appends to what FetchFilters found: 1000 filters leave room for 24 DMOs.
void FetchDmos(std::vector<CFoundEntry>& found)
{
    const ULONG room = CAudioPlugInManager::kMaxEntries - static_cast<ULONG>(found.size());
    if (room == 0)
        return;
    CComPtr<IEnumDMO> pEnum;
    // Passing no media types lists the whole category, and the flag adds the DMOs that need a key
    // to be used.
    if (FAILED(DMOEnum(DMOCATEGORY_AUDIO_EFFECT, DMO_ENUMF_INCLUDE_KEYED, 0, nullptr, 0, nullptr, &pEnum)) || pEnum == nullptr)
        return;
    std::vector<CLSID> clsids(room);
    std::vector<WCHAR*> names(room, nullptr);
    DWORD fetched = 0;
    // A batch shorter than asked for returns S_FALSE, which is a success code, so fetched gives
    // the true count.
    if (FAILED(pEnum->Next(room, clsids.data(), names.data(), &fetched)))
        return;
    for (DWORD i = 0; i < fetched && i < room; ++i)
        found.push_back(CFoundEntry{clsids[i], names[i]});
}
} // namespace

LPCWSTR CAudioPlugInManager::GetCategoryLabel()
{
    return u"Effects";
}

UINT CAudioPlugInManager::GetMenuTitleId()
{
    return IDS_AUDIO_PLUGIN_MENU;
}

BOOL CAudioPlugInManager::BuildInsertMenu(HMENU hMenu, UINT uFirstId)
{
    const CString title = LoadResString(GetMenuTitleId());
    return CPlugInManager::BuildInsertMenu(hMenu, GetCategoryLabel(), title.GetString(), uFirstId);
}

// Returns 1 on every path, even without a filter mapper, so the result does not tell whether
// anything was found.
BOOL CAudioPlugInManager::Enumerate()
{
    // Declared first and so destroyed last, after the mapper and the registry keys have been
    // released.
    CExceptionFilterScope filterScope;
    CComPtr<IFilterMapper> pMapper;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper, reinterpret_cast<void**>(&pMapper))) ||
        pMapper == nullptr)
    {
        LogPlugInWarning(u"Audio plug-ins: no filter mapper; the list stays empty.");
        return 1;
    }

    std::vector<CFoundEntry> found;
    found.reserve(kMaxEntries);
    FetchFilters(pMapper, found);
    FetchDmos(found);

    CDescriptionKeys keys;
    for (const CFoundEntry& entry : found)
    {
        if (IsClassIdIn(entry.clsid, g_AudioSkipClassIds, g_AudioSkipCount) || IsPlugInExcluded(entry.clsid))
            continue;
        CString name(entry.pszName != nullptr ? entry.pszName : u"");
        if (name.GetLength() > kPlugInMaxName)
            name = name.Left(kPlugInMaxName);
        // An entry with a null or empty name would have nothing to show in the menu.
        if (name.IsEmpty())
            continue;
        const CString key = ClassIdRegistryText(entry.clsid);
        // A subkey named after the class id marks the filter as a soft synth, which does not
        // belong among the effects.
        if (HasSubKey(keys.hSynths, key))
            continue;
        CString description;
        CString helpPath;
        // The help topic too, as the MIDI effects have it (a number or text; -1 when none).
        LONG lTopic = -1;
        HKEY hInfo = nullptr;
        // Without this key the plug-in is still listed, with empty texts and topic -1.
        if (keys.hPlugIns != nullptr && RegOpenKeyEx(keys.hPlugIns, key.GetString(), 0, KEY_READ, &hInfo) == ERROR_SUCCESS)
        {
            description = ReadPlugInText(hInfo, u"Description", kPlugInMaxName);
            helpPath = ReadPlugInText(hInfo, u"HelpFilePath", kPlugInMaxName);
            lTopic = ReadPlugInTopic(hInfo, u"HelpFileTopic");
            RegCloseKey(hInfo);
        }
        name = StereoName(name);
        InsertSorted(new (std::nothrow) CRegAudioPlugIn(entry.clsid, PLUGIN_KIND_FILTER, name.GetString(), name.GetString(),
                                                         description.GetString(), helpPath.GetString(), lTopic));
    }
    // Runs over the whole vector, so the names of entries skipped above are freed too. The loop
    // above must not free any itself.
    for (CFoundEntry& entry : found)
        CoTaskMemFree(entry.pszName);
    pMapper.Release();
    SortAndGroup();
    return 1;
}
