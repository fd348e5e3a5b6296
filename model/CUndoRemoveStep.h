/*
 * Do copies the value out through the container's Get and then removes it; Undo inserts that copy
 * again.
 */
#pragma once

#include "CUndoContainer.h"
#include "CUndoStep.h"

// CUndoRemoveStep: removes the value under a key, keeping a copy to put back.
template <typename K, typename V>
class CUndoRemoveStep : public CUndoStep
{
public:
    CUndoRemoveStep(CUndoContainer<K, V>* pContainer, const K& key) : m_pContainer(pContainer), m_key(key) {}
    HRESULT Do() override
    {
        HRESULT hr = m_pContainer->Get(m_key, &m_saved);
        if (FAILED(hr))
            return hr;
        return m_pContainer->Remove(m_key);
    }
    HRESULT Undo() override { return m_pContainer->Insert(m_key, m_saved); }
    // Does not read the value again, so a later Undo still inserts what Do saved.
    HRESULT Redo() override { return m_pContainer->Remove(m_key); }

protected:
    CUndoContainer<K, V>* m_pContainer;
    K m_key;
    V m_saved{};
};
