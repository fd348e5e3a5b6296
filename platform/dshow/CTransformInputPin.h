#pragma once

// CTransformInputPin: the transform filter's input pin; its checks and streaming calls go to
// the filter. Owned by its CTransformFilter.

#include "CBaseInputPin.h"

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin
{
public:
    CTransformInputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr, LPCWSTR pName);

    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT CheckMediaType(const CMediaType* mtIn) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    // [audio] Under the receive lock: the kit's checks, then the filter's Receive.
    HRESULT Receive(IMediaSample* pSample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    IMemAllocator* PeekAllocator() const { return m_pAllocator; }

protected:
    CTransformFilter* m_pTransformFilter;
};
