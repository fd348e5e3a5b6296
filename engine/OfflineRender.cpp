#include "OfflineRender.h"

namespace
{
    PFN_RENDER_OFFLINE g_pfnRender = nullptr;  // [ui] only
}

HRESULT RenderOffline(IAudioExporter* pSink)
{
    if (!pSink)
        return E_POINTER;
    return g_pfnRender ? g_pfnRender(pSink) : E_NOTIMPL;
}

PFN_RENDER_OFFLINE SetOfflineRenderer(PFN_RENDER_OFFLINE pfnRender)
{
    PFN_RENDER_OFFLINE pfnOld = g_pfnRender;
    g_pfnRender = pfnRender;
    return pfnOld;
}
