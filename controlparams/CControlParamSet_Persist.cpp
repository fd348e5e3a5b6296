// CControlParamSet: the persisted block of a set and the registry store of the class table.
#include "CControlParamSet.h"

#include "AppProfile.h"
#include "CAppConfig.h"
#include "CRenderSharedLock.h"
#include "ComApi.h"
#include "CPersistArchive.h"
#include "CRegKeyBase.h"
#include "IJovPersist.h"
#include "WinReg.h"

#include <set>

namespace
{
    // Two GUIDs of 16 bytes each, the source and the identity that SerializeId writes. The size
    // checks on loading build on it.
    const ULONGLONG kIdBytes = 32;

    // Serves both directions, so it needs a writable id: the saving code passes a copy of the map
    // key. The order of the two fields is part of the stored format.
    HRESULT SerializeId(CPersistArchive* pArchive, CControlParamSet::CSourceId* pId)
    {
        HRESULT hr = pArchive->Serialize(pId->source);
        if (SUCCEEDED(hr))
            hr = pArchive->Serialize(pId->identity);
        return hr;
    }

    const LPCWSTR kAssignmentsKey = u"ClassParamAssignments";

    // The settings load and save the class table through these hooks.
    struct CInstallAssignmentHooks
    {
        // Runs while static objects are constructed, before main, so it must not rely on globals
        // of other source files being ready.
        CInstallAssignmentHooks()
        {
            CAppConfig::SetParamAssignmentHooks(&CControlParamSet::LoadClassParamAssignments,
                                                &CControlParamSet::SaveClassParamAssignments);
        }
    } s_installAssignmentHooks;
}

// The sections carry no tags, so loading must read them in the order saving writes them: sources,
// maps, assignments, name. On loading each section takes effect as it succeeds, and a failure in a
// later one does not undo it.
HRESULT CControlParamSet::Persist(DWORD dwVersion, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    if (dwVersion != 0)
        return JOV_E_UNKNOWNVERSION;
    HRESULT hr = PersistSources(pArchive);
    if (SUCCEEDED(hr))
        hr = PersistMaps(pArchive);
    if (SUCCEEDED(hr))
        hr = PersistAssignments(pArchive);
    if (SUCCEEDED(hr))
        hr = pArchive->SerializeString(&m_strName);
    return FAILED(hr) ? hr : S_OK;
}

