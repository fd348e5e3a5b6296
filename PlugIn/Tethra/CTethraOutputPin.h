#pragma once

// CTethraOutputPin: one output pin of the wrapper filter: a device channel or stereo pair. It
// offers one type, the input's with its own channel count, and takes its buffers' size from the
// input's allocator. Seeking and position requests go upstream through the input pin.
// Ownership: made and removed by the filter, which keeps one reference; the pin counts its own
// references, and a reference from outside also holds the filter, so the pin outlives its
// removal while a host still holds it.
// Threads: connection calls [ui] under the filter lock; GetDeliveryBuffer and Deliver [audio].

#include "CBaseOutputPin.h"
#include "CPosPassThru.h"

#include <atomic>

namespace Tethra
{
class CTethraFilter;

class CTethraOutputPin : public CBaseOutputPin
{
public:
    // The pin with the filter's reference.
    CTethraOutputPin(CTethraFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName, int id);

    // The pin's own count; a reference from outside also holds the filter.
    ULONG NonDelegatingAddRef() override;
    ULONG NonDelegatingRelease() override;
    // IMediaSeeking and IMediaPosition through the input pin (made on first use).
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // The filter's own reference, dropped when it removes the pin.
    void ReleaseFromFilter();

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    // One type while the input is connected: the input's with this pin's channel count.
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    // VFW_E_NOT_CONNECTED while the input is not connected.
    HRESULT SetMediaType(const CMediaType* pmt) override;
    // The input allocator's buffers, twice as large for a stereo pin after a mono input.
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;

    int Id() const { return m_id; }
    WORD BlockAlign();

private:
    ~CTethraOutputPin() override;

    CTethraFilter* m_pTethra;
    const int m_id;
    std::atomic<LONG> m_cPinRefs{1}; // the filter's
    CPosPassThru* m_pPosition = nullptr; // guarded by the filter lock
};
} // namespace Tethra
