#pragma once

// CPlugInAsyncOutputPin: the asynchronous wrapper's output pin, the kit's transform output pin
// presented to the plug-in as IPlugInOutputPin (empty samples, delivery, end of stream).
// Ownership: owned by its filter; its references are the filter's. Threads: the plug-in calls
// it on the streaming thread, or on a thread of its own between Start and Stop.

#include "CTransformOutputPin.h"
#include "IPlugInObject.h"

class CPlugInAsyncOutputPin : public CTransformOutputPin, public IPlugInOutputPin
{
public:
    CPlugInAsyncOutputPin(CTransformFilter* pFilter, HRESULT* phr);

    HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                              DWORD dwFlags) override;
    HRESULT Deliver(IMediaSample* pSample) override;
    HRESULT DeliverEndOfStream() override;
};
