#pragma once

// CFxOrdinalVect: the effect wrappers of a chain in signal order, as an undo-aware vector. Changes
// run inside the owner's lock; the chain is told after an insert (OnVectorInsert) and before a
// removal or replacement (OnVectorRemove, whose failure stops the change).
// Ownership: holds pointers only (the chain's map owns the wrappers). Threads: [ui].

#include "CFxMap.h"
#include "CUndoVector.h"

class CFxOrdinalVect : public CUndoVector<CFxWrap*>
{
public:
    explicit CFxOrdinalVect(IChain* pChain) : m_pChain(pChain) {}

    HRESULT Insert(const int& nIndex, CFxWrap* const& value) override
    {
        HRESULT hr;
        {
            CCritSecLock lock(SectionOf(m_pChain));
            hr = CUndoVector<CFxWrap*>::Insert(nIndex, value);
        }
        return FAILED(hr) ? hr : m_pChain->OnVectorInsert(nIndex);
    }
    HRESULT Set(const int& nIndex, CFxWrap* const& value) override
    {
        HRESULT hr = m_pChain->OnVectorRemove(nIndex);
        if (FAILED(hr))
            return hr;
        CCritSecLock lock(SectionOf(m_pChain));
        return CUndoVector<CFxWrap*>::Set(nIndex, value);
    }
    HRESULT Remove(const int& nIndex) override
    {
        HRESULT hr = m_pChain->OnVectorRemove(nIndex);
        if (FAILED(hr))
            return hr;
        CCritSecLock lock(SectionOf(m_pChain));
        return CUndoVector<CFxWrap*>::Remove(nIndex);
    }
    // Appends without telling the chain (the loader).
    HRESULT AppendQuietly(CFxWrap* pWrap)
    {
        CCritSecLock lock(SectionOf(m_pChain));
        return CUndoVector<CFxWrap*>::Insert(static_cast<int>(size()), pWrap);
    }

private:
    IChain* m_pChain; // the owner
};
