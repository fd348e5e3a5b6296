#pragma once

#include "CUndoContainer.h"
#include "CUndoObjectRelease.h"
#include "CUndoStep.h"

// CUndoInsertPtrStep: inserts an object under a key. While the insert is undone the step
// owns the object and destroys it when it is deleted. It takes the object only after the
// container has let it go (a refused Remove leaves it with the container).
template <typename K, typename T>
class CUndoInsertPtrStep : public CUndoStep
{
public:
    CUndoInsertPtrStep(CUndoContainer<K, T*>* pContainer, const K& key, T* pObject)
        : m_pContainer(pContainer), m_key(key), m_pObject(pObject)
    {
    }
    ~CUndoInsertPtrStep() override
    {
        if (m_bOwns && m_pObject)
            CUndoObjectRelease<T>::Release(m_pObject);
    }
    HRESULT Do() override { return m_pContainer->Insert(m_key, m_pObject); }
    HRESULT Undo() override
    {
        HRESULT hr = m_pContainer->Remove(m_key);
        if (SUCCEEDED(hr))
            m_bOwns = true;
        return hr;
    }
    HRESULT Redo() override
    {
        HRESULT hr = m_pContainer->Insert(m_key, m_pObject);
        if (SUCCEEDED(hr))
            m_bOwns = false;
        return hr;
    }
    bool OwnsObject() const { return m_bOwns; }

protected:
    CUndoContainer<K, T*>* m_pContainer;
    K m_key;
    T* m_pObject;
    bool m_bOwns = false;
};
