#pragma once

// CPlugInFilterBase: what the three wrapper filters share, first in each wrapper object
// (before the kit's filter base). It holds the plug-in object and a buffer for its state,
// persists that state (IPersistStream), hands out the plug-in's pages
// (ISpecifyPropertyPages), measures the processing load (IPlugInTiming), and drives the
// plug-in's start, stop, format and end-of-stream calls for the wrapper's overrides of the same
// names.
// Ownership: part of a COM-counted wrapper filter; its IUnknown is the filter's controlling
// unknown. Holds one reference on the plug-in object; the factory is borrowed.
// Threads: start, stop and format calls on the graph's control thread under the filter lock
// and then the receive lock; per-sample calls on the streaming thread under the receive lock
// (the kit's input pin takes it); persistence, pages and the timing queries take no lock.
// Render-path rules: the per-sample calls allocate nothing and take no lock of their own.

#include "IPlugInFactories.h"
#include "IPlugInObject.h"

#include <atomic>

class CPlugInFilterBase : public CPersistStream, public ISpecifyPropertyPages, public IPlugInTiming
{
public:
    // IPersist: the factory's class id.
    HRESULT GetClassID(CLSID* pClsID) override;

    // ISpecifyPropertyPages: the plug-in's GetPages.
    HRESULT GetPages(CAUUID* pPages) override;

    // IPlugInTiming. [any] never blocks.
    BOOL EnableTiming(BOOL bEnable) override;
    HRESULT ResetTiming() override;
    float GetLoad() override;

    // CPersistStream: the stream holds the version, then the state buffer's bytes.
    int SizeMax() override { return m_cbState; }
    HRESULT WriteToStream(IStream* pStream) override;
    HRESULT ReadFromStream(IStream* pStream) override;

    // The wrapper's setup data for the kit's self-registration.
    virtual const AMOVIESETUP_FILTER* GetSetupData();
    // [engine] Under the filter lock, then the receive lock. All kinds: masks every
    // floating-point exception of the calling thread, then the plug-in's Start (E_FAIL when
    // it refuses). A failure raises EC_ERRORABORT.
    virtual HRESULT StartStreaming();
    // [engine] The plug-in's Stop (E_FAIL when it refuses); a failure raises EC_ERRORABORT.
    virtual HRESULT StopStreaming();
    // [ui][engine] Audio, not temporally compressed, a format block of at least 16 bytes with a
    // block alignment, and a format the plug-in supports; else E_INVALIDARG.
    virtual HRESULT CheckInputType(const CMediaType* pmt);
    // [ui][engine] A pin's type is set: the input's goes to the plug-in (E_INVALIDARG when it
    // refuses); the frame size of that pin and the sample rate follow the type; an output type
    // that differs from the input's, with both pins connected, has the graph reconnect the input.
    virtual HRESULT OnSetMediaType(PIN_DIRECTION direction, const CMediaType* pmt);
    // [audio] Under the receive lock, at the end of the input (in-place and buffer-to-buffer):
    // the plug-in's tail delivered in output samples, then the end of the stream downstream.
    virtual HRESULT DrainTail();

protected:
    // Builds the persistence part, makes the plug-in object and the state buffer. *phr is
    // E_OUTOFMEMORY for a null factory or object or no memory, or the failure of the object's
    // IPlugInObject query.
    CPlugInFilterBase(IProcessingFactory* pFactory, bool bInPlace, HRESULT* phr);
    ~CPlugInFilterBase() override;

    // The wrapper's kit filter (its pins, locks and events).
    virtual CTransformFilter* KitFilter() = 0;
    virtual CCritSec* FilterLock() = 0;
    virtual CCritSec* ReceiveLock() = 0;

    // The interfaces of this part (ISpecifyPropertyPages, IPersistStream, IPlugInTiming), in
    // that order; E_NOINTERFACE for others.
    HRESULT QueryBaseInterface(REFIID riid, void** ppv);
    // The plug-in object's own answer, the last one a wrapper gives.
    HRESULT QueryPlugInInterface(REFIID riid, void** ppv);

    // The frame size of a pin's type. The in-place kind has one for both pins; the copying
    // kinds keep the input's apart.
    virtual void SetFrameSize(PIN_DIRECTION direction, int nBlockAlign);
    // Raises EC_ERRORABORT with hr when hr is a failure; returns hr.
    HRESULT AbortOnFailure(HRESULT hr);

    // [audio] Load timing around one plug-in call.
    LONGLONG TimingStart() const;
    void TimingStop(LONGLONG llStart, LONGLONG llFrames);

    IProcessingFactory* m_pFactory;           // borrowed
    IPlugInObject* m_pPlugIn = nullptr;       // one reference
    BYTE* m_pState = nullptr;                 // owned; null when the state size is 0
    int m_cbState = 0;
    int m_nFrameSize = 1;                     // bytes per frame of the output (and in-place) type
    int m_nSampleRate = 0;                    // frames per second of the last type set
    bool m_bInPlace;

    // Timing: the counters change only under the receive lock, are read and reset from any
    // thread (atomic).
    std::atomic<int> m_bTiming{0};
    std::atomic<LONGLONG> m_llFrequency{0};
    std::atomic<LONGLONG> m_llTicks{0};
    std::atomic<LONGLONG> m_llFrames{0};
};
