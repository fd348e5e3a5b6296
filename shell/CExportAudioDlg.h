#pragma once

// CExportAudioDlg: the save dialog of File > Export, extended below the file list with the
// export options (template 971): sample rate, bits per sample, the MP3 bit rate, stereo mode,
// quality and filters, the effects tail in seconds, "Export L&ooped Region Only" (offered only
// with a loop region) and the ID3 tag button. The type list chooses a wave or an MP3 file; a
// wave file's name typed with ".wav" or ".mp3" chooses the type on OK. OK hands the choices to
// the exporter and the export settings and the chosen folder to the settings' export folder.
// Ownership: a stack object of the export command; the exporter is borrowed. Threads: [ui].

#include "COurFileDialog.h"

class CAudioExporter;

class CExportAudioDlg : public COurFileDialog
{
    DECLARE_DYNAMIC(CExportAudioDlg)
public:
    enum
    {
        IDD = 971,
        IDC_BITS = 1093,
        IDC_RATE = 1094,
        IDC_LOOPED_ONLY = 1095,
        IDC_TAILS = 1096,
        IDC_TAIL_SECONDS = 1097,
        IDC_BITRATE = 1098,
        IDC_STEREO_MODE = 1099,
        IDC_LOW_PASS = 1101,
        IDC_HIGH_PASS = 1102,
        IDC_QUALITY = 1103,
        IDC_STEREO_LABEL = 1104,
        IDC_TAIL_LABEL = 1105,
        IDC_ID3 = 1109,
        IDS_FILTER = 16773,
        // The title: the name of the menu command that opens the dialog.
        IDS_TITLE = 16774,
    };

    CExportAudioDlg(CAudioExporter* pExporter, BOOL bLoopRegion);

    // IDOK (the exporter set up, the export folder stored) or IDCANCEL.
    INT_PTR DoModal() override;
    BOOL GetLoopedRegionOnly() const { return m_bLoopedOnly; }
    // The exporter's file type the dialog shows: 0 wave, 1 MP3.
    int GetFileType() const { return m_nType; }

protected:
    void OnHookInitDone() override { TakeHookWindow(); }
    BOOL OnInitDialog() override;
    void OnTypeChange() override;
    BOOL OnFileNameOK() override;

    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnRateChange();
    afx_msg void OnStereoModeChange();
    afx_msg void OnTailsClicked();
    afx_msg void OnId3();
    afx_msg void OnHelp();

    // The type (0 wave, 1 MP3) into the exporter and the controls; the typed name takes its
    // extension when bRename.
    void SetType(int nType, BOOL bRename);
    // The MP3 bit rates of the chosen rate's MPEG group; a rate in no group switches to wave.
    BOOL FillBitRates();
    // The filter checks and the ID3 button in a column below the stereo-mode label.
    void PlaceColumn();
    int SelectedData(int nId) const;
    void EnableMp3Controls(BOOL bEnable);

    CAudioExporter* m_pExporter;
    BOOL m_bLoopRegion;
    BOOL m_bLoopedOnly = FALSE;
    int m_nType = 0;
    BOOL m_bUpdating = FALSE;   // against re-entrant type changes
    CString m_strInitialDir;
    CString m_strTitle;
    CString m_strChosen;   // the path OK accepted

    DECLARE_MESSAGE_MAP()
};
