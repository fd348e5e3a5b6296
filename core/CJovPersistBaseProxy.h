#pragma once

#include "CJovPersistObject.h"

class CJovPersistBaseObject;

// CJovPersistBaseProxy: the persistent object that stands in for an owner that cannot derive
// from CJovPersistObject; its PersistData forwards to the owner.
// Ownership: embedded in its owner. Threads: the owner's.
class CJovPersistBaseProxy : public CJovPersistObject
{
public:
    CJovPersistBaseProxy(CJovPersistBaseObject* pOwner, WORD wVersion, WORD wClassId)
        : CJovPersistObject(wVersion, wClassId, nullptr, 0), m_pOwner(pOwner)
    {
    }

    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

private:
    CJovPersistBaseObject* m_pOwner;
};
