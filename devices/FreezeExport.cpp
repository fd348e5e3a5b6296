/*
 * Renders one branch to a wave file by setting up a local exporter from the request, attaching a
 * tap, bypassing the other tracks' instruments, running Begin and then undoing the bypass.
 */
#include "FreezeExport.h"

#include "CAudioExporter.h"
#include "CAudioTap.h"
#include "CBypassTracks.h"
#include "CMidiDoc.h"
#include "CUnbypassTracks.h"

HRESULT RenderFreezeExport(const FreezeRenderRequest& request, FreezeRenderResult* pResult)
{
    if (!request.pDocument || !request.pBranch || !request.pTapHost || !request.pszPath || !pResult)
        return E_POINTER;
    CAudioExporter exporter;
    exporter.SetSampleRate(request.nSampleRate);
    exporter.SetBitDepth(request.nBitDepth);
    exporter.SetChannelCount(request.nChannels);
    if (request.pszCaption)
        exporter.SetCaption(request.pszCaption);
    exporter.SetRange(request.lStart, request.lEnd);
    exporter.SetTailMs(request.lTailMs);
    exporter.SetFileType(0);
    exporter.SetFilePath(request.pszPath);
    CAudioTap tap;
    HRESULT hr = exporter.AttachConverter(&tap);
    exporter.SetTapHost(request.pTapHost);

    // The other instruments fall silent for the render; exactly those come back.
    BypassedInstruments switched;
    // The index is inclusive: 8 tracks give the range 0 to 7.
    const int nLast = request.pDocument->GetTrackCount() - 1;
    CBypassTracks bypass(request.pDocument, 0, nLast, request.pBranch, &switched);
    CUnbypassTracks unbypass(request.pDocument, 0, nLast, &switched);
    if (SUCCEEDED(hr))
        hr = bypass.Apply();
    if (SUCCEEDED(hr))
        hr = exporter.Begin();
    if (SUCCEEDED(hr))
    {
        pResult->llStartSample = exporter.GetStartSample();
        pResult->llEndSample = exporter.GetEndSample();
    }
    // This runs after a failed bypass or Begin too, because a bypass that stopped halfway may
    // already have recorded instruments in switched.
    const HRESULT hrBack = unbypass.Apply();
    // A render failure hides one from switching back; hrBack is returned when the render itself
    // succeeded.
    return FAILED(hr) ? hr : hrBack;
}
