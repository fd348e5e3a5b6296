#pragma once

#include "CCollection.h"
#include "CPtrStorage.h"

// QlPtrArray: a growable array of pointers. Results: 1 done, 0 refused.
// Ownership: does not own what it points to. Threads: its owner's (no lock).
class QlPtrArray : public CCollection
{
public:
    // (growth granule, initial capacity allocated at once, shrink flag)
    QlPtrArray(int nGrowth = 8, int nInitialCapacity = 0, int bShrink = 0);

    // Inserts before index; -1 appends.
    int InsertAt(int nIndex, void* p);
    // Linear search from *pnPosition, which is advanced; 1 when found (*pnPosition = its index).
    int Find(void* p, int* pnPosition) const;
    // Removes the first occurrence; 0 when absent.
    int Remove(void* p);
    // Storage operations.
    // Opens n slots at index (stale until filled). Named apart from InsertAt(index, pointer).
    int InsertSpace(int nIndex, int n) { return m_storage.InsertAt(nIndex, n); }
    int RemoveAt(int nIndex, int n = 1) { return m_storage.RemoveAt(nIndex, n); }
    int SetCount(int n) { return m_storage.SetCount(n); }
    void RemoveAll() { m_storage.SetCount(0); }

    int GetCount() const { return m_storage.GetCount(); }
    int GetCapacity() const { return m_storage.GetCapacity(); }
    void* GetAt(int nIndex) const;
    void SetAt(int nIndex, void* p);
    void** GetData() const { return reinterpret_cast<void**>(m_storage.GetData()); }

private:
    CPtrStorage m_storage;
};
