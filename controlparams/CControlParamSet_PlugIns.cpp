// CControlParamSet: plug-in parameters as sources of the set (importing, refreshing, removing),
// setting one of them, and the callback a plug-in's own editor reports its edits to.
#include "CControlParamSet.h"

#include "CRenderSharedLock.h"
#include "CParamCallbackProxy.h"
#include "INivoInstrument.h"
#include "INivoNameList.h"

#include <cmath>
#include <cstdio>

namespace
{
    // Returns null for a null object as well as for a missing interface. A pointer that is
    // returned carries a reference the caller must release.
    template <typename I>
    I* Query(IUnknown* pUnknown)
    {
        I* p = nullptr;
        if (!pUnknown || FAILED(pUnknown->QueryInterface(__uuidof(I), reinterpret_cast<void**>(&p))))
            return nullptr;
        return p;
    }

    // Takes the pointer by reference and clears it, so a second call on the same variable does
    // nothing.
    template <typename I>
    void SafeRelease(I*& p)
    {
        if (p)
            p->Release();
        p = nullptr;
    }

    // Maps a plain value to 0..1 within the parameter's range, clamping what lies outside: with a
    // range of 20 to 220, 70 gives 0.25 and 300 gives 1.
    float Normalise(float v, const MP_PARAMINFO& info)
    {
        const float m = info.mpdMinValue;
        const float M = info.mpdMaxValue;
        // Written as !(M > m) so that a NaN limit is caught together with an empty or reversed
        // range, before the division.
        if (!(M > m) || std::isnan(v))
            return 0.0f;
        v = v < m ? m : (v > M ? M : v);
        const float n = (v - m) / (M - m);
        return n < 0.0f ? 0.0f : (n > 1.0f ? 1.0f : n);
    }

    // A name list of the instrument with its entry count: walked in key order when it
    // enumerates, else by index.
    struct CNameSource
    {
        INivoNameList* pList = nullptr;
        INivoNameList2* pList2 = nullptr;
        LONG lCount = 0;
    };

    // A missing instrument or list is no error: the count stays 0 and the import goes on without
    // names. Failing to count an existing list is an error.
    HRESULT OpenNameList(INivoInstrument* pInstrument, HRESULT (INivoInstrument::*pfnGet)(INivoNameList**),
                         CNameSource* pSource)
    {
        if (!pInstrument || FAILED((pInstrument->*pfnGet)(&pSource->pList)) || !pSource->pList)
        {
            pSource->pList = nullptr;
            return S_OK;
        }
        pSource->pList2 = Query<INivoNameList2>(pSource->pList);
        // Asks the same interface that WalkNames will walk, so the count and the names come from
        // one source.
        return pSource->pList2 ? pSource->pList2->GetEntryCount(&pSource->lCount) : pSource->pList->GetSize(&pSource->lCount);
    }

    // Calls fn(number, name) for each name of the list, until the list reports anything but S_OK.
    template <typename F>
    void WalkNames(CNameSource& source, F fn)
    {
        char buffer[128];
        if (source.pList2)
        {
            // The key reported with each name becomes its number, so the numbers may have gaps. In
            // the walk by index below, the position is the number.
            POSITION pos = nullptr;
            if (source.pList2->GetFirst(&pos) != S_OK)
                return;
            LONG lKey = 0;
            buffer[0] = 0;
            while (source.pList2->GetNext(&pos, &lKey, buffer, sizeof(buffer)) == S_OK)
            {
                // Ends the text by force, in case the list filled the whole buffer.
                buffer[sizeof(buffer) - 1] = 0;
                if (!fn(lKey, buffer))
                    return;
                buffer[0] = 0;
            }
            return;
        }
        for (LONG i = 0; source.pList && i < source.lCount; ++i)
        {
            buffer[0] = 0;
            if (source.pList->GetName(i, buffer, sizeof(buffer)) != S_OK)
                return;
            buffer[sizeof(buffer) - 1] = 0;
            if (!fn(i, buffer))
                return;
        }
    }
}

