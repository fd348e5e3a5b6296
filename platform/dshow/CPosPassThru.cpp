/*
 * Forwards seeking and position calls to whatever is connected to the given pin. Each call looks
 * up the peer pin, asks it for the matching interface, makes the same call there and releases the
 * interface again. Nothing is cached between calls, so a reconnected pin is picked up by the next
 * one. The two interfaces are forwarded separately, with no conversion between them.
 */
#include "CPosPassThru.h"

namespace
{
template <typename I>
I* Upstream(IPin* pPin, REFIID riid)
{
    if (pPin == nullptr)
        return nullptr;
    IPin* pPeer = nullptr;
    if (FAILED(pPin->ConnectedTo(&pPeer)) || pPeer == nullptr)
        return nullptr;
    I* pInterface = nullptr;
    if (FAILED(pPeer->QueryInterface(riid, reinterpret_cast<void**>(&pInterface))))
        pInterface = nullptr;
    // ConnectedTo gave a counted pin. It can go now, as the queried interface holds its own
    // reference.
    pPeer->Release();
    return pInterface;
}
} // namespace

// Expands to a whole method body: it declares pUp and hr and ends in a return, so it can stand
// only once in a function and as its last statement. The missing semicolon comes from the place of
// use. An unreachable interface gives E_NOTIMPL; otherwise the upstream result is returned
// unchanged, after the reference is released.
#define MORVANE_PASS(kind, call)                  \
    kind* pUp = Upstream##kind();                 \
    if (pUp == nullptr)                           \
        return E_NOTIMPL;                         \
    HRESULT hr = pUp->call;                       \
    pUp->Release();                               \
    return hr

CPosPassThru::CPosPassThru(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* /*phr*/, IPin* pPin)
    : CMediaPosition(pName, pUnk), m_pPin(pPin)
{
}

HRESULT CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    // IMediaSeeking is added here, because the base answers for IMediaPosition and the dispatch
    // slots and hands other ids to CUnknown.
    if (riid == IID_IMediaSeeking)
        return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CMediaPosition::NonDelegatingQueryInterface(riid, ppv);
}

IMediaSeeking* CPosPassThru::UpstreamSeeking()
{
    return Upstream<IMediaSeeking>(m_pPin, IID_IMediaSeeking);
}

IMediaPosition* CPosPassThru::UpstreamPosition()
{
    return Upstream<IMediaPosition>(m_pPin, IID_IMediaPosition);
}

// The macro pastes "Upstream" and the interface name together, and these two lines map the result
// to the real method names. They may follow the macro's definition because it is expanded only
// where it is used below.
#define UpstreamIMediaSeeking UpstreamSeeking
#define UpstreamIMediaPosition UpstreamPosition

// Pointers are passed on unchecked in all these methods, so upstream writes straight into the
// caller's variables and decides how a null is treated. On E_NOTIMPL from a missing peer the
// output is left untouched.
HRESULT CPosPassThru::GetCapabilities(DWORD* p) { MORVANE_PASS(IMediaSeeking, GetCapabilities(p)); }
HRESULT CPosPassThru::CheckCapabilities(DWORD* p) { MORVANE_PASS(IMediaSeeking, CheckCapabilities(p)); }
HRESULT CPosPassThru::IsFormatSupported(const GUID* p) { MORVANE_PASS(IMediaSeeking, IsFormatSupported(p)); }
HRESULT CPosPassThru::QueryPreferredFormat(GUID* p) { MORVANE_PASS(IMediaSeeking, QueryPreferredFormat(p)); }
HRESULT CPosPassThru::GetTimeFormat(GUID* p) { MORVANE_PASS(IMediaSeeking, GetTimeFormat(p)); }
HRESULT CPosPassThru::IsUsingTimeFormat(const GUID* p) { MORVANE_PASS(IMediaSeeking, IsUsingTimeFormat(p)); }
HRESULT CPosPassThru::SetTimeFormat(const GUID* p) { MORVANE_PASS(IMediaSeeking, SetTimeFormat(p)); }
HRESULT CPosPassThru::GetDuration(LONGLONG* p) { MORVANE_PASS(IMediaSeeking, GetDuration(p)); }
HRESULT CPosPassThru::GetStopPosition(LONGLONG* p) { MORVANE_PASS(IMediaSeeking, GetStopPosition(p)); }
HRESULT CPosPassThru::GetCurrentPosition(LONGLONG* p) { MORVANE_PASS(IMediaSeeking, GetCurrentPosition(p)); }
HRESULT CPosPassThru::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source, const GUID* pSourceFormat)
{
    MORVANE_PASS(IMediaSeeking, ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat));
}
HRESULT CPosPassThru::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags)
{
    // Both pointers go through as they are, so any position that upstream writes back reaches the
    // caller.
    MORVANE_PASS(IMediaSeeking, SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags));
}
HRESULT CPosPassThru::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) { MORVANE_PASS(IMediaSeeking, GetPositions(pCurrent, pStop)); }
HRESULT CPosPassThru::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) { MORVANE_PASS(IMediaSeeking, GetAvailable(pEarliest, pLatest)); }
HRESULT CPosPassThru::SetRate(double dRate) { MORVANE_PASS(IMediaSeeking, SetRate(dRate)); }
HRESULT CPosPassThru::GetRate(double* p) { MORVANE_PASS(IMediaSeeking, GetRate(p)); }
HRESULT CPosPassThru::GetPreroll(LONGLONG* p) { MORVANE_PASS(IMediaSeeking, GetPreroll(p)); }

// From here the calls go to the peer's IMediaPosition. A peer that offers just IMediaSeeking makes
// them return E_NOTIMPL, even though the seeking calls above work.
HRESULT CPosPassThru::get_Duration(REFTIME* p) { MORVANE_PASS(IMediaPosition, get_Duration(p)); }
HRESULT CPosPassThru::put_CurrentPosition(REFTIME t) { MORVANE_PASS(IMediaPosition, put_CurrentPosition(t)); }
HRESULT CPosPassThru::get_CurrentPosition(REFTIME* p) { MORVANE_PASS(IMediaPosition, get_CurrentPosition(p)); }
HRESULT CPosPassThru::get_StopTime(REFTIME* p) { MORVANE_PASS(IMediaPosition, get_StopTime(p)); }
HRESULT CPosPassThru::put_StopTime(REFTIME t) { MORVANE_PASS(IMediaPosition, put_StopTime(t)); }
HRESULT CPosPassThru::get_PrerollTime(REFTIME* p) { MORVANE_PASS(IMediaPosition, get_PrerollTime(p)); }
HRESULT CPosPassThru::put_PrerollTime(REFTIME t) { MORVANE_PASS(IMediaPosition, put_PrerollTime(t)); }
HRESULT CPosPassThru::put_Rate(double d) { MORVANE_PASS(IMediaPosition, put_Rate(d)); }
HRESULT CPosPassThru::get_Rate(double* p) { MORVANE_PASS(IMediaPosition, get_Rate(p)); }
HRESULT CPosPassThru::CanSeekForward(LONG* p) { MORVANE_PASS(IMediaPosition, CanSeekForward(p)); }
HRESULT CPosPassThru::CanSeekBackward(LONG* p) { MORVANE_PASS(IMediaPosition, CanSeekBackward(p)); }
