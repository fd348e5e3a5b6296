/*
 * Keeps each list as a map from an entry to its order, so recency lies in the stored number and
 * not in the map's own sequence. The Add methods renumber a list, and the Get methods turn it
 * round into a map sorted by order. Load and Save move the lists between memory and the registry,
 * patches as profile strings and the other three as binary values written through a persist
 * archive. Load belongs before the first Add: it gives entries their saved orders without
 * renumbering those already held, and a reader's map keeps one entry per order.
 */
#include "CMRUManager.h"

#include "AppProfile.h"
#include "CPersistArchive.h"
#include "CRegKeyBase.h"
#include "Com.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
// Indexed by ListKind, so the names must stay in the order of that enum. They are also where saved
// lists are found again.
const LPCWSTR s_listKeys[] = {u"MRUPatch", u"MRUSynth", u"MRUFx", u"MRUNivo"};

CMRUManager* s_pMRUManager = nullptr;

CString OrderName(LONG nOrder)
{
    // Decimal digits are plain ASCII, so widening them one by one gives valid UTF-16: order 3
    // becomes "3".
    std::string digits = std::to_string(nOrder);
    return CString(std::u16string(digits.begin(), digits.end()));
}

BOOL IsNullGuid(const GUID& guid)
{
    return IsEqualGUID(guid, GUID_NULL);
}
}  // namespace

bool CMRUManager::KeyLess::operator()(const Key& a, const Key& b) const
{
    // Entries of the same class id (patches: all null) are told apart by name, others by the
    // bytes of the class id: one consistent order whatever the list holds.
    if (std::memcmp(&a.clsid, &b.clsid, sizeof(GUID)) == 0)
        return a.strName.CompareNoCase(b.strName) < 0;
    return std::memcmp(&a.clsid, &b.clsid, sizeof(GUID)) < 0;
}

CMRUManager* CMRUManager::GetInstance()
{
    if (!s_pMRUManager)
        s_pMRUManager = new (std::nothrow) CMRUManager;
    return s_pMRUManager;
}

void DeleteMRUManager()
{
    // Nothing is saved here, so Save must come first. A later GetInstance would make a new, empty
    // and unloaded manager.
    delete s_pMRUManager;
    s_pMRUManager = nullptr;
}

HRESULT CMRUManager::Add(List& list, const Key& key)
{
    try
    {
        auto found = list.find(key);
        if (found != list.end())
        {
            // Only entries more recent than the found one move down, which keeps the orders
            // distinct. With A=0, B=1, C=2, D=3, adding C again gives A=1, B=2, C=0 and leaves
            // D=3. The stored key keeps its earlier spelling when the names differ only in case.
            LONG nOrder = found->second;
            for (auto& entry : list)
                if (entry.second < nOrder)
                    ++entry.second;
            found->second = 0;
            return S_OK;
        }
        for (auto it = list.begin(); it != list.end();)
        {
            // Every entry moves down to free order 0. In a full list with orders 0 to 4, the last
            // one reaches 5, which equals kMaxEntries, and is dropped.
            if (++it->second >= kMaxEntries)
                it = list.erase(it);
            else
                ++it;
        }
        list.emplace(key, 0);
        return S_OK;
    }
    catch (const std::bad_alloc&)
    {
        return E_FAIL;
    }
}

HRESULT CMRUManager::AddPatch(LPCWSTR pszName)
{
    return Add(m_lists[kPatches], Key{CString(pszName ? pszName : u""), GUID_NULL});
}

HRESULT CMRUManager::AddSynth(REFCLSID clsid, LPCWSTR pszName)
{
    return Add(m_lists[kSynths], Key{CString(pszName ? pszName : u""), clsid});
}

HRESULT CMRUManager::AddFx(REFCLSID clsid)
{
    return Add(m_lists[kFx], Key{CString(), clsid});
}

HRESULT CMRUManager::AddNivo(REFCLSID clsid)
{
    return Add(m_lists[kNivo], Key{CString(), clsid});
}

