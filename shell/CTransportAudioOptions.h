#pragma once

// CTransportAudioOptions: the audio options' face of the engine's transport, and the hook that
// lets the engine open the dialog itself (when a device fails to open).
// Ownership: stateless; borrows the transport. Threads: [ui].

#include "COptionsAudioDlg.h"

class CAsioDevice;

class CTransportAudioOptions : public IAudioOptionsEngine
{
public:
    IAudioDevice* GetDevice(int nDriverModel) override;
    IAudioDevice* GetActiveDevice() override;
    HRESULT SelectAudioDevice() override;
    HRESULT ReportDeviceFailure(IAudioDevice* pDevice, BOOL bNoAccessText, BOOL bOfferOptions) override;
    HRESULT RunWdmProfiling(BOOL bDeleteFirst) override;
    HRESULT RequestReset() override;
    BOOL GetProjectFormat(LONG* plBits, LONG* plRate) override;
    // Loads the ASIO driver of the channel and opens its control panel; the device keeps the
    // driver loaded (even when the driver has no panel) until UnloadAsioDriver. E_UNEXPECTED
    // without an ASIO device.
    HRESULT OpenAsioControlPanel(const AudioDeviceRecord& channel) override;
    // Forgets the driver the panel loaded; the device lists its channels again, as the driver
    // may have changed them.
    void UnloadAsioDriver() override;

private:
    static CAsioDevice* GetAsioDevice();
};

// The audio options over the transport, modal without parent: IDOK or IDCANCEL.
int ShowAudioOptionsDialog();
// Installs ShowAudioOptionsDialog as the engine's audio-options hook, keeping its other hooks.
void InstallAudioOptionsHook();
