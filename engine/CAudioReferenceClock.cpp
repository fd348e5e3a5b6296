/*
 * Turns the transport's play position, counted in samples, into 100-ns reference time at the
 * renderer's current rate. GetTime and the value-returning GetPrivateTime both go through the
 * overload with the out parameter, so one place decides what a missing renderer or a rate of 0
 * yields.
 */
#include "CAudioReferenceClock.h"

#include "CAudioRenderer.h"
#include "CDebugLog.h"
#include "CTransport.h"

CAudioReferenceClock::CAudioReferenceClock(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseReferenceClock(nullptr, nullptr, phr, nullptr)
{
    UNREFERENCED_PARAMETER(pName);
    UNREFERENCED_PARAMETER(pUnk);
    LogAddChannel(CDebugLog::GetLog(), "ReferenceClock", &m_nLogChannel);
}

CAudioReferenceClock::~CAudioReferenceClock()
{
    StopAdviseThread();
}

HRESULT CAudioReferenceClock::GetPrivateTime(REFERENCE_TIME* pTime)
{
    *pTime = 0;
    CTransport* pTransport = PeekTransport();
    CAudioRenderer* pRenderer = pTransport ? pTransport->GetAudioRenderer() : nullptr;
    if (!pRenderer)
        return E_POINTER;
    const LONGLONG llRate = pRenderer->GetSampleRate();
    if (llRate <= 0)
    {
        *pTime = 0x7FFFFFFFFFFFFFFFLL;
        return S_OK;
    }
    // At 48000 Hz, position 24000 gives (240000000000 + 24000) / 48000 = 5000000, half a second;
    // the added half rate rounds to nearest.
    const LONGLONG llPosition = pTransport->TimeKeeperQuery(TRUE);
    *pTime = (llPosition * 10000000 + llRate / 2) / llRate;
    return S_OK;
}

REFERENCE_TIME CAudioReferenceClock::GetPrivateTime()
{
    REFERENCE_TIME rt = 0;
    // Without a renderer there is no time to tell: 0, never a result code as a time.
    GetPrivateTime(&rt);
    return rt;
}

HRESULT CAudioReferenceClock::GetTime(REFERENCE_TIME* pTime)
{
    if (!pTime)
        return E_POINTER;
    return GetPrivateTime(pTime);
}
