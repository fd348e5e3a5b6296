#pragma once

// CSoftSynthFilter: the filter side of the soft-synth frame: one audio input pin and any number
// of audio output pins (ids from one process-wide counter), the soft synth (CSoftSynth), the
// media parameters, state changes, end of stream (rendering without input), flushing, delivery,
// media types, persistence through the processing object, one property page and the dispatch
// stubs. The groove player and the Vintaphase phaser derive from it; their differences are
// options of the frame and overrides of ReceiveSample, SetMediaType and DecideBufferSize.
// Ownership: COM-counted through the kit's CUnknown; owns its pins and media parameters.
// Threads: everything takes the processing object's lock (COrbi), the streaming calls too.

#include "CBaseFilter.h"
#include "CMediaType.h"
#include "CPersistStream.h"
#include "CSoftSynth.h"
#include "Control.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CSoftSynthInputPin;
class CSoftSynthOutputPin;

struct SoftSynthFilterOptions
{
    SoftSynthOptions synth;
    const CLSID* clsid;
    const CLSID* pageClsid;
    BOOL deliverAllOutputs; // every connected output delivers a processed block, not only the first
    // An input sample arriving while another thread holds the lock goes on unprocessed and is
    // counted instead of waiting for it (the groove player; the others wait, except on the
    // render path, where no sample waits for the lock).
    BOOL passOnWhenBusy;
    // Every input sample with a start time re-bases the stream position there (the groove
    // player); otherwise only a discontinuity with one does.
    BOOL rebaseOnEveryStartTime;
    // The processing object writes every frame of the first output record of each block it is
    // given, a failed block included: the frame hands that output over without deferring its
    // silence (nothing to give up per block). The other outputs and a sample that goes on
    // unprocessed still defer it.
    BOOL firstOutputWrittenWhole;
    // With firstOutputWrittenWhole, the first output of a block is the input sample itself, its
    // samples overwritten and delivered on (no delivery buffer taken), unless the input's silence
    // is deferred, the formats' frames differ in size, the upstream made the input read-only or
    // another reader still holds the input sample.
    // For a processing object that reads each frame of its input before it writes that frame of
    // its first output.
    BOOL processInPlace;
};

class CSoftSynthFilter : public CSoftSynth, public CBaseFilter, public ISpecifyPropertyPages, public IDispatchSlots, public CPersistStream
{
public:
    CSoftSynthFilter(LPCTSTR pName, LPUNKNOWN pUnk, COrbi* pOrbi, const SoftSynthFilterOptions& options, HRESULT* phr);
    ~CSoftSynthFilter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Second step of construction (after the derived class is built): media parameters from the
    // table, the first output pin, the processing object's Initialize.
    HRESULT InitFrame(const struct MediaParamEntry* table, DWORD count);

    // IBaseFilter
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    HRESULT GetClassID(CLSID* pClsID) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME tStart) override;
    // ISpecifyPropertyPages
    HRESULT GetPages(CAUUID* pPages) override;
    // IDispatch: not supported.
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, LONG*) override { return E_NOTIMPL; }
    HRESULT Invoke(LONG, REFIID, LCID, WORD, void*, void*, void*, UINT*) override { return E_NOTIMPL; }
    // CPersistStream through the processing object.
    int SizeMax() override { return m_pOrbi->PersistGetSize(); }
    DWORD GetSoftwareVersion() override { return 0; }
    HRESULT WriteToStream(IStream* pStream) override;
    HRESULT ReadFromStream(IStream* pStream) override;

    // COrbiSynthContext: the output pins.
    HRESULT AddOutputPin(const char* name, DWORD* pId) override;
    HRESULT RemoveOutputPin(DWORD id) override;
    HRESULT RemoveAllOutputPins() override;
    void* FindOutputPin(DWORD id) override;
    LONG GetOutputPinCount() override;
    LONG GetOutputPinId(LONG index) override;

    // For the pins, with the lock held.
    HRESULT CheckType(const CMediaType* pmt) const;
    HRESULT CheckPair(const CMediaType* pIn, const CMediaType* pOut);
    // Stores a connected pin's format (index 0 input, 1 output).
    virtual HRESULT SetMediaType(int pinIndex, const CMediaType* pmt);
    virtual HRESULT DecideBufferSize(CSoftSynthOutputPin* pPin, IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps);
    // One input sample, split at the media parameters' change points. With passOnWhenBusy, and
    // on the render path whatever the option, it never waits for the lock: while another thread
    // holds it the sample goes on unprocessed on the first output connected when streaming
    // started (unchanged when both formats have one frame size, silent otherwise) and the miss is
    // counted; the next processed sample starts where the missed ones ended.
    virtual HRESULT ReceiveSample(IMediaSample* pSample);
    // [any] The input samples that went on unprocessed because the lock was held elsewhere.
    LONG GetLockMisses() const { return m_lLockMisses.load(std::memory_order_relaxed); }
    // [streaming] The input's end of stream: unless stopped, the first block without input is
    // rendered in the caller (with nothing more to render, end of stream goes downstream once,
    // at once); the streaming thread renders the rest, a block per turn of the lock, until the
    // processing object has nothing more, a flush or Stop. Returns after that first block.
    virtual HRESULT RenderWithoutInput();
    HRESULT PassFlush(int what, REFERENCE_TIME tStart = 0, REFERENCE_TIME tStop = 0, double dRate = 1.0);

    CSoftSynthInputPin* InputPin() const { return m_pInput; }
    CSoftSynthOutputPin* OutputPinAt(LONG index) const;
    LONGLONG GetStreamPosition() const { return m_streamPosition; }

