#pragma once

// CFxMap: the set of effect wrappers an effect chain owns, as an undo-aware map from wrapper to
// wrapper. Changes run inside the owner's lock; the chain is told after the lock is left
// (OnMapInsert after an insert, OnMapRemove after a removal), and its answer is the result.
// Ownership: the map owns the wrappers that are in it (the chain destroys them), an undo step
// the ones it took out. Threads: [ui].

#include "CCritSecLock.h"
#include "CCritSecPtr.h"
#include "CUndoMap.h"
#include "IChain.h"

class CFxWrap;


// The section of the chain's lock, or null (no lock).
inline CRITICAL_SECTION* SectionOf(IChain* pChain)
{
    CCritSecPtr* pLock = pChain->GetLock();
    return pLock != nullptr ? pLock->GetSection() : nullptr;
}

class CFxMap : public CUndoMap<CFxWrap*, CFxWrap*>
{
public:
    explicit CFxMap(IChain* pChain) : m_pChain(pChain) {}

    HRESULT Insert(CFxWrap* const& key, CFxWrap* const& value) override
    {
        HRESULT hr;
        {
            CCritSecLock lock(SectionOf(m_pChain));
            hr = CUndoMap<CFxWrap*, CFxWrap*>::Insert(key, value);
        }
        return FAILED(hr) ? hr : m_pChain->OnMapInsert(key);
    }
    HRESULT Set(CFxWrap* const& key, CFxWrap* const& value) override
    {
        CCritSecLock lock(SectionOf(m_pChain));
        return CUndoMap<CFxWrap*, CFxWrap*>::Set(key, value);
    }
    HRESULT Remove(CFxWrap* const& key) override
    {
        HRESULT hr;
        {
            CCritSecLock lock(SectionOf(m_pChain));
            hr = CUndoMap<CFxWrap*, CFxWrap*>::Remove(key);
        }
        return FAILED(hr) ? hr : m_pChain->OnMapRemove(key);
    }

private:
    IChain* m_pChain; // the owner
};