// Counts everything first, then takes one block of handles for the total. The plug-in's own
// parameters come first, then controllers, NRPNs and RPNs: with 10 parameters, 3 controllers and 2
// NRPNs the offsets are 0-9, 10-12 and 13-14. A handle thus depends on the order and on the counts
// before it, so changing either moves handles that automation refers to.
HRESULT CControlParamSet::ImportMediaParams(REFCLSID clsid, REFGUID instance, IUnknown* pPlugIn, BOOL bNameLists)
{
    if (!pPlugIn)
        return E_INVALIDARG;
    IMediaParams* pParams = Query<IMediaParams>(pPlugIn);
    IMediaParamInfo* pInfo = pParams ? Query<IMediaParamInfo>(pPlugIn) : nullptr;
    INivoInstrument* pInstrument = bNameLists ? Query<INivoInstrument>(pPlugIn) : nullptr;
    CNameSource lists[3];   // controllers, NRPNs, RPNs
    static const LONG s_kinds[3] = {kControllerParam, kNrpnParam, kRpnParam};
    static const char* const s_formats[3] = {"CC-%d", "NRPN-%d", "RPN-%d"};
    // Each exit after this point has to call it; the pointers still null are skipped.
    auto release = [&] {
        SafeRelease(pParams);
        SafeRelease(pInfo);
        SafeRelease(pInstrument);
        for (CNameSource& list : lists)
        {
            SafeRelease(list.pList2);
            SafeRelease(list.pList);
        }
    };

    HRESULT hr = S_OK;
    DWORD dwMedia = 0;
    // An object without IMediaParams simply has no parameters of its own here, but one that has it
    // must also describe them through IMediaParamInfo.
    if (pParams)
        hr = pInfo ? pInfo->GetParamCount(&dwMedia) : E_NOINTERFACE;
    if (SUCCEEDED(hr) && pInstrument)
    {
        HRESULT (INivoInstrument::*getters[3])(INivoNameList**) = {
            &INivoInstrument::GetControllerNames, &INivoInstrument::GetNrpnNames, &INivoInstrument::GetRpnNames};
        for (int k = 0; k < 3 && SUCCEEDED(hr); ++k)
            hr = OpenNameList(pInstrument, getters[k], &lists[k]);
    }
    if (FAILED(hr))
    {
        release();
        return hr;
    }
    if (!bNameLists && !pParams)
    {
        release();
        return S_FALSE;
    }
    ULONGLONG total = dwMedia;
    // A negative count adds nothing, and the 64-bit sum can't wrap before the limit below is
    // tested.
    for (const CNameSource& list : lists)
        total += list.lCount > 0 ? static_cast<ULONGLONG>(list.lCount) : 0;
    if (total == 0)
    {
        release();
        return S_OK;
    }
    if (total > 0x10000)
    {
        release();
        return E_FAIL;
    }
    DWORD dwBase = 0;
    hr = GetParamHandle(clsid, instance, static_cast<DWORD>(total), &dwBase);
    DWORD dwNext = dwBase;
    for (DWORD i = 0; SUCCEEDED(hr) && i < dwMedia; ++i, ++dwNext)
    {
        MP_PARAMINFO info = {};
        MP_DATA value = 0;
        hr = pInfo->GetParamInfo(i, &info);
        if (SUCCEEDED(hr))
            hr = pParams->GetParam(i, &value);
        // A parameter already registered keeps its entry and value, so importing again only fills
        // gaps. The handle advances either way, which keeps it in step with the index.
        if (SUCCEEDED(hr) && !HasParam(dwNext) && FAILED(AddParam(dwNext, info, Normalise(value, info), TRUE)))
            hr = E_FAIL;
    }
    for (int k = 0; k < 3 && SUCCEEDED(hr); ++k)
    {
        WalkNames(lists[k], [&](LONG lNumber, const char* pszName) {
            // Without this stop, surplus names would run into handles beyond the range that was
            // asked for.
            if (dwNext >= dwBase + total)
                return false;   // the list gives more names than it counted
            char text[128];
            // An entry without a name is labelled by kind and number, for example "CC-7".
            if (!*pszName)
            {
                std::snprintf(text, sizeof(text), s_formats[k], static_cast<int>(lNumber));
                pszName = text;
            }
            // Starts zeroed, so the label, filled with at most 31 characters below, stays
            // terminated.
            MP_PARAMINFO info = {};
            info.mpType = MPT_FLOAT;
            info.mopCaps = 0xFFFFFFFFu;
            info.mpdMinValue = 0.0f;
            // Controllers have 7-bit values, NRPNs and RPNs 14-bit ones. The neutral value is the
            // middle of the range and agrees with the starting value of 0.5 passed to AddParam:
            // 63.5 / 127 = 0.5.
            info.mpdMaxValue = k == 0 ? 127.0f : 16383.0f;
            info.mpdNeutralValue = k == 0 ? 63.5f : 8191.5f;
            info.szUnitText[0] = u'%';
            // The names are ANSI (Latin-1 here): each byte one character.
            for (int c = 0; c < 31 && pszName[c]; ++c)
                info.szLabel[c] = static_cast<WCHAR>(static_cast<unsigned char>(pszName[c]));
            // Taken even if the parameter exists already, so the names after it keep their places.
            const DWORD dwHandle = dwNext++;
            if (!HasParam(dwHandle) &&
                FAILED(AddParam(dwHandle, info, 0.5f, TRUE, s_kinds[k], static_cast<SHORT>(lNumber))))
            {
                // hr belongs to the enclosing method, so setting it here also ends the loop over
                // the remaining lists.
                hr = E_FAIL;
                return false;
            }
            return true;
        });
    }
    release();
    return hr;
}

