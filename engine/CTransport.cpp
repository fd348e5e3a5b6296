#include "CTransport.h"

#include <new>

namespace
{
    CTransport* g_pTransport = nullptr;
}

CTransport* GetTransport()
{
    if (!g_pTransport)
        g_pTransport = new (std::nothrow) CTransport();
    return g_pTransport;
}

void DestroyTransport()
{
    delete g_pTransport;
    g_pTransport = nullptr;
}

HRESULT CTransport::SetDocument(CMidiDoc* pDocument)
{
    m_pDocument = pDocument;
    return S_OK;
}

HRESULT CTransport::SetSampleRate(LONG lRate)
{
    if (lRate <= 0)
        return E_INVALIDARG;
    m_lSampleRate = lRate;
    return S_OK;
}

HRESULT CTransport::SetPlayMode(LONG lBits)
{
    m_lPlayMode = lBits;
    return S_OK;
}

HRESULT CTransport::KickDiskReader()
{
    ++m_lKicks;
    return S_OK;
}
