/*
 * Rearranges a property sheet once, after the framework has built it: a single page loses its tab,
 * a tool window is pulled tight to its top left corner, and other sheets get their buttons in a
 * column on the right. OnInitDialog first measures the windows, then adjusts the page and sheet
 * rectangles in memory, and applies both at the end. The page shown last is remembered when the
 * sheet is closed with OK or Cancel.
 */
#include "CGenPropertySheet.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CGenPropertySheet, CPropertySheet)

BEGIN_MESSAGE_MAP(CGenPropertySheet, CPropertySheet)
    ON_WM_CONTEXTMENU()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CGenPropertySheet::CGenPropertySheet(const WCHAR* pszCaption, CWnd* pParent, UINT nFirstPage)
    : CPropertySheet(pszCaption != nullptr ? pszCaption : u"", pParent, nFirstPage)
{
    // These flags drop the Apply button and add Help; they must be set before the sheet window is
    // created from m_psh.
    m_psh.dwFlags |= PSH_NOAPPLYNOW | PSH_HASHELP;
}

CGenPropertySheet::~CGenPropertySheet() = default;

BOOL CGenPropertySheet::OnInitDialog()
{
    BOOL bResult = CPropertySheet::OnInitDialog();
    CPropertyPage* pPage = GetActivePage();
    CWnd* pTab = GetTabControl();
    // With nothing to measure, the layout is skipped but the painter is still installed.
    if (pPage == nullptr || pPage->GetSafeHwnd() == nullptr || pTab == nullptr)
    {
        m_pPainter = std::make_unique<CDialogPainter>();
        m_pPainter->Install(this);
        return bResult;
    }
    LONG units = ::GetDialogBaseUnits();
    // The low word is the average character width and the high word the height: units of 8 and 16
    // give xUnit 8 and yHalf 8.
    int xUnit = LOWORD(units);
    int yHalf = HIWORD(units) / 2;
    CRect sheet, page, tab;
    GetWindowRect(&sheet);
    pPage->GetWindowRect(&page);
    // Page and tab are turned into sheet client coordinates; the sheet stays in screen
    // coordinates, since only its width and height are used.
    ScreenToClient(&page);
    pTab->GetWindowRect(&tab);
    ScreenToClient(&tab);
    bool tabShown = true;

    if (GetPageCount() == 1)
    {
        CString title;
        GetWindowText(title);
        if (title.IsEmpty())
        {
            pPage->GetWindowText(title);
            SetWindowText(title);
        }
        pTab->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        pTab->ShowWindow(SW_HIDE);
        tabShown = false;
        // The page moves up to where the tab began. With tab.top 7 and page.top 29, dy is 22: the
        // page goes to 7 and the sheet becomes 22 shorter.
        int dy = page.top - tab.top;
        page.OffsetRect(0, -dy);
        sheet.bottom -= dy;
    }

    if (GetExStyle() & WS_EX_TOOLWINDOW)
    {
        // The tab goes to (1, 1), and the page shifts by the same distance. A tab at (7, 7) gives
        // 6 both ways, which the sheet also loses in width and height.
        int dx = tab.left - 1, dy = tab.top - 1;
        page.OffsetRect(-dx, -dy);
        pTab->SetWindowPos(nullptr, 1, 1, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        sheet.right -= dx;
        sheet.bottom -= dy;
    }
    else
    {
        // The buttons in a column right of the pages.
        int x = (tabShown ? std::max(page.right, tab.right) : page.right) + xUnit;
        int y = tabShown ? tab.top : page.top;
        int tallest = 0, right = x;
        for (int id : {static_cast<int>(IDOK), static_cast<int>(IDCANCEL), static_cast<int>(IDHELP)})
        {
            CWnd* pButton = GetDlgItem(id);
            // A missing button takes no place in the column. Starting at y = 7, buttons 23 high
            // with yHalf 8 land at 7, 38 and 69.
            if (pButton == nullptr)
                continue;
            CRect r;
            pButton->GetWindowRect(&r);
            pButton->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
            y += r.Height() + yHalf;
            tallest = std::max(tallest, r.Height());
            right = std::max(right, x + r.Width());
        }
        CRect client;
        GetClientRect(&client);
        int frameWidth = sheet.Width() - client.Width();
        // The height of the former button row is given back. The new width repeats the page's left
        // margin on the right: frame 6, page.left 7 and right 320 give 333.
        sheet.bottom -= tallest + yHalf;
        sheet.right = sheet.left + frameWidth + page.left + right;
    }

    if (CWnd* pApply = GetDlgItem(ID_APPLY_NOW))
        pApply->SetWindowText(u"");
    pPage->SetWindowPos(nullptr, page.left, page.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    SetWindowPos(nullptr, 0, 0, sheet.Width(), sheet.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    m_pPainter = std::make_unique<CDialogPainter>();
    m_pPainter->Install(this);
    return bResult;
}

BOOL CGenPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Stored before the base call, which may close the sheet; showing the same object again then
    // opens on this page. A negative index becomes 0 because the field is unsigned.
    if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
        m_psh.nStartPage = static_cast<UINT>(std::max(GetActiveIndex(), 0));
    return CPropertySheet::OnCommand(wParam, lParam);
}

// The empty handler ends the message here, so no default context menu handling runs.
void CGenPropertySheet::OnContextMenu(CWnd*, CPoint)
{
}

void CGenPropertySheet::OnDestroy()
{
    m_pPainter.reset();
    CPropertySheet::OnDestroy();
}
