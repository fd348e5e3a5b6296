#pragma once

// CPlugInInPlaceFilter: the wrapper filter of an in-place factory. The plug-in processes each
// sample where it lies (the kit's in-place transform, data modification on); an object that
// answers IPlugInObjectTimed gets the stream position of each timed sample (ProcessAt).
// Ownership: COM-counted (made by CreateInPlaceFilter with no reference); owns its pins; holds
// the plug-in object (CPlugInFilterBase) and, while streaming, its timed interface.
// Threads: as CPlugInFilterBase; Transform [audio] never blocks, allocates nothing.

#include "CPlugInFilter.h"

class CPlugInInPlaceFilter : public CPlugInFilter<CTransInPlaceFilter>
{
public:
    CPlugInInPlaceFilter(IInPlaceFactory* pFactory, LPUNKNOWN pUnk, HRESULT* phr);
    ~CPlugInInPlaceFilter() override;

    // Keeps the plug-in's timed interface when it answers one, then the common start.
    HRESULT StartStreaming() override;
    // Drops the timed interface, then the common stop.
    HRESULT StopStreaming() override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;
    // The input follows a new output type from SetMediaType already.
    HRESULT CompleteConnect(PIN_DIRECTION, IPin*) override { return S_OK; }

    // [audio] Under the receive lock: Process, or ProcessAt at the sample's position in frames
    // (its start time rounded to the nearest frame). A refusal raises EC_ERRORABORT (E_FAIL).
    HRESULT Transform(IMediaSample* pSample) override;
    // [audio] The plug-in's tail, then the end of the stream.
    HRESULT EndOfStream() override;

private:
    IPlugInObjectInPlace* m_pInPlace;        // the plug-in object (the base's reference)
    IPlugInObjectTimed* m_pTimed = nullptr;  // one reference while streaming, or null
};
