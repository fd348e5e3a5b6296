#pragma once

// CMergeSwitchOutputPin: one output of a merge switch ("MergeSwitchOPin"). Proposes its current
// type with the graph's rate, enumerates the types of the upstream peer of the first connected
// input, and always uses its own allocator (the graph's source allocator).
// Ownership: owned by its switch; counts on it. Threads: Deliver [audio] never blocks; the rest
// [ui][engine]. Locks: the switch's lock.

#include "CEasyOutputPin.h"

class CMergeSwitch;

class CMergeSwitchOutputPin : public CEasyOutputPin
{
public:
    CMergeSwitchOutputPin(CMergeSwitch* pSwitch, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT InitAllocator(IMemAllocator** ppAlloc) override;
    HRESULT Active() override;
    HRESULT Notify(IBaseFilter*, Quality) override { return S_OK; }

    int GetChannels() const { return m_nChannels; }

private:
    CMergeSwitch* m_pSwitch; // owner
    int m_nChannels = 2;
};
