#pragma once

#include "CVirtualCardDevice.h"

#include <atomic>

// CMvRewireDevice: the ReWire panel device, which exchanges audio and transport with another
// ReWire host. Until the panel protocol exists here it is the face of the virtual card installed
// for the panel connection (32-bit float stereo, the frames of each call, a buffer size of
// 16384); its messages to the host are counted and nothing is sent, as without a mailslot.
// Waits for the ReWire panel device (issue 20).
// Ownership: made by the engine through the device creator. Threads: as IAudioDevice.
class CMvRewireDevice : public CVirtualCardDeviceT<IRewirePanelDevice>
{
public:
    CMvRewireDevice(IAudioTransport* pTransport, CAppConfig* pConfig)
        : CVirtualCardDeviceT<IRewirePanelDevice>(kDriverRewirePanel, pTransport, pConfig)
    {
    }

    // No mailslot is open: nothing is sent (S_OK, as the panel device answers then).
    HRESULT NotifyPlay() override { return Count(); }
    HRESULT NotifyStop() override { return Count(); }
    HRESULT SendPanelMessage(LONG, LONG, BOOL) override { return Count(); }
    HRESULT NotifyPosition(LONG) override { return Count(); }

    LONG GetMessageCount() const { return m_lMessages.load(); }

private:
    HRESULT Count()
    {
        ++m_lMessages;
        return S_OK;
    }

    std::atomic<LONG> m_lMessages{0};
};
