#pragma once

// CNullSynthInputPin: the null synth's input ("NullSynthIPin"), a kit input pin. Offers the
// graph's source allocator; every received sample goes to the null synth's outputs.
// Ownership: owned by its filter; counts on it. Threads: Receive [audio] never blocks; the rest
// [ui][engine]. Render-path rules: see engine/README.md.

#include "DShow.h"

class CNullSynth;

class CNullSynthInputPin : public CBaseInputPin
{
public:
    CNullSynthInputPin(CNullSynth* pSynth, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetAllocator(IMemAllocator** ppAllocator) override;
    HRESULT NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    HRESULT BreakConnect() override;
    HRESULT Receive(IMediaSample* pSample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
    IMemAllocator* ConnectionAllocator() const { return m_pAllocator; }

private:
    CNullSynth* m_pSynth; // owner
};
