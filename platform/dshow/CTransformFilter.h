#pragma once

// CTransformFilter: the kit's one-input, one-output transform filter. Each input sample gets an
// output sample from the output pin's allocator, Transform fills it and it is delivered. A
// derived filter supplies CheckInputType, CheckTransform, DecideBufferSize, GetMediaType and
// Transform, and may hook StartStreaming, StopStreaming and the connection steps.
// Ownership: COM-counted; owns its pins (made on first GetPin). Threads: state changes
// [ui][engine] under the filter lock, then the receive lock; Receive on the streaming thread
// under the receive lock.

#include "CBaseFilter.h"
#include "CMediaType.h"

class CTransformInputPin;
class CTransformOutputPin;

class CTransformFilter : public CBaseFilter
{
public:
    CTransformFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid);
    ~CTransformFilter() override;

    int GetPinCount() override { return 2; }
    // Pin 0 the input ("XForm In"), pin 1 the output ("XForm Out"); made on first use.
    CBasePin* GetPin(int n) override;
    HRESULT FindPin(LPCWSTR Id, IPin** ppPin) override;

    HRESULT Stop() override;
    HRESULT Pause() override;

    // Hooks of the derived filter.
    virtual HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut);
    virtual HRESULT CheckInputType(const CMediaType* mtIn) = 0;
    virtual HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) = 0;
    virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) = 0;
    virtual HRESULT StartStreaming() { return S_OK; }
    virtual HRESULT StopStreaming() { return S_OK; }
    virtual HRESULT SetMediaType(PIN_DIRECTION /*direction*/, const CMediaType* /*pmt*/) { return S_OK; }
    virtual HRESULT CheckConnect(PIN_DIRECTION /*dir*/, IPin* /*pPin*/) { return S_OK; }
    virtual HRESULT BreakConnect(PIN_DIRECTION /*dir*/) { return S_OK; }
    virtual HRESULT CompleteConnect(PIN_DIRECTION /*direction*/, IPin* /*pReceivePin*/) { return S_OK; }

    // Streaming, called by the input pin under the receive lock.
    virtual HRESULT Receive(IMediaSample* pSample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

    CTransformInputPin* InputPin() const { return m_pInput; }
    CTransformOutputPin* OutputPin() const { return m_pOutput; }

protected:
    // An output sample with the input sample's times and flags (AddRef'd).
    virtual HRESULT InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample);
    // Makes the pins (GetPin calls it until they exist); FALSE when they cannot be made.
    virtual BOOL MakePins();

    BOOL m_bEOSDelivered = FALSE;
    BOOL m_bSampleSkipped = FALSE;
    CCritSec m_csFilter;
    CCritSec m_csReceive;
    CTransformInputPin* m_pInput = nullptr;   // owned
    CTransformOutputPin* m_pOutput = nullptr; // owned

    friend class CTransformInputPin;
    friend class CTransformOutputPin;
};
