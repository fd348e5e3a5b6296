#include "CMidiMeter.h"

#include "CTimer.h"

CMidiMeter::~CMidiMeter()
{
    // Unregistered here, while the flag still exists, so no timer call reaches a dying meter.
    if (CTimer* pTimer = GetOwner())
        pTimer->SetClient(this, 0);
}

HRESULT CMidiMeter::Trigger()
{
    m_bActive.store(TRUE, std::memory_order_relaxed);
    CTimer* pTimer = GetOwner();
    return pTimer ? pTimer->SetClient(this, kHoldMs) : E_UNEXPECTED;
}

void CMidiMeter::OnTimer()
{
    m_bActive.store(FALSE, std::memory_order_relaxed);
}
