#pragma once

// CTransformOutputPin: the transform filter's output pin. Connects only once the input is
// connected; its types and buffers come from the filter. Answers IMediaSeeking and
// IMediaPosition by passing them upstream. Owned by its CTransformFilter.

#include "CBaseOutputPin.h"

class CTransformFilter;
class CPosPassThru;

class CTransformOutputPin : public CBaseOutputPin
{
public:
    CTransformOutputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr, LPCWSTR pName);
    ~CTransformOutputPin() override;

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;
    HRESULT CheckMediaType(const CMediaType* mtOut) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT Notify(IBaseFilter* pSender, Quality q) override;

    IMemInputPin* InputOfPeer() const { return m_pInputPin; }

protected:
    CTransformFilter* m_pTransformFilter;
    CPosPassThru* m_pPosition = nullptr; // one reference, made on first query
};
