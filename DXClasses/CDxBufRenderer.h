#pragma once

// CDxBufRenderer: the end of the graph ("Render" on the main bus). One input pin ("In");
// holds the last non-silent buffer it received until the audio renderer copies it out. A
// silent buffer (its fill still pending) is not held, but kept aside: the mix was silence for
// its frames, and the audio renderer writes them as such.
// Ownership: COM-counted; owns its pin; holds the held and the silent sample with one reference.
// Threads: Receive, HoldSample, HoldSilence, the getters and TakeSample [audio] never block (no lock);
// the rebuild also takes the sample while the render pass stays out.

#include "DShow.h"

class CDxBufRendererInputPin;

// {D8B2A4C3-D817-489E-A6B0-E4AE8BDBF2B2}
DEFINE_GUID(CLSID_DxBufRenderer, 0xD8B2A4C3, 0xD817, 0x489E, 0xA6, 0xB0, 0xE4, 0xAE, 0x8B, 0xDB, 0xF2, 0xB2);

class CDxBufRenderer : public CBaseFilter
{
public:
    CDxBufRenderer(LPUNKNOWN pUnk, HRESULT* phr);
    ~CDxBufRenderer() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    CDxBufRendererInputPin* GetInputPin() const { return m_pPin; }

    // [audio] never blocks. Holds the sample (or nothing) in place of the earlier one.
    void HoldSample(IMediaSample* pSample);
    // [audio] The held sample's data and its frame count; E_FAIL without one.
    HRESULT GetHeldSample(BYTE** ppData, LONG* plFrames);
    BOOL HasSample() const { return m_pHeld != nullptr; }
    // [audio] never blocks. A silent buffer arrived: nothing is held, the buffer is kept aside.
    void HoldSilence(IMediaSample* pSample);
    // [audio] The silent buffer's data, its silence written now, and its frame count; E_FAIL
    // without one.
    HRESULT GetSilentSample(BYTE** ppData, LONG* plFrames);
    BOOL HasSilence() const { return m_pSilent != nullptr; }
    // Releases the held sample and the silent one: TRUE when there was none, FALSE when one
    // was dropped.
    BOOL TakeSample();

    // The input connection's format.
    WAVEFORMATEX& Format() { return m_wfx; }

private:
    CCritSec m_csFilter;
    WAVEFORMATEX m_wfx{};
    IMediaSample* m_pHeld = nullptr;         // one reference; render thread
    IMediaSample* m_pSilent = nullptr;       // one reference; render thread; only without m_pHeld
    CDxBufRendererInputPin* m_pPin = nullptr; // owned
};
