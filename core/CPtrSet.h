#pragma once

#include "QlPtrArray.h"

// CPtrSet: a set of pointers kept in address order (compared as signed pointer-sized
// integers). Results: 1 done, 0 refused. Ownership: does not own what it points to.
class CPtrSet : public CCollection
{
public:
    CPtrSet(int nGrowth = 8, int nInitialCapacity = 0, int bShrink = 0) : m_array(nGrowth, nInitialCapacity, bShrink) {}

    // Inserts in order; a present pointer gives 0 when bFailIfPresent, else 1 (no duplicate).
    int Add(void* p, int bFailIfPresent = 0);
    // 0 when absent.
    int Remove(void* p);
    // The lower bound: p's index when present, else where it would go.
    int FindIndex(void* p) const;
    BOOL Contains(void* p) const;

    int GetCount() const { return m_array.GetCount(); }
    void* GetAt(int nIndex) const { return m_array.GetAt(nIndex); }
    void RemoveAll() { m_array.RemoveAll(); }

private:
    QlPtrArray m_array;
};
