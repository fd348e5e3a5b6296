#pragma once

#include "CJovPersistBaseProxy.h"

// CJovPersistBaseObject: persistence by proxy for a class that cannot derive from
// CJovPersistObject. It supplies PersistData and is written and read with Serialize.
// Ownership: owns its embedded proxy. Threads: whoever saves or loads it.
class CJovPersistBaseObject
{
public:
    CJovPersistBaseObject(WORD wVersion, WORD wClassId) : m_proxy(this, wVersion, wClassId) {}
    CJovPersistBaseObject(const CJovPersistBaseObject& other)
        : m_proxy(this, other.m_proxy.GetCurrentVersionValue(), other.m_proxy.GetClassId())
    {
    }
    CJovPersistBaseObject& operator=(const CJovPersistBaseObject&) { return *this; }
    virtual ~CJovPersistBaseObject() = default;

    // Writes or reads the data of one version (see IJovPersist::PersistData).
    virtual HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) = 0;

    // [any] Saves or loads the object through the archive as a nested object.
    HRESULT Serialize(CPersistArchive* pArchive)
    {
        if (!pArchive)
            return E_POINTER;
        return pArchive->SerializeObject(m_proxy.AsPersistStreamInit());
    }

private:
    class CProxy : public CJovPersistBaseProxy
    {
    public:
        CProxy(CJovPersistBaseObject* pOwner, WORD wVersion, WORD wClassId)
            : CJovPersistBaseProxy(pOwner, wVersion, wClassId)
        {
        }
        WORD GetCurrentVersionValue() const { return m_wCurrentVersion; }
    };
    CProxy m_proxy;
};
