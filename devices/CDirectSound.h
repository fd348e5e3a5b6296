#pragma once

#include "CVirtualCardDevice.h"

// CDirectSound: the DirectSound device. Until its DirectSound layer exists here it is the face
// of the virtual card installed for DirectSound; the settings keep the device id's text when
// the device has an id. Waits for the DirectSound device (issue 20).
// Ownership: made by the engine through the device creator. Threads: as IAudioDevice.
class CDirectSound : public CVirtualCardDeviceT<IDirectSoundDevice>
{
public:
    CDirectSound(IAudioTransport* pTransport, CAppConfig* pConfig)
        : CVirtualCardDeviceT<IDirectSoundDevice>(kDriverDirectSound, pTransport, pConfig)
    {
    }

    // 19. TRUE when no output device is listed.
    BOOL HasNoOutputDevices() override;
};
