/*
 * Hands out blocks of parameter handles to sources and keeps one record per added handle, through
 * which values, edits and labels are read and changed. A source has to be registered with
 * GetParamHandle before AddParam accepts its handles. An identity leads through m_sourceIndex to a
 * base handle and from there to the block in m_blocks, while a handle leads straight to its record
 * in m_entries. Registering and adding take the structure lock; the lookups take none. A new value
 * ends in StoreParamValue, which raises the change mask that observers poll with ClearChangeFlags.
 */
#include "CControlParamSet.h"

#include "CRenderSharedLock.h"
#include "CParamCallbackProxy.h"
#include "CoreShellHooks.h"
#include "CPersistArchive.h"
#include "IJovPersist.h"

#include <cmath>
#include <new>

namespace
{
    float Clamp01(float v)
    {
        // NaN fails both comparisons below and would come back unchanged, so it is caught first.
        if (std::isnan(v))
            return 0.0f;
        return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }
}

// Hashes the raw bytes because equality is a memcmp of the same bytes: equal identities then give
// equal hashes.
size_t CControlParamSet::CSourceIdHash::operator()(const CSourceId& id) const noexcept
{
    // FNV-1a over the 32 bytes.
    const BYTE* p = reinterpret_cast<const BYTE*>(&id);
    size_t h = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof(CSourceId); ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

CControlParamSet::CControlParamSet() : m_sourceIndex(100)
{
    // Room taken here spares the render path an allocation for up to 64 events in a window.
    m_automationEvents.reserve(64);
}

CControlParamSet::~CControlParamSet()
{
    // The maps delete their targets (each unbinds first); the callbacks go with the set.
    m_rcMaps.clear();
    // Left to the implicit destruction, the callbacks would go before the maps, since members die
    // in reverse order of declaration. Clearing both here keeps the maps first.
    m_callbacks.clear();
}

const CControlParamSet::CBlock* CControlParamSet::BlockOf(DWORD dwHandle) const
{
    // Rounding down to a multiple of 65536 gives the base: handle 0x20005 looks up 0x20000 and has
    // index 5. With a count of 5 that index is already outside, and the result is null although
    // the block exists.
    auto it = m_blocks.find(dwHandle - dwHandle % kBlockStride);
    if (it == m_blocks.end() || dwHandle - it->second.first >= it->second.count)
        return nullptr;
    return &it->second;
}

const CControlParamSet::CBlock* CControlParamSet::FindSourceBlock(const CSourceId& id) const
{
    auto it = m_sourceIndex.find(id);
    if (it == m_sourceIndex.end())
        return nullptr;
    auto block = m_blocks.find(it->second);
    return block == m_blocks.end() ? nullptr : &block->second;
}

HRESULT CControlParamSet::GetParamHandle(REFGUID clsid, REFGUID instance, DWORD dwCount, DWORD* pdwBase)
{
    if (!pdwBase)
        return E_POINTER;
    // A larger block would run into the handles of the next base.
    if (dwCount > kBlockStride)
        return E_INVALIDARG;
    const CSourceId id = {clsid, instance};
    BOOL bBind = TRUE;
    {
        CRenderSharedLock lock(m_pStructureLock);
        auto it = m_sourceIndex.find(id);
        if (it != m_sourceIndex.end())
        {
            // A known source keeps its base, so handles given out earlier stay valid; only the
            // count changes.
            CBlock& block = m_blocks.at(it->second);
            block.count = dwCount;
            block.kept = FALSE;
            *pdwBase = it->second;
            // Only a source whose parameters were removed comes back to its waiting targets.
            bBind = !HasParam(it->second);
        }
        else
        {
            // Block 0 is left for an instance GUID_NULL. Other sources start searching at 65536
            // even while block 0 is free.
            DWORD dwBase = IsEqualGUID(instance, GUID_NULL) ? 0 : kBlockStride;
            while (m_blocks.count(dwBase))
            {
                // Takes the first gap: with 0x10000 and 0x20000 taken, a plug-in gets 0x30000. The
                // highest base given out is 0xFFFD0000.
                dwBase += kBlockStride;
                if (dwBase >= kLastBase)
                    return E_FAIL;
            }
            try
            {
                m_blocks[dwBase] = CBlock{clsid, instance, dwBase, dwCount, FALSE};
                m_sourceIndex[id] = dwBase;
            }
            catch (...)
            {
                // The index insertion can throw after the block is stored. Erasing the block keeps
                // the two tables in step; if the block itself was never stored, this does nothing.
                m_blocks.erase(dwBase);
                return E_FAIL;
            }
            *pdwBase = dwBase;
        }
    }
    // Targets that waited for the source are driven again.
    IRCParamMap* pMap = bBind ? GetRCParamMap(id) : nullptr;
    // Binding runs after the structure lock has been released.
    if (pMap)
        pMap->BindAll();
    return S_OK;
}

HRESULT CControlParamSet::FindBlock(REFGUID source, REFGUID identity, DWORD* pdwFirst) const
{
    const CBlock* pBlock = FindSourceBlock({source, identity});
    if (!pBlock)
        return S_FALSE;
    if (pdwFirst)
        *pdwFirst = pBlock->first;
    return S_OK;
}

HRESULT CControlParamSet::AddParam(DWORD dwHandle, const MP_PARAMINFO& info, float fNormalised, BOOL bListed,
                                   LONG lKind, SHORT nNumber)
{
    const CBlock* pBlock = BlockOf(dwHandle);
    // A known handle is refused, so adding never replaces a record or its value.
    if (!pBlock || HasParam(dwHandle))
        return E_INVALIDARG;
    CParamEntry entry;
    entry.source = pBlock->source;
    entry.identity = pBlock->identity;
    entry.info = info;
    entry.kind = lKind;
    entry.number = nNumber;
    entry.value = Clamp01(fNormalised);
    entry.listed = bListed;
    try
    {
        CRenderSharedLock lock(m_pStructureLock);
        // The record is filled in before the lock is taken, which keeps the time under the lock to
        // the insertion.
        m_entries.emplace(dwHandle, entry);
    }
    catch (...)
    {
        return E_FAIL;
    }
    return S_OK;
}

// The pointer stays valid while other records come and go, as map nodes do not move, but not past
// the removal of its own record.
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

HRESULT CControlParamSet::GetParamType(DWORD dwHandle, MP_TYPE* pType) const
{
    if (!pType)
        return E_POINTER;
    const CParamEntry* pEntry = GetEntry(dwHandle);
    if (!pEntry)
        return E_INVALIDARG;
    *pType = pEntry->info.mpType;
    return S_OK;
}

HRESULT CControlParamSet::GetParamFlag(DWORD dwHandle, BOOL* pbListed) const
{
    if (!pbListed)
        return E_POINTER;
    const CParamEntry* pEntry = GetEntry(dwHandle);
    if (!pEntry)
        return E_INVALIDARG;
    *pbListed = pEntry->listed;
    return S_OK;
}

HRESULT CControlParamSet::SetParamFlag(DWORD dwHandle, BOOL bListed)
{
    CParamEntry* pEntry = GetEntry(dwHandle);
    if (!pEntry)
        return E_INVALIDARG;
    pEntry->listed = bListed;
    return S_OK;
}

HRESULT CControlParamSet::GetParamRangeInfo(DWORD dwHandle, LONG* plKind, SHORT* pnNumber) const
{
    if (!plKind && !pnNumber)
        return E_INVALIDARG;
    const CParamEntry* pEntry = GetEntry(dwHandle);
    if (!pEntry)
        return E_INVALIDARG;
    if (plKind)
        *plKind = pEntry->kind;
    if (pnNumber)
        *pnNumber = pEntry->number;
    return S_OK;
}

HRESULT CControlParamSet::GetNeutralNormalized(DWORD dwHandle, float* pfValue) const
{
    if (!pfValue)
        return E_POINTER;
    const CParamEntry* pEntry = GetEntry(dwHandle);
    if (!pEntry)
        return E_INVALIDARG;
    const MP_PARAMINFO& info = pEntry->info;
    const float fRange = info.mpdMaxValue - info.mpdMinValue;
    // A parameter without range has its neutral value at 0 (no division by zero).
    *pfValue = fRange > 0.0f ? (info.mpdNeutralValue - info.mpdMinValue) / fRange : 0.0f;
    return S_OK;
}

HRESULT CControlParamSet::GetParamEditState(DWORD dwHandle, BOOL* pbEditing, float* pfValue, float* pfStart) const
{
    if (!pbEditing && !pfValue && !pfStart)
        return E_INVALIDARG;
    const CParamEntry* pEntry = GetEntry(dwHandle);
    if (!pEntry)
        return E_INVALIDARG;
    if (pbEditing)
        *pbEditing = pEntry->editMask != 0;
    if (pfValue)
        *pfValue = pEntry->value;
    if (pfStart)
        *pfStart = pEntry->editStart;
    return S_OK;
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
    // NaN is refused here because Clamp01 would turn it into 0 and overwrite the value.
    if (!pEntry || std::isnan(fValue))
        return E_INVALIDARG;
    const float fNew = Clamp01(fValue);
    // The clamped value is compared, so sending 1.5 to a parameter already at 1.0 changes nothing
    // and wakes no observer.
    if (fNew != pEntry->value)
    {
        pEntry->value = fNew;
        m_dwChangeMask.store(0xFFFFFFFFu, std::memory_order_release);
    }
    return S_OK;
}

HRESULT CControlParamSet::ClearChangeFlags(DWORD dwBits)
{
    // Clearing and reading are one atomic step, so a change arriving meanwhile is kept for the
    // next poll. All bits start set: the first poll with bit 1 returns S_OK, and a second one
    // without a change between them S_FALSE.
    const DWORD dwOld = m_dwChangeMask.fetch_and(~dwBits, std::memory_order_acq_rel);
    return (dwOld & dwBits) ? S_OK : S_FALSE;
}

HRESULT CControlParamSet::FormatValue(DWORD dwHandle, float fValue, CString* pText)
{
    if (!pText)
        return E_POINTER;
    const CParamEntry* pEntry = GetEntry(dwHandle);
    if (!pEntry)
        return E_INVALIDARG;
    // The text is made from the value passed in, not the stored one. A switch turns on at 0.5;
    // other types show a rounded percentage, so 0.256 gives 26%.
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
        // A block outlives its records, so a source that has none at its base handle is passed
        // over.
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
    const CBlock* pBlock = FindSourceBlock({source, identity});
    if (!pBlock || !HasParam(pBlock->first))
        return S_FALSE;
    const DWORD dwFirst = pBlock->first;
    const DWORD dwCount = pBlock->count;
    if (pRange)
    {
        // The caller's array needs room for two values. The count is that of the whole block,
        // including handles that are unlisted or have no record.
        pRange[0] = dwFirst;
        pRange[1] = dwCount;
    }
    if (!pLabels && !pHandles)
        return S_OK;
    for (DWORD dwHandle = dwFirst; dwHandle < dwFirst + dwCount; ++dwHandle)
    {
        BOOL bListed = TRUE;
        // For a handle without a record the call fails and bListed stays TRUE; the label lookup
        // below then decides whether it is skipped.
        if (GetParamFlag(dwHandle, &bListed) == S_OK && !bListed)
            continue;
        CString label;
        if (GetParamLabel(dwHandle, &label) != S_OK)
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
    // One element more than the 32 copied, all zero, so a label that fills its field without a
    // terminator still ends properly.
    WCHAR label[33] = {};
    for (int i = 0; i < 32 && pEntry->info.szLabel[i]; ++i)
        label[i] = pEntry->info.szLabel[i];
    *pText = label;
    return S_OK;
}

HRESULT CControlParamSet::SetParamValue(DWORD dwHandle, float fValue)
{
    return StoreParamValue(dwHandle, fValue);
}

HRESULT CControlParamSet::ApplyNormalizedValue(DWORD dwHandle, double dValue)
{
    // Goes through the virtual SetParamValue, so an owner's override of that runs too.
    return SetParamValue(dwHandle, static_cast<float>(dValue));
}

HRESULT CControlParamSet::BeginParamEdit(DWORD dwHandle, int nBits)
{
    CParamEntry* pEntry = GetEntry(dwHandle);
    if (!pEntry)
        return E_INVALIDARG;
    // Only the first open edit records the start. If the remote bit opens at 0.3 and the editor
    // bit follows at 0.5, the start stays 0.3.
    if (pEntry->editMask == 0)
        pEntry->editStart = pEntry->value;
    pEntry->editMask |= static_cast<DWORD>(nBits);
    return S_OK;
}

HRESULT CControlParamSet::EndParamEdit(DWORD dwHandle, int nBits)
{
    CParamEntry* pEntry = GetEntry(dwHandle);
    if (!pEntry)
        return E_INVALIDARG;
    // Tested before the bits are cleared, as the start value is lost with the last one. With two
    // edits open and the value moved, closing each of them posts the message.
    if (pEntry->editMask != 0 && pEntry->editStart != pEntry->value)
    {
        const CoreShellHooks& hooks = GetCoreShellHooks();
        if (hooks.pfnPostMainWindowMessage)
            hooks.pfnPostMainWindowMessage(kMsgParamEdited, 0, 0);
    }
    pEntry->editMask &= ~static_cast<DWORD>(nBits);
    // -1 lies outside 0..1 and so cannot be mistaken for a recorded start.
    if (pEntry->editMask == 0)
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
    // The base knows no real target: a known handle gives S_FALSE with a null interface, an
    // unknown one an error. Owners override this to supply the target.
    return HasParam(dwHandle) ? S_FALSE : E_INVALIDARG;
}

HRESULT CControlParamSet::GetClassAssignments(const CSourceId& id, std::vector<DWORD>* pList) const
{
    if (!pList)
        return E_POINTER;
    if (!pList->empty())
        return E_UNEXPECTED;
    try
    {
        // The source's own list wins over the one of its class, which is looked up with GUID_NULL
        // as instance.
        auto own = m_assignments.find(id);
        if (own != m_assignments.end())
        {
            *pList = own->second;
            return S_OK;
        }
        const auto& table = GetClassAssignmentTable();
        auto cls = table.find({id.source, GUID_NULL});
        if (cls == table.end())
            return S_FALSE;
        *pList = cls->second;
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CControlParamSet::SetClassAssignments(const CSourceId& id, const std::vector<DWORD>& list)
{
    if (list.empty())
        return E_UNEXPECTED;
    try
    {
        m_assignments[id] = list;
        // The list also becomes the default of the class in every set, replacing the previous one;
        // sources with their own list keep it.
        GetClassAssignmentTable()[{id.source, GUID_NULL}] = list;
    }
    catch (...)
    {
        return E_FAIL;
    }
    return S_OK;
}

std::map<CControlParamSet::CSourceId, std::vector<DWORD>>& CControlParamSet::GetClassAssignmentTable()
{
    // One table for the whole program, built on first use. No lock guards its contents, so access
    // has to stay on the [ui] thread.
    static std::map<CSourceId, std::vector<DWORD>> s_table;
    return s_table;
}
