/*
 * Hands an offline render to the installed function if there is one, otherwise to the transport,
 * after checking the sink for null before either is reached.
 */
#include "OfflineRender.h"

#include "CTransport.h"

namespace
{
    PFN_RENDER_OFFLINE g_pfnRender = nullptr;  // [ui] only
}

HRESULT RenderOffline(IAudioExporter* pSink)
{
    if (!pSink)
        return E_POINTER;
    if (g_pfnRender)
        return g_pfnRender(pSink);
    CTransport* pTransport = GetTransport();
    return pTransport ? pTransport->RenderOffline(pSink) : E_UNEXPECTED;
}

PFN_RENDER_OFFLINE SetOfflineRenderer(PFN_RENDER_OFFLINE pfnRender)
{
    PFN_RENDER_OFFLINE pfnOld = g_pfnRender;
    g_pfnRender = pfnRender;
    return pfnOld;
}
