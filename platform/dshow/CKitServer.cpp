/*
 * Answers a server library's two COM entry points: class objects come from its template table, and
 * unloading is allowed once both the object and lock counts are zero.
 */
#include "CKitServer.h"

#include <new>

CKitServer::CKitServer(const CFactoryTemplate* pTemplates, const int* pcTemplates)
    : m_pTemplates(pTemplates), m_pcTemplates(pcTemplates)
{
}

HRESULT CKitServer::GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return AMovieGetClassObject(m_pTemplates, *m_pcTemplates, rclsid, riid, ppv, this);
}

HRESULT CKitServer::CanUnloadNow() const
{
    return m_cObjects.load() == 0 && m_cLocks.load() == 0 ? S_OK : S_FALSE;
}

void CKitServer::LockServer(BOOL fLock)
{
    if (fLock)
        ++m_cLocks;
    else
        --m_cLocks;
}
