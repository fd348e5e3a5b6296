/*
 * Passes the audio options dialog's requests on to the transport, which is fetched anew for each
 * call, so no state is kept here. Only the project format and the ASIO panel need work of their
 * own. InstallAudioOptionsHook has to run before the engine can open the dialog through its hook.
 */
#include "CTransportAudioOptions.h"

#include "CAsioDevice.h"
#include "CMidiDoc.h"
#include "CWnd.h"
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
    // Both values are written even when the result is FALSE, which here means that a depth or rate
    // is not positive; without a document they stay untouched.
    return *plBits > 0 && *plRate > 0;
}

CAsioDevice* CTransportAudioOptions::GetAsioDevice()
{
    // Null when there is no device for the ASIO model or it is of another class; callers must
    // check.
    return dynamic_cast<CAsioDevice*>(GetTransport()->GetDevice(kDriverAsio));
}

HRESULT CTransportAudioOptions::OpenAsioControlPanel(const AudioDeviceRecord& channel)
{
    CAsioDevice* pAsio = GetAsioDevice();
    if (!pAsio)
        return E_UNEXPECTED;
    // The driver opens its panel without the engine's window, which gets the device back after.
    pAsio->SetWindow(nullptr);
    const HRESULT hr = pAsio->OpenDriverControlPanel(channel.name);
    CWnd* pMain = AfxGetMainWnd();
    // Runs whether or not the panel opened, so a failure does not leave the device without its
    // window.
    pAsio->SetWindow(pMain ? pMain->GetSafeHwnd() : nullptr);
    return hr;
}

void CTransportAudioOptions::UnloadAsioDriver()
{
    if (CAsioDevice* pAsio = GetAsioDevice())
        pAsio->CloseDriverControlPanel();
}

int ShowAudioOptionsDialog()
{
    // Declared before the dialog, which holds a pointer to it and so must be destroyed first.
    CTransportAudioOptions engine;
    COptionsAudioDlg dlg(&engine);
    return static_cast<int>(dlg.DoModal());
}

void InstallAudioOptionsHook()
{
    // Starts from the hooks already installed, since the whole set is written back.
    EngineUiHooks hooks = GetEngineUiHooks();
    hooks.pfnShowAudioOptions = ShowAudioOptionsDialog;
    SetEngineUiHooks(&hooks);
}
