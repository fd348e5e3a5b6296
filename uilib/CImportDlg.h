#pragma once

// CImportDlg: the import dialog: an open dialog owned by the main window with the option
// "Convert Audio to Groove Clip" below the file list (template 532 of the resource library,
// check box 1161), the import filter (string 16904) and the program's import folder as its
// first folder. The option starts off; it is disabled while the type list shows "MIDI Files"
// (its second entry), stored at each click and committed when the dialog ends. The import
// command runs it through DoPromptFileName and reads the option.
// Ownership: a stack object of the import command. Threads: [ui].

#include "COurFileDialog.h"

class CImportDlg : public COurFileDialog
{
    DECLARE_DYNAMIC(CImportDlg)
public:
    enum
    {
        IDD = 532,
        IDC_CONVERT_TO_GROOVE = 1161,
        IDS_FILTER = 16904,
    };

    CImportDlg();

    BOOL GetConvertToGrooveClip() const { return m_bConvertToGrooveClip; }
    void SetConvertToGrooveClip(BOOL bConvert) { m_bConvertToGrooveClip = bConvert; }

protected:
    void OnHookInitDone() override;
    BOOL OnInitDialog() override;
    void OnTypeChange() override;

    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnConvertClicked();
    afx_msg void OnHelp();
    afx_msg void OnDestroy();

    // The option is disabled while the type list shows MIDI files.
    void UpdateOptionState();

    BOOL m_bConvertToGrooveClip = FALSE;
    CString m_strInitialDir;

    DECLARE_MESSAGE_MAP()
};
