#pragma once

#include "CAudioConverter.h"
#include "CCritSecPtr.h"
#include "CQuietGate.h"

#include <memory>

class CDxBufRenderer;
class CMidiDoc;
struct IBufMatcherControl;

// IAudioProperties: the renderer's rate and its count of rendered samples.
struct IAudioProperties
{
    virtual ~IAudioProperties() = default;
    virtual LONG GetSampleRate() = 0;
    virtual LONGLONG GetRenderedSamples() = 0;
};

// CAudioRenderer: the engine's end of the signal chain. It converts the device's captured
// input into float for the graph, pushes each render window through the document's source
// filters, takes the mixed float block that arrives at the main bus's buffer renderer and
// writes it into the device's buffer in the device's format (its CAudioConverter base). It
// keeps the engine's count of rendered samples, on which the render windows and the reference
// clock rest.
// Ownership: owned by the engine object; the document is borrowed.
// Threads: ConvertCapture, PullGraph, RenderSources and the output operations on [audio] under
// the renderer's lock, which the render pass tries; the setters, Restart and the chain
// operations on [ui] or [engine]. Render-path rules: see engine/README.md.
class CAudioRenderer : public IAudioProperties, public CAudioConverter
{
public:
    // The capture buffers hold at most this many stereo frames (350 ms at 96000 Hz is 33600).
    static constexpr LONG kMaxCaptureFrames = 36000;

    CAudioRenderer();
    ~CAudioRenderer() override;
    CAudioRenderer(const CAudioRenderer&) = delete;
    CAudioRenderer& operator=(const CAudioRenderer&) = delete;

    // IAudioProperties
    LONG GetSampleRate() override { return CAudioConverter::GetSampleRate(); }
    // [any] never blocks.
    LONGLONG GetRenderedSamples() override { return __atomic_load_n(&m_llRenderedSamples, __ATOMIC_ACQUIRE); }

    // [ui] [engine] Sets the count and marks the next window discontinuous.
    void SetRenderedSamples(LONGLONG llPosition);
    void SetDocument(CMidiDoc* pDocument) { m_pDocument = pDocument; }
    CMidiDoc* GetDocument() const { return m_pDocument; }
    // The stereo pairs of a capture frame and the pair read; a layout the buffer cannot mean
    // is taken as one pair at offset 0.
    HRESULT SetCaptureChannels(LONG lPairs, LONG lOffset);
    CCritSecPtr& GetLock() { return m_lock; }
    BOOL HasConnectedSource() const { return m_bHasConnectedSource; }

    // [audio] The captured device buffer (or none) as float for the graph: at most
    // kMaxCaptureFrames frames, the selected pair also kept packed for the audio recorder.
    void ConvertCapture(const void* pCapture, LONG lFrames);
    // [audio] Delivers a block already waiting at the main bus; 1 when none was waiting.
    HRESULT PullGraph(void* pBuffer, LONG lFrames, LONG* plTaken, LONG* plWritten, BOOL bDirect);
    // [audio] Renders one window of lFrames through the sources and collects the output.
    HRESULT RenderSources(void* pBuffer, LONG lFrames, LONG* plTaken, LONG* plWritten, LONG lRemaining, BOOL bDirect);
    // [audio] never blocks. A window left out of the graph (the quiet gate allowed it): at most
    // lRemaining frames of silence written, the window taken whole, the count of rendered samples
    // moved on as a rendered window moves it and the next window marked discontinuous.
    HRESULT SkipSources(void* pBuffer, LONG lFrames, LONG* plTaken, LONG* plWritten, LONG lRemaining, BOOL bDirect);
    // [audio] The largest sample magnitude of the last converted capture (0 without one).
    float GetCapturePeak() const { return m_fCapturePeak; }
    // [audio] The largest sample magnitude of the mix the last collected block held (0 for none).
    float GetLastPeak() const { return m_fLastPeak; }
    // [audio] The gate that lets the render pass leave the graph out while nothing can sound.
    CQuietGate& GetQuietGate() { return m_quietGate; }
    // [audio] Drive the main bus's buffer matcher.
    HRESULT PrepareOutput(LONG lFrames, BOOL bReset);
    HRESULT FlushOutput();
    // [audio] The chunk size to the buffer matchers of the chains in use.
    HRESULT SetChainBufferFrames(LONG lChunkFrames, LONG lBufferFrames);
    // [ui] [engine] Marks the next window discontinuous and finds out whether some source is
    // connected; E_FAIL when the renderer's lock is busy.
    HRESULT Restart();
    HRESULT ResetChains();
    // The loop notices: nothing to do.
    HRESULT OnLoopStart(LONGLONG, LONGLONG) { return S_OK; }
    HRESULT OnLoopEnd(LONGLONG) { return S_OK; }

    // [audio] The capture buffers: frames held, interleaved float, and the selected pair packed
    // in the device's integer format.
    LONG GetCaptureFrames() const { return m_lCaptureFrames; }
    const float* GetCaptureFloats() const { return m_pCaptureFloats.get(); }
    const BYTE* GetCaptureSamples() const { return m_pCaptureSamples.get(); }

    // The main bus's buffer renderer and matcher control (borrowed), or null.
    CDxBufRenderer* GetMainBufRenderer() const;
    IBufMatcherControl* GetMainBufMatcher(HRESULT* phr) const;

private:
    // The checks of a pass (E_UNEXPECTED without document, E_POINTER, E_INVALIDARG), the counts
    // set to 0: S_OK.
    HRESULT BeginPass(void* pBuffer, LONG lFrames, LONG* plTaken, LONG* plWritten) const;
    HRESULT CollectOutput(LONG* plTaken, LONG* plWritten, void* pBuffer, LONG lFrames, BOOL bDirect);
    // Whether the renderer holds a block for the device: a mix, or a silent one.
    static BOOL HoldsBlock(const CDxBufRenderer* pRenderer);

    LONGLONG m_llRenderedSamples = 0;   // atomic
    BOOL m_bDiscontinuity = FALSE;
    LONG m_lReserved = 0;
    BOOL m_bHasConnectedSource = FALSE;
    CMidiDoc* m_pDocument = nullptr;     // borrowed
    LONG m_lCapturePairs = 1;
    LONG m_lCaptureOffset = 0;
    CCritSecPtr m_lock;
    LONG m_lCaptureFrames = 0;
    float m_fLastPeak = 0.0f;           // audio thread only
    float m_fCapturePeak = 0.0f;        // audio thread only
    LONG m_lZeroedCaptureFrames = 0;    // audio thread only: capture floats known to be 0
    CQuietGate m_quietGate;
    std::unique_ptr<float[]> m_pCaptureFloats;   // 2 x kMaxCaptureFrames
    std::unique_ptr<BYTE[]> m_pCaptureSamples;   // 8 x kMaxCaptureFrames
};
