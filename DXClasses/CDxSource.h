#pragma once

// CDxSource: the source filter base. One output pin ("Plug-in src") that draws a buffer from
// the engine allocator per device buffer, lets the subclass fill it and delivers it
// downstream, where every filter processes it inside the call.
// Ownership: COM-counted; owns its pin; keeps one reference on its allocator; the graph
// manager is borrowed. Threads: ProduceBuffer [audio] never blocks (pin lock uncontended:
// only the render thread delivers); the rest [ui][engine]. Render-path rules: see
// engine/README.md.

#include "DShow.h"

class CDxFilterGraph;
class CDxSourceStream;

// {D8B2A4C4-D817-489E-A6B0-E4AE8BDBF5B3}
DEFINE_GUID(CLSID_DxSource, 0xD8B2A4C4, 0xD817, 0x489E, 0xA6, 0xB0, 0xE4, 0xAE, 0x8B, 0xDB, 0xF5, 0xB3);

class CDxSource : public CBaseFilter
{
public:
    // The output pin gets the wave format (32-bit float only, else *phr = E_INVALIDARG);
    // E_OUTOFMEMORY when the pin cannot be made.
    CDxSource(LPUNKNOWN pUnk, HRESULT* phr, const WAVEFORMATEX* pwfx, CDxFilterGraph* pGraph,
              LPCTSTR pName = u"CDxSource", REFCLSID clsid = CLSID_DxSource);
    ~CDxSource() override;

    // A plain source with the graph's float stereo format and source allocator (AddRef'd).
    static HRESULT Create(CDxFilterGraph* pGraph, CDxSource** ppSource);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    // [audio] never blocks. Masks floating-point exceptions, then delivers one buffer of
    // frames at start time (100-ns units) from data (interleaved stereo floats, or null).
    virtual HRESULT ProduceBuffer(REFERENCE_TIME tStart, const float* pData, LONG lFrames, BOOL bDiscontinuity);
    // 0 silence, 1 left to both, 2 right to both, 3 copy.
    virtual int GetCopyMode() { return 0; }
    // Writes or completes the sample before delivery. The plain source has nothing to add.
    virtual HRESULT FillSample(IMediaSample* pSample);

    // Keeps an engine allocator (S_OK); refuses any other with S_FALSE.
    HRESULT SetAllocator(IMemAllocator* pAllocator);
    HRESULT GetAllocator(IMemAllocator** ppAllocator);
    BOOL IsConnected();
    // Gives the pin the graph's current float stereo format without reconnecting.
    HRESULT ApplyGraphFormat();
    CDxFilterGraph* GetGraph() const { return m_pGraph; }

protected:
    CCritSec m_csFilter;
    CDxSourceStream* m_pStream = nullptr;   // owned
    IMemAllocator* m_pAllocator = nullptr;  // one reference
    CDxFilterGraph* m_pGraph;               // borrowed
};
