/*
 * Supplies the audio Combine with three operations tied together by one piece of state, a
 * heap-allocated map of bypassed instruments. The bypass hands the map out as an opaque pointer,
 * and the unbypass reads it and frees it. Rendering does not touch the map; its exporter and tap
 * live only for the call.
 */
#include "CombineAudioRender.h"

#include "CAudioExporter.h"
#include "CAudioTap.h"
#include "CBypassTracks.h"
#include "CMidiDoc.h"
#include "CTrack.h"
#include "CUnbypassTracks.h"
#include "CombineAudioExport.h"

#include <new>

namespace
{
    // The state handed from bypass to unbypass: what the bypass switched off.
    HRESULT BypassOthers(CMidiDoc* pDocument, CTrack* pSpare, void** ppState)
    {
        if (!ppState)
            return E_POINTER;
        *ppState = nullptr;
        // The caller's state is already null here, so an unbypass that follows this early return
        // gets null and answers S_FALSE.
        if (!pDocument)
            return E_POINTER;
        auto* pMap = new (std::nothrow) BypassedInstruments;
        if (!pMap)
            return E_OUTOFMEMORY;
        // Handed over also after a failure: the unbypass switches back what was switched.
        *ppState = pMap;
        return CBypassTracks(pDocument, 0, pDocument->GetTrackCount() - 1, pSpare, pMap).Apply();
    }

    HRESULT UnbypassOthers(CMidiDoc* pDocument, void* pState)
    {
        auto* pMap = static_cast<BypassedInstruments*>(pState);
        if (!pMap)
            return S_FALSE;
        const HRESULT hr = pDocument ? CUnbypassTracks(pDocument, 0, pDocument->GetTrackCount() - 1, pMap).Apply() : E_POINTER;
        // Freed even when the document is null or the unbypass fails, so a state can be passed in
        // only once.
        delete pMap;
        return hr;
    }

    HRESULT RenderTrack(const CombineAudioRender& render)
    {
        if (!render.pTrack || render.strPath.IsEmpty())
            return E_INVALIDARG;
        IAudioTapHost* pHost = render.pTrack->GetSynthTapHost();
        if (!pHost)
            return E_UNEXPECTED;
        CAudioExporter exporter;
        exporter.SetFileType(0);
        exporter.SetBitDepth(render.nBitDepth);
        exporter.SetSampleRate(render.nSampleRate);
        exporter.SetChannelCount(render.nChannels);
        exporter.SetFilePath(render.strPath);
        exporter.SetRange(render.lStart, render.lEnd);
        exporter.SetTailMs(0);
        exporter.SetCaption(render.strCaption);
        CAudioTap tap;
        HRESULT hr = exporter.AttachConverter(&tap);
        if (FAILED(hr))
            return hr;
        exporter.SetTapHost(pHost);
        return exporter.Begin();
    }
}

void InstallCombineAudioExport()
{
    // Static storage keeps the table valid after this function returns, since only its address is
    // passed on.
    static const CombineAudioExport s_export = {BypassOthers, UnbypassOthers, RenderTrack};
    SetCombineAudioExport(&s_export);
}
