#include "CombineAudioExport.h"

namespace
{
    HRESULT NoBypass(CMidiDoc*, CTrack*, void** ppState)
    {
        // The state is nulled even though the call fails, so the caller never holds an unset
        // pointer.
        if (ppState)
            *ppState = nullptr;
        return E_NOTIMPL;
    }
    HRESULT NoUnbypass(CMidiDoc*, void*) { return S_FALSE; }
    HRESULT NoRender(const CombineAudioRender&) { return E_NOTIMPL; }

    const CombineAudioExport kNoCombineExport = {NoBypass, NoUnbypass, NoRender};
    CombineAudioExport g_export = kNoCombineExport;
}

void SetCombineAudioExport(const CombineAudioExport* pExport)
{
    g_export = kNoCombineExport;
    if (!pExport)
        return;
    if (pExport->pfnBypassTracks)
        g_export.pfnBypassTracks = pExport->pfnBypassTracks;
    if (pExport->pfnUnbypassTracks)
        g_export.pfnUnbypassTracks = pExport->pfnUnbypassTracks;
    if (pExport->pfnRender)
        g_export.pfnRender = pExport->pfnRender;
}

const CombineAudioExport& GetCombineAudioExport()
{
    return g_export;
}
