/*
 * Links nodes between two sentinels held inside the list object, so linking and unlinking need no
 * special case at either end. GetNodeAt turns an index into a node and leaves it as the cached
 * position; reading, searching, removing and inserting before an existing node go through it, and
 * the last two correct the cache afterwards. Nodes are taken from and given back to the free list
 * of the calling thread, which is refilled a block at a time.
 */
#include "QlPtrList.h"

#include <mutex>
#include <new>
#include <vector>

namespace
{
    const int kNodesPerBlock = 64;

    // This thread's free nodes.
    thread_local QlPtrList::Node* t_pFree = nullptr;
    // Every block ever allocated, so that the blocks stay reachable after their thread ended.
    std::mutex g_blockLock;
    std::vector<void*>* g_pBlocks = nullptr;

    // The shared empty slot handed out by ElementAt out of range.
    thread_local void* t_pEmptySlot = nullptr;
}

QlPtrList::Node* QlPtrList::AllocNode()
{
    if (!t_pFree)
    {
        Node* pBlock = static_cast<Node*>(::operator new(sizeof(Node) * kNodesPerBlock, std::nothrow));
        if (!pBlock)
            return nullptr;
        try
        {
            // Only the shared block table needs the lock; the free list belongs to this thread.
            std::lock_guard<std::mutex> guard(g_blockLock);
            if (!g_pBlocks)
                g_pBlocks = new std::vector<void*>;
            g_pBlocks->push_back(pBlock);
        }
        catch (...)
        {
            ::operator delete(pBlock);
            // A block that cannot be recorded is given back and the free list stays empty, so the
            // insertion is refused.
            return nullptr;
        }
        for (int i = 0; i < kNodesPerBlock; ++i)
        {
            pBlock[i].pNext = i + 1 < kNodesPerBlock ? &pBlock[i + 1] : nullptr;
            pBlock[i].pPrev = nullptr;
            pBlock[i].pValue = nullptr;
        }
        t_pFree = pBlock;
    }
    Node* pNode = t_pFree;
    t_pFree = pNode->pNext;
    return pNode;
}

// The node joins the free list of the thread that frees it, whichever thread allocated it.
void QlPtrList::FreeNode(Node* pNode)
{
    pNode->pValue = nullptr;
    pNode->pPrev = nullptr;
    pNode->pNext = t_pFree;
    t_pFree = pNode;
}

QlPtrList::QlPtrList()
{
    m_head.pNext = &m_tail;
    m_head.pPrev = nullptr;
    m_head.pValue = nullptr;
    m_tail.pNext = nullptr;
    m_tail.pPrev = &m_head;
    m_tail.pValue = nullptr;
}

QlPtrList::~QlPtrList()
{
    RemoveAll();
}

QlPtrList::Node* QlPtrList::GetNodeAt(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_nCount)
    {
        m_pCached = nullptr;
        m_nCachedIndex = -1;
        return nullptr;
    }
    Node* pNode = nullptr;
    // With index 5 cached, 4, 5 and 6 are reached in at most one step, while 8 is walked to from
    // the first node in eight. The range check above keeps a neighbour from being a sentinel.
    if (m_pCached && nIndex == m_nCachedIndex)
        pNode = m_pCached;
    else if (m_pCached && nIndex == m_nCachedIndex + 1)
        pNode = m_pCached->pNext;
    else if (m_pCached && nIndex == m_nCachedIndex - 1)
        pNode = m_pCached->pPrev;
    else
    {
        pNode = m_head.pNext;
        for (int i = 0; i < nIndex; ++i)
            pNode = pNode->pNext;
    }
    m_pCached = pNode;
    m_nCachedIndex = nIndex;
    return pNode;
}

int QlPtrList::InsertAt(int nIndex, void* p)
{
    if (nIndex == -1)
        nIndex = m_nCount;
    if (nIndex < 0 || nIndex > m_nCount)
        return 0;
    Node* pBefore = nIndex == m_nCount ? &m_tail : GetNodeAt(nIndex);
    Node* pNode = AllocNode();
    if (!pNode)
        return 0;
    pNode->pValue = p;
    pNode->pNext = pBefore;
    pNode->pPrev = pBefore->pPrev;
    pBefore->pPrev->pNext = pNode;
    pBefore->pPrev = pNode;
    ++m_nCount;
    // The cached node stays the same but moves up one index: inserting at 2 caches node 2 through
    // GetNodeAt, and that node is number 3 afterwards.
    if (m_pCached && nIndex <= m_nCachedIndex)
        ++m_nCachedIndex;
    return 1;
}

int QlPtrList::RemoveAt(int nIndex)
{
    Node* pNode = GetNodeAt(nIndex);
    if (!pNode)
        return 0;
    // The cache now names pNode: move it to the following node (same index).
    if (pNode->pNext == &m_tail)
    {
        m_pCached = nullptr;
        m_nCachedIndex = -1;
    }
    else
    {
        m_pCached = pNode->pNext;
    }
    pNode->pPrev->pNext = pNode->pNext;
    pNode->pNext->pPrev = pNode->pPrev;
    --m_nCount;
    FreeNode(pNode);
    return 1;
}

int QlPtrList::Find(void* p, int* pnPosition)
{
    int i = pnPosition && *pnPosition > 0 ? *pnPosition : 0;
    for (; i < m_nCount; ++i)
    {
        if (GetNodeAt(i)->pValue == p)
        {
            if (pnPosition)
                *pnPosition = i;
            return 1;
        }
    }
    if (pnPosition)
        *pnPosition = m_nCount;
    return 0;
}

int QlPtrList::Remove(void* p)
{
    int nPos = 0;
    if (!Find(p, &nPos))
        return 0;
    return RemoveAt(nPos);
}

void* QlPtrList::GetAt(int nIndex)
{
    Node* pNode = GetNodeAt(nIndex);
    return pNode ? pNode->pValue : nullptr;
}

void*& QlPtrList::ElementAt(int nIndex)
{
    Node* pNode = GetNodeAt(nIndex);
    if (!pNode)
    {
        // Cleared on each miss, so that a value written through an earlier out-of-range reference
        // is not read back.
        t_pEmptySlot = nullptr;
        return t_pEmptySlot;
    }
    return pNode->pValue;
}

void QlPtrList::RemoveAll()
{
    Node* pNode = m_head.pNext;
    while (pNode != &m_tail)
    {
        // Read before FreeNode, which reuses pNext to link the node into the free list.
        Node* pNext = pNode->pNext;
        FreeNode(pNode);
        pNode = pNext;
    }
    m_head.pNext = &m_tail;
    m_tail.pPrev = &m_head;
    m_nCount = 0;
    m_pCached = nullptr;
    m_nCachedIndex = -1;
}
