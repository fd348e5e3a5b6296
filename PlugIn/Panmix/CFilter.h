#pragma once

// CFilter: the gain/pan filter that every track output branch, aux bus and the main bus holds.
// One input and one output pin; each sample is processed in place by the CPanmix core and passed
// on. It offers the media parameters of its nine parameters, two level meters (IVUMeterHost), a
// copy of its output for the ReWire panel (IRewireAudioTap), meter control (IPanmixMeters), one
// property page and IPersistStream.
// Ownership: COM-counted (aggregatable through the kit); owns its pins and media parameters;
// holds the module's OLE lock while it lives.
// Threads: state changes, media types and persistence [engine] [ui] under the filter lock (the
// CPanmix critical section); Receive, EndOfStream and delivery [audio] without it; meter calls
// [ui] (the meter servers lock themselves). Render-path rules: engine/README.md.

#include "CBaseFilter.h"
#include "CMediaType.h"
#include "CPanmix.h"
#include "CPersistStream.h"
#include "Control.h"
#include "IPanmixMeters.h"
#include "IRewireAudioTap.h"
#include "IVUMeterHost.h"

#include <vector>

class CFilterInputPin;
class CFilterOutputPin;

// The filter's registration data.
const AMOVIESETUP_FILTER* GetPanmixSetupData();

class CFilter : public CPanmix,
                public CBaseFilter,
                public ISpecifyPropertyPages,
                public IDispatchSlots,
                public IVUMeterHost,
                public IRewireAudioTap,
                public IPanmixMeters,
                public CPersistStream
{
public:
    // The class factory's creation function (null when out of memory; *phr tells the rest).
    static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
    CFilter(LPUNKNOWN pUnk, HRESULT* phr);
    ~CFilter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IBaseFilter
    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override;
    HRESULT GetClassID(CLSID* pClsID) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME tStart) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;

    // ISpecifyPropertyPages
    HRESULT GetPages(CAUUID* pPages) override;
    // IDispatch: not supported.
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, LONG*) override { return E_NOTIMPL; }
    HRESULT Invoke(LONG, REFIID, LCID, WORD, void*, void*, void*, UINT*) override { return E_NOTIMPL; }
    // IVUMeterHost
    HRESULT GetVUMeter(int index, IVUMeter** ppMeter) override;
    HRESULT ResetVUMeters() override;
    HRESULT ResetVUMeterPeaks() override;
    // IRewireAudioTap
    HRESULT SetTapBuffer(const RewireTapBuffer* pTap) override;
    // IPanmixMeters
    HRESULT StopMeters() override;
    HRESULT AttachGraphClock() override;
    // CPersistStream
    int SizeMax() override { return PersistGetSize(); }
    DWORD GetSoftwareVersion() override { return 0; }
    HRESULT WriteToStream(IStream* pStream) override;
    HRESULT ReadFromStream(IStream* pStream) override;

    HRESULT SetMetersRunning(BOOL running);
    // [audio] Delivers the block (result S_OK), end of stream (S_FALSE) or nothing.
    HRESULT DeliverOutput(CFilterOutputPin* pPin, AudioBuffer* d, HRESULT result, BOOL release);

    // For the pins.
    CFilterInputPin* InputPin() const { return m_pInput; }
    CFilterOutputPin* OutputPin() const { return m_pOutput; }
    // The basic check of a type for a direction (0 input, 1 output) and of a pair.
    HRESULT CheckType(const CMediaType* pmt, int direction);
    HRESULT CheckTransform(const CMediaType* pIn, const CMediaType* pOut);
    // [audio] The body of the input pin's Receive: the sample processed in place and passed on.
    HRESULT ReceiveSample(IMediaSample* pSample);
    // [audio] The body of the input pin's ReceiveReadOnly: the sample read, never written, the
    // result written to a buffer of the output's allocator with the sample's discontinuity and
    // times (a pending silence filled there as a copy of it would be). S_FALSE while the output
    // is not connected.
    HRESULT ReceiveReadOnlySample(IMediaSample* pSample);
    // [audio] The body of the input pin's EndOfStream.
    HRESULT RenderTail();
    HRESULT GiveClockToMeters();
    LONGLONG GetPosition() const { return m_position; }
    // The tap's running count (tests).
    LONG GetTapFilled() const { return m_tap.filled; }

private:
    // Processes pIn's block into pOut (the same sample: in place) and delivers pOut, whose one
    // reference it takes. pOut null: pIn is read-only; a block that comes out unchanged goes on
    // itself (PassUnchanged), else a buffer is taken for the result (TakeOutputBuffer).
    HRESULT ProcessInto(IMediaSample* pIn, IMediaSample* pOut);
    // A buffer of the output's allocator for pSample's result, with its length, discontinuity
    // and times (the caller's reference).
    HRESULT TakeOutputBuffer(IMediaSample* pSample, IMediaSample** ppOut);
    // A read-only block of n frames with no change point in it, which the gain/pan would leave as
    // it is, handed itself to an output peer that takes samples read-only (the meters and the
    // tap fed as for any block); false, with nothing delivered, where any of that does not hold.
    bool PassUnchanged(IMediaSample* pSample, LONG n);
    // Copies what the tap still has room for from a delivered block.
    void FeedTap(IMediaSample* pSample, LONG byteOffset, LONG frames);

    CFilterInputPin* m_pInput = nullptr;
    CFilterOutputPin* m_pOutput = nullptr;
    LONGLONG m_position = 0;             // frames at the input rate; streaming thread
    RewireTapBuffer m_tap{};             // written by SetTapBuffer without a lock
    std::vector<LONGLONG> m_changePoints; // reserved off the render path, reused per block
};
