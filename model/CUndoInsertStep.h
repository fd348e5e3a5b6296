#pragma once

#include "CUndoContainer.h"
#include "CUndoStep.h"

// CUndoInsertStep: inserts a value under a key. Ownership: the container outlives the step.
template <typename K, typename V>
class CUndoInsertStep : public CUndoStep
{
public:
    CUndoInsertStep(CUndoContainer<K, V>* pContainer, const K& key, const V& value)
        : m_pContainer(pContainer), m_key(key), m_value(value)
    {
    }
    HRESULT Do() override { return m_pContainer->Insert(m_key, m_value); }
    HRESULT Undo() override { return m_pContainer->Remove(m_key); }
    HRESULT Redo() override { return m_pContainer->Insert(m_key, m_value); }

protected:
    CUndoContainer<K, V>* m_pContainer;
    K m_key;
    V m_value;
};
