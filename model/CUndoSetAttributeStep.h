#pragma once

#include "CUndoContainer.h"
#include "CUndoStep.h"

// CUndoSetAttributeStep: changes one attribute of an element that a container holds by
// pointer. The element is looked up by key on every call, so the step stays valid when the
// element object was replaced under the same key. Subclasses say how to read and write the
// attribute. A step may also record a change that was made before it (its old value given): its
// Do then only finds the element and leaves the attribute as it stands.
template <typename K, typename T, typename V>
class CUndoSetAttributeStep : public CUndoStep
{
public:
    CUndoSetAttributeStep(CUndoContainer<K, T*>* pContainer, const K& key, const V& newValue)
        : m_pContainer(pContainer), m_new(newValue), m_key(key)
    {
    }
    // A change from oldValue to newValue already made.
    CUndoSetAttributeStep(CUndoContainer<K, T*>* pContainer, const K& key, const V& oldValue, const V& newValue)
        : m_pContainer(pContainer), m_new(newValue), m_old(oldValue), m_key(key), m_bMade(true)
    {
    }
    HRESULT Do() override
    {
        HRESULT hr = m_pContainer->Get(m_key, &m_pElement);
        if (FAILED(hr) || m_bMade)
            return hr;
        hr = GetAttribute(m_pElement, &m_old);
        if (FAILED(hr))
            return hr;
        return SetAttribute(m_pElement, m_new);
    }
    HRESULT Undo() override
    {
        HRESULT hr = m_pContainer->Get(m_key, &m_pElement);
        if (FAILED(hr))
            return hr;
        return SetAttribute(m_pElement, m_old);
    }
    HRESULT Redo() override
    {
        HRESULT hr = m_pContainer->Get(m_key, &m_pElement);
        if (FAILED(hr))
            return hr;
        return SetAttribute(m_pElement, m_new);
    }
    virtual HRESULT SetAttribute(T* pElement, const V& value) = 0;
    virtual HRESULT GetAttribute(T* pElement, V* pOut) = 0;

protected:
    CUndoContainer<K, T*>* m_pContainer;
    V m_new;
    V m_old{};
    K m_key;
    T* m_pElement = nullptr;
    bool m_bMade = false;   // the change was made before the step was recorded
};
