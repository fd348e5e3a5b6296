#pragma once

// CPlugInAsyncFilter: the wrapper filter of an asynchronous factory. The plug-in receives the
// input samples itself (its Receive replaces the kit's) and delivers output through the
// filter's output pin (CPlugInAsyncOutputPin) when it likes.
// Ownership: COM-counted (made by CreateAsyncFilter with no reference); owns its pins.
// Threads: as CPlugInFilterBase; Receive [audio] takes no lock of its own.

#include "CPlugInTransformFilter.h"

class CPlugInAsyncFilter : public CPlugInTransformFilter
{
public:
    CPlugInAsyncFilter(IAsyncFactory* pFactory, LPUNKNOWN pUnk, HRESULT* phr);

    // Hands the plug-in its output pin, then the common start.
    HRESULT StartStreaming() override;
    // [audio] Under the receive lock: the plug-in's Receive; a refusal fails the sample
    // (E_FAIL) and raises nothing.
    HRESULT Receive(IMediaSample* pSample) override;
    // [audio] The plug-in's EndOfStream (it passes the end of the stream on itself).
    HRESULT EndOfStream() override;

protected:
    // The pins, with the plug-in's output pin in place of the kit's.
    BOOL MakePins() override;
    // The plug-in's count, preset to 2.
    HRESULT BufferCount(LONG* plCount) override;

private:
    IPlugInObjectAsync* m_pAsync;  // the plug-in object (the base's reference)
};
