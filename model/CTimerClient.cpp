/*
 * Binds a client to a timer at construction without registering it, and unregisters it at
 * destruction.
 */
#include "CTimerClient.h"

#include "CTimer.h"
#include "IAudioTransport.h"

CTimerClient::CTimerClient() : m_pOwner(GetAudioTransport()->GetTimer())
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
