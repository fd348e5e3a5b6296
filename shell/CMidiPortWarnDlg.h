#pragma once

// CMidiPortWarnDlg: the MIDI devices dialog the program shows (Options > MIDI Devices, and at
// start-up when no MIDI input is open): the input ports of CMidiPortsDlg, the MIDI sync output
// (the device, Song Position Pointer, Start never Continue) and the start-up switch. Its
// settings are read when it is made and stored only when it closes with OK.
// Ownership: made by its caller, usually on the stack. Threads: [ui].

#include "CMidiPortsDlg.h"

class CMidiPortWarnDlg : public CMidiPortsDlg
{
    DECLARE_DYNAMIC(CMidiPortWarnDlg)
public:
    // Control ids.
    enum : UINT
    {
        IDC_SHOW_AT_STARTUP = 1011,
        IDC_SYNC_OUTPUT = 1151,
        IDC_SEND_SPP = 1149,
        IDC_START_NEVER_CONTINUE = 1150
    };
    // The sync output's "- None -" entry.
    static constexpr LONG kNoOutput = 0xFFFF;

    explicit CMidiPortWarnDlg(CWnd* pParent = nullptr);
    ~CMidiPortWarnDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    CComboBox m_cmbSyncOutput;
    int m_bShowAtStartup = 0;
    LONG m_lSyncOutput = kNoOutput;
    int m_bSendSpp = 0;
    int m_bStartNeverContinue = 0;
};

// [ui] may block (the dialog runs modally). Options > MIDI Devices; the start-up warning.
INT_PTR ShowMidiDevicesDialog();
// [ui] Installs the start-up warning of the MIDI input (no port open) as this dialog.
void InstallMidiPortWarningHook();
