/*
 * Both bases declare these three calls, so each override answers the kit and the plug-in alike; it
 * names the kit's pin outright, because a plain call would come back to itself.
 */
#include "CPlugInAsyncOutputPin.h"

CPlugInAsyncOutputPin::CPlugInAsyncOutputPin(CTransformFilter* pFilter, HRESULT* phr)
    : CTransformOutputPin(u"Plug-In output pin", pFilter, phr, u"XForm Out")
{
}

HRESULT CPlugInAsyncOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                                 REFERENCE_TIME* pEndTime, DWORD dwFlags)
{
    return CTransformOutputPin::GetDeliveryBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

HRESULT CPlugInAsyncOutputPin::Deliver(IMediaSample* pSample)
{
    return CTransformOutputPin::Deliver(pSample);
}

HRESULT CPlugInAsyncOutputPin::DeliverEndOfStream()
{
    return CTransformOutputPin::DeliverEndOfStream();
}
