#pragma once

#include "CUndoContainer.h"
#include "CUndoObjectRelease.h"
#include "CUndoStep.h"

// CUndoSetPtrStep: replaces the object under a key. The step owns whichever of the two
// objects is out of the container, and only once the container change succeeded.
template <typename K, typename T>
class CUndoSetPtrStep : public CUndoStep
{
public:
    CUndoSetPtrStep(CUndoContainer<K, T*>* pContainer, const K& key, T* pNew)
        : m_pContainer(pContainer), m_key(key), m_pNew(pNew)
    {
    }
    ~CUndoSetPtrStep() override
    {
        if (m_bOwnsOld && m_pOld)
            CUndoObjectRelease<T>::Release(m_pOld);
        if (m_bOwnsNew && m_pNew)
            CUndoObjectRelease<T>::Release(m_pNew);
    }
    HRESULT Do() override
    {
        HRESULT hr = m_pContainer->Get(m_key, &m_pOld);
        if (FAILED(hr))
            return hr;
        return PutObject(true);
    }
    HRESULT Undo() override { return PutObject(false); }
    HRESULT Redo() override { return PutObject(true); }

protected:
    // Puts the new object (bNew) or the old one under the key; once that succeeded the step
    // owns the other one.
    HRESULT PutObject(bool bNew)
    {
        HRESULT hr = m_pContainer->Set(m_key, bNew ? m_pNew : m_pOld);
        if (SUCCEEDED(hr))
        {
            m_bOwnsOld = bNew;
            m_bOwnsNew = !bNew;
        }
        return hr;
    }

    CUndoContainer<K, T*>* m_pContainer;
    K m_key;
    T* m_pNew;
    T* m_pOld = nullptr;
    bool m_bOwnsOld = false;
    bool m_bOwnsNew = false;
};
