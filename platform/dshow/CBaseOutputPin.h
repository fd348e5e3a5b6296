#pragma once

// CBaseOutputPin: the kit's output pin. Connecting agrees an allocator with the input pin
// (DecideAllocator); Deliver hands samples to the connected IMemInputPin on the streaming
// thread. Connection calls on the UI or engine thread under the pin lock.

#include "CBasePin.h"

class CBaseOutputPin : public CBasePin
{
public:
    CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);
    ~CBaseOutputPin() override;

    HRESULT CompleteConnect(IPin* pReceivePin) override;
    // The input pin's allocator when it offers one and the buffers can be decided on it,
    // else InitAllocator's.
    virtual HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** pAlloc);
    virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* ppropInputRequest) = 0;
    // A kit memory allocator with one reference.
    virtual HRESULT InitAllocator(IMemAllocator** ppAlloc);
    // [audio] A sample from the agreed allocator.
    virtual HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime, DWORD dwFlags);
    // [audio] Hands the sample to the connected input pin's Receive.
    virtual HRESULT Deliver(IMediaSample* pSample);

    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    HRESULT EndOfStream() override { return E_UNEXPECTED; }
    HRESULT BeginFlush() override { return E_UNEXPECTED; }
    HRESULT EndFlush() override { return E_UNEXPECTED; }
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

    IMemAllocator* Allocator() const { return m_pAllocator; }

protected:
    IMemAllocator* m_pAllocator = nullptr; // one reference while connected
    IMemInputPin* m_pInputPin = nullptr;   // one reference while connected
};
