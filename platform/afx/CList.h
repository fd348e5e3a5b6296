#pragma once

// CList and the typed lists (CPtrList, CObList, CStringList): doubly linked lists walked with
// POSITION, with MFC's members. A POSITION stays valid until its element is removed.
// Ownership: the list owns its nodes (for pointer lists, the pointers only).
// Threads: [any], one thread at a time per list. Adding allocates: never on the audio thread.

#include "AfxDefs.h"
#include "CObject.h"
#include "CString.h"

template <typename TYPE, typename ARG_TYPE = const TYPE&>
class CList : public CObject
{
    struct CNode
    {
        CNode* pNext;
        CNode* pPrev;
        TYPE data;
    };

public:
    typedef TYPE BASE_TYPE;
    typedef ARG_TYPE BASE_ARG_TYPE;

    explicit CList(INT_PTR nBlockSize = 10) { (void)nBlockSize; }
    ~CList() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    TYPE& GetHead() { ASSERT(m_pHead != nullptr); return m_pHead->data; }
    const TYPE& GetHead() const { ASSERT(m_pHead != nullptr); return m_pHead->data; }
    TYPE& GetTail() { ASSERT(m_pTail != nullptr); return m_pTail->data; }
    const TYPE& GetTail() const { ASSERT(m_pTail != nullptr); return m_pTail->data; }

    TYPE RemoveHead()
    {
        ASSERT(m_pHead != nullptr);
        TYPE value(m_pHead->data);
        Unlink(m_pHead);
        return value;
    }
    TYPE RemoveTail()
    {
        ASSERT(m_pTail != nullptr);
        TYPE value(m_pTail->data);
        Unlink(m_pTail);
        return value;
    }

    POSITION AddHead(ARG_TYPE newElement) { return InsertBefore(ToPosition(m_pHead), newElement); }
    POSITION AddTail(ARG_TYPE newElement) { return InsertAfter(ToPosition(m_pTail), newElement); }
    void AddHead(const CList* pNewList)
    {
        ASSERT(pNewList != nullptr);
        if (pNewList == nullptr)
            return;
        CList copy;
        copy.AddTail(pNewList);
        for (CNode* p = copy.m_pTail; p != nullptr; p = p->pPrev)
            AddHead(p->data);
    }
    void AddTail(const CList* pNewList)
    {
        ASSERT(pNewList != nullptr);
        if (pNewList == nullptr)
            return;
        CNode* pLast = pNewList->m_pTail;  // stops at the old tail when adding to itself
        for (CNode* p = pNewList->m_pHead; p != nullptr; p = p->pNext)
        {
            AddTail(p->data);
            if (p == pLast)
                break;
        }
    }

    void RemoveAll()
    {
        CNode* p = m_pHead;
        while (p != nullptr)
        {
            CNode* pNext = p->pNext;
            delete p;
            p = pNext;
        }
        m_pHead = m_pTail = nullptr;
        m_nCount = 0;
    }

    POSITION GetHeadPosition() const { return ToPosition(m_pHead); }
    POSITION GetTailPosition() const { return ToPosition(m_pTail); }
    // Returns the element at rPosition and moves rPosition to the next one (nullptr at the end).
    TYPE& GetNext(POSITION& rPosition)
    {
        CNode* p = FromPosition(rPosition);
        rPosition = ToPosition(p->pNext);
        return p->data;
    }
    const TYPE& GetNext(POSITION& rPosition) const
    {
        CNode* p = FromPosition(rPosition);
        rPosition = ToPosition(p->pNext);
        return p->data;
    }
    TYPE& GetPrev(POSITION& rPosition)
    {
        CNode* p = FromPosition(rPosition);
        rPosition = ToPosition(p->pPrev);
        return p->data;
    }
    const TYPE& GetPrev(POSITION& rPosition) const
    {
        CNode* p = FromPosition(rPosition);
        rPosition = ToPosition(p->pPrev);
        return p->data;
    }
    TYPE& GetAt(POSITION position) { return FromPosition(position)->data; }
    const TYPE& GetAt(POSITION position) const { return FromPosition(position)->data; }
    void SetAt(POSITION pos, ARG_TYPE newElement) { FromPosition(pos)->data = newElement; }
    void RemoveAt(POSITION position) { Unlink(FromPosition(position)); }

    // A null position inserts at the head (InsertBefore) or the tail (InsertAfter).
    POSITION InsertBefore(POSITION position, ARG_TYPE newElement)
    {
        CNode* pOld = static_cast<CNode*>(static_cast<void*>(position));
        return Link(pOld != nullptr ? pOld->pPrev : nullptr, pOld != nullptr ? pOld : m_pHead, newElement);
    }
    POSITION InsertAfter(POSITION position, ARG_TYPE newElement)
    {
        CNode* pOld = static_cast<CNode*>(static_cast<void*>(position));
        return Link(pOld != nullptr ? pOld : m_pTail, pOld != nullptr ? pOld->pNext : nullptr, newElement);
    }

    // The first element equal to searchValue after startAfter (from the head when null).
    POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const
    {
        CNode* p = startAfter == nullptr ? m_pHead : FromPosition(startAfter)->pNext;
        for (; p != nullptr; p = p->pNext)
        {
            if (p->data == searchValue)
                return ToPosition(p);
        }
        return nullptr;
    }
    // The position of the element at nIndex from the head, or nullptr.
    POSITION FindIndex(INT_PTR nIndex) const
    {
        if (nIndex < 0 || nIndex >= m_nCount)
            return nullptr;
        CNode* p = m_pHead;
        while (nIndex-- > 0)
            p = p->pNext;
        return ToPosition(p);
    }

private:
    static POSITION ToPosition(CNode* p) { return static_cast<POSITION>(static_cast<void*>(p)); }
    static CNode* FromPosition(POSITION position)
    {
        ASSERT(position != nullptr && position != BEFORE_START_POSITION);
        return static_cast<CNode*>(static_cast<void*>(position));
    }
    // A new node between pPrev and pNext (neighbours; null at the head or the tail).
    POSITION Link(CNode* pPrev, CNode* pNext, ARG_TYPE newElement)
    {
        CNode* pNew = new CNode{pNext, pPrev, TYPE(newElement)};
        if (pPrev != nullptr)
            pPrev->pNext = pNew;
        else
            m_pHead = pNew;
        if (pNext != nullptr)
            pNext->pPrev = pNew;
        else
            m_pTail = pNew;
        ++m_nCount;
        return ToPosition(pNew);
    }
    void Unlink(CNode* p)
    {
        if (p->pPrev != nullptr)
            p->pPrev->pNext = p->pNext;
        else
            m_pHead = p->pNext;
        if (p->pNext != nullptr)
            p->pNext->pPrev = p->pPrev;
        else
            m_pTail = p->pPrev;
        delete p;
        --m_nCount;
    }

    CNode* m_pHead = nullptr;
    CNode* m_pTail = nullptr;
    INT_PTR m_nCount = 0;
};

class CPtrList : public CList<void*, void*>
{
public:
    explicit CPtrList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
};
class CObList : public CList<CObject*, CObject*>
{
public:
    explicit CObList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
};
class CStringList : public CList<CString, const CString&>
{
public:
    explicit CStringList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
};
