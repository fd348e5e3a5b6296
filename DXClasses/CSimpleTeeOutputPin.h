#pragma once

// CSimpleTeeOutputPin: one output of the tee ("MergeSwitchOPin"). Proposes only its current
// type, enumerates the types of the input's upstream peer and uses its own allocator (the
// graph's source allocator), one buffer per delivery.
// Ownership: owned by its tee; counts on it. Threads: Deliver [audio] never blocks; the rest
// [ui][engine].

#include "CEasyOutputPin.h"

class CSimpleTee;

class CSimpleTeeOutputPin : public CEasyOutputPin
{
public:
    CSimpleTeeOutputPin(CSimpleTee* pTee, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT InitAllocator(IMemAllocator** ppAlloc) override;
    HRESULT Active() override;
    HRESULT Notify(IBaseFilter*, Quality) override { return S_OK; }

private:
    CSimpleTee* m_pTee; // owner
};
