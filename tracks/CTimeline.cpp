/*
 * Holds a track's pattern instances in timeline order and keeps that order usable by an editor and
 * a render pass at once. Insert, Set and Remove work under the write side of the spin lock and
 * raise the change count; Insert and Remove also look after the active id and call the owner
 * before the lock is released. Insert does not sort, so the caller first asks FindInsertIndex for
 * the position. FindInstanceAt, CollectInstancesAt and GetExtent take no lock, and the pointers
 * the first two give out go stale once the vector grows or shrinks.
 */
#include "CTimeline.h"

#include "CPattern.h"
#include "IGroovePatternClips.h"
#include "ITimelineOwner.h"
#include "InstanceListPersist.h"

#include <algorithm>

namespace
{
    // Frees the lock on every way out of a scope, which the edits need because they return early
    // when the container or the owner fails.
    class WriteGuard
    {
    public:
        explicit WriteGuard(CSpinRWLock& lock) : m_lock(lock) { m_lock.LockWrite(); }
        ~WriteGuard() { m_lock.UnlockWrite(); }
        WriteGuard(const WriteGuard&) = delete;
        WriteGuard& operator=(const WriteGuard&) = delete;

    private:
        CSpinRWLock& m_lock;
    };

    class ReadGuard
    {
    public:
        explicit ReadGuard(CSpinRWLock& lock) : m_lock(lock) { m_lock.LockRead(); }
        ~ReadGuard() { m_lock.UnlockRead(); }
        ReadGuard(const ReadGuard&) = delete;
        ReadGuard& operator=(const ReadGuard&) = delete;

    private:
        CSpinRWLock& m_lock;
    };
}

CTimeline::CTimeline(ITimelineOwner* pOwner) : CJovPersistObject(1, kClassId, nullptr, 0), m_pOwner(pOwner)
{
    UNREFERENCED_PARAMETER(m_pReserved);
}

// An instance from 0 to 960 sorts before one from 0 to 480, and of two from 0 to 480, id 7 sorts
// before id 5. Neither sorts before the other only when start, end and id all agree.
BOOL CTimeline::SortsBefore(const CPatternInstance& a, const CPatternInstance& b)
{
    if (a.GetStart() != b.GetStart())
        return a.GetStart() < b.GetStart();
    const LONG lEndA = a.GetEnd();
    const LONG lEndB = b.GetEnd();
    if (lEndA != lEndB)
        return lEndA > lEndB;
    // The ids are compared as signed numbers, so an id with its top bit set counts as negative and
    // sorts after those without it.
    return static_cast<LONG>(a.GetInstanceId()) > static_cast<LONG>(b.GetInstanceId());
}

