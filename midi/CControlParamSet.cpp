/*
 * Maps numeric handles to parameters with values between 0 and 1, and saves and restores those
 * values. A source first gets a block of handles from AllocateBlock, then AddParam fills handles
 * inside it; later reads and writes go through GetEntry. Values loaded for handles that have no
 * entry wait in a second map until AddParam claims them, so loading may come before or after
 * registration. A handle is in one of the two maps, not both, and PersistParams relies on that.
 * Lookups take no lock themselves; adding and removing blocks or entries does.
 */
#include "CControlParamSet.h"

#include "CCritSecLock.h"
#include "CPersistArchive.h"

#include <cmath>

namespace
{
    const DWORD kBlockStride = 65536;
    // Upper limit on the value count accepted from an archive, checked before the loading loop
    // starts.
    const DWORD kMaxStoredValues = 1u << 20;
}

const CControlParamSet::CBlock* CControlParamSet::BlockOf(DWORD dwHandle) const
{
    // Blocks start at multiples of the stride, so rounding down gives the only possible key:
    // handle 65541 yields 65541 - 5 = 65536. The offset 5 must then be below the block's count, or
    // the handle is in the unused tail and belongs to no block.
    auto it = m_blocks.find(dwHandle - dwHandle % kBlockStride);
    if (it == m_blocks.end() || dwHandle - it->second.first >= it->second.count)
        return nullptr;
    return &it->second;
}

