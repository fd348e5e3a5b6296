#pragma once

// CSimpleTeeInputPin: the tee's input ("SimpleTee_IPin"). Offers the graph's source allocator
// and hands every received sample to the tee's outputs.
// Ownership: owned by its tee; counts on it. Threads: Receive [audio] never blocks; the rest
// [ui][engine]. Render-path rules: see engine/README.md.

#include "CEasyInputPin.h"

class CSimpleTee;

class CSimpleTeeInputPin : public CEasyInputPin
{
public:
    CSimpleTeeInputPin(CSimpleTee* pTee, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetAllocator(IMemAllocator** ppAllocator) override;
    HRESULT NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    HRESULT BreakConnect() override;
    HRESULT Receive(IMediaSample* pSample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
    // The allocator agreed for the connection (borrowed), or null.
    IMemAllocator* ConnectionAllocator() const { return m_pAllocator; }

private:
    CSimpleTee* m_pTee; // owner
};