// Saves or loads which block of handles belongs to which source. Loading builds complete new
// tables beside the current ones and swaps them in at the end, so an error return before that
// leaves the set unchanged.
HRESULT CControlParamSet::PersistSources(CPersistArchive* pArchive)
{
    HRESULT hr = S_OK;
    if (pArchive->IsSaving())
    {
        // A source a file named that nobody registered since (a plug-in not hosted here) keeps
        // its block, so its automation finds its handles when the plug-in returns.
        DWORD n = 0;
        // This test must match the one in the writing loop below, or the count would not agree
        // with the records that follow. Only the first handle of a block is checked for a
        // parameter.
        for (const auto& [base, block] : m_blocks)
            n += (HasParam(base) || block.kept) ? 1 : 0;
        hr = pArchive->Serialize(n);
        for (auto it = m_blocks.begin(); SUCCEEDED(hr) && it != m_blocks.end(); ++it)
        {
            if (!HasParam(it->first) && !it->second.kept)
                continue;
            CSourceId id = {it->second.source, it->second.identity};
            DWORD dwBase = it->second.first;
            DWORD dwCount = it->second.count;
            hr = SerializeId(pArchive, &id);
            if (SUCCEEDED(hr))
                hr = pArchive->Serialize(dwBase);
            if (SUCCEEDED(hr))
                hr = pArchive->Serialize(dwCount);
        }
        return hr;
    }

    DWORD n = 0;
    hr = pArchive->Serialize(n);
    if (FAILED(hr))
        return hr;
    // A record takes 32 bytes of id plus 4 each for base and count, so 10 records need 400 bytes.
    // Checking first keeps a damaged count from driving the loop, and the 64-bit product can't
    // wrap.
    if (static_cast<ULONGLONG>(n) * (kIdBytes + 8) > pArchive->GetBytesLeft())
        return STG_E_DOCFILECORRUPT;
    std::vector<CBlock> loaded;
    for (DWORD i = 0; i < n; ++i)
    {
        CSourceId id = {};
        CBlock block = {};
        hr = SerializeId(pArchive, &id);
        if (SUCCEEDED(hr))
            hr = pArchive->Serialize(block.first);
        if (SUCCEEDED(hr))
            hr = pArchive->Serialize(block.count);
        if (FAILED(hr))
            return hr;
        // A base must sit on a block boundary below kLastBase. Other code finds the block of a
        // handle by rounding down to the stride, as the loop over m_entries does.
        if (block.first % kBlockStride != 0 || block.first >= kLastBase || block.count > kBlockStride)
            return E_UNEXPECTED;
        block.source = id.source;
        block.identity = id.identity;
        // Marks the block to be written again on the next save even if its source never registers.
        // RemoveSourceParams clears the mark.
        block.kept = TRUE;
        loaded.push_back(block);
    }

    // The table after loading: the sources the file does not name keep their blocks, the others
    // take the file's. Two sources on one block mean a damaged file: nothing changes.
    std::map<DWORD, CBlock> blocks;
    std::set<CSourceId> named;
    for (const CBlock& block : loaded)
    {
        // The first insert catches a source named twice, the second a base used twice.
        if (!named.insert({block.source, block.identity}).second || !blocks.emplace(block.first, block).second)
            return E_UNEXPECTED;
    }
    for (const auto& [base, block] : m_blocks)
    {
        if (named.count({block.source, block.identity}))
            continue;
        // A source the file does not name may sit on a base the file gave to another. That
        // conflict also refuses the load.
        if (!blocks.emplace(base, block).second)
            return E_UNEXPECTED;
    }
    std::unordered_map<CSourceId, DWORD, CSourceIdHash> index(100);
    for (const auto& [base, block] : blocks)
        index[{block.source, block.identity}] = base;
    // Records registered before loading follow their source to its block.
    std::map<DWORD, CParamEntry> entries;
    for (const auto& [dwHandle, entry] : m_entries)
    {
        auto oldBlock = m_blocks.find(dwHandle - dwHandle % kBlockStride);
        auto newBase = index.find({entry.source, entry.identity});
        if (oldBlock == m_blocks.end() || newBase == index.end())
            continue;
        // The offset within the block is kept and only the base changes: the parameter at old base
        // + 5 moves to new base + 5.
        entries.emplace(newBase->second + (dwHandle - oldBlock->first), entry);
    }
    // The three tables refer to each other by base and have to change together under the lock.
    // Being declared last, the lock is released before the locals, so the old tables are freed
    // outside it.
    CRenderSharedLock lock(m_pStructureLock);
    m_blocks.swap(blocks);
    m_sourceIndex.swap(index);
    m_entries.swap(entries);
    return S_OK;
}

