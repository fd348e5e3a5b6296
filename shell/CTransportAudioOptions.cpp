#include "CTransportAudioOptions.h"

#include "CMidiDoc.h"
#include "CTransport.h"
#include "EngineUiHooks.h"

IAudioDevice* CTransportAudioOptions::GetDevice(int nDriverModel)
{
    return GetTransport()->GetDevice(nDriverModel);
}

IAudioDevice* CTransportAudioOptions::GetActiveDevice()
{
    return GetTransport()->GetAudioDevice();
}

HRESULT CTransportAudioOptions::SelectAudioDevice()
{
    return GetTransport()->SelectAudioDevice();
}

HRESULT CTransportAudioOptions::ReportDeviceFailure(IAudioDevice* pDevice, BOOL bNoAccessText, BOOL bOfferOptions)
{
    return GetTransport()->ReportDeviceFailure(pDevice, bNoAccessText, bOfferOptions);
}

HRESULT CTransportAudioOptions::RunWdmProfiling(BOOL bDeleteFirst)
{
    return GetTransport()->RunWdmProfiling(bDeleteFirst);
}

HRESULT CTransportAudioOptions::RequestReset()
{
    return GetTransport()->RequestReset();
}

BOOL CTransportAudioOptions::GetProjectFormat(LONG* plBits, LONG* plRate)
{
    CMidiDoc* pDocument = GetTransport()->GetAttachedDocument();
    if (!pDocument)
        return FALSE;
    *plBits = pDocument->GetAudioBitDepth();
    *plRate = pDocument->GetAudioSampleRate();
    return *plBits > 0 && *plRate > 0;
}

HRESULT CTransportAudioOptions::OpenAsioControlPanel(const AudioDeviceRecord&)
{
    // Waits for the ASIO device's driver loading by name (its control panel).
    return E_NOTIMPL;
}

void CTransportAudioOptions::UnloadAsioDriver()
{
}

int ShowAudioOptionsDialog()
{
    CTransportAudioOptions engine;
    COptionsAudioDlg dlg(&engine);
    return static_cast<int>(dlg.DoModal());
}

void InstallAudioOptionsHook()
{
    EngineUiHooks hooks = GetEngineUiHooks();
    hooks.pfnShowAudioOptions = ShowAudioOptionsDialog;
    SetEngineUiHooks(&hooks);
}
