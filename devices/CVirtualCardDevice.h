#pragma once

#include "CAudioDeviceErrors.h"
#include "CVirtualSoundCard.h"
#include "IAudioDevice.h"

struct IAudioTransport;
class CAppConfig;

// CVirtualCardDevice: the thin face of a virtual sound card (platform/audio) as an audio
// device of one driver model. It takes the card installed for its driver model as its hardware
// (none installed: Initialize fails as a driver without hardware does), selects the output and
// input by the names in the settings, opens the card in the device format of the rate, bits and
// sample kind with buffers of the frames asked for, and hands every buffer of the card's thread
// to the engine's IAudioTransport::Render. A fault the test set on the card for a slot makes that
// slot fail, with its error code recorded in the device's error list (the WDM and DirectSound
// devices keep one; the ASIO and panel devices keep none).
// The device classes of the four driver models (CWDMAudio, CDirectSound, CAsioDevice,
// CMvRewireDevice) are this face with their own further slots, until their drivers are built.
// Ownership: a member of its device. Threads: the slots on [ui] or [engine]; OnCardBuffer on the
// card's device thread.
class CVirtualCardDevice : public IVirtualCardClient
{
public:
    CVirtualCardDevice(int nDriverModel, IAudioTransport* pTransport, CAppConfig* pConfig);
    ~CVirtualCardDevice();
    CVirtualCardDevice(const CVirtualCardDevice&) = delete;
    CVirtualCardDevice& operator=(const CVirtualCardDevice&) = delete;

    // The IAudioDevice slots 1 to 18.
    HRESULT EnumDevices(IEnumAudioDeviceCallback* pList, int isInput);
    HRESULT Initialize();
    HRESULT Shutdown(int releaseDriver);
    HRESULT SetWindow(HWND hWnd);
    HRESULT Open(int rate, int bits, int frames);
    HRESULT SetSampleMode(int kind);
    HRESULT Close();
    HRESULT GetBufferSize(int* pSize);
    HRESULT Start();
    HRESULT Stop();
    HRESULT Pause();
    HRESULT Resume();
    const WAVEFORMATEX* GetFormat() { return &m_format.Format; }
    HRESULT GetDeviceInfo(GUID* pId, CString* pName, int isInput, unsigned* pCaps, DeviceProfile* pProfile);
    HRESULT SetDeviceName(const GUID* pId, LPCWSTR pszName, int isInput);
    HRESULT GetErrors(std::vector<int>* pCodes, std::vector<CString>* pTexts);
    BOOL HasNoErrors();
    BOOL IsInputSelected();

    // For the device classes.
    // The card installed for the driver model, or null.
    CVirtualSoundCard* GetCard() const;
    // The fault set on the card for the slot, recorded in the error list: S_OK when none.
    HRESULT TakeFault(int nSlot);
    CAudioDeviceErrors& Errors() { return m_errors; }
    int GetDriverModel() const { return m_nDriverModel; }
    BOOL IsInitialised() const { return m_bInitialised; }
    // The selected output's name (WDM: with its pair), and the names the card lists for a
    // direction (WDM: one name per stereo pair).
    const CString& GetOutputName() const { return m_strOutput; }
    std::vector<CString> ListNames(int isInput) const;

    // IVirtualCardClient
    void OnCardBuffer(BYTE* pOutput, const BYTE* pCapture, UINT cbOutput, LONG lFrames) override;

private:
    // The card endpoint a selected name names (-1: none) and the stereo pair in it.
    int FindEndpoint(int isInput, const CString& strName, int* pnPair) const;
    CString PairName(const VirtualCardEndpoint& endpoint, int nPair) const;
    LPCWSTR ReadSetting(int isInput) const;
    void WriteSetting(int isInput, LPCWSTR pszText);
    BOOL KeepsErrors() const { return m_nDriverModel == kDriverWdm || m_nDriverModel == kDriverDirectSound; }
    // The open card for a stream operation after the slot's fault; null with *phr set (the
    // fault, or E_FAIL with the error recorded when the device is not open).
    CVirtualSoundCard* OpenCardFor(int nSlot, int nError, HRESULT* phr);

    const int m_nDriverModel;
    IAudioTransport* m_pTransport;   // borrowed
    CAppConfig* m_pConfig;           // borrowed
    CAudioDeviceErrors m_errors;
    BOOL m_bInitialised = FALSE;
    BOOL m_bOpen = FALSE;
    CString m_strOutput;
    CString m_strInput;
    int m_nKind = 0;
    WAVEFORMATEXTENSIBLE m_format{};
};

// The IAudioDevice slots of a device class over its face; TInterface is IAudioDevice or one of
// its driver models' sub-interfaces.
template <typename TInterface>
class CVirtualCardDeviceT : public TInterface
{
public:
    CVirtualCardDeviceT(int nDriverModel, IAudioTransport* pTransport, CAppConfig* pConfig)
        : m_face(nDriverModel, pTransport, pConfig)
    {
    }
    ~CVirtualCardDeviceT() override { m_face.Shutdown(0); }

    HRESULT EnumDevices(IEnumAudioDeviceCallback* pList, int isInput) override { return m_face.EnumDevices(pList, isInput); }
    HRESULT Initialize() override { return m_face.Initialize(); }
    HRESULT Shutdown(int releaseDriver) override { return m_face.Shutdown(releaseDriver); }
    HRESULT SetWindow(HWND hWnd) override { return m_face.SetWindow(hWnd); }
    HRESULT Open(int rate, int bits, int frames) override { return m_face.Open(rate, bits, frames); }
    HRESULT SetSampleMode(int kind) override { return m_face.SetSampleMode(kind); }
    HRESULT Close() override { return m_face.Close(); }
    HRESULT GetBufferSize(int* pSize) override { return m_face.GetBufferSize(pSize); }
    HRESULT Start() override { return m_face.Start(); }
    HRESULT Stop() override { return m_face.Stop(); }
    HRESULT Pause() override { return m_face.Pause(); }
    HRESULT Resume() override { return m_face.Resume(); }
    const WAVEFORMATEX* GetFormat() override { return m_face.GetFormat(); }
    HRESULT GetDeviceInfo(GUID* pId, CString* pName, int isInput, unsigned* pCaps, DeviceProfile* pProfile) override
    {
        return m_face.GetDeviceInfo(pId, pName, isInput, pCaps, pProfile);
    }
    HRESULT SetDeviceName(const GUID* pId, LPCWSTR pszName, int isInput) override
    {
        return m_face.SetDeviceName(pId, pszName, isInput);
    }
    HRESULT GetErrors(std::vector<int>* pCodes, std::vector<CString>* pTexts) override { return m_face.GetErrors(pCodes, pTexts); }
    BOOL HasNoErrors() override { return m_face.HasNoErrors(); }
    BOOL IsInputSelected() override { return m_face.IsInputSelected(); }

protected:
    CVirtualCardDevice m_face;
};
