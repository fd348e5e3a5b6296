#pragma once

// CNullSynthOutputPin: one output of the null synth ("NullSynthOPin"), a kit output pin. Uses
// the downstream pin's allocator when it is the engine's own, else its own (the graph's source
// allocator); proposes only its current type.
// Ownership: owned by its filter; counts on it. Threads: Deliver [audio] never blocks; the rest
// [ui][engine].

#include "DShow.h"

class CNullSynth;

class CNullSynthOutputPin : public CBaseOutputPin
{
public:
    CNullSynthOutputPin(CNullSynth* pSynth, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT InitAllocator(IMemAllocator** ppAlloc) override;
    HRESULT Active() override;
    HRESULT Notify(IBaseFilter*, Quality) override { return S_OK; }

private:
    CNullSynth* m_pSynth; // owner
};
