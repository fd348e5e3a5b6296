#pragma once

// CDialog: a dialog box made from a dialog template (a resource of the resource module, or
// a template in memory). DoModal shows it modally: the owner is disabled and the dialog's
// own message loop runs until EndDialog; Create makes a modeless one. OnInitDialog loads
// the controls (UpdateData(FALSE)); OnOK checks and stores them (UpdateData(TRUE)) and ends
// the dialog with IDOK, unless a check failed.
// Ownership: the object does not own itself: a modal dialog lives on the stack of its
// caller; a modeless one is usually deleted by its own PostNcDestroy. Threads: [ui].
// No locks.

#include "CWnd.h"
#include "DialogTemplate.h"

class CDialog : public CWnd
{
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog() = default;
    explicit CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Modeless. [ui] FALSE when the template is missing or damaged or OnInitDialog failed.
    virtual BOOL Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    virtual BOOL CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd = nullptr);

    // Modal. [ui] may block (runs the dialog's loop). The result given to EndDialog (IDOK,
    // IDCANCEL, ...), -1 when the dialog could not be made.
    BOOL InitModalIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd = nullptr);
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void GotoDlgCtrl(CWnd* pWndCtrl);
    void SetDefID(UINT nID);
    DWORD GetDefID() const;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    afx_msg LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);

protected:
    UINT m_nIDHelp = 0;
    LPCTSTR m_lpszTemplateName = nullptr;  // a resource name or MAKEINTRESOURCE id
    LPCDLGTEMPLATE m_lpDialogTemplate = nullptr;
    CWnd* m_pParentWnd = nullptr;
    HWND m_hWndTop = nullptr;

    // Makes the dialog window from a template; TRUE when it exists.
    BOOL CreateDlgIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd, HINSTANCE hInst);
    // The owner for a modal run (the safe owner of m_pParentWnd).
    HWND PreModal();
    void PostModal();

    friend INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

// The dialog procedure of the framework's dialogs: WM_INITDIALOG calls OnInitDialog.
INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
