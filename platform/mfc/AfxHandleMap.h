#pragma once

// CAfxHandleMap: the map from a Windows handle (HWND, HDC, HGDIOBJ, HMENU) to the MFC object
// that wraps it. Permanent entries belong to objects that attached their handle; FromHandle
// of an unknown handle makes a temporary wrapper, deleted (without destroying the handle) at
// the next idle time or by DeleteTemp.
// Ownership: the map owns its temporary objects only. Threads: one map per thread, as in
// MFC: an object attached on one thread is temporary on another. No locks.

#include "WinTypes.h"

#include <unordered_map>

template <class TObject, class THandle>
class CAfxHandleMap
{
public:
    // pfnCreate makes a fresh temporary object holding the handle; pfnClear takes the handle
    // away again so the object's destructor leaves it alone.
    typedef TObject* (*PFNCREATE)(THandle);
    typedef void (*PFNCLEAR)(TObject*);

    CAfxHandleMap(PFNCREATE pfnCreate, PFNCLEAR pfnClear) : m_pfnCreate(pfnCreate), m_pfnClear(pfnClear) {}
    ~CAfxHandleMap() { DeleteTemp(); }
    CAfxHandleMap(const CAfxHandleMap&) = delete;
    CAfxHandleMap& operator=(const CAfxHandleMap&) = delete;

    // [ui] never blocks. The permanent or temporary object of h; a new temporary one when
    // h has none; nullptr for a null handle.
    TObject* FromHandle(THandle h)
    {
        if (h == nullptr)
            return nullptr;
        if (TObject* p = LookupPermanent(h))
            return p;
        auto it = m_temporary.find(h);
        if (it != m_temporary.end())
            return it->second;
        TObject* p = m_pfnCreate(h);
        m_temporary.emplace(h, p);
        return p;
    }
    TObject* LookupPermanent(THandle h) const
    {
        auto it = m_permanent.find(h);
        return it == m_permanent.end() ? nullptr : it->second;
    }
    TObject* LookupTemporary(THandle h) const
    {
        auto it = m_temporary.find(h);
        return it == m_temporary.end() ? nullptr : it->second;
    }
    void SetPermanent(THandle h, TObject* p)
    {
        // A temporary wrapper of the same handle gives way to the permanent one.
        auto it = m_temporary.find(h);
        if (it != m_temporary.end())
        {
            TObject* pTemp = it->second;
            m_temporary.erase(it);
            m_pfnClear(pTemp);
            delete pTemp;
        }
        m_permanent[h] = p;
    }
    void RemoveHandle(THandle h) { m_permanent.erase(h); }
    void RemoveTemporary(THandle h) { m_temporary.erase(h); }
    // [ui] never blocks. Deletes every temporary object; their handles stay as they are.
    void DeleteTemp()
    {
        auto temporary = std::move(m_temporary);
        m_temporary.clear();
        for (auto& entry : temporary)
        {
            m_pfnClear(entry.second);
            delete entry.second;
        }
    }

private:
    PFNCREATE m_pfnCreate;
    PFNCLEAR m_pfnClear;
    std::unordered_map<THandle, TObject*> m_permanent;
    std::unordered_map<THandle, TObject*> m_temporary;
};
