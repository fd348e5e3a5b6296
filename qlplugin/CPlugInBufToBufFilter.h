#pragma once

// CPlugInBufToBufFilter: the wrapper filter of a buffer-to-buffer factory. Each input sample
// gets an output sample from the output pin's allocator (the kit's transform); the plug-in
// reads the one and writes the other, possibly of another length and format.
// Ownership: COM-counted (made by CreateBufToBufFilter with no reference).
// Threads: as CPlugInFilterBase; Transform [audio] never blocks, allocates nothing.

#include "CPlugInTransformFilter.h"

class CPlugInBufToBufFilter : public CPlugInTransformFilter
{
public:
    CPlugInBufToBufFilter(IBufToBufFactory* pFactory, LPUNKNOWN pUnk, HRESULT* phr);

    // [audio] Under the receive lock: the plug-in's Process from the input frames into at most
    // the frames the output buffer holds; the output's length is what it wrote. A refusal
    // raises EC_ERRORABORT (E_FAIL); a written count past the buffer is refused
    // (VFW_E_BUFFER_OVERFLOW).
    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;
    // [audio] The plug-in's tail, then the end of the stream.
    HRESULT EndOfStream() override;

private:
    IPlugInObjectBufToBuf* m_pBufToBuf;  // the plug-in object (the base's reference)
};
