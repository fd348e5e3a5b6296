/*
 * Passes each version's data callback on to the owner, whose full type is needed here.
 */
#include "CJovPersistBaseProxy.h"

#include "CJovPersistBaseObject.h"

HRESULT CJovPersistBaseProxy::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    return m_pOwner->PersistData(dwTag, pArchive);
}
