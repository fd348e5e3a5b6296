#pragma once

// CGenPropertySheet: the base of the program's property sheets: no Apply button and a Help
// button (PSH_NOAPPLYNOW | PSH_HASHELP), the buttons in a column right of the pages (a tool
// window keeps them where they are), a one-page sheet without its tab (taking the page's
// title when it has none), no context menu, and the page shown when the sheet closes is the
// one it opens on next time.
// Ownership: owns its painter (made at initialisation, deleted with the window); the pages are
// borrowed as in CPropertySheet. Threads: [ui].

#include "AfxWin.h"
#include "CDialogPainter.h"

#include <memory>

class CGenPropertySheet : public CPropertySheet
{
    DECLARE_DYNAMIC(CGenPropertySheet)
public:
    // A null caption is the empty text.
    explicit CGenPropertySheet(const WCHAR* pszCaption = nullptr, CWnd* pParent = nullptr, UINT nFirstPage = 0);
    ~CGenPropertySheet() override;

    BOOL OnInitDialog() override;
    // IDOK and IDCANCEL remember the active page as the start page.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    CDialogPainter* GetPainter() const { return m_pPainter.get(); }

protected:
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    std::unique_ptr<CDialogPainter> m_pPainter;
};
