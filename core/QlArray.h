#pragma once

#include "QlPtrArray.h"

// QlArray: a QlPtrArray of T pointers. Does not own what it points to.
template <typename T>
class QlArray : public QlPtrArray
{
public:
    using QlPtrArray::QlPtrArray;
    int InsertAt(int nIndex, T* p) { return QlPtrArray::InsertAt(nIndex, static_cast<void*>(p)); }
    int Add(T* p) { return QlPtrArray::InsertAt(-1, static_cast<void*>(p)); }
    int Find(T* p, int* pnPosition) const { return QlPtrArray::Find(static_cast<void*>(p), pnPosition); }
    int Remove(T* p) { return QlPtrArray::Remove(static_cast<void*>(p)); }
    T* GetAt(int nIndex) const { return static_cast<T*>(QlPtrArray::GetAt(nIndex)); }
    T* operator[](int nIndex) const { return GetAt(nIndex); }
};
