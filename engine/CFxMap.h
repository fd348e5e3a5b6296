#pragma once

// CFxMap: the set of wrappers a plug-in chain owns (W: the chain's wrapper class), as an
// undo-aware map from wrapper to wrapper. Changes run inside the owner's lock; the chain is told
// after the lock is left (OnMapInsert after an insert, OnMapRemove after a removal), and its
// answer is the result.
// Ownership: the map owns the wrappers that are in it (the chain destroys them), an undo step
// the ones it took out. Threads: [ui].

#include "CCritSecLock.h"
#include "CCritSecPtr.h"
#include "CUndoMap.h"
#include "IChain.h"

// The section of the chain's lock, or null (no lock).
template <typename W>
CRITICAL_SECTION* SectionOf(IChain<W>* pChain)
{
    CCritSecPtr* pLock = pChain->GetLock();
    return pLock != nullptr ? pLock->GetSection() : nullptr;
}

template <typename W>
class CFxMap : public CUndoMap<W*, W*>
{
public:
    explicit CFxMap(IChain<W>* pChain) : m_pChain(pChain) {}

    HRESULT Insert(W* const& key, W* const& value) override
    {
        HRESULT hr;
        {
            CCritSecLock lock(SectionOf(m_pChain));
            hr = CUndoMap<W*, W*>::Insert(key, value);
        }
        return FAILED(hr) ? hr : m_pChain->OnMapInsert(key);
    }
    HRESULT Set(W* const& key, W* const& value) override
    {
        CCritSecLock lock(SectionOf(m_pChain));
        return CUndoMap<W*, W*>::Set(key, value);
    }
    HRESULT Remove(W* const& key) override
    {
        HRESULT hr;
        {
            CCritSecLock lock(SectionOf(m_pChain));
            hr = CUndoMap<W*, W*>::Remove(key);
        }
        return FAILED(hr) ? hr : m_pChain->OnMapRemove(key);
    }

private:
    IChain<W>* m_pChain; // the owner
};
