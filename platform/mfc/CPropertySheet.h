#pragma once

// CPropertySheet: a dialog of pages under a tab control (id 0x3020), with the buttons OK (1),
// Cancel (2), Apply (0x3021, unless PSH_NOAPPLYNOW) and Help (9, with PSH_HASHELP) in a row
// below. The sheet makes every page's window when it starts and shows the start page
// (m_psh.nStartPage). Changing the tab first asks the page being left (OnKillActive). OK asks
// the active page, then every page applies (OnApply; a page that answers FALSE is shown and
// the sheet stays); Cancel asks the active page (OnQueryCancel), then every page resets
// (OnReset). DoModal runs it modally (its owner disabled) and answers IDOK or IDCANCEL.
// Ownership: borrows its pages (they must outlive the sheet's window). Threads: [ui].

#include "CPropertyPage.h"

#include <vector>

// Sheet flags (PROPSHEETHEADER::dwFlags).
#define PSH_DEFAULT 0x0000
#define PSH_PROPTITLE 0x0001
#define PSH_USEPSTARTPAGE 0x0040
#define PSH_NOAPPLYNOW 0x0080
#define PSH_HASHELP 0x0200
#define PSH_MODELESS 0x0400

// The ids of the sheet's own controls.
#define AFX_IDC_TAB_CONTROL 0x3020
#define ID_APPLY_NOW 0x3021

struct PROPSHEETHEADER
{
    DWORD dwSize;
    DWORD dwFlags;
    HWND hwndParent;
    HINSTANCE hInstance;
    LPCWSTR pszCaption;
    UINT nPages;
    UINT nStartPage;
};

class CPropertySheet : public CDialog
{
    DECLARE_DYNAMIC(CPropertySheet)
public:
    CPropertySheet();
    explicit CPropertySheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    explicit CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* pPage);
    void RemovePage(CPropertyPage* pPage);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int nPage) const;
    int GetPageIndex(CPropertyPage* pPage) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    // [ui] Shows another page (asking the active one first while the sheet runs).
    BOOL SetActivePage(int nPage);
    BOOL SetActivePage(CPropertyPage* pPage);
    // The tab control (nullptr before the sheet's window exists).
    CWnd* GetTabControl() const;
    void SetTitle(LPCTSTR lpszText);
    CString GetTitle() const { return m_strCaption; }

    // [ui] may block (runs the sheet's loop): IDOK or IDCANCEL, -1 when it could not be made.
    INT_PTR DoModal() override;
    // [ui] Modeless.
    BOOL Create(CWnd* pParentWnd = nullptr, DWORD dwStyle = static_cast<DWORD>(-1), DWORD dwExStyle = 0);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // [ui] Applies every page (OK without closing); FALSE when a page refused.
    BOOL Apply();
    // [ui] Enables the Apply button (a page changed).
    void OnPageModified();

    PROPSHEETHEADER m_psh;

protected:
    // Builds the sheet's frame template (the caption, no controls).
    void BuildTemplate(DWORD dwStyle, DWORD dwExStyle);
    // Places the tab control, the pages and the buttons, and sizes the sheet around them.
    void Layout();
    void ShowPage(int nPage);

    std::vector<CPropertyPage*> m_pages;
    std::vector<BYTE> m_template;
    CString m_strCaption;
    int m_nActive = -1;
    bool m_bModeless = false;
};
