#include "CTimerClient.h"

#include "CTimer.h"
#include "TransportHooks.h"

CTimerClient::CTimerClient() : m_pOwner(GetTransportHooks().pfnGetTimer())
{
}

CTimerClient::CTimerClient(CTimer* pOwner) : m_pOwner(pOwner)
{
}

CTimerClient::~CTimerClient()
{
    if (m_pOwner)
        m_pOwner->SetClient(this, 0);
    m_pOwner = nullptr;
}
