/*
 * Do saves the current value before writing the new one; Undo and Redo then just write m_old or
 * m_new.
 */
#pragma once

#include "CUndoContainer.h"
#include "CUndoStep.h"

// CUndoSetStep: replaces the value under a key, keeping the old one.
template <typename K, typename V>
class CUndoSetStep : public CUndoStep
{
public:
    CUndoSetStep(CUndoContainer<K, V>* pContainer, const K& key, const V& newValue)
        : m_pContainer(pContainer), m_key(key), m_new(newValue)
    {
    }
    HRESULT Do() override
    {
        HRESULT hr = m_pContainer->Get(m_key, &m_old);
        if (FAILED(hr))
            return hr;
        return m_pContainer->Set(m_key, m_new);
    }
    HRESULT Undo() override { return m_pContainer->Set(m_key, m_old); }
    HRESULT Redo() override { return m_pContainer->Set(m_key, m_new); }

protected:
    CUndoContainer<K, V>* m_pContainer;
    K m_key;
    V m_new;
    // Filled by Do; an Undo without it would write the value-initialised V, such as 0 for an int.
    V m_old{};
};
