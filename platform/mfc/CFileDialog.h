#pragma once

// CFileDialog: the framework's open and save dialog over GetOpenFileName / GetSaveFileName
// (the window layer's explorer-style dialog). m_ofn is the call's record, sized for the
// record with its trailing fields; the filter is given as "name|patterns|...|" and turned into
// the NUL-separated form. The object becomes the dialog's child (the hook's dialog: a
// template's or an empty one) when that child is made, so its message map and the virtual
// notifications (OnInitDone, OnFileNameChange, OnFolderChange, OnTypeChange, OnFileNameOK)
// see the dialog's CDN_ notifications; the dialog itself is the child's parent.
// Ownership: the object lives on its caller's stack, like a modal dialog. Threads: [ui].

#include "CDialog.h"
#include "CommDlg.h"
#include "PathApi.h"

class CFileDialog : public CDialog
{
    DECLARE_DYNAMIC(CFileDialog)
public:
    // bOpenFileDialog TRUE: an open dialog; FALSE: a save dialog.
    explicit CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                         CWnd* pParentWnd = nullptr);
    ~CFileDialog() override;

    OPENFILENAME m_ofn;

    // [ui] may block (runs the dialog). IDOK when a file was chosen, IDCANCEL on cancel or
    // failure (CommDlgExtendedError tells which).
    INT_PTR DoModal() override;

    // The choice (after DoModal), or while the dialog runs, the dialog's current name.
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }
    // Several names (OFN_ALLOWMULTISELECT): a position to the first, then each path in turn.
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& pos) const;

    // While the dialog runs: its current folder, and its controls.
    CString GetFolderPath() const;
    void SetControlText(int nID, LPCTSTR lpsz);
    void HideControl(int nID);
    void SetDefExt(LPCTSTR lpsz);

protected:
    BOOL m_bOpenFileDialog;
    CString m_strFilter;              // the filter, NUL-separated (m_ofn points into it)
    WCHAR m_szFileTitle[64] = {};
    WCHAR m_szFileName[_MAX_PATH] = {};
    OFNOTIFY* m_pofnTemp = nullptr;   // the notification being handled

    // Notifications from the dialog. OnFileNameOK: TRUE keeps the dialog open.
    virtual BOOL OnFileNameOK();
    virtual void OnInitDone();
    virtual void OnFileNameChange();
    virtual void OnFolderChange();
    virtual void OnTypeChange();

    // CDN_ notifications become the calls above; CDN_HELP becomes the ID_HELP command.
    // Others, and those the calls leave, go on to the hook.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    // The framework's hook: attaches the object to the dialog's child at WM_INITDIALOG.
    static UINT_PTR CALLBACK HookProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};
