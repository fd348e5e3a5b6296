#pragma once

// CSimpleTee: one input, n outputs ("Chan%d AuxTee"). The input sample itself goes to output 0
// and a copy to every further connected output; nothing is mixed, converted or re-timed.
// Every pin checks every type it is offered (16-bit PCM or 32-bit float, 1 or 2 channels);
// the pins ("SimpleTee_IPin", "MergeSwitchOPin") take connections while the graph runs, and
// the outputs use their own allocator (the graph's source allocator). The shared copying
// filter is CCopyingFilter. Ownership: COM-counted. Threads: Receive [audio] never blocks (no
// lock); the rest [ui][engine]. Render-path rules: see engine/README.md.

#include "CCopyingFilter.h"
#include "CEasyInputPin.h"
#include "CEasyOutputPin.h"

// {A058A08D-7AF1-42E2-A4C1-F923389F58E1}
DEFINE_GUID(CLSID_SimpleTee, 0xA058A08D, 0x7AF1, 0x42E2, 0xA4, 0xC1, 0xF9, 0x23, 0x38, 0x9F, 0x58, 0xE1);

class CSimpleTee : public CCopyingFilter<CSimpleTee, CEasyInputPin, CEasyOutputPin>
{
public:
    // What the pins take from their filter.
    static constexpr LPCWSTR kInputObjectName = u"CSimpleTeeInputPin";
    static constexpr LPCWSTR kInputPinName = u"SimpleTee_IPin";
    static constexpr LPCWSTR kOutputObjectName = u"CSimpleTeeOutputPin";
    static constexpr LPCWSTR kOutputPinName = u"MergeSwitchOPin";
    static constexpr TeeTimes kTimes = TeeTimes::Always;
    static constexpr bool kUseDownstreamEngineAllocator = false;

    // E_OUTOFMEMORY in *phr when a pin cannot be allocated.
    CSimpleTee(CDxFilterGraph* pGraph, int nOutputs, HRESULT* phr);

    // [ui][engine] may block. E_POINTER for a null graph or out pointer, E_OUTOFMEMORY, or the
    // construction error. (AddRef'd, caller releases)
    static HRESULT Create(CDxFilterGraph* pGraph, int nOutputs, CSimpleTee** ppTee);

    HRESULT Pause() override;

    // Every offer is checked: a refused type stays refused (no 24-bit data in the float graph).
    HRESULT CheckPinType(CBasePin* pPin, const CMediaType* pmt);
};
