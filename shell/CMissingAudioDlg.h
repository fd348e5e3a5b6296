#pragma once

// CMissingAudioDlg: "Find Missing Audio": the open dialog with a panel below its own controls
// (template 17013) in which the user locates an audio file a project names that is not on
// disk: searches the drives for it ("&Search..."), skips it ("S&kip", the dialog's Cancel) or
// every further one ("Skip &All"), and chooses what is done with the located file: moved or
// copied into the project's audio folder, or referenced where it is. A file of another name,
// and a move, are confirmed first; a file in the folder where the missing one was expected is
// taken as it is (action 4).
// Ownership: a stack object of the missing-file handler. Threads: [ui].

#include "COurFileDialog.h"

class CMissingAudioDlg : public COurFileDialog
{
    DECLARE_DYNAMIC(CMissingAudioDlg)
public:
    enum
    {
        IDD = 17013,
        IDC_MOVE = 17010,
        IDC_COPY = 17011,
        IDC_REFERENCE = 17012,
        IDC_SKIP_ALL = 17014,
        IDC_SEARCH = 17015,
        IDS_FILTER = 220,
    };
    // The actions: the radio buttons in order, and the file found where it was expected.
    enum
    {
        kActionNone = 0,
        kActionMove = 1,
        kActionCopy = 2,
        kActionReference = 3,
        kActionInPlace = 4,
    };
    // How the dialog ended.
    enum
    {
        kEndAccepted = 1,
        kEndSkipAll = 2,
        kEndOther = 3,
    };

    // pszMissingPath: the path the project names; pszAudioFolder: the project's audio folder.
    CMissingAudioDlg(LPCTSTR pszMissingPath, LPCTSTR pszAudioFolder, CWnd* pParentWnd);
    ~CMissingAudioDlg() override;

    // After DoModal: the action chosen (kAction*), how the dialog ended (kEnd*) and, when a
    // file was accepted, its path (GetPathName).
    int GetAction() const { return m_nAction; }
    int GetEnding() const { return m_nEnding; }

    // [ui] The radio button checked when the dialog opens (IDC_MOVE at first): the one chosen
    // last, kept for the program's life.
    static int GetRememberedChoice();
    static void SetRememberedChoice(int nId);

protected:
    void OnHookInitDone() override { TakeHookWindow(); }
    BOOL OnInitDialog() override;
    void OnFolderChange() override;
    BOOL OnFileNameOK() override;

    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnSkipAll();
    afx_msg void OnSearch();
    DECLARE_MESSAGE_MAP()

private:
    // The checked radio button becomes the remembered one and the chosen action.
    void TakeChoice();
    // "Skip All" and "Search..." to the left edge of the file dialog's OK button.
    void PlaceButtons();
    // The file dialog's file-name field.
    HWND NameBox() const;
    // The missing file's name (the part after its last backslash).
    CString MissingName() const;

    CString m_strMissingPath;
    CString m_strAudioFolder;
    CString m_strInitialDir;
    CString m_strTitle;
    BOOL m_bRestoreName = FALSE;
    int m_nAction = kActionNone;
    int m_nEnding = kEndOther;
};
