#pragma once

#include "CRewireDevice.h"

// CMvRewireDevice: the ReWire panel device of this program: follows the host's transport,
// position, tempo, loop and meter in the engine and the document, and renders each chunk: the
// main mix into pair 0, aux buses 1 to 4 into pairs 1 to 4 and the instruments, numbered across
// the tracks in their order, into pairs 5 to 63. Every transport change it makes on the host's
// behalf runs with the host's command depth raised, so the engine does not echo it to the host.
// A bus or an instrument reaches its pair through the ReWire tap of its gain/pan: pointed at the
// pair's staging block right before the chunk's render, switched off and copied into the pair
// right after it, all under the document's graph lock, which the streaming thread only tries
// (the tracks, their outputs and the buses change under it). While the lock is busy, or for an
// enabled pair nothing fed in the chunk, the pair's frames of the chunk are silence.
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
    // [device] never blocks; under the document's graph lock. Points the tap of each enabled
    // pair's source at the pair's staging block for the frames.
    static void PointTaps(CMidiDoc* pDocument, const SHostBlock& block, LONG lFrames, SPairStaging& staging);
    // [device] never blocks. Switches the pointed taps off and copies their blocks into their
    // pairs at the offset (written words set); every other enabled pair gets silence there.
    static void CollectTaps(BYTE* pBlock, const SHostBlock& block, LONG lFrames, LONG lOffset, SPairStaging& staging);
};