HRESULT CControlParamSet::AllocateBlock(REFGUID source, REFGUID identity, DWORD dwCount, DWORD* pdwFirst)
{
    if (!pdwFirst)
        return E_POINTER;
    if (dwCount == 0 || dwCount > kBlockStride)
        return E_INVALIDARG;
    CCritSecLock lock(m_pStructureLock);
    for (auto& [first, block] : m_blocks)
    {
        if (IsEqualGUID(block.source, source) && IsEqualGUID(block.identity, identity))
        {
            // A block grows but does not shrink, and its first handle stays: asking for 4 after 10
            // leaves 10, asking for 20 raises it to 20. Handles already given out remain valid.
            if (dwCount > block.count)
                block.count = dwCount;
            *pdwFirst = first;
            return S_OK;
        }
    }
    DWORD dwFirst = 0;
    // Takes the lowest free start, so a removed block's range is used again: with 0 and 131072
    // taken, the new block starts at 65536.
    while (m_blocks.count(dwFirst))
        dwFirst += kBlockStride;
    try
    {
        // The output is written only after this insertion, so a caller that gets E_OUTOFMEMORY
        // finds its variable untouched.
        m_blocks[dwFirst] = CBlock{source, identity, dwFirst, dwCount};
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    *pdwFirst = dwFirst;
    return S_OK;
}

HRESULT CControlParamSet::FindBlock(REFGUID source, REFGUID identity, DWORD* pdwFirst) const
{
    for (const auto& [first, block] : m_blocks)
    {
        if (IsEqualGUID(block.source, source) && IsEqualGUID(block.identity, identity))
        {
            if (pdwFirst)
                *pdwFirst = first;
            return S_OK;
        }
    }
    return S_FALSE;
}

HRESULT CControlParamSet::RemoveBlock(REFGUID source, REFGUID identity)
{
    DWORD dwFirst = 0;
    if (FindBlock(source, identity, &dwFirst) != S_OK)
        return S_FALSE;
    CCritSecLock lock(m_pStructureLock);
    // Erases the half-open range of one stride, for example 65536 up to but not including 131072,
    // which leaves the neighbouring block alone. Values waiting in m_loadedValues are not touched.
    m_entries.erase(m_entries.lower_bound(dwFirst), m_entries.lower_bound(dwFirst + kBlockStride));
    m_blocks.erase(dwFirst);
    return S_OK;
}

HRESULT CControlParamSet::AddParam(DWORD dwHandle, const MP_PARAMINFO& info, float fNormalised, BOOL bListed)
{
    const CBlock* pBlock = BlockOf(dwHandle);
    if (!pBlock || HasParam(dwHandle))
        return E_INVALIDARG;
    CParamEntry entry;
    entry.source = pBlock->source;
    entry.identity = pBlock->identity;
    entry.info = info;
    // NaN is tested first because fmax and fmin would drop it silently in favour of the bound;
    // here it becomes 0.
    entry.value = std::isnan(fNormalised) ? 0.0f : std::fmin(1.0f, std::fmax(0.0f, fNormalised));
    entry.listed = bListed;
    // A loaded value wins over fNormalised, which is only the starting value. It leaves the
    // waiting map as it moves into the entry, so that saving does not write the handle twice.
    auto loaded = m_loadedValues.find(dwHandle);
    if (loaded != m_loadedValues.end())
    {
        entry.value = loaded->second;
        m_loadedValues.erase(loaded);
    }
    try
    {
        CCritSecLock lock(m_pStructureLock);
        m_entries.emplace(dwHandle, entry);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

CControlParamSet::CParamEntry* CControlParamSet::GetEntry(DWORD dwHandle)
{
    auto it = m_entries.find(dwHandle);
    return it == m_entries.end() ? nullptr : &it->second;
}

const CControlParamSet::CParamEntry* CControlParamSet::GetEntry(DWORD dwHandle) const
{
    auto it = m_entries.find(dwHandle);
    return it == m_entries.end() ? nullptr : &it->second;
}

HRESULT CControlParamSet::GetParamValue(DWORD dwHandle, float* pfValue) const
{
    if (!pfValue)
        return E_POINTER;
    const CParamEntry* pEntry = GetEntry(dwHandle);
    if (!pEntry)
        return E_INVALIDARG;
    *pfValue = pEntry->value;
    return S_OK;
}

HRESULT CControlParamSet::StoreParamValue(DWORD dwHandle, float fValue)
{
    CParamEntry* pEntry = GetEntry(dwHandle);
    if (!pEntry || std::isnan(fValue))
        return E_INVALIDARG;
    // Out-of-range input is clamped, not refused: 1.5 is stored as 1 and -0.2 as 0.
    pEntry->value = std::fmin(1.0f, std::fmax(0.0f, fValue));
    return S_OK;
}

HRESULT CControlParamSet::FormatValue(DWORD dwHandle, float fValue, CString* pText)
{
    if (!pText)
        return E_POINTER;
    const CParamEntry* pEntry = GetEntry(dwHandle);
    if (!pEntry)
        return E_INVALIDARG;
    // The text is made from the fValue passed in, not the stored value, so a caller can format a
    // value before setting it. A switch reads "On" from 0.5 upwards; other types show a rounded
    // percentage, 0.5 giving "50%".
    if (pEntry->info.mpType == MPT_BOOL)
        *pText = fValue >= 0.5f ? u"On" : u"Off";
    else
        pText->Format(u"%d%%", static_cast<int>(std::lround(fValue * 100.0f)));
    return S_OK;
}

HRESULT CControlParamSet::ListSources(std::vector<CSourceId>* pSources, std::vector<CString>* pNames)
{
    for (const auto& [first, block] : m_blocks)
    {
        // A block may be registered before its parameters are added; until its first handle has an
        // entry it is left out.
        if (!HasParam(first))
            continue;
        if (pSources)
            pSources->push_back({block.source, block.identity});
        if (pNames)
            pNames->push_back(GetSourceName(block.source, block.identity));
    }
    return S_OK;
}

HRESULT CControlParamSet::ListSourceParams(REFGUID source, REFGUID identity, std::vector<CString>* pLabels,
                                           std::vector<DWORD>* pHandles, DWORD* pRange)
{
    DWORD dwFirst = 0;
    if (FindBlock(source, identity, &dwFirst) != S_OK || !HasParam(dwFirst))
        return S_FALSE;
    const DWORD dwCount = m_blocks.at(dwFirst).count;
    if (pRange)
    {
        pRange[0] = dwFirst;
        pRange[1] = dwCount;
    }
    if (!pLabels && !pHandles)
        return S_OK;
    for (DWORD dwHandle = dwFirst; dwHandle < dwFirst + dwCount; ++dwHandle)
    {
        const CParamEntry* pEntry = GetEntry(dwHandle);
        CString label;
        // The label comes from a virtual call, so an owner can hide a parameter by failing it.
        // Skipping happens before either list grows, which keeps labels and handles at matching
        // positions.
        if (!pEntry || !pEntry->listed || FAILED(GetParamLabel(dwHandle, &label)))
            continue;
        if (pLabels)
            pLabels->push_back(label);
        if (pHandles)
            pHandles->push_back(dwHandle);
    }
    return S_OK;
}

HRESULT CControlParamSet::GetParamLabel(DWORD dwHandle, CString* pText)
{
    if (!pText)
        return E_POINTER;
    const CParamEntry* pEntry = GetEntry(dwHandle);
    if (!pEntry)
        return E_INVALIDARG;
    *pText = pEntry->info.szLabel;
    return S_OK;
}

HRESULT CControlParamSet::SetParamValue(DWORD dwHandle, float fValue)
{
    return StoreParamValue(dwHandle, fValue);
}

HRESULT CControlParamSet::SetAutomatedValue(DWORD dwHandle, double dValue)
{
    // Goes through the virtual SetParamValue, so an owner that overrides only that one also
    // receives automated changes.
    return SetParamValue(dwHandle, static_cast<float>(dValue));
}

HRESULT CControlParamSet::BeginParamEdit(DWORD dwHandle, int)
{
    CParamEntry* pEntry = GetEntry(dwHandle);
    if (!pEntry)
        return E_INVALIDARG;
    // Remembers the value from before the edit. -1 can mark "no edit" because stored values stay
    // within 0 to 1.
    pEntry->editStart = pEntry->value;
    return S_OK;
}

HRESULT CControlParamSet::EndParamEdit(DWORD dwHandle, int)
{
    CParamEntry* pEntry = GetEntry(dwHandle);
    if (!pEntry)
        return E_INVALIDARG;
    pEntry->editStart = -1.0f;
    return S_OK;
}

CString CControlParamSet::GetSourceName(REFGUID, REFGUID)
{
    return CString(u"unknown");
}

HRESULT CControlParamSet::FindParamTarget(DWORD dwHandle, DWORD* pdwIndex, IUnknown** ppTarget)
{
    if (!pdwIndex || !ppTarget)
        return E_POINTER;
    *ppTarget = nullptr;
    *pdwIndex = 0;
    // The base set has no object behind a parameter: a known handle gives S_FALSE with a null
    // target, an unknown one an error.
    return HasParam(dwHandle) ? S_FALSE : E_INVALIDARG;
}

HRESULT CControlParamSet::PersistParams(CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    HRESULT hr = pArchive->SerializeString(&m_strName);
    // Values loaded for handles nobody registered (a plug-in that is not hosted here) are
    // written back with the others, in handle order.
    DWORD dwCount = static_cast<DWORD>(m_entries.size() + m_loadedValues.size());
    // The same call writes the count when saving and replaces it with the stored one when loading.
    if (SUCCEEDED(hr))
        hr = pArchive->Serialize(dwCount);
    if (FAILED(hr))
        return hr;
    if (pArchive->IsSaving())
    {
        auto entry = m_entries.begin();
        auto loaded = m_loadedValues.begin();
        while (entry != m_entries.end() || loaded != m_loadedValues.end())
        {
            // Merges two sorted maps by taking the smaller handle each time: entries 0 and 2 with
            // a waiting 1 are written as 0, 1, 2. Once one map is used up, the rest comes from the
            // other.
            const bool bEntry =
                loaded == m_loadedValues.end() || (entry != m_entries.end() && entry->first < loaded->first);
            DWORD dwHandle = bEntry ? entry->first : loaded->first;
            float fValue = bEntry ? entry->second.value : loaded->second;
            hr = pArchive->Serialize(dwHandle);
            if (SUCCEEDED(hr))
                hr = pArchive->Serialize(fValue);
            if (FAILED(hr))
                return hr;
            if (bEntry)
                ++entry;
            else
                ++loaded;
        }
        return S_OK;
    }
    // A stored pair takes 8 bytes, a 4-byte handle and a 4-byte value. The product is formed in 64
    // bits so that a huge count cannot wrap round and pass the test.
    if (dwCount > kMaxStoredValues || static_cast<ULONGLONG>(dwCount) * 8 > pArchive->GetBytesLeft())
        return STG_E_READFAULT;
    for (DWORD i = 0; i < dwCount; ++i)
    {
        DWORD dwHandle = 0;
        float fValue = 0.0f;
        hr = pArchive->Serialize(dwHandle);
        if (SUCCEEDED(hr))
            hr = pArchive->Serialize(fValue);
        if (FAILED(hr))
            return hr;
        // A NaN is skipped after its pair has been read, so the archive stays in step and the
        // parameter keeps its present value.
        if (std::isnan(fValue))
            continue;
        fValue = std::fmin(1.0f, std::fmax(0.0f, fValue));
        // Pairs are applied as they arrive: a later read failure leaves the earlier ones in
        // effect, and entries the archive does not mention keep their values.
        if (CParamEntry* pEntry = GetEntry(dwHandle))
            pEntry->value = fValue;
        else
            m_loadedValues[dwHandle] = fValue;
    }
    return S_OK;
}

HRESULT CControlParamSet::ReadPlugInParams(REFCLSID, REFGUID, IUnknown*)
{
    return S_FALSE;
}

HRESULT CControlParamSet::AddParamSource(REFCLSID, REFGUID, IMediaParamsUICallback** ppCallback)
{
    // The output is cleared even though nothing is registered, so the caller does not go on to use
    // or release a stale pointer.
    if (ppCallback != nullptr)
        *ppCallback = nullptr;
    return S_FALSE;
}

HRESULT CControlParamSet::RemoveParamSource(REFCLSID, REFGUID)
{
    return S_FALSE;
}

HRESULT CControlParamSet::RemoveSourceParams(REFCLSID, REFGUID)
{
    return S_FALSE;
}