HRESULT CControlParamSet::AddPlugInParams(REFCLSID clsid, REFGUID instance, IUnknown* pPlugIn)
{
    return ImportMediaParams(clsid, instance, pPlugIn, TRUE);
}

HRESULT CControlParamSet::ReadPlugInParams(REFCLSID clsid, REFGUID instance, IUnknown* pPlugIn)
{
    return ImportMediaParams(clsid, instance, pPlugIn, FALSE);
}

// Reads the current values of a source that is already registered; it adds no parameters and skips
// indices without an entry. Use ReadPlugInParams to register them first.
HRESULT CControlParamSet::RefreshPlugInParams(REFCLSID clsid, REFGUID instance, IUnknown* pPlugIn)
{
    IMediaParams* pParams = Query<IMediaParams>(pPlugIn);
    if (!pParams)
        return S_FALSE;
    const CBlock* pBlock = FindSourceBlock({clsid, instance});
    IMediaParamInfo* pInfo = pBlock ? Query<IMediaParamInfo>(pPlugIn) : nullptr;
    HRESULT hr = !pBlock ? E_UNEXPECTED : (pInfo ? S_OK : E_NOINTERFACE);
    DWORD dwCount = 0;
    if (SUCCEEDED(hr))
        hr = pInfo->GetParamCount(&dwCount);
    for (DWORD i = 0; SUCCEEDED(hr) && i < dwCount; ++i)
    {
        const CParamEntry* pEntry = GetEntry(pBlock->first + i);
        MP_DATA value = 0;
        if (!pEntry)
            continue;
        hr = pParams->GetParam(i, &value);
        // The qualified name calls this class's own StoreParamValue, even if a derived class
        // overrides it.
        if (SUCCEEDED(hr))
            CControlParamSet::StoreParamValue(pBlock->first + i, Normalise(value, pEntry->info));
    }
    SafeRelease(pInfo);
    SafeRelease(pParams);
    return hr;
}