// Stores a controller map per source. On loading, a map from the file replaces the one the source
// already has, unlike PersistAssignments, where the existing list wins.
HRESULT CControlParamSet::PersistMaps(CPersistArchive* pArchive)
{
    HRESULT hr = S_OK;
    if (pArchive->IsSaving())
    {
        DWORD n = static_cast<DWORD>(m_rcMaps.size());
        hr = pArchive->Serialize(n);
        for (auto it = m_rcMaps.begin(); SUCCEEDED(hr) && it != m_rcMaps.end(); ++it)
        {
            CSourceId id = it->first;
            hr = SerializeId(pArchive, &id);
            if (SUCCEEDED(hr))
                hr = pArchive->SerializeObject(it->second->GetPersist());
        }
        return hr;
    }
    DWORD n = 0;
    hr = pArchive->Serialize(n);
    if (FAILED(hr))
        return hr;
    // The least a map takes: its identity and an empty chunk.
    if (static_cast<ULONGLONG>(n) * (kIdBytes + 12) > pArchive->GetBytesLeft())
        return STG_E_DOCFILECORRUPT;
    IRCFactory* pFactory = GetRCFactory();
    // A factory is needed only if there are maps to create, so a block with none loads without
    // one.
    if (n && !pFactory)
        return E_NOTIMPL;
    for (DWORD i = 0; i < n; ++i)
    {
        CSourceId id = {};
        hr = SerializeId(pArchive, &id);
        if (FAILED(hr))
            return hr;
        IRCParamMap* pLoaded = nullptr;
        hr = pFactory->CreateParamMap(this, &pLoaded);
        if (FAILED(hr))
            return hr;
        // Takes ownership at once, so the early returns below free the map. It joins m_rcMaps only
        // after it has been read completely.
        std::unique_ptr<IRCParamMap> pMap(pLoaded);
        hr = pArchive->SerializeObject(pMap->GetPersist());
        if (FAILED(hr))
            return hr;
        try
        {
            m_rcMaps[id] = std::move(pMap);
        }
        catch (...)
        {
            return E_OUTOFMEMORY;
        }
    }
    return S_OK;
}

// Stores a list of DWORDs per source, each as id, count and values. On loading, lists read before
// an error stay in m_assignments.
HRESULT CControlParamSet::PersistAssignments(CPersistArchive* pArchive)
{
    HRESULT hr = S_OK;
    if (pArchive->IsSaving())
    {
        DWORD n = static_cast<DWORD>(m_assignments.size());
        hr = pArchive->Serialize(n);
        for (auto it = m_assignments.begin(); SUCCEEDED(hr) && it != m_assignments.end(); ++it)
        {
            CSourceId id = it->first;
            DWORD dwCount = static_cast<DWORD>(it->second.size());
            hr = SerializeId(pArchive, &id);
            if (SUCCEEDED(hr))
                hr = pArchive->Serialize(dwCount);
            for (DWORD v : it->second)
            {
                if (SUCCEEDED(hr))
                    hr = pArchive->Serialize(v);
            }
        }
        return hr;
    }
    DWORD n = 0;
    hr = pArchive->Serialize(n);
    if (FAILED(hr))
        return hr;
    // Counts only the fixed part of each record, 32 bytes of id and 4 of count, so 10 records need
    // at least 360 bytes. The length of each list is checked separately once it is known.
    if (static_cast<ULONGLONG>(n) * (kIdBytes + 4) > pArchive->GetBytesLeft())
        return STG_E_DOCFILECORRUPT;
    for (DWORD i = 0; i < n; ++i)
    {
        CSourceId id = {};
        DWORD dwCount = 0;
        hr = SerializeId(pArchive, &id);
        if (SUCCEEDED(hr))
            hr = pArchive->Serialize(dwCount);
        if (FAILED(hr))
            return hr;
        // Must come before the resize: a count of 1000 is accepted only if 4000 bytes are left, so
        // a damaged count can't ask for a huge allocation.
        if (static_cast<ULONGLONG>(dwCount) * 4 > pArchive->GetBytesLeft())
            return STG_E_DOCFILECORRUPT;
        std::vector<DWORD> list;
        try
        {
            list.resize(dwCount);
        }
        catch (...)
        {
            return E_OUTOFMEMORY;
        }
        for (DWORD& v : list)
        {
            hr = pArchive->Serialize(v);
            if (FAILED(hr))
                return hr;
        }
        try
        {
            m_assignments.emplace(id, std::move(list));   // a list already there stays
        }
        catch (...)
        {
            return E_OUTOFMEMORY;
        }
    }
    return S_OK;
}

