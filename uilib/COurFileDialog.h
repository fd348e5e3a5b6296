#pragma once

// COurFileDialog: the program's open and save dialog (projects, patterns, groove files,
// device chains, audio export, the XML dumps). The framework's file dialog with a hook of its
// own (the dialog as the hook's data), resizing, the help button routed to the application's
// help, filters built from the document templates or from one filter string, the call record
// sized for the running system, a hidden owner window that places the dialog near the centre
// of the primary screen, and a readable message for every common-dialog error.
// With a document attached, DoSave prompts for a name when none is given and saves the
// document under it; a save that fails removes only a file it created itself (a file that was
// there before is put back as it was).
// Ownership: a stack object of its caller; the document is borrowed. Threads: [ui].

#include "AfxWin.h"

class COurFileDialog : public CFileDialog
{
    DECLARE_DYNAMIC(COurFileDialog)
public:
    // bOpen TRUE: an open dialog. Adds OFN_ENABLEHOOK and OFN_ENABLESIZING, installs the hook
    // with the dialog as its data; no initial file name; the filter string starts empty.
    COurFileDialog(BOOL bOpen, LPCTSTR lpszDefExt, DWORD dwFlags, LPCTSTR lpszFilter, CWnd* pParentWnd);
    ~COurFileDialog() override;

    // The filter for DoPromptFileName: "name|patterns|name|patterns|...".
    void SetFilterString(LPCTSTR lpszFilter);

    // [ui] may block (runs the dialog). Builds the filters (below), runs the dialog with the
    // caller's name as its buffer, and answers TRUE when the user chose a file (then in
    // fileName). For the titles AFX_IDS_SAVEFILE and AFX_IDS_SAVEFILECOPY the filters are
    // every document template's; otherwise pTemplate's, else the filter string. An open
    // dialog with bAddAllFiles gets "All Files" last. A non-zero help id becomes the
    // dialog's help id (plus 0x20000).
    virtual BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bAddAllFiles,
                                  CDocTemplate* pTemplate, UINT nIDHelp);
    // [ui] may block (a dialog, then the save). With a document attached: prompts for a name
    // when lpszPathName is null or empty, saves the document under it and (bReplace) makes it
    // the document's path; 1 on success, 0 on cancel or failure or without a document.
    virtual BOOL DoSave(LPCTSTR lpszPathName, BOOL bReplace, UINT nIDHelp);

    // [ui] may block. IDOK when the call chose a file; IDCANCEL otherwise, after showing the
    // message of a common-dialog error.
    INT_PTR DoModal() override;

    void SetDocument(CDocument* pDocument) { m_pDocument = pDocument; }
    CDocument* GetDocument() const { return m_pDocument; }
    // The name the last DoSave saved under.
    LPCWSTR GetSavedFileName() const { return m_szSaveName; }

    // While the dialog runs (an explorer dialog with several names allowed): the chosen names,
    // each joined to the folder, at most nMaximum; the number of names (0 without a selection).
    int GetSelectedFiles(CString* pNames, int nMaximum) const;

    // The message shown for a common-dialog error code; empty for 0 (cancel) and unknown codes.
    static CString ErrorMessage(DWORD dwError);

    // The hook's dialog (the explorer dialog's child) while the dialog runs.
    HWND GetHookWindow() const { return m_hWndHook; }

protected:
    // The dialog has been made (CDN_INITDONE). The option dialogs take the hook's child here.
    virtual void OnHookInitDone() {}
    // The document saves itself under the name; TRUE on success.
    virtual BOOL SaveDocument(LPCTSTR lpszPathName);

    static UINT_PTR CALLBACK OurHookProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    // For the option dialogs: the object takes the hook's child (the template's dialog) and
    // runs its initialisation.
    void TakeHookWindow();
    // Centres the controls horizontally in the hook's child, keeping their heights and rows.
    void CentreControls(const int* pIds, int nCount);
    // The explorer dialog's control (the hook's child's parent's).
    HWND GetDialogControl(int nID) const;
    // The application's help for this dialog's help id.
    void ShowHelp();

    BOOL m_bHiddenOwner = TRUE;
    CDocument* m_pDocument = nullptr;
    CString m_strFilterString;        // "name|patterns|..." for DoPromptFileName
    CString m_strPromptFilter;        // the filter DoPromptFileName built, NUL-separated
    CString m_strPromptTitle;
    CString m_strDefExt;
    OPENFILENAME m_ofnEx;             // the record of the call
    WCHAR m_szSaveName[_MAX_PATH] = {};
    HWND m_hWndHook = nullptr;
};
