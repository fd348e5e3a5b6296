#pragma once

// CEasyOutputPin: the output pin base of the engine's filters. The kit's CBaseOutputPin with
// Connect, ReceiveConnection and Disconnect replaced: no lock and no state check, so that the
// graph can be rewired while its filters run and while the render thread holds a filter lock.
// Ownership: owned by its filter; counts on it. Threads: connection calls [ui][engine],
// serialised by the graph builder's lock; streaming [audio] never blocks.

#include "DShow.h"

class CEasyOutputPin : public CBaseOutputPin
{
public:
    CEasyOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);

    // E_POINTER, VFW_E_ALREADY_CONNECTED, or the kit's type agreement (BreakConnect on failure).
    HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    // E_POINTER, VFW_E_ALREADY_CONNECTED, CheckConnect, CheckMediaType (anything but S_OK is
    // refused; S_FALSE, E_FAIL and E_INVALIDARG as VFW_E_TYPE_NOT_ACCEPTED), CompleteConnect.
    HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
    // S_FALSE when not connected; BreakConnect's failure keeps the connection.
    HRESULT Disconnect() override;
};
