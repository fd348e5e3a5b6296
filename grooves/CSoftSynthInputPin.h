/*
 * Declares the pin whose overrides hand type negotiation and streaming calls to the filter,
 * reached through a borrowed back pointer.
 */
#pragma once

// CSoftSynthInputPin: the frame filter's audio input "Input".
// Ownership: owned by its filter. Threads: see CSoftSynthFilter.

#include "CEasyInputPin.h"

class CSoftSynthFilter;

class CSoftSynthInputPin : public CEasyInputPin
{
public:
    CSoftSynthInputPin(CSoftSynthFilter* pFilter, CCritSec* pLock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT Receive(IMediaSample* pSample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
    // Lends the pointer without adding a reference.
    IMemAllocator* PeekAllocator() const { return m_pAllocator; }

private:
    CSoftSynthFilter* m_pSynthFilter;
    // Set while CheckMediaType runs, so that a nested call returns at once.
    BOOL m_bInCheck = FALSE;
};
