#pragma once

// CFxOrdinalVect: the wrappers of a plug-in chain in processing order, as an undo-aware vector. Changes
// run inside the owner's lock; the chain is told after an insert (OnVectorInsert) and before a
// removal or replacement (OnVectorRemove, whose failure stops the change).
// Ownership: holds pointers only (the chain's map owns the wrappers). Threads: [ui].

#include "CFxMap.h"
#include "CUndoVector.h"

template <typename W>
class CFxOrdinalVect : public CUndoVector<W*>
{
public:
    explicit CFxOrdinalVect(IChain<W>* pChain) : m_pChain(pChain) {}

    HRESULT Insert(const int& nIndex, W* const& value) override
    {
        HRESULT hr;
        {
            CCritSecLock lock(SectionOf(m_pChain));
            hr = CUndoVector<W*>::Insert(nIndex, value);
        }
        return FAILED(hr) ? hr : m_pChain->OnVectorInsert(nIndex);
    }
    HRESULT Set(const int& nIndex, W* const& value) override
    {
        HRESULT hr = m_pChain->OnVectorRemove(nIndex);
        if (FAILED(hr))
            return hr;
        CCritSecLock lock(SectionOf(m_pChain));
        return CUndoVector<W*>::Set(nIndex, value);
    }
    HRESULT Remove(const int& nIndex) override
    {
        HRESULT hr = m_pChain->OnVectorRemove(nIndex);
        if (FAILED(hr))
            return hr;
        CCritSecLock lock(SectionOf(m_pChain));
        return CUndoVector<W*>::Remove(nIndex);
    }
    // Appends without telling the chain (the loader).
    HRESULT AppendQuietly(W* pWrap)
    {
        CCritSecLock lock(SectionOf(m_pChain));
        return CUndoVector<W*>::Insert(static_cast<int>(this->size()), pWrap);
    }
    // Takes back the last quiet append (the loader, when the map refused that wrapper).
    HRESULT RemoveLastQuietly()
    {
        CCritSecLock lock(SectionOf(m_pChain));
        if (this->empty())
            return E_UNEXPECTED;
        return CUndoVector<W*>::Remove(static_cast<int>(this->size()) - 1);
    }

private:
    IChain<W>* m_pChain; // the owner
};