// Takes edits made in the plug-in's editor. Indices count from the start of the source's block, so
// index 3 is handle first + 3, and values are in plain units. Values applied before a failure stay
// applied.
HRESULT CControlParamSet::OnPlugInParamsChanged(const CSourceId& id, const DWORD* pIndices, DWORD n,
                                                const MP_DATA* pValues)
{
    const CBlock* pBlock = FindSourceBlock(id);
    if (!pBlock || pBlock->count < n)
        return E_UNEXPECTED;
    if (n && (!pIndices || !pValues))
        return E_POINTER;
    const DWORD dwBase = pBlock->first;
    for (DWORD i = 0; i < n; ++i)
    {
        const DWORD dwHandle = dwBase + pIndices[i];
        const CParamEntry* pEntry = GetEntry(dwHandle);
        if (!pEntry)
            return E_INVALIDARG;
        HRESULT hr = ApplyNormalizedValue(dwHandle, Normalise(pValues[i], pEntry->info));
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// A source can have one callback proxy at a time; a second call without RemoveParamSource between
// fails. The returned pointer carries a reference for the caller.
HRESULT CControlParamSet::AddParamSource(REFCLSID clsid, REFGUID instance, IMediaParamsUICallback** ppCallback)
{
    if (ppCallback)
        *ppCallback = nullptr;
    const CSourceId id = {clsid, instance};
    if (m_callbacks.count(id))
        return E_UNEXPECTED;
    try
    {
        auto pProxy = std::make_unique<CParamCallbackProxy>(this, id);
        CParamCallbackProxy* p = pProxy.get();
        m_callbacks.emplace(id, std::move(pProxy));
        if (ppCallback)
        {
            p->AddRef();
            *ppCallback = p;
        }
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Drops only the callback proxy. The source's parameters stay until RemoveSourceParams is called.
HRESULT CControlParamSet::RemoveParamSource(REFCLSID clsid, REFGUID instance)
{
    auto it = m_callbacks.find({clsid, instance});
    if (it == m_callbacks.end())
        return E_UNEXPECTED;
    m_callbacks.erase(it);
    return S_OK;
}

// Removes the parameters but leaves the block in m_blocks, so the source keeps its range of
// handles if it is registered again.
HRESULT CControlParamSet::RemoveSourceParams(REFCLSID clsid, REFGUID instance)
{
    const CSourceId id = {clsid, instance};
    const CBlock* pBlock = FindSourceBlock(id);
    if (!pBlock)
        return S_FALSE;
    // Done while the entries still exist and before the structure lock is taken.
    if (IRCParamMap* pMap = GetRCParamMap(id))
        pMap->UnbindAll();
    const DWORD dwBase = pBlock->first;
    const DWORD dwCount = pBlock->count;
    CRenderSharedLock lock(m_pStructureLock);
    // With the mark cleared and the first entry gone, PersistSources no longer writes this block.
    m_blocks.at(dwBase).kept = FALSE;
    // Erases from the base up to but not including base + count; gaps between the handles don't
    // matter.
    m_entries.erase(m_entries.lower_bound(dwBase), m_entries.lower_bound(dwBase + dwCount));
    return S_OK;
}

// Sets the parameter in the plug-in itself, in plain units and not normalised; the set's stored
// value is not changed here. For a mute parameter the document's solo cache is dropped, but only
// after the plug-in accepted the value.
HRESULT CControlParamSet::SetPlugInParam(IUnknown* pPlugIn, DWORD dwIndex, float fPlain, BOOL bMute)
{
    if (!pPlugIn)
        return E_INVALIDARG;
    IMediaParams* pParams = nullptr;
    HRESULT hr = pPlugIn->QueryInterface(__uuidof(IMediaParams), reinterpret_cast<void**>(&pParams));
    if (FAILED(hr))
        return hr;
    hr = pParams->SetParam(dwIndex, fPlain);
    pParams->Release();
    if (SUCCEEDED(hr) && bMute && m_pParamDocument)
        m_pParamDocument->InvalidateSoloCache();
    return hr;
}
