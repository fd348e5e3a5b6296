#pragma once

#include "CPtrSet.h"

// CSet: a CPtrSet of T pointers in address order. Does not own what it points to.
template <typename T>
class CSet : public CPtrSet
{
public:
    using CPtrSet::CPtrSet;
    int Add(T* p, int bFailIfPresent = 0) { return CPtrSet::Add(static_cast<void*>(p), bFailIfPresent); }
    int Remove(T* p) { return CPtrSet::Remove(static_cast<void*>(p)); }
    int FindIndex(T* p) const { return CPtrSet::FindIndex(static_cast<void*>(p)); }
    BOOL Contains(T* p) const { return CPtrSet::Contains(static_cast<void*>(p)); }
    T* GetAt(int nIndex) const { return static_cast<T*>(CPtrSet::GetAt(nIndex)); }
};
