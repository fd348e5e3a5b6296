#pragma once

// CTransportAudioOptions: the audio options' face of the engine's transport, and the hook that
// lets the engine open the dialog itself (when a device fails to open).
// Ownership: stateless; borrows the transport. Threads: [ui].

#include "COptionsAudioDlg.h"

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
    // Waits for the ASIO device to load a named driver: E_NOTIMPL.
    HRESULT OpenAsioControlPanel(const AudioDeviceRecord& channel) override;
    void UnloadAsioDriver() override;
};

// The audio options over the transport, modal without parent: IDOK or IDCANCEL.
int ShowAudioOptionsDialog();
// Installs ShowAudioOptionsDialog as the engine's audio-options hook, keeping its other hooks.
void InstallAudioOptionsHook();
