#pragma once

#include "CPersistArchive.h"
#include "CUndoContainer.h"
#include "IJovPersist.h"

#include <map>
#include <memory>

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

    // [ui] Unbinds and deletes every target, without undo.
    void DeleteAll()
    {
        for (auto& [key, pTarget] : m_targets)
        {
            pTarget->Unbind();
            delete pTarget;
        }
        m_targets.clear();
    }

    // [ui] A map's persisted data, version 0 (another: 0x8CA20007): a 32-bit count, then per
    // target its key stored as TStored and the target as a nested object. Loading refuses a
    // count the chunk cannot hold before anything is made (STG_E_DOCFILECORRUPT), makes each
    // target with fnMake(T**), refuses a key that fnValidKey rejects (E_UNEXPECTED), and takes
    // each target in without undo entry (bound). The first failure ends it.
    template <typename TStored, typename FMake, typename FValidKey>
    HRESULT Persist(DWORD dwTag, CPersistArchive* pArchive, FMake fnMake, FValidKey fnValidKey)
    {
        if (!pArchive)
            return E_POINTER;
        if (PersistTagVersion(dwTag) != 0)
            return JOV_E_UNKNOWNVERSION;
        HRESULT hr = S_OK;
        DWORD dwCount = static_cast<DWORD>(m_targets.size());
        PERSIST_IO(dwCount);
        if (pArchive->IsSaving())
        {
            for (const auto& [key, pTarget] : m_targets)
            {
                TStored stored = static_cast<TStored>(key);
                PERSIST_IO(stored);
                hr = pArchive->SerializeObject(pTarget->AsPersistStreamInit());
                if (FAILED(hr))
                    return hr;
            }
            return S_OK;
        }
        // The least an entry takes: its key and an empty chunk.
        if (static_cast<ULONGLONG>(dwCount) * (sizeof(TStored) + 12) > pArchive->GetBytesLeft())
            return STG_E_DOCFILECORRUPT;
        for (DWORD i = 0; i < dwCount; ++i)
        {
            TStored stored = 0;
            PERSIST_IO(stored);
            if (!fnValidKey(stored))
                return E_UNEXPECTED;
            T* pLoaded = nullptr;
            hr = fnMake(&pLoaded);
            if (FAILED(hr))
                return hr;
            std::unique_ptr<T> pTarget(pLoaded);
            hr = pArchive->SerializeObject(pTarget->AsPersistStreamInit());
            if (FAILED(hr))
                return hr;
            hr = Insert(static_cast<K>(stored), pTarget.get());
            if (FAILED(hr))
                return hr;
            pTarget.release();
        }
        return S_OK;
    }

private:
    std::map<K, T*> m_targets;
};
