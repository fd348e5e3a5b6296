#pragma once

#include "Win32.h"

// CUndoContainer: the four keyed operations that undo steps act on. They never record
// anything and never throw; every refusal is an HRESULT.
template <typename K, typename V>
class CUndoContainer
{
public:
    virtual HRESULT Insert(const K& key, const V& value) = 0;
    virtual HRESULT Set(const K& key, const V& value) = 0;
    virtual HRESULT Remove(const K& key) = 0;
    virtual HRESULT Get(const K& key, V* pOut) = 0;

protected:
    ~CUndoContainer() = default;
};
