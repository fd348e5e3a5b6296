#pragma once

#include "CUndoContainer.h"

#include <vector>

// CUndoVector: a vector whose elements are keyed by position for undo steps.
// Ownership: holds its elements by value (pointers for containers of owned objects, whose
// owner frees them). Threads: its owner's.
template <typename V>
class CUndoVector : public CUndoContainer<int, V>, public std::vector<V>
{
public:
    using std::vector<V>::vector;

    // Inserts before the position (size appends); E_INVALIDARG outside [0, size].
    HRESULT Insert(const int& nPos, const V& value) override
    {
        if (nPos < 0 || nPos > static_cast<int>(this->size()))
            return E_INVALIDARG;
        try
        {
            this->insert(this->begin() + nPos, value);
        }
        catch (...)
        {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    HRESULT Set(const int& nPos, const V& value) override
    {
        if (nPos < 0 || nPos >= static_cast<int>(this->size()))
            return E_INVALIDARG;
        (*this)[static_cast<size_t>(nPos)] = value;
        return S_OK;
    }

    HRESULT Remove(const int& nPos) override
    {
        if (nPos < 0 || nPos >= static_cast<int>(this->size()))
            return E_INVALIDARG;
        this->erase(this->begin() + nPos);
        return S_OK;
    }

    HRESULT Get(const int& nPos, V* pOut) override
    {
        if (!pOut)
            return E_POINTER;
        if (nPos < 0 || nPos >= static_cast<int>(this->size()))
            return E_INVALIDARG;
        *pOut = (*this)[static_cast<size_t>(nPos)];
        return S_OK;
    }

    virtual ~CUndoVector() = default;
};
