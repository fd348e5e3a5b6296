#pragma once

#include "CRewireDevice.h"

// CMvRewireDevice: the ReWire panel device of this program: follows the host's transport,
// position, tempo, loop and meter in the engine and the document, and renders the main mix into
// the block's pair 0 for each chunk. Every transport change it makes on the host's behalf runs
// with the host's command depth raised, so the engine does not echo it to the host.
// The aux buses' and the synths' pairs wait for their ReWire taps to be reachable from the
// document: until then they are left unwritten (their written words stay clear).
// Ownership: made by the engine through the device creator (panel mode only).
// Threads: as CRewireDevice; ApplyHostState and RenderChunk on the streaming thread.
class CMvRewireDevice : public CRewireDevice
{
public:
    CMvRewireDevice(IAudioTransport* pTransport, CAppConfig* pConfig) : CRewireDevice(pTransport, pConfig) {}
    ~CMvRewireDevice() override;

    BOOL IsInputSelected() override { return TRUE; }

    HRESULT ApplyHostState(CMidiDoc* pDocument, const SHostBlock& block) override;
    HRESULT RenderChunk(CMidiDoc* pDocument, BYTE* pBlock, const SHostBlock& block, LONG lFrames, LONG lOffset) override;
    CMidiDoc* GetDocument() override;
    UINT GetDeviceNameId() override;

private:
    // Sets the live tempo at the tick (beats per minute x 100) when it differs or when forced.
    static void SetTempo(CMidiDoc* pDocument, LONG lTick, LONG lTempo, bool bForced);
};
