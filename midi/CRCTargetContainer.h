#pragma once

#include "CUndoContainer.h"

#include <map>

// CRCTargetContainer: the keyed container of a remote-control map, on which its undo steps act.
// It keeps the router in step: a target that enters is bound, one that leaves is unbound.
// Insert refuses a present key (E_INVALIDARG); Set and Remove refuse an absent one (E_FAIL);
// Get answers E_POINTER for a null out and E_INVALIDARG for an absent key.
// Ownership: owns the targets it holds (deleted with it); a target out of it belongs to the
// undo step that took it. Threads: [ui].
template <typename K, typename T>
class CRCTargetContainer : public CUndoContainer<K, T*>
{
public:
    CRCTargetContainer() = default;
    CRCTargetContainer(const CRCTargetContainer&) = delete;
    CRCTargetContainer& operator=(const CRCTargetContainer&) = delete;
    virtual ~CRCTargetContainer()
    {
        for (auto& [key, pTarget] : m_targets)
            delete pTarget;
    }

    HRESULT Insert(const K& key, T* const& pTarget) override
    {
        if (!pTarget)
            return E_POINTER;
        try
        {
            if (!m_targets.emplace(key, pTarget).second)
                return E_INVALIDARG;
        }
        catch (...)
        {
            return E_OUTOFMEMORY;
        }
        pTarget->Bind();
        return S_OK;
    }

    HRESULT Set(const K& key, T* const& pTarget) override
    {
        if (!pTarget)
            return E_POINTER;
        auto it = m_targets.find(key);
        if (it == m_targets.end())
            return E_FAIL;
        it->second->Unbind();
        it->second = pTarget;
        pTarget->Bind();
        return S_OK;
    }

    HRESULT Remove(const K& key) override
    {
        auto it = m_targets.find(key);
        if (it == m_targets.end())
            return E_FAIL;
        it->second->Unbind();
        m_targets.erase(it);
        return S_OK;
    }

    HRESULT Get(const K& key, T** ppTarget) override
    {
        if (!ppTarget)
            return E_POINTER;
        auto it = m_targets.find(key);
        if (it == m_targets.end())
            return E_INVALIDARG;
        *ppTarget = it->second;
        return S_OK;
    }

    const std::map<K, T*>& GetTargets() const { return m_targets; }

private:
    std::map<K, T*> m_targets;
};
