#pragma once

// CBaseAudioMixer: the engine's many-inputs, one-output filter. Each input pin queues what it
// receives; as soon as every connected input holds a sample, the mixer takes one from each,
// lets its subclass combine them (Mix) into one output sample and delivers it downstream, on
// the thread that delivered the last missing input. Inputs are added by GetFreeInputPin and
// never removed (only disconnected and reused). Pins: inputs 0..N-1, then the output (N).
// Ownership: COM-counted; owns its pins; the graph and the renderer are borrowed.
// Threads: Receive and the mix [audio] never block: the mixer's lock is only tried there (state
//   changes and connections run under the document's graph lock, which the render pass tries,
//   so the try never meets them); the rest [ui][engine] may block.
// Locks: m_csMixer is the filter lock and the lock of every pin; it guards the FIFOs, the flags
//   and the pin list. Render-path rules: see engine/README.md.

#include "DShow.h"

#include <atomic>
#include <vector>

class CAudioMixerIPin;
class CAudioMixerOPin;
class CAudioRenderer;
class CDxFilterGraph;

class CBaseAudioMixer : public CBaseFilter
{
public:
    ~CBaseAudioMixer() override;

    // CBaseFilter
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    // [ui][engine] may block. Stop releases every queued sample; Pause from stopped starts
    // streaming (discontinuity pending, end of stream not delivered).
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME tStart) override;

    // [ui][engine] may block. Appends an input pin named "<first 10 of name>_IPin<index>"
    // (borrowed). E_OUTOFMEMORY, or the pin's construction error.
    HRESULT AddInputPin(LPCWSTR pszName, CAudioMixerIPin** ppPin);
    // [ui][engine] may block. The first unconnected input, else a new one named from "MainMixIn"
    // (borrowed); null on failure.
    CAudioMixerIPin* GetFreeInputPin();
    int CountConnectedInputs();
    BOOL HasConnectedInput();
    HRESULT MarkDiscontinuity();

    // The mixer's own operations, in slot order.
    // S_OK when every connected input and the output carry a media type with a major type.
    virtual HRESULT CheckConnectionsTyped();
    // 1 when pin n (input or output) is unconnected, 0 when connected; E_INVALIDARG.
    virtual HRESULT IsPinFree(int n);
    // [audio] Combines the head samples of the connected inputs into *ppOut (AddRef'd; null
    // with S_OK when no input is connected).
    virtual HRESULT Mix(IMediaSample** ppOut) = 0;
    virtual HRESULT CheckInputType(int nIndex, const CMediaType* pmt) = 0;
    virtual HRESULT CheckOutputType(const CMediaType* pmt) = 0;
    // [audio] S_FALSE while a connected input waits for its sample, else Mix's answer.
    virtual HRESULT GetMixedSample(IMediaSample** ppOut);
    virtual HRESULT OnStartStreaming();
    virtual HRESULT FlushInputsLocked();
    // [audio] Mixes and delivers while every connected input holds a sample.
    virtual HRESULT ProcessInputs();
    virtual HRESULT CheckInputTypeAt(int nIndex, const CMediaType* pmt);
    virtual HRESULT CheckOutputTypeAndPeer(const CMediaType* pmt);
    virtual HRESULT OnOutputTypeSet(const CMediaType* pmt);
    virtual HRESULT OnBeginFlush();
    virtual HRESULT OnEndFlush();
    virtual HRESULT FlushInputs();
    // The first input that ends after streaming started delivers end of stream downstream.
    virtual HRESULT InputEnded();
    virtual HRESULT DecideOutputBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps);

    CDxFilterGraph* GetGraph() const { return m_pGraph; }
    CCritSec* GetMixerLock() { return &m_csMixer; }
    int GetInputCount() const { return static_cast<int>(m_inputs.size()); }
    CAudioMixerIPin* GetInput(int n) const;
    CAudioMixerOPin* GetOutput() const { return m_pOutput; }
    BOOL IsPinOfThisMixer(IPin* pPin);

protected:
    CBaseAudioMixer(LPCTSTR pName, CDxFilterGraph* pGraph, CAudioRenderer* pRenderer, REFCLSID clsid, HRESULT* phr);

    // [audio] Pops one sample from every input (an empty one is skipped).
    void PopInputs();

    CCritSec m_csMixer;
    CDxFilterGraph* m_pGraph;                 // borrowed
    CAudioRenderer* m_pRenderer;              // borrowed; kept for its owner
    std::vector<CAudioMixerIPin*> m_inputs;   // owned; guarded by m_csMixer
    CAudioMixerOPin* m_pOutput = nullptr;     // owned
    BOOL m_bEndOfStreamDelivered = FALSE;     // guarded by m_csMixer
    // Where GetMixedSample looks first: the first input it found waiting (guarded by m_csMixer).
    size_t m_nFirstWaiting = 0;
    // Set by a user-thread discontinuity mark, a start or a flush; taken by the mix.
    std::atomic<BOOL> m_bDiscontinuityPending{TRUE};
    REFERENCE_TIME m_tRunStart = 0;
};