protected:
    // A delivery buffer for an output pin, flagged from the input sample (or none); its silence
    // deferred unless the processing object writes it whole (bFirstProcessed and the option).
    HRESULT PrepareOutput(CSoftSynthOutputPin* pPin, OrbiBuffer* pRecord, IMediaSample* pInput, BOOL hasTime, REFERENCE_TIME start,
                          BOOL bFirstProcessed);
    // The input sample as the first output's record (processInPlace), with the time a delivery
    // buffer would get; one reference taken.
    void PrepareInPlaceOutput(CSoftSynthOutputPin* pPin, OrbiBuffer* pRecord, IMediaSample* pInput, BOOL hasTime, REFERENCE_TIME start);
    HRESULT NotifyPinChange(LONG kind, LONG count);
    // One block rendered without input and delivered (S_OK), or, when the processing object
    // has nothing more, end of stream delivered downstream (S_FALSE); a failure. Lock held.
    HRESULT RenderBlockWithoutInput();
    // Run and Pause without a connected input, and the input's end of stream, render on the
    // filter's streaming thread, one block per turn of the lock, until the end of the stream or
    // Stop. Start: lock held.
    // Join: without the lock (the thread takes it per block).
    void StartRenderThread();
    void JoinRenderThread();
    static DWORD WINAPI RenderThreadProc(LPVOID pFilter);
    // ReceiveSample with the lock held; the miss path without it.
    HRESULT ReceiveLocked(IMediaSample* pSample);
    // FindOutputPin with the lock held (a block's delivery: a pin the processing object removed
    // while it ran is not found).
    CSoftSynthOutputPin* FindOutputPinLocked(DWORD id) const;
    HRESULT PassOnUnprocessed(IMediaSample* pSample);
    // [engine] with the lock held: the output the miss path delivers on (streaming starts and
    // stops).
    void UpdatePassPin(BOOL bStreaming);

    SoftSynthFilterOptions m_filterOptions;
    CSoftSynthInputPin* m_pInput = nullptr;
    std::vector<CSoftSynthOutputPin*> m_outputs; // owned; guarded by the lock
    LONGLONG m_streamPosition = 0;
    CMediaParams* m_pMediaParams = nullptr;      // counted
    std::vector<LONGLONG> m_changePoints;        // reserved, reused per block
    std::vector<OrbiBuffer> m_records;           // reserved, reused per block
    HANDLE m_hRenderThread = nullptr;           // the streaming thread without input; joined by Stop
    std::atomic<BOOL> m_bStopRender{FALSE};
    BOOL m_bInputEnded = FALSE;                 // the input's stream ended; guarded by the lock
    // The miss path's state, written without the lock. The pass pin is connected, and a
    // connected pin can be neither removed nor disconnected while the filter streams.
    std::atomic<CSoftSynthOutputPin*> m_pPassPin{nullptr};
    std::atomic<LONG> m_lLockMisses{0};
    std::atomic<LONGLONG> m_llMissedFrames{0};   // frames that went on since the last processed sample
    std::atomic<LONGLONG> m_llMissedRebase{kNoRebase};   // a missed discontinuity's stream position
    static constexpr LONGLONG kNoRebase = INT64_MIN;
};
