#pragma once

// CFileSaveAsDlg: a Save As dialog with two options below the file list (template 17115 of the
// resource library): "Save audio into a new subfolder: <title> Audio" (check box 1188, on at
// first; its text follows the name typed in the name box) and "Empty "Not In Use" Patterns"
// (1189, off at first). It saves only the program's own document and, with the second option
// on, only after the document has emptied its patterns that no track uses
// (FileSaveAsHooks.h). The name box (1148) reports each typed character through
// IEditCallback: a thread hook installed at initialisation hooks the box the first time it
// sees a message, and goes when the dialog is destroyed.
// Ownership: a stack object of its caller. Threads: [ui].

#include "COurFileDialog.h"
#include "IEditCallback.h"
#include "IFileSaveAs.h"

class CFileSaveAsDlg : public COurFileDialog, public IFileSaveAs, public IEditCallback
{
    DECLARE_DYNAMIC(CFileSaveAsDlg)
public:
    enum
    {
        IDD = 17115,
        IDC_SAVE_AUDIO_TO_SUBFOLDER = 1188,
        IDC_EMPTY_UNUSED_PATTERNS = 1189,
        IDS_SAVE_AUDIO_TO_SUBFOLDER = 16256,
        IDS_AUDIO = 205,
    };

    CFileSaveAsDlg();
    ~CFileSaveAsDlg() override;

    BOOL GetSaveAudioToSubfolder() override { return m_bSaveAudioToSubfolder; }
    BOOL GetEmptyUnusedPatterns() const { return m_bEmptyUnusedPatterns; }
    void SetEmptyUnusedPatterns(BOOL bEmpty) { m_bEmptyUnusedPatterns = bEmpty; }

    // The name box changed: the first option's text follows the name.
    void OnEditChanged() override;

protected:
    void OnHookInitDone() override;
    BOOL OnInitDialog() override;
    void OnFileNameChange() override;
    BOOL SaveDocument(LPCTSTR lpszPathName) override;

    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnSubfolderClicked();
    afx_msg void OnEmptyUnusedClicked();
    afx_msg void OnHelp();
    afx_msg void OnDestroy();

    // The first option's text with the current file title.
    void UpdateSubfolderText();
    void RemoveEditHook();
    static LRESULT CALLBACK CallWndHook(int nCode, WPARAM wParam, LPARAM lParam);

    BOOL m_bSaveAudioToSubfolder = TRUE;
    BOOL m_bEmptyUnusedPatterns = FALSE;
    HHOOK m_hHook = nullptr;
    class CNameBoxHook;
    CNameBoxHook* m_pNameBoxHook = nullptr;

    DECLARE_MESSAGE_MAP()
};
