/*
 * Puts casts around untyped pointer collections so that callers work with their own pointer type.
 * Each template derives from the collection it is given, adds no data and forwards to the base
 * member of the same name. Values are converted with static_cast, while members that return a
 * reference reinterpret the stored slot itself.
 */
#pragma once

// CTypedPtrArray, CTypedPtrList and CTypedPtrMap: type-safe fronts on the pointer
// collections (CPtrArray, CObArray, CPtrList, CObList and the pointer-valued maps).
// Ownership and threads: those of the collection they wrap; the pointed-to objects are the
// caller's.

#include "CArray.h"
#include "CList.h"
#include "CMap.h"

// TYPE must be a pointer that static_cast can convert to and from the base element type. The casts
// are not checked at run time, so an element of another class added through the base would be
// returned as TYPE unnoticed.
template <class BASE_CLASS, class TYPE>
class CTypedPtrArray : public BASE_CLASS
{
    typedef typename BASE_CLASS::BASE_TYPE BASE_PTR;

public:
    TYPE GetAt(INT_PTR nIndex) const { return static_cast<TYPE>(BASE_CLASS::GetAt(nIndex)); }
    // Returns the slot itself, so assigning to the result changes the array. Reinterpreting does
    // not adjust the address, so a TYPE pointer and its base pointer must have the same value; a
    // class whose base part lies at an offset would break this.
    TYPE& ElementAt(INT_PTR nIndex) { return reinterpret_cast<TYPE&>(BASE_CLASS::ElementAt(nIndex)); }
    void SetAt(INT_PTR nIndex, TYPE ptr) { BASE_CLASS::SetAt(nIndex, ToBase(ptr)); }
    void SetAtGrow(INT_PTR nIndex, TYPE newElement) { BASE_CLASS::SetAtGrow(nIndex, ToBase(newElement)); }
    INT_PTR Add(TYPE newElement) { return BASE_CLASS::Add(ToBase(newElement)); }
    // Taking the same template type keeps arrays of other pointer types from being mixed in.
    INT_PTR Append(const CTypedPtrArray& src) { return BASE_CLASS::Append(src); }
    void Copy(const CTypedPtrArray& src) { BASE_CLASS::Copy(src); }
    void InsertAt(INT_PTR nIndex, TYPE newElement, INT_PTR nCount = 1)
    {
        BASE_CLASS::InsertAt(nIndex, ToBase(newElement), nCount);
    }
    void InsertAt(INT_PTR nStartIndex, CTypedPtrArray* pNewArray) { BASE_CLASS::InsertAt(nStartIndex, pNewArray); }
    TYPE operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    // Chosen on a non-const array, so that a[i] = p works; a const array gets a copy of the
    // pointer instead.
    TYPE& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }
    // Views the whole block of stored pointers as TYPE, under the same equal-address rule as
    // ElementAt.
    TYPE* GetData() { return reinterpret_cast<TYPE*>(BASE_CLASS::GetData()); }
    const TYPE* GetData() const { return reinterpret_cast<const TYPE*>(BASE_CLASS::GetData()); }

private:
    static BASE_PTR ToBase(TYPE p) { return static_cast<BASE_PTR>(p); }
};

// The non-const accessors return the stored slot and the const ones a converted copy, so the
// address rule of CTypedPtrArray::ElementAt applies here too.
template <class BASE_CLASS, class TYPE>
class CTypedPtrList : public BASE_CLASS
{
    typedef typename BASE_CLASS::BASE_TYPE BASE_PTR;

public:
    explicit CTypedPtrList(INT_PTR nBlockSize = 10) : BASE_CLASS(nBlockSize) {}