HRESULT CTimeline::Insert(const int& nIndex, const CPatternInstance& instance)
{
    WriteGuard guard(m_lock);
    HRESULT hr = CUndoVector<CPatternInstance>::Insert(nIndex, instance);
    if (FAILED(hr))
        return hr;
    m_ulChanges.fetch_add(1, std::memory_order_release);
    const DWORD dwId = instance.GetInstanceId();
    if (m_lActiveInstanceId == -1)
        m_lActiveInstanceId = static_cast<LONG>(dwId);
    // The write lock is still held here. CTrack's handler takes it again to grow the renderer's
    // trigger states, which works because the write side is re-entrant.
    if (m_pOwner)
    {
        hr = m_pOwner->OnInstanceAdded(dwId);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Neither moves the active id nor tells the owner. A caller that changes start or end must keep
// the order itself, or the binary search in FindInsertIndex goes wrong.
HRESULT CTimeline::Set(const int& nIndex, const CPatternInstance& instance)
{
    WriteGuard guard(m_lock);
    const HRESULT hr = CUndoVector<CPatternInstance>::Set(nIndex, instance);
    if (SUCCEEDED(hr))
        m_ulChanges.fetch_add(1, std::memory_order_release);
    return hr;
}

HRESULT CTimeline::Remove(const int& nIndex)
{
    WriteGuard guard(m_lock);
    if (nIndex < 0 || nIndex >= static_cast<int>(size()))
        return E_INVALIDARG;
    const CPatternInstance& instance = (*this)[static_cast<size_t>(nIndex)];
    // The id and the key are copied out first, because the reference no longer names this instance
    // after the erase.
    const DWORD dwId = instance.GetInstanceId();
    const LONG lTriggerKey = instance.GetTriggerKey();
    erase(begin() + nIndex);
    m_ulChanges.fetch_add(1, std::memory_order_release);
    if (m_lActiveInstanceId == static_cast<LONG>(dwId))
        m_lActiveInstanceId = -1;
    if (m_pOwner)
    {
        HRESULT hr = m_pOwner->OnInstanceRemoved(dwId, lTriggerKey);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CTimeline::CopyInstanceAt(int nIndex, CPatternInstance* pOut)
{
    if (!pOut)
        return E_POINTER;
    ReadGuard guard(m_lock);
    if (nIndex < 0 || nIndex >= static_cast<int>(size()))
        return E_INVALIDARG;
    *pOut = (*this)[static_cast<size_t>(nIndex)];
    return S_OK;
}

int CTimeline::FindInsertIndex(const CPatternInstance& instance)
{
    ReadGuard guard(m_lock);
    const int nCount = static_cast<int>(size());
    if (nCount == 0 || SortsBefore(instance, front()))
        return 0;
    if (!SortsBefore(instance, back()))
        return nCount;
    // The first instance that the new one sorts before.
    int lo = 0;
    // The tests above showed that the instance sorts before the last one, so the answer is at most
    // nCount - 1. With starts 0, 480 and 960 and a new start of 600, mid is 1, lo becomes 2 and
    // the result is 2.
    int hi = nCount - 1;
    while (lo < hi)
    {
        int mid = lo + (hi - lo) / 2;
        if (SortsBefore(instance, (*this)[static_cast<size_t>(mid)]))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

HRESULT CTimeline::FindInstanceAt(LONG lTime, CPatternInstance** ppInstance)
{
    if (!ppInstance)
        return E_POINTER;
    *ppInstance = nullptr;
    CPatternInstance* pFirst = nullptr;
    for (int i = static_cast<int>(size()) - 1; i >= 0; --i)
    {
        CPatternInstance& instance = (*this)[static_cast<size_t>(i)];
        // Both ends count as inside: at time 480, where 0-480 meets 480-960, both match and the
        // later index wins unless the earlier one is active.
        if (instance.GetStart() > lTime || lTime > instance.GetEnd())
            continue;
        if (m_lActiveInstanceId == -1 || static_cast<LONG>(instance.GetInstanceId()) == m_lActiveInstanceId)
        {
            *ppInstance = &instance;
            return S_OK;
        }
        if (!pFirst)
            pFirst = &instance;
    }
    *ppInstance = pFirst;
    return pFirst ? S_OK : S_FALSE;
}

HRESULT CTimeline::CollectInstancesAt(LONG lTime, std::vector<CPatternInstance*>* pInstances)
{
    if (!pInstances)
        return E_POINTER;
    BOOL bAny = FALSE;
    for (int i = static_cast<int>(size()) - 1; i >= 0; --i)
    {
        CPatternInstance& instance = (*this)[static_cast<size_t>(i)];
        if (instance.GetStart() <= lTime && lTime <= instance.GetEnd())
        {
            pInstances->push_back(&instance);
            bAny = TRUE;
        }
    }
    return bAny ? S_OK : S_FALSE;
}

HRESULT CTimeline::GetExtent(LONG* plStart, LONG* plEnd)
{
    if (!plStart || !plEnd)
        return E_POINTER;
    *plStart = 0;
    *plEnd = 0;
    if (empty())
        return S_OK;
    // The seeds are the largest and smallest LONG, so the first instance replaces both. The whole
    // list is scanned because the largest end may lie anywhere, as with 0-1920 followed by
    // 480-960.
    LONG lStart = 0x7FFFFFFF;
    LONG lEnd = -0x7FFFFFFF - 1;
    for (const CPatternInstance& instance : *this)
    {
        if (instance.GetStart() < lStart)
            lStart = instance.GetStart();
        if (instance.GetEnd() > lEnd)
            lEnd = instance.GetEnd();
    }
    *plStart = lStart;
    *plEnd = lEnd;
    return S_OK;
}

BOOL CTimeline::IsConsistent()
{
    ReadGuard guard(m_lock);
    std::vector<DWORD> ids;
    ids.reserve(size());
    for (size_t i = 0; i < size(); ++i)
    {
        if (i > 0 && !SortsBefore((*this)[i - 1], (*this)[i]))
            return FALSE;
        ids.push_back((*this)[i].GetInstanceId());
    }
    // Sorting brings equal ids together; in timeline order two instances with the same id could
    // lie far apart.
    std::sort(ids.begin(), ids.end());
    return std::adjacent_find(ids.begin(), ids.end()) == ids.end() ? TRUE : FALSE;
}

HRESULT CTimeline::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    switch (PersistTagVersion(dwTag))
    {
    case 0:
        if (pArchive->IsSaving())
            return SaveInstanceList(*this, pArchive);
        m_ulChanges.fetch_add(1, std::memory_order_release);
        return LoadInstanceList(*this, m_lock, m_pOwner, pArchive);
    case 1:
        // How many clips to read follows from the instances that version 0 loaded, so that step
        // has to run before this one. Saving writes nothing for version 1.
        if (!pArchive->IsSaving() && m_pOwner && m_pOwner->StreamHasGrooveClips())
        {
            // The older layout kept a clip per groove instance here: each is read and let go.
            for (const CPatternInstance& instance : *this)
            {
                if (instance.GetPatternType() != PATTERN_GROOVE)
                    continue;
                IGroovePatternClips* pClips = GetGroovePatternClips();
                // Without the grooves the stream cannot be read past it: refused, not misread.
                HRESULT hr = pClips ? pClips->DropClipStream(pArchive->GetStream()) : E_NOTIMPL;
                if (FAILED(hr))
                    return hr;
            }
        }
        return S_OK;
    default:
        return JOV_E_UNKNOWNVERSION;
    }
}
