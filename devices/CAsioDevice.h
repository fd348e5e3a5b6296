#pragma once

#include "CVirtualCardDevice.h"

// CAsioDevice: the ASIO device. Until its ASIO host layer exists here it is the face of the
// virtual card installed for ASIO; it keeps no error list. Waits for the ASIO device (issue 20).
// Ownership: made by the engine through the device creator. Threads: as IAudioDevice.
class CAsioDevice : public CVirtualCardDeviceT<IAudioDevice>
{
public:
    CAsioDevice(IAudioTransport* pTransport, CAppConfig* pConfig)
        : CVirtualCardDeviceT<IAudioDevice>(kDriverAsio, pTransport, pConfig)
    {
    }

    // Frees the driver list of the ASIO layer (program exit). Nothing to free yet.
    static void FreeDriverList() {}
};
