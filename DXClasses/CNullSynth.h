#pragma once

// CNullSynth: the instrument that makes no sound. It stands where a track has no synth (or its
// synth cannot be created), with the outputs that synth would have (1 to 64): the input sample
// itself goes to output 0 and a copy to every further connected output ("NullSynthIPin",
// "NullSynthOPin"). Its pins are the kit's (connections need the filter stopped, as with any
// plug-in); an output first takes the downstream pin's allocator when it is the engine's own.
// The type of a connected pin binds the others (CheckPinType). The shared copying filter is
// CCopyingFilter. Ownership: COM-counted. Threads: Receive [audio] never blocks (no lock); the
// rest [ui][engine]. Render-path rules: engine/README.md.

#include "CCopyingFilter.h"

// {2A9ED14D-DDE9-4D69-9824-AA3A471E236A}
DEFINE_GUID(CLSID_NullSynthFilter, 0x2A9ED14D, 0xDDE9, 0x4D69, 0x98, 0x24, 0xAA, 0x3A, 0x47, 0x1E, 0x23, 0x6A);

class CNullSynth : public CCopyingFilter<CNullSynth, CBaseInputPin, CBaseOutputPin>
{
public:
    static const int kMaxOutputs = 64;

    // What the pins take from their filter.
    static constexpr LPCWSTR kInputObjectName = u"CNullSynthInputPin";
    static constexpr LPCWSTR kInputPinName = u"NullSynthIPin";
    static constexpr LPCWSTR kOutputObjectName = u"CNullSynthOutputPin";
    static constexpr LPCWSTR kOutputPinName = u"NullSynthOPin";
    static constexpr TeeTimes kTimes = TeeTimes::DiscontinuityOnly;
    static constexpr bool kUseDownstreamEngineAllocator = true;

    // E_INVALIDARG in *phr for a null graph or an output count outside 1..64; E_OUTOFMEMORY when
    // a pin cannot be allocated.
    CNullSynth(CDxFilterGraph* pGraph, HRESULT* phr, int nOutputs);

    // [ui][engine] may block. (AddRef'd, caller releases) E_POINTER, or the construction error.
    static HRESULT Create(CDxFilterGraph* pGraph, int nOutputs, CNullSynth** ppSynth);

    HRESULT Pause() override;

    // The type a pin may take (S_OK): that of the connected input, else of the first connected
    // output; with nothing connected any type goes.
    HRESULT CheckPinType(CBasePin* pPin, const CMediaType* pmt);
};
