#pragma once

// CPropertyPage: one page of a property sheet: a child dialog made from a dialog template (its
// frame styles are dropped: the sheet shows it inside its tab control), with the sheet's
// notifications as virtual operations: OnSetActive (shown; reloads the controls on every
// showing after the first), OnKillActive (left; checks and stores the controls, FALSE keeps it
// shown), OnApply (OK or Apply; calls OnOK), OnReset (Cancel; calls OnCancel), OnQueryCancel.
// Unlike a dialog's, the page's OnOK and OnCancel do not close anything.
// Ownership: the page object belongs to whoever added it to the sheet (usually a member of the
// sheet or of its owner) and must live while the sheet runs; its window is the sheet's child.
// Threads: [ui].

#include "CDialog.h"

class CPropertySheet;

// Page flags (PROPSHEETPAGE::dwFlags).
#define PSP_DEFAULT 0x0000
#define PSP_DLGINDIRECT 0x0001
#define PSP_USETITLE 0x0008
#define PSP_HASHELP 0x0020

struct PROPSHEETPAGE
{
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    LPCWSTR pszTemplate;  // a resource name or MAKEINTRESOURCE id
    LPCWSTR pszTitle;     // with PSP_USETITLE: the tab's text
    LPARAM lParam;
};

class CPropertyPage : public CDialog
{
    DECLARE_DYNAMIC(CPropertyPage)
public:
    CPropertyPage();
    // nIDCaption: a string resource for the tab's text (0: the template's caption).
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
    ~CPropertyPage() override;

    // [ui] The sheet's notifications.
    virtual BOOL OnSetActive();
    virtual BOOL OnKillActive();
    virtual BOOL OnApply();
    virtual void OnReset();
    virtual BOOL OnQueryCancel();
    void OnOK() override;
    void OnCancel() override;

    // [ui] Marks the page changed (the sheet's Apply button becomes enabled).
    void SetModified(BOOL bChanged = TRUE);
    BOOL IsModified() const { return m_bModified; }
    // The text of the page's tab.
    CString GetTitle() const;
    CPropertySheet* GetSheet() const { return m_pSheet; }

    // Keys go to the sheet, which handles its pages' dialog keys.
    BOOL PreTranslateMessage(MSG* pMsg) override;

    PROPSHEETPAGE m_psp;

protected:
    friend class CPropertySheet;
    // [ui] Makes the page's window as a hidden child of the sheet. FALSE when the template is
    // missing or damaged.
    BOOL CreatePage(CPropertySheet* pSheet);

    CString m_strCaption;
    BOOL m_bFirstSetActive = TRUE;
    BOOL m_bModified = FALSE;
    CPropertySheet* m_pSheet = nullptr;
};
