#pragma once

#include "CCollection.h"
#include "Win32.h"

// QlPtrList: a doubly linked list of pointers with head and tail sentinels and a cached
// position, so walks by index cost one step each. Nodes come from a free list of blocks of
// 64 nodes; each thread keeps its own free list, so lists owned by different threads (under
// their owners' locks) never share one. Blocks are never returned.
// Ownership: does not own what it points to. Threads: one at a time per list.
class QlPtrList : public CCollection
{
public:
    struct Node
    {
        Node* pNext;
        Node* pPrev;
        void* pValue;
    };

    QlPtrList();
    ~QlPtrList() override;
    QlPtrList(const QlPtrList&) = delete;
    QlPtrList& operator=(const QlPtrList&) = delete;

    // Inserts before the node at index; -1 or count appends. 1 done, 0 refused.
    int InsertAt(int nIndex, void* p);
    int RemoveAt(int nIndex);
    // Removes the first occurrence; 0 when absent.
    int Remove(void* p);
    // Linear search from *pnPosition, which is advanced; 1 when found.
    int Find(void* p, int* pnPosition);
    // The value at index, or null out of range (which also forgets the cached position).
    void* GetAt(int nIndex);
    // A reference to the value; out of range, a shared empty slot.
    void*& ElementAt(int nIndex);
    int GetCount() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }
    void RemoveAll();

    // Diagnostics: the cached index, -1 when none.
    int GetCachedIndex() const { return m_nCachedIndex; }

private:
    Node* GetNodeAt(int nIndex);
    static Node* AllocNode();
    static void FreeNode(Node* pNode);

    Node m_head;
    Node m_tail;
    int m_nCount = 0;
    Node* m_pCached = nullptr;
    int m_nCachedIndex = -1;
};
