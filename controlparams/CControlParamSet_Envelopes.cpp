// CControlParamSet: automation envelopes (points of a render window, sending, flushing).
#include "CControlParamSet.h"

#include "CNivoEvent.h"
#include "CRenderSharedLock.h"
#include "IEnvelopeClock.h"
#include "IMediaParamsRoom.h"
#include "RenderCheck.h"

#include <algorithm>
#include <new>

namespace
{
    // Some set's render path asked for a target or for room.
    std::atomic<BOOL> g_bEnvelopeRoomDue{FALSE};
}

// Raises one flag shared by all sets; it does not say which set or handle asked. The handles
// themselves wait in the set's m_missedHandles.
void CControlParamSet::NoteEnvelopeRoomDue()
{
    g_bEnvelopeRoomDue.store(TRUE, std::memory_order_release);
}

// Reads and clears the flag in a single step, so a request that arrives after the exchange stays
// raised for the next call. As the flag is common to all sets, a caller that gets TRUE has used up
// the request for each of them and has to look at more than one set.
BOOL CControlParamSet::TakeEnvelopeRoomDue()
{
    return g_bEnvelopeRoomDue.exchange(FALSE, std::memory_order_acq_rel);
}

// Turns the event into a one-unit envelope segment and hands it to the target of its handle, in
// pMap if given, else in the set's own map. S_FALSE means the point was dropped because a render
// met a handle without a target.
HRESULT CControlParamSet::AddAutomationPoint(const CNivoEvent& event, CEnvelopeTargetMap* pMap)
{
    CEnvelopeTargetMap& targets = pMap ? *pMap : m_envelopeTargets;
    IEnvelopeClock* pClock = GetEnvelopeClock();
    if (!pClock)
        return E_UNEXPECTED;
    double dSeconds = 0.0;
    HRESULT hr = pClock->TicksToSeconds(event.GetTime(), &dSeconds);
    if (FAILED(hr))
        return hr;
    // REFERENCE_TIME counts units of 100 ns, and adding 0.5 rounds to the nearest: 1.5 seconds
    // gives 15000000. The segment ends one unit later at the same value. The scratch segment is a
    // member, so two calls on one set must not overlap.
    m_scratchSegment.rtStart = static_cast<REFERENCE_TIME>(dSeconds * 10000000.0 + 0.5);
    m_scratchSegment.rtEnd = m_scratchSegment.rtStart + 1;
    m_scratchSegment.valStart = m_scratchSegment.valEnd = event.automation.fValue;
    const DWORD dwHandle = static_cast<DWORD>(event.automation.lParam);
    auto it = targets.find(dwHandle);
    if (it == targets.end() && IsInRender())
    {
        // No target is made here: the handle waits for the owner's next preparation.
        m_lMissedPoints.fetch_add(1, std::memory_order_relaxed);
        // Slots hold the handle plus one, because 0 marks a free slot: handle 5 is stored as 6.
        // The search ends at a slot that already has the handle or at the first free one it wins.
        // If other handles fill the slots, only the counter above records the miss.
        for (std::atomic<DWORD>& missed : m_missedHandles)
        {
            // Must be set to 0 for each slot, since a failed exchange overwrites it with the value
            // it found.
            DWORD dwFree = 0;
            if (missed.load(std::memory_order_relaxed) == dwHandle + 1 ||
                missed.compare_exchange_strong(dwFree, dwHandle + 1, std::memory_order_acq_rel))
                break;
        }
        NoteEnvelopeRoomDue();
        return S_FALSE;
    }
    try
    {
        if (it == targets.end())
            it = targets.emplace(dwHandle, std::make_unique<CEnvelopeTarget>()).first;
        it->second->AddPoint(m_scratchSegment);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Called outside the render path to make the targets that AddAutomationPoint may not make there.
// points gives the number of points expected per handle; handles without a parameter are ignored.
HRESULT CControlParamSet::PrepareEnvelopeTargets(const std::map<DWORD, size_t>& points)
{
    try
    {
        std::map<DWORD, size_t> wanted;
        for (const auto& [dwHandle, nPoints] : points)
        {
            if (HasParam(dwHandle))
                wanted[dwHandle] = nPoints;
        }
        for (std::atomic<DWORD>& missed : m_missedHandles)
        {
            // The exchange empties the slot as it reads it, so the render path can use it again at
            // once.
            const DWORD dwHandle = missed.exchange(0, std::memory_order_acq_rel);
            // Undoes the plus one. emplace leaves a count already taken from points alone, so the
            // minimum applies just to handles known only from a miss.
            if (dwHandle != 0 && HasParam(dwHandle - 1))
                wanted.emplace(dwHandle - 1, CEnvelopeTarget::kMinWindowPoints);
        }
        // The new targets are made and given their room outside the lock, then joined to the
        // map under it (the nodes move, nothing is allocated there).
        CEnvelopeTargetMap fresh;
        for (const auto& [dwHandle, nPoints] : wanted)
        {
            if (m_envelopeTargets.count(dwHandle))
                continue;
            auto pTarget = std::make_unique<CEnvelopeTarget>();
            HRESULT hr = pTarget->Reserve(nPoints);
            if (FAILED(hr))
                return hr;
            fresh.emplace(dwHandle, std::move(pTarget));
        }
        CRenderSharedLock lock(m_pStructureLock);
        m_envelopeTargets.merge(fresh);
        // A target that ran short gets twice its room, one whose automation grew the room its
        // points need.
        for (auto& [dwHandle, pTarget] : m_envelopeTargets)
        {
            auto it = wanted.find(dwHandle);
            size_t nRoom = it != wanted.end() ? it->second : 0;
            // With a room of 64 that ran short, a request for 100 points gives 128 and a request
            // for 200 gives 200.
            if (pTarget->IsRoomDue())
                nRoom = std::max(nRoom, 2 * pTarget->GetWindowRoom());
            // The second test matters for a room of 0, whose double is no larger than itself.
            if (nRoom > pTarget->GetWindowRoom() || pTarget->IsRoomDue())
            {
                HRESULT hr = pTarget->Reserve(nRoom);
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    // Every target's plug-in parameter keeps room for its sends.
    for (auto& [dwHandle, pTarget] : m_envelopeTargets)
    {
        DWORD dwIndex = 0;
        IMediaParams* pParams = nullptr;
        // Compared with S_OK and not tested with FAILED, because S_FALSE also means there is no
        // interface to use. The structure lock is already released here, as it ended with the try
        // block.
        if (GetSourceMediaParams(dwHandle, &dwIndex, nullptr, nullptr, &pParams) != S_OK || !pParams)
            continue;
        IMediaParamsRoom* pRoom = nullptr;
        // The room interface is optional; a plug-in without it is passed over and the preparation
        // still succeeds.
        if (SUCCEEDED(pParams->QueryInterface(IID_IMediaParamsRoom, reinterpret_cast<void**>(&pRoom))) && pRoom)
        {
            pRoom->ReserveEnvelope(dwIndex, static_cast<DWORD>(pTarget->GetSendRoom()));
            pRoom->Release();
        }
        pParams->Release();
    }
    return S_OK;
}

// Empties the targets of the set's own map but keeps them there, so a later render still finds
// them. Maps passed to AddAutomationPoint by a caller are not touched.
void CControlParamSet::ClearEnvelopePoints()
{
    for (auto& [dwHandle, pTarget] : m_envelopeTargets)
        pTarget->ClearPoints();
}

void CControlParamSet::ResetEnvelopeTargets()
{
    for (auto& [dwHandle, pTarget] : m_envelopeTargets)
        pTarget->Reset();
}

// One failing target does not keep the others from sending. The first failure is returned, and
// other success codes come back as S_OK.
HRESULT CControlParamSet::SendEnvelopes(LONG t0, LONG t1)
{
    HRESULT hrFirst = S_OK;
    for (auto& [dwHandle, pTarget] : m_envelopeTargets)
    {
        const HRESULT hr = pTarget->SendEnvelope(this, dwHandle, t0, t1);
        if (FAILED(hr) && SUCCEEDED(hrFirst))
            hrFirst = hr;
    }
    return hrFirst;
}

// Flushes each parameter from time 0 to the largest REFERENCE_TIME, stopping at the first failure.
// A plug-in without IMediaParams gives S_FALSE, but one that has it and lacks IMediaParamInfo is
// an error, since the parameters can't be counted.
HRESULT CControlParamSet::FlushPlugInEnvelopes(IUnknown* pPlugIn)
{
    if (!pPlugIn)
        return E_INVALIDARG;
    IMediaParams* pParams = nullptr;
    if (FAILED(pPlugIn->QueryInterface(__uuidof(IMediaParams), reinterpret_cast<void**>(&pParams))) || !pParams)
        return S_FALSE;
    IMediaParamInfo* pInfo = nullptr;
    HRESULT hr = pPlugIn->QueryInterface(__uuidof(IMediaParamInfo), reinterpret_cast<void**>(&pInfo));
    DWORD dwCount = 0;
    if (SUCCEEDED(hr))
        hr = pInfo->GetParamCount(&dwCount);
    for (DWORD i = 0; SUCCEEDED(hr) && i < dwCount; ++i)
        hr = pParams->FlushEnvelope(i, 0, 0x7FFFFFFFFFFFFFFFLL);
    if (pInfo)
        pInfo->Release();
    pParams->Release();
    return FAILED(hr) ? hr : S_OK;
}

// Finds the plug-in parameter behind a handle. S_OK comes with an interface the caller must
// release; S_FALSE means the handle is known but has no such interface now. The class and instance
// are filled in before the target is looked up, so they are valid with S_FALSE too.
HRESULT CControlParamSet::GetSourceMediaParams(DWORD dwHandle, DWORD* pdwIndex, GUID* pClass, GUID* pInstance,
                                               IMediaParams** ppParams)
{
    if (!pdwIndex || !ppParams)
        return E_POINTER;
    *ppParams = nullptr;
    const CParamEntry* pEntry = GetEntry(dwHandle);
    if (!pEntry)
        return E_INVALIDARG;
    if (pClass)
        *pClass = pEntry->source;
    if (pInstance)
        *pInstance = pEntry->identity;
    IUnknown* pTarget = nullptr;
    HRESULT hr = FindParamTarget(dwHandle, pdwIndex, &pTarget);
    if (FAILED(hr))
        return hr;
    if (!pTarget)
        return S_FALSE;
    hr = pTarget->QueryInterface(__uuidof(IMediaParams), reinterpret_cast<void**>(ppParams));
    // The queried interface holds its own reference, so the one on the target can go whether or
    // not the query succeeded.
    pTarget->Release();
    if (FAILED(hr))
    {
        *ppParams = nullptr;
        return S_FALSE;
    }
    return S_OK;
}
