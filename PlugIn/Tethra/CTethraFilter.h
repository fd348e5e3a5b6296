#pragma once

// CTethraFilter: the one COM class of the wrapper ("Quillane ReWire Wrapper"): a filter that
// presents one ReWire device as a soft synth. MIDI reaches it through the soft-synth interfaces
// (CSoftSynth); the input pin "Input" paces it with the engine's audio blocks; one output pin per
// device channel or stereo pair carries the device's audio (pins come with OpenDevice and go
// with CloseDevice, CTethraDevice).
// Ownership: COM-counted; owns its pins (output pins keep a count of their own: a host's
// reference on a pin also holds the filter); holds the module's OLE lock while it lives.
// Threads: state changes, connections, pins and persistence [ui] under the filter lock (COrbi);
// Receive and the end of the stream [audio] only try it: when it is busy the block goes out
// silent on the output pins that were connected when streaming started (and the miss is
// counted), so the render path never waits. Render-path rules: engine/README.md.

#include "CBaseFilter.h"
#include "CMediaType.h"
#include "CPersistStream.h"
#include "CTethraDevice.h"
#include "TethraSoftSynth.h"

#include <atomic>
#include <vector>

namespace Tethra
{
class CTethraInputPin;
class CTethraOutputPin;

class CTethraFilter : public CBaseFilter,
                      public CPersistStream,
                      public virtual COrbiSynthContext,
                      public virtual CSoftSynth,
                      public virtual COrbi,
                      public virtual CTethraDevice
{
public:
    // The class factory's creation function: the object, with the construction's result (that
    // of binding to the ReWire system) in *phr.
    static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
    CTethraFilter(LPUNKNOWN pUnk, HRESULT* phr);
    ~CTethraFilter() override;

    DECLARE_IUNKNOWN
    // ITethraDevice(2), INivoSoftSynth(2), INivoNotify, INivoInputPort, IPersistStream, then
    // the base filter's.
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // The last reference takes the instance out of the ReWire system before anything of it is
    // destroyed.
    ULONG NonDelegatingRelease() override;

    // IBaseFilter
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    HRESULT GetClassID(CLSID* pClsID) override;
    HRESULT Stop() override;
    // The soft synth's stop of the transport (the filter's Stop above is the stream's).
    using CSoftSynth::Stop;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME tStart) override;

    // CPersistStream: the version text, then the device's 72-byte record.
    DWORD GetSoftwareVersion() override { return 0; }
    int SizeMax() override { return PersistGetSize(); }
    HRESULT WriteToStream(IStream* pStream) override;
    HRESULT ReadFromStream(IStream* pStream) override;

    // COrbiSynthContext, the filter's seven (pin operations under the filter lock; the
    // accessors read with it held by the caller).
    HRESULT AddOutputPin(const char* pszName, int* pPinId) override;
    HRESULT RemoveOutputPin(int pinId) override;
    HRESULT RemoveAllOutputPins() override;
    CTethraOutputPin* FindOutputPin(int pinId) override;
    int GetOutputPinCount() override;
    int GetOutputPinId(int index) override;
    int GetFilterState() override;

    // CTethraDevice
    BOOL TryAddRefInstance() override;
    void ReleaseInstance() override { NonDelegatingRelease(); }
    LONG GetLargestBlockFrames() override;

    // For the pins.
    // [audio] never blocks. One block of the input.
    HRESULT ReceiveBlock(IMediaSample* pSample);
    // [audio][ui] never blocks. The input's end of stream: every connected output ends too.
    HRESULT EndOfInputStream();
    // [ui] The input's flushes and segments go to every connected output pin first.
    HRESULT PassFlushOrSegment(int what, REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);
    // Whether a media type is audio the filter takes at all (both directions).
    static HRESULT CheckAudioType(const CMediaType* pmt, WAVEFORMATEX* pwfx);
    CTethraInputPin* InputPin() const { return m_pInput; }

    // Counters. [any] never blocks.
    LONG GetMissedBlocks() const { return m_cMissedBlocks.load(); }

private:
    struct StreamingPin
    {
        CTethraOutputPin* pPin;
        WORD nBlockAlign;
    };

    // With the lock held: tells a connected host that the outputs change (kind 1 before, 2
    // after); E_FAIL when the host has no notify interface.
    HRESULT NotifyHost(LONG kind, LONG count);
    // With the lock held: the pins that stream, for the blocks that find the lock busy.
    void SnapshotStreamingPins();
    // [audio] A block rendered as silence on the streaming pins (the lock was busy).
    HRESULT ReceiveSilent(IMediaSample* pSample);
    // With the lock held: the output samples of a block (one per connected pin).
    HRESULT GetOutputSamples(IMediaSample* pInput, BOOL bTimed, REFERENCE_TIME tStart, int* pCount);
    void ReleaseOutputSamples(int count);

    CTethraInputPin* m_pInput = nullptr;
    std::vector<CTethraOutputPin*> m_outputs;            // guarded by the filter lock
    LONGLONG m_llSamplePosition = 0;                     // guarded by the filter lock
    OutputBufferEntry m_aEntries[RWM2_MAX_CHANNELS] = {}; // guarded by the filter lock
    // The streaming pins, published under the lock for the silent blocks.
    StreamingPin m_aStreaming[RWM2_MAX_CHANNELS] = {};
    std::atomic<int> m_cStreaming{0};
    std::atomic<BOOL> m_bStreaming{FALSE};
    std::atomic<WORD> m_nStreamBlockAlign{0};
    std::atomic<DWORD> m_nStreamRate{0};
    std::atomic<int> m_cSilentInFlight{0};
    // What the silent blocks leave for the next locked one (render thread only, read under the
    // lock).
    std::atomic<LONGLONG> m_llMissedFrames{0};
    std::atomic<LONGLONG> m_llResumePosition{0};
    std::atomic<BOOL> m_bResumePending{FALSE};
    std::atomic<LONG> m_cMissedBlocks{0};
};
} // namespace Tethra
