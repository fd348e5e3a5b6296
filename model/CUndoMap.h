#pragma once

#include "CUndoContainer.h"

#include <map>

// CUndoMap: an ordered map whose pairs undo steps insert, set, remove and read by key.
// Ownership: holds its values by value (pointers for maps of owned objects, whose owner
// frees them). Threads: its owner's.
template <typename K, typename V>
class CUndoMap : public CUndoContainer<K, V>, public std::map<K, V>
{
public:
    HRESULT Insert(const K& key, const V& value) override
    {
        try
        {
            if (!this->emplace(key, value).second)
                return E_INVALIDARG;
        }
        catch (...)
        {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    HRESULT Set(const K& key, const V& value) override
    {
        auto it = this->find(key);
        if (it == this->end())
            return E_INVALIDARG;
        it->second = value;
        return S_OK;
    }

    HRESULT Remove(const K& key) override
    {
        auto it = this->find(key);
        if (it == this->end())
            return E_INVALIDARG;
        this->erase(it);
        return S_OK;
    }

    HRESULT Get(const K& key, V* pOut) override
    {
        if (!pOut)
            return E_POINTER;
        auto it = this->find(key);
        if (it == this->end())
            return E_INVALIDARG;
        *pOut = it->second;
        return S_OK;
    }

    virtual ~CUndoMap() = default;
};