HRESULT CMRUManager::GetPatches(std::map<LONG, CString>* pMap) const
{
    if (!pMap)
        return E_INVALIDARG;
    try
    {
        for (const auto& entry : m_lists[kPatches])
            pMap->emplace(entry.second, entry.first.strName);
    }
    catch (const std::bad_alloc&)
    {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CMRUManager::GetEntries(const List& list, std::map<LONG, Entry>* pMap)
{
    if (!pMap)
        return E_INVALIDARG;
    try
    {
        for (const auto& entry : list)
            pMap->emplace(entry.second, Entry{entry.first.strName, entry.first.clsid});
    }
    catch (const std::bad_alloc&)
    {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CMRUManager::GetSynths(std::map<LONG, Entry>* pMap) const
{
    return GetEntries(m_lists[kSynths], pMap);
}

HRESULT CMRUManager::GetFx(std::map<LONG, Entry>* pMap) const
{
    return GetEntries(m_lists[kFx], pMap);
}

HRESULT CMRUManager::GetNivo(std::map<LONG, Entry>* pMap) const
{
    return GetEntries(m_lists[kNivo], pMap);
}

HRESULT CMRUManager::Load()
{
    if (m_bLoaded)
        return E_UNEXPECTED;
    LoadPatches();
    LoadBinaryList(kSynths);
    LoadBinaryList(kFx);
    LoadBinaryList(kNivo);
    // Set whatever the four loads returned, since Save and its helpers refuse to write without it.
    m_bLoaded = TRUE;
    return S_OK;
}

HRESULT CMRUManager::Save()
{
    if (!m_bLoaded)
        return S_FALSE;
    HRESULT hrFirst = S_OK;
    // The initialiser runs all four saves, from left to right, before any result is looked at, so
    // one failure does not stop the rest.
    HRESULT results[] = {SavePatches(), SaveBinaryList(kSynths), SaveBinaryList(kFx), SaveBinaryList(kNivo)};
    for (HRESULT hr : results)
        if (FAILED(hr) && SUCCEEDED(hrFirst))
            hrFirst = hr;
    // Cleared only now, because each of the four saves checks this flag. The lists themselves stay
    // in memory.
    m_bLoaded = FALSE;
    return hrFirst;
}

HRESULT CMRUManager::LoadPatches()
{
    List& list = m_lists[kPatches];
    for (LONG i = 0; i < kMaxEntries; ++i)
    {
        CString strName = GetAppProfileString(s_listKeys[kPatches], OrderName(i), u"");
        // The first empty name ends the patch list, unlike the binary lists, where a gap is
        // skipped.
        if (strName.IsEmpty())
            break;
        Key key{strName, GUID_NULL};
        // Of two names that differ only in case, the one with the lower order, the more recent, is
        // kept.
        if (list.find(key) == list.end())
            list.emplace(key, i);
    }
    return S_OK;
}

HRESULT CMRUManager::SavePatches()
{
    if (!m_bLoaded)
        return E_UNEXPECTED;
    for (const auto& entry : m_lists[kPatches])
    {
        if (!WriteAppProfileString(s_listKeys[kPatches], OrderName(entry.second), entry.first.strName))
            return E_FAIL;
    }
    return S_OK;
}

HRESULT CMRUManager::LoadBinaryList(ListKind eKind)
{
    List& list = m_lists[eKind];
    CRegKeyBase key(GetAppRegistryKeyPath(), s_listKeys[eKind], TRUE, CRegKeyBase::kRootCurrentUser);
    for (LONG i = 0; i < kMaxEntries; ++i)
    {
        CString strValueName = OrderName(i);
        DWORD cb = key.GetBinarySize(strValueName);
        if (cb == 0)
            continue;
        // CreateStreamOnHGlobal needs a movable block, which is why the bytes are read into global
        // memory.
        HGLOBAL hMemory = GlobalAlloc(GMEM_MOVEABLE, cb);
        if (!hMemory)
            return E_OUTOFMEMORY;
        void* pBytes = GlobalLock(hMemory);
        BOOL bRead = pBytes && key.ReadBinary(strValueName, pBytes, cb);
        GlobalUnlock(hMemory);
        if (!bRead)
        {
            GlobalFree(hMemory);
            continue;
        }
        CComPtr<IStream> pStream;
        // TRUE hands the memory to the stream, which frees it on its last release. Until this call
        // succeeds, each way out must free it here.
        HRESULT hr = CreateStreamOnHGlobal(hMemory, TRUE, &pStream.p);
        if (FAILED(hr))
        {
            GlobalFree(hMemory);
            return hr;
        }
        Key entry{CString(), GUID_NULL};
        {
            CPersistArchive archive(pStream, FALSE, FALSE);
            hr = archive.Serialize(entry.clsid);
            // Only synths carry a name after the class id. SaveBinaryList writes the same fields
            // in the same order, so the two must change together.
            if (SUCCEEDED(hr) && eKind == kSynths)
                hr = archive.SerializeString(&entry.strName);
        }
        if (FAILED(hr))
            return hr;  // what was read before stays
        // A null class id names no plug-in, and a repeated entry keeps its first, more recent
        // order. The other entries keep their saved numbers, so a skipped slot leaves a gap in the
        // orders.
        if (IsNullGuid(entry.clsid) || list.find(entry) != list.end())
            continue;
        list.emplace(entry, i);
    }
    return S_OK;
}

HRESULT CMRUManager::SaveBinaryList(ListKind eKind)
{
    if (!m_bLoaded)
        return E_UNEXPECTED;
    CRegKeyBase key(GetAppRegistryKeyPath(), s_listKeys[eKind], TRUE, CRegKeyBase::kRootCurrentUser);
    for (const auto& entry : m_lists[eKind])
    {
        CComPtr<IStream> pStream;
        HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &pStream.p);
        if (FAILED(hr))
            return hr;
        {
            CPersistArchive archive(pStream, TRUE, FALSE);
            // The archive takes a modifiable object for reading and writing alike, while map keys
            // are const, so copies are passed.
            GUID clsid = entry.first.clsid;
            hr = archive.Serialize(clsid);
            if (SUCCEEDED(hr) && eKind == kSynths)
            {
                CString strName = entry.first.strName;
                hr = archive.SerializeString(&strName);
            }
        }
        if (FAILED(hr))
            return hr;
        STATSTG stat = {};
        // The length comes from the stream, because the global block behind it can be larger than
        // what was written.
        hr = pStream->Stat(&stat, STATFLAG_NONAME);
        if (FAILED(hr))
            return hr;
        HGLOBAL hMemory = nullptr;
        // The handle still belongs to the stream, so it is not freed here and is good only while
        // pStream lives.
        hr = GetHGlobalFromStream(pStream, &hMemory);
        if (FAILED(hr))
            return hr;
        DWORD cb = static_cast<DWORD>(stat.cbSize.QuadPart);
        void* pBytes = GlobalLock(hMemory);
        if (!pBytes && cb)
            return E_OUTOFMEMORY;
        BOOL bWritten = key.WriteBinary(OrderName(entry.second), pBytes, cb);
        // Unlocked before the result is checked, so success and failure both leave the memory
        // unlocked.
        GlobalUnlock(hMemory);
        if (!bWritten)
            return E_FAIL;
    }
    return S_OK;
}
