#pragma once

// COptionsAudioDlg: the audio options dialog (template 139). It lists the channels of every
// driver model's device, offers only the rates and playback bit depths that both chosen
// channels support, shows the latency the device will use, and on OK stores the settings,
// switches the active device when another channel was chosen and asks the engine to rebuild.
// Cancel stores nothing; working out the latency text stores nothing either.
// The rules by which it offers rates and depths are static functions of the channels'
// capability masks: one 4-bit group per sample rate (11025, 22050, 44100, 48000, 88200,
// 96000; group 0 = bits 0..3); in each group bit 0 = 16-bit samples, bit 1 = 24-bit packed,
// bit 2 = 24 bits in 32-bit containers, bit 3 = 32-bit samples.
// The dialog reaches the engine through IAudioOptionsEngine (CTransportAudioOptions in the
// program, a fake in tests).
// Ownership: the caller's; borrows the engine face. Threads: [ui] may block (modal).

#include "AudioDriverGroups.h"
#include "CMvGenDialog.h"
#include "IAudioDevice.h"

#include <vector>

// What the audio options need of the engine.
struct IAudioOptionsEngine
{
    // The device of a driver model (0 WDM, 1 DirectSound, 2 ASIO), null when there is none.
    virtual IAudioDevice* GetDevice(int nDriverModel) = 0;
    virtual IAudioDevice* GetActiveDevice() = 0;
    // Makes the device of the stored "DriverType" the active one.
    virtual HRESULT SelectAudioDevice() = 0;
    virtual HRESULT ReportDeviceFailure(IAudioDevice* pDevice, BOOL bNoAccessText, BOOL bOfferOptions) = 0;
    // 0 (S_OK) when the WDM devices were profiled.
    virtual HRESULT RunWdmProfiling(BOOL bDeleteFirst) = 0;
    virtual HRESULT RequestReset() = 0;
    // The open project's audio bit depth and rate; FALSE when it has none yet.
    virtual BOOL GetProjectFormat(LONG* plBits, LONG* plRate) = 0;
    // Opens the control panel of the ASIO driver a channel names.
    virtual HRESULT OpenAsioControlPanel(const AudioDeviceRecord& channel) = 0;
    // Unloads the ASIO driver the dialog may have loaded.
    virtual void UnloadAsioDriver() = 0;

protected:
    ~IAudioOptionsEngine() = default;
};

class COptionsAudioDlg : public CMvGenDialog, public IEnumAudioDeviceCallback
{
public:
    enum
    {
        kRateCount = 6,
        IDD = 139,
        IDC_LATENCY_SLIDER = 1023,
        IDC_LATENCY_TEXT = 1024,
        IDC_ASIO = 1130,
        IDC_OUTPUT = 1033,
        IDC_DEVICE = 1034,
        IDC_INPUT = 1035,
        IDC_RATE_FIRST = 1036,  // the rate buttons: 1036, 1038, 1039, 1064, 1065, 1066
        IDC_DEPTH_16 = 1067,
        IDC_DEPTH_24 = 1068,
        IDC_JUSTIFY = 1069,
        IDC_FILE_16 = 1070,
        IDC_FILE_24 = 1071,
        IDC_REWIRE_OUTPUTS = 1169,
        IDC_JUSTIFY_NOTE = 1172,
        IDC_PROFILE_WDM = 1173,
        IDC_PROJECT_TEXT = 1185,
        IDS_RESTART_NEEDED = 115,
        IDS_PROJECT_NOT_SET = 295,
        IDS_PROJECT_FORMAT = 302,
        kMaxRewireOutputs = 64,
    };
    // The rate buttons in radio order.
    static const int kRateButtons[kRateCount];
    // The justifications of 24-bit playback ("24BitMode").
    enum : int
    {
        kJustifyNormal = 0,
        kJustify24Lsb = 1,
        kJustify24Msb = 2,
        kJustify32Lsb = 3,
        kJustify32Msb = 4
    };

    // The rate of a radio index (0..5), 0 outside.
    static int RateOfIndex(int nIndex);
    // The radio index of a rate, -1 when the rate is not offered.
    static int IndexOfRate(int nRate);
    // The 4-bit group of a rate index in a mask.
    static DWORD RateGroup(DWORD dwCaps, int nIndex);
    // The capabilities of an output and an input channel together.
    static DWORD CombineCaps(DWORD dwOutputCaps, DWORD dwInputCaps) { return dwOutputCaps & dwInputCaps; }
    // The rate index the dialog keeps: the selected one when the channels support it, else
    // the first supported in the order 44100, 48000, 88200, 96000, 22050, 11025; -1 when
    // none is supported.
    static int ChooseRate(DWORD dwCaps, int nSelectedIndex);

    // The playback depths offered at a rate index and the one kept selected (0 "16", 1 "24",
    // -1 none).
    struct CDepthChoice
    {
        BOOL b16 = FALSE;
        BOOL b24 = FALSE;
        int nSelected = -1;
    };
    static CDepthChoice ChooseBitDepth(DWORD dwCaps, int nRateIndex, int nSelected);
    // The justifications listed for 24 bits, from all rates of the mask.
    static std::vector<int> JustificationEntries(DWORD dwCaps);
    // The "BitDepth" a choice stores: 16, 24, or 32 for 24 bits justified in 32 bits.
    static int StoredBitDepth(int nDepthIndex, int nJustification);
    // The latency a DirectSound output shows for the slider's milliseconds (at least 10).
    static int DirectSoundLatencyMs(int nSliderMs);

    explicit COptionsAudioDlg(IAudioOptionsEngine* pEngine, CWnd* pParent = nullptr);
    ~COptionsAudioDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;

    // [ui] A device reports one of its outputs or inputs while the dialog lists its driver
    // model: one channel record of that model in the direction being listed.
    void AddDevice(const GUID* pId, LPCWSTR pszName, unsigned uCaps, LPCWSTR pszDriverText,
                   const DeviceProfile* pProfile) override;

    // The devices as listed (after the dialog opened).
    const std::vector<AudioDriverEntry>& Devices() const { return m_devices; }

protected:
    afx_msg void OnDeviceChange();
    afx_msg void OnOutputChange();
    afx_msg void OnInputChange();
    afx_msg void OnDepthClicked(UINT nID);
    afx_msg void OnRateClicked(UINT nID);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnProfileWdm();
    afx_msg void OnAsio();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // The device list of every driver model; bReport: failures go to the engine's report.
    void BuildDeviceList(BOOL bReport);
    void FillChannelLists();
    // The closed device and channel boxes show their longest names whole: the dialog widens
    // (never narrows) as far as they need, within its monitor's work area.
    void WidenForNames();
    void FillChannelList(int nId, const std::vector<AudioDeviceRecord>& channels, int isInput);
    void UpdateRates();
    void UpdateBitDepths();
    void UpdateJustifications();
    void UpdateLatency();
    void UpdateAsioButton();
    int SelectedRate() const;
    int SelectedDepth() const;
    int SelectedJustification() const;
    const AudioDeviceRecord* SelectedChannel(int isInput) const;
    int Selection(int nId) const;
    // Gives the active device the chosen channel of a direction when it differs from its own.
    void ApplyChannel(const AudioDeviceRecord* pChosen, int isInput);

    IAudioOptionsEngine* m_pEngine;
    std::vector<AudioDriverEntry> m_devices;
    // While a device enumerates: the driver model listed and the list its reports go to (null:
    // reports are dropped).
    int m_nListedModel = 0;
    std::vector<AudioDeviceRecord>* m_pListedRecords = nullptr;
    BOOL m_bAsioLoaded = FALSE;
};