    TYPE& GetHead() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetHead()); }
    TYPE GetHead() const { return static_cast<TYPE>(BASE_CLASS::GetHead()); }
    TYPE& GetTail() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetTail()); }
    TYPE GetTail() const { return static_cast<TYPE>(BASE_CLASS::GetTail()); }
    TYPE RemoveHead() { return static_cast<TYPE>(BASE_CLASS::RemoveHead()); }
    TYPE RemoveTail() { return static_cast<TYPE>(BASE_CLASS::RemoveTail()); }
    POSITION AddHead(TYPE newElement) { return BASE_CLASS::AddHead(static_cast<BASE_PTR>(newElement)); }
    POSITION AddTail(TYPE newElement) { return BASE_CLASS::AddTail(static_cast<BASE_PTR>(newElement)); }
    void AddHead(CTypedPtrList* pNewList) { BASE_CLASS::AddHead(pNewList); }
    void AddTail(CTypedPtrList* pNewList) { BASE_CLASS::AddTail(pNewList); }
    // The reference is to the element's slot, so an element can be replaced while walking the
    // list. rPosition is handed to the base by reference and must be a valid position on entry.
    TYPE& GetNext(POSITION& rPosition) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetNext(rPosition)); }
    TYPE GetNext(POSITION& rPosition) const { return static_cast<TYPE>(BASE_CLASS::GetNext(rPosition)); }
    TYPE& GetPrev(POSITION& rPosition) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetPrev(rPosition)); }
    TYPE GetPrev(POSITION& rPosition) const { return static_cast<TYPE>(BASE_CLASS::GetPrev(rPosition)); }
    TYPE& GetAt(POSITION position) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetAt(position)); }
    TYPE GetAt(POSITION position) const { return static_cast<TYPE>(BASE_CLASS::GetAt(position)); }
    void SetAt(POSITION pos, TYPE newElement) { BASE_CLASS::SetAt(pos, static_cast<BASE_PTR>(newElement)); }
    POSITION InsertBefore(POSITION position, TYPE newElement)
    {
        return BASE_CLASS::InsertBefore(position, static_cast<BASE_PTR>(newElement));
    }
    POSITION InsertAfter(POSITION position, TYPE newElement)
    {
        return BASE_CLASS::InsertAfter(position, static_cast<BASE_PTR>(newElement));
    }
    POSITION Find(TYPE searchValue, POSITION startAfter = nullptr) const
    {
        return BASE_CLASS::Find(static_cast<BASE_PTR>(searchValue), startAfter);
    }
};

// Only the mapped value is sure to be a pointer cast; keys pass in as the base's own key types.
template <class BASE_CLASS, class KEY, class VALUE>
class CTypedPtrMap : public BASE_CLASS
{
    typedef typename BASE_CLASS::BASE_ARG_KEY BASE_ARG_KEY;
    typedef typename BASE_CLASS::BASE_KEY BASE_KEY;
    typedef typename BASE_CLASS::BASE_VALUE BASE_VALUE;

public:
    BOOL Lookup(BASE_ARG_KEY key, VALUE& rValue) const
    {
        // The base needs a BASE_VALUE to write to, and a VALUE variable cannot bind to that
        // reference, so the result passes through a local.
        BASE_VALUE value{};
        if (!BASE_CLASS::Lookup(key, value))
            return FALSE;  // rValue untouched
        rValue = static_cast<VALUE>(value);
        return TRUE;
    }
    // Gives the stored value slot as a VALUE reference, so it can stand on the left of an
    // assignment. This needs the same equal addresses as the array's ElementAt.
    VALUE& operator[](BASE_ARG_KEY key) { return reinterpret_cast<VALUE&>(BASE_CLASS::operator[](key)); }
    void SetAt(KEY key, VALUE newValue) { BASE_CLASS::SetAt(key, static_cast<BASE_VALUE>(newValue)); }
    BOOL RemoveKey(KEY key) { return BASE_CLASS::RemoveKey(key); }
    void GetNextAssoc(POSITION& rPosition, KEY& rKey, VALUE& rValue) const
    {
        // Key and value both pass through locals of the base types and are converted afterwards,
        // so KEY must be convertible from BASE_KEY by static_cast.
        BASE_KEY key{};
        BASE_VALUE value{};
        BASE_CLASS::GetNextAssoc(rPosition, key, value);
        rKey = static_cast<KEY>(key);
        rValue = static_cast<VALUE>(value);
    }
};
