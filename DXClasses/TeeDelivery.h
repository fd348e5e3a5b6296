#pragma once

// The delivery both copying filters share (the tee and the null synth): a copy to every further
// connected output, then the input sample itself to output 0, and stream events passed on by
// every output in turn.
// Threads: DeliverToOutputs [audio] never blocks (copies come from the outputs' allocators);
// the rest [ui][engine]. Render-path rules: see engine/README.md.

#include "DShow.h"

// How copies take the input's times: always (the tee), or only for a discontinuous input whose
// times could be read (the null synth).
enum class TeeTimes
{
    Always,
    DiscontinuityOnly,
};

// Each further connected output first gets the sample: its peer reads the sample itself where it
// takes samples read-only (IReceiveReadOnly, with TeeTimes::Always; a reference it keeps is only
// ever read), else a copy (a pending silence stays pending). Then output 0 delivers the sample
// itself: what follows output 0 may work on it in place where nobody else holds it. An error
// taking, filling or delivering a further output's sample ends them (output 0 still gets the
// sample) and is returned, else output 0's delivery error.
HRESULT DeliverToOutputs(IMediaSample* pSample, CBaseOutputPin* const* ppOutputs, int nOutputs, TeeTimes times);

// End of stream, begin flush, end flush and new segment through every connected output; the
// first error is returned.
HRESULT DeliverEndOfStreamToOutputs(CBaseOutputPin* const* ppOutputs, int nOutputs);
HRESULT DeliverBeginFlushToOutputs(CBaseOutputPin* const* ppOutputs, int nOutputs);
HRESULT DeliverEndFlushToOutputs(CBaseOutputPin* const* ppOutputs, int nOutputs);
HRESULT DeliverNewSegmentToOutputs(CBaseOutputPin* const* ppOutputs, int nOutputs, REFERENCE_TIME tStart,
                                   REFERENCE_TIME tStop, double dRate);

class CDxFilterGraph;

// The outputs' buffers: the input connection's allocator properties (when there is one) with
// 1 buffer, alignment 16 and frames x 8 + 32 bytes; E_FAIL when the allocator grants less.
// Sets the request on an allocator that other filters of the graph share: the larger of the
// request and what the allocator holds already, for buffers and their size. E_FAIL when the
// allocator grants less; its failure; else the granted properties.
HRESULT SetSharedAllocatorProperties(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES request, ALLOCATOR_PROPERTIES* pProps);
HRESULT DecideCopyBufferSize(IMemAllocator* pInputAllocator, CDxFilterGraph* pGraph, IMemAllocator* pAlloc,
                             ALLOCATOR_PROPERTIES* pProps);
// The media types of the input's upstream peer; VFW_E_NOT_CONNECTED without one.
HRESULT EnumUpstreamTypes(CBasePin* pInput, IEnumMediaTypes** ppEnum);
// The current type of an output, as its only proposal.
HRESULT GetCurrentTypeOnly(CBasePin* pPin, int iPosition, CMediaType* pmt);