// Writes the class table to the registry: one subkey per class, named by its class id, with
// "ParamCount" and the values under the names "0", "1", "2" and so on.
HRESULT CControlParamSet::SaveClassParamAssignments()
{
    CRegKeyBase app(GetAppRegistryKeyPath(), u"", TRUE, CRegKeyBase::kRootCurrentUser);
    if (!app.IsOpen())
        return E_UNEXPECTED;
    CRegKeyBase key(kAssignmentsKey, TRUE, app.GetKey());
    if (!key.IsOpen())
        return E_UNEXPECTED;
    const auto& table = GetClassAssignmentTable();
    // Written before the classes and includes those skipped below, so a reader must take it as an
    // upper limit.
    key.WriteDword(u"Count", static_cast<DWORD>(table.size()));
    for (const auto& [id, list] : table)
    {
        WCHAR name[40] = {};
        // A GUID in braces takes 38 characters and a terminator, which fits into the 40.
        if (!StringFromGUID2(id.source, name, 40))
            continue;
        CRegKeyBase cls(name, TRUE, key.GetKey());
        if (!cls.IsOpen())
            continue;   // a class that cannot be written is skipped
        cls.WriteDword(u"ParamCount", static_cast<DWORD>(list.size()));
        for (size_t i = 0; i < list.size(); ++i)
        {
            CString value;
            value.Format(u"%d", static_cast<int>(i));
            cls.WriteDword(value, list[i]);
        }
    }
    return S_OK;
}

// Adds the stored classes to the table and overwrites none. S_FALSE means that nothing has been
// stored yet.
HRESULT CControlParamSet::LoadClassParamAssignments()
{
    CRegKeyBase app(GetAppRegistryKeyPath(), u"", FALSE, CRegKeyBase::kRootCurrentUser);
    if (!app.IsOpen())
        return E_UNEXPECTED;
    CRegKeyBase key(kAssignmentsKey, FALSE, app.GetKey());
    if (!key.IsOpen())
        return S_FALSE;
    auto& table = GetClassAssignmentTable();
    const DWORD dwCount = key.ReadDword(u"Count", 0);
    for (DWORD i = 0; i < dwCount; ++i)
    {
        WCHAR name[129] = {};
        // Enumerates by position, so a skipped subkey still uses up one index, and no subkey may
        // be added or removed during the loop.
        if (RegEnumKey(key.GetKey(), i, name, 129) != ERROR_SUCCESS)
            break;   // "Count" counts more classes than there are
        GUID clsid = GUID_NULL;
        if (FAILED(CLSIDFromString(name, &clsid)))
            continue;   // a name that is no class id
        CRegKeyBase cls(name, FALSE, key.GetKey());
        if (!cls.IsOpen())
            continue;
        // "ParamCount" is bounded by the values the key holds.
        DWORD dwValues = 0;
        // The eighth argument after the key handle's position counts the values of the key,
        // "ParamCount" included. With three list entries the key holds four values, and the
        // smaller number, 3, is used.
        if (RegQueryInfoKey(cls.GetKey(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dwValues, nullptr,
                            nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            dwValues = 0;
        DWORD n = cls.ReadDword(u"ParamCount", 0);
        if (n > dwValues)
            n = dwValues;
        // Only the class id is in the key name, so the entry gets an empty instance id.
        const CSourceId id = {clsid, GUID_NULL};
        if (table.count(id))
            continue;   // a class already there keeps its first list
        std::vector<DWORD> list;
        try
        {
            list.reserve(n);
            for (DWORD v = 0; v < n; ++v)
            {
                CString value;
                value.Format(u"%d", static_cast<int>(v));
                list.push_back(cls.ReadDword(value, 0));
            }
            table.emplace(id, std::move(list));
        }
        catch (...)
        {
            return E_OUTOFMEMORY;
        }
    }
    return S_OK;
}
