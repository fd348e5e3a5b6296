#pragma once

#include "CJovPersistObject.h"
#include "CPatternInstance.h"
#include "CSpinRWLock.h"
#include "CUndoVector.h"

#include <atomic>
#include <vector>

struct ITimelineOwner;

// CTimeline: the pattern instances placed on a track's arrangement timeline, sorted by start
// (at equal starts the longer first, then the higher instance id first; callers insert at
// FindInsertIndex). Persisted as class 0x600A (current version 1, oldest 0).
// Ownership: owned by its track; holds its instances by value; the owner is borrowed.
// Threads: [ui] edits and queries; the render path ([audio]) only tries the read side of the
// lock and skips the window while a writer holds it.
// Locks: the spin lock guards the vector; Insert, Set and Remove take its write side
// (re-entrant, so editors may hold it around several changes); it is taken before the lock
// of any pattern played.
class CTimeline : public CUndoVector<CPatternInstance>, public CJovPersistObject
{
public:
    static constexpr WORD kClassId = 0x600A;

    explicit CTimeline(ITimelineOwner* pOwner);
    ~CTimeline() override = default;
    CTimeline(const CTimeline&) = delete;
    CTimeline& operator=(const CTimeline&) = delete;

    // [ui] may block (spins). The undo container operations, under the write lock. Insert
    // copies (same id), makes it the active instance when there is none and tells the owner;
    // Remove clears the active id when it was this one and tells the owner (id, trigger key);
    // the owner's failure is returned.
    HRESULT Insert(const int& nIndex, const CPatternInstance& instance) override;
    HRESULT Set(const int& nIndex, const CPatternInstance& instance) override;
    HRESULT Remove(const int& nIndex) override;
    // [ui] may block. A copy under the read lock; E_POINTER, E_INVALIDARG for a bad index.
    HRESULT CopyInstanceAt(int nIndex, CPatternInstance* pOut);

    // [ui] may block. Where the instance goes in the timeline order (read lock).
    int FindInsertIndex(const CPatternInstance& instance);
    // [ui] The instance with start <= time <= end, the active one preferred, else the one
    // with the highest index; S_FALSE (null) when none; E_POINTER.
    HRESULT FindInstanceAt(LONG lTime, CPatternInstance** ppInstance);
    // [ui] Appends every instance with start <= time <= end, last index first; S_FALSE when none.
    HRESULT CollectInstancesAt(LONG lTime, std::vector<CPatternInstance*>* pInstances);
    // [ui] Smallest start and largest end (0 and 0 when empty).
    HRESULT GetExtent(LONG* plStart, LONG* plEnd);
    // [ui] may block. No two instances share an id and neighbours are in strict timeline order.
    BOOL IsConsistent();

    LONG GetActiveInstanceId() const { return m_lActiveInstanceId; }
    void SetActiveInstanceId(LONG lId) { m_lActiveInstanceId = lId; }
    ITimelineOwner* GetOwner() const { return m_pOwner; }
    // [any] The lock of the vector (the render path calls TryLockRead only).
    CSpinRWLock& GetLock() { return m_lock; }
    // [any] never blocks. Counts the changes of the vector (insert, set, remove, load), each made
    // under the write lock: a reader holding the read lock tells by it whether what it derived
    // from the vector (a position in it, which instances lie ahead) still holds.
    ULONG GetChangeCount() const { return m_ulChanges.load(std::memory_order_acquire); }

    // True when a sorts before b in the timeline order.
    static BOOL SortsBefore(const CPatternInstance& a, const CPatternInstance& b);

    // IJovPersist
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

private:
    void* m_pReserved = nullptr;
    LONG m_lActiveInstanceId = -1;
    ITimelineOwner* m_pOwner;   // borrowed
    CSpinRWLock m_lock;
    std::atomic<ULONG> m_ulChanges{0};
};
