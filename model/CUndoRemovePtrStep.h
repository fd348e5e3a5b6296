#pragma once

#include "CUndoContainer.h"
#include "CUndoObjectRelease.h"
#include "CUndoStep.h"

// CUndoRemovePtrStep: removes the object under a key. While the remove is done the step owns
// the object and destroys it when it is deleted. It takes the object only after the container
// has let it go, and gives it up only after the container took it back.
template <typename K, typename T>
class CUndoRemovePtrStep : public CUndoStep
{
public:
    CUndoRemovePtrStep(CUndoContainer<K, T*>* pContainer, const K& key) : m_pContainer(pContainer), m_key(key) {}
    ~CUndoRemovePtrStep() override
    {
        if (m_bOwns && m_pObject)
            CUndoObjectRelease<T>::Release(m_pObject);
    }
    HRESULT Do() override
    {
        HRESULT hr = m_pContainer->Get(m_key, &m_pObject);
        if (FAILED(hr))
            return hr;
        hr = m_pContainer->Remove(m_key);
        if (SUCCEEDED(hr))
            m_bOwns = true;
        return hr;
    }
    HRESULT Undo() override
    {
        HRESULT hr = m_pContainer->Insert(m_key, m_pObject);
        if (SUCCEEDED(hr))
            m_bOwns = false;
        return hr;
    }
    HRESULT Redo() override
    {
        HRESULT hr = m_pContainer->Remove(m_key);
        if (SUCCEEDED(hr))
            m_bOwns = true;
        return hr;
    }
    bool OwnsObject() const { return m_bOwns; }
    T* GetObject() const { return m_pObject; }

protected:
    CUndoContainer<K, T*>* m_pContainer;
    K m_key;
    T* m_pObject = nullptr;
    bool m_bOwns = false;
};
