#pragma once

#include "CJovPersistObject.h"
#include "CPatternInstanceGroove.h"
#include "CSpinRWLock.h"
#include "CUndoVector.h"

struct ITimelineOwner;

// CGroovePaneList: the groove-matrix cells of a track, ordered by instance id (callers insert
// at FindInsertIndex). Persisted as class 0x6026 (version 0).
// Ownership: owned by its track; holds its cells by value; the owner is borrowed.
// Threads: [ui] edits; the render path ([audio]) only tries the read side of the lock.
// Locks: the spin lock guards the vector; Insert, Set and Remove take its write side
// (re-entrant); it is taken before the lock of any pattern played.
class CGroovePaneList : public CUndoVector<CPatternInstanceGroove>, public CJovPersistObject
{
public:
    static constexpr WORD kClassId = 0x6026;

    explicit CGroovePaneList(ITimelineOwner* pOwner);
    ~CGroovePaneList() override = default;
    CGroovePaneList(const CGroovePaneList&) = delete;
    CGroovePaneList& operator=(const CGroovePaneList&) = delete;

    // [ui] may block (spins). Under the write lock. Insert copies (the owner is not told);
    // Remove first tells the owner (id, trigger key) and keeps the cell when it refuses.
    HRESULT Insert(const int& nIndex, const CPatternInstanceGroove& cell) override;
    HRESULT Set(const int& nIndex, const CPatternInstanceGroove& cell) override;
    HRESULT Remove(const int& nIndex) override;
    // [ui] may block. A copy under the read lock; E_POINTER, E_INVALIDARG for a bad index.
    HRESULT CopyCellAt(int nIndex, CPatternInstanceGroove* pOut);
    // [ui] may block. Where the cell goes in instance-id order (read lock).
    int FindInsertIndex(const CPatternInstanceGroove& cell);

    ITimelineOwner* GetOwner() const { return m_pOwner; }
    // [any] The lock of the vector (the render path calls TryLockRead only).
    CSpinRWLock& GetLock() { return m_lock; }

    // IJovPersist
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

private:
    ITimelineOwner* m_pOwner;   // borrowed
    CSpinRWLock m_lock;
};
