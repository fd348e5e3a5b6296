/*
 * Runs a dialog whose template is built in memory and whose pages are child dialogs placed over a
 * tab control. DoModal or Create builds the template, then OnInitDialog makes the controls and
 * page windows, sizes everything in Layout and shows the start page. m_nActive indexes m_pages
 * while the window exists; before that, m_psh.nStartPage takes its place. Leaving a page by tab
 * click, key or SetActivePage first asks its OnKillActive, which may refuse, and ShowPage then
 * makes the switch. OK and Apply store the active page's controls before applying the pages in
 * order.
 */
#include "CPropertySheet.h"

#include "AfxRes.h"
#include "CommCtrl.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CPropertySheet, CDialog)

namespace
{
constexpr DWORD kSheetStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK | WS_CLIPCHILDREN;

void Word(std::vector<BYTE>& bytes, WORD w)
{
    // Low byte first, as templates are little-endian: 0x1234 is stored as 34 12.
    bytes.push_back(static_cast<BYTE>(w));
    bytes.push_back(static_cast<BYTE>(w >> 8));
}

void Dword(std::vector<BYTE>& bytes, DWORD d)
{
    Word(bytes, static_cast<WORD>(d));
    Word(bytes, static_cast<WORD>(d >> 16));
}

void Text(std::vector<BYTE>& bytes, LPCTSTR psz)
{
    // A null text writes just the terminator, the same as an empty one.
    for (; psz != nullptr && *psz; ++psz)
        Word(bytes, *psz);
    Word(bytes, 0);
}

HWND MakeChild(HWND hParent, LPCTSTR lpszClass, LPCTSTR lpszText, DWORD dwStyle, int nID, HFONT hFont)
{
    // The position and size are placeholders; Layout sets the real ones.
    HWND h = ::CreateWindowEx(0, lpszClass, lpszText, WS_CHILD | WS_VISIBLE | dwStyle, 0, 0, 10, 10, hParent,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(nID)), nullptr, nullptr);
    if (h != nullptr && hFont != nullptr)
        ::SendMessage(h, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);
    return h;
}
}  // namespace

CPropertySheet::CPropertySheet() : m_psh{sizeof(PROPSHEETHEADER), PSH_DEFAULT, nullptr, nullptr, nullptr, 0, 0} {}

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage) : CPropertySheet()
{
    m_strCaption.LoadString(nIDCaption);
    m_pParentWnd = pParentWnd;
    m_psh.nStartPage = iSelectPage;
}

CPropertySheet::CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage) : CPropertySheet()
{
    m_strCaption = pszCaption != nullptr ? pszCaption : u"";
    m_pParentWnd = pParentWnd;
    m_psh.nStartPage = iSelectPage;
}

CPropertySheet::~CPropertySheet() = default;

void CPropertySheet::AddPage(CPropertyPage* pPage)
{
    if (pPage == nullptr)
        return;
    // Only the pointer is kept, so the page must outlive its place in the sheet. With the sheet
    // closed this is all that happens, and OnInitDialog makes the window later.
    m_pages.push_back(pPage);
    m_psh.nPages = static_cast<UINT>(m_pages.size());
    if (m_hWnd != nullptr && pPage->CreatePage(this))
    {
        CString title = pPage->GetTitle();
        TCITEM item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<LPWSTR>(title.GetString());
        ::SendDlgItemMessage(m_hWnd, AFX_IDC_TAB_CONTROL, TCM_INSERTITEM, m_pages.size() - 1, reinterpret_cast<LPARAM>(&item));
        Layout();
    }
}

void CPropertySheet::RemovePage(CPropertyPage* pPage)
{
    int index = GetPageIndex(pPage);
    if (index < 0)
        return;
    if (m_hWnd != nullptr)
    {
        // Another page is shown before the active one is destroyed. ShowPage is called directly,
        // so the departing page's OnKillActive is not asked and cannot stop the removal.
        if (index == m_nActive && m_pages.size() > 1)
            ShowPage(index == 0 ? 1 : 0);
        if (pPage->m_hWnd != nullptr)
            pPage->DestroyWindow();
        ::SendDlgItemMessage(m_hWnd, AFX_IDC_TAB_CONTROL, TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
    }
    m_pages.erase(m_pages.begin() + index);
    // Keeps m_nActive on the same page after the erase. Removing active page 0 of three first
    // shows page 1, which then moves down to index 0. Removing the sole page turns 0 into -1,
    // meaning no active page.
    if (m_nActive > index || m_nActive >= static_cast<int>(m_pages.size()))
        --m_nActive;
    m_psh.nPages = static_cast<UINT>(m_pages.size());
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const
{
    return nPage >= 0 && nPage < static_cast<int>(m_pages.size()) ? m_pages[static_cast<size_t>(nPage)] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage* pPage) const
{
    auto it = std::find(m_pages.begin(), m_pages.end(), pPage);
    return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

CPropertyPage* CPropertySheet::GetActivePage() const
{
    return GetPage(m_hWnd != nullptr ? m_nActive : static_cast<int>(m_psh.nStartPage));
}

int CPropertySheet::GetActiveIndex() const
{
    return m_hWnd != nullptr ? m_nActive : static_cast<int>(m_psh.nStartPage);
}

BOOL CPropertySheet::SetActivePage(int nPage)
{
    if (nPage < 0 || nPage >= static_cast<int>(m_pages.size()))
        return FALSE;
    if (m_hWnd == nullptr)
    {
        m_psh.nStartPage = static_cast<UINT>(nPage);
        return TRUE;
    }
    if (nPage == m_nActive)
        return TRUE;
    // Setting the tab selection from code sends no TCN_SELCHANGING, so the veto that OnNotify
    // would give has to be asked for here.
    CPropertyPage* pActive = GetActivePage();
    if (pActive != nullptr && !pActive->OnKillActive())
        return FALSE;
    ShowPage(nPage);
    return TRUE;
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* pPage)
{
    // A page that is not in this sheet has index -1, which the other overload rejects.
    return SetActivePage(GetPageIndex(pPage));
}

CWnd* CPropertySheet::GetTabControl() const
{
    return m_hWnd != nullptr ? GetDlgItem(AFX_IDC_TAB_CONTROL) : nullptr;
}

void CPropertySheet::SetTitle(LPCTSTR lpszText)
{
    m_strCaption = lpszText != nullptr ? lpszText : u"";
    if (m_hWnd != nullptr)
        SetWindowText(m_strCaption);
}

void CPropertySheet::BuildTemplate(DWORD dwStyle, DWORD dwExStyle)
{
    // The fields must follow the DLGTEMPLATE order exactly: style, extended style, control count,
    // position and size, menu, class, title, then font size and name. The last two are read only
    // because DS_SETFONT is set.
    m_template.clear();
    Dword(m_template, dwStyle | DS_SETFONT);
    Dword(m_template, dwExStyle | WS_EX_CONTROLPARENT);
    Word(m_template, 0);  // no controls: the sheet makes its own
    // Writes x, y, width and height as 0, 0, 100, 100; Layout replaces the size later.
    for (int i = 0; i < 4; ++i)
        Word(m_template, static_cast<WORD>(i < 2 ? 0 : 100));
    Word(m_template, 0);  // menu
    Word(m_template, 0);  // class
    Text(m_template, m_strCaption.GetString());
    Word(m_template, 8);
    Text(m_template, u"MS Shell Dlg");
    // Points into m_template, so that vector must not change until the dialog has been created.
    m_lpDialogTemplate = reinterpret_cast<LPCDLGTEMPLATE>(m_template.data());
    m_lpszTemplateName = nullptr;
}

INT_PTR CPropertySheet::DoModal()
{
    BuildTemplate(kSheetStyle, WS_EX_DLGMODALFRAME);
    m_bModeless = false;
    return CDialog::DoModal();
}

BOOL CPropertySheet::Create(CWnd* pParentWnd, DWORD dwStyle, DWORD dwExStyle)
{
    // A style of -1 selects the default: the modal style without DS_MODALFRAME, made visible at
    // once.
    BuildTemplate(dwStyle == static_cast<DWORD>(-1) ? (kSheetStyle & ~DS_MODALFRAME) | WS_VISIBLE : dwStyle, dwExStyle);
    m_bModeless = true;
    m_psh.dwFlags |= PSH_MODELESS;
    return CreateIndirect(m_lpDialogTemplate, pParentWnd != nullptr ? pParentWnd : m_pParentWnd);
}

BOOL CPropertySheet::OnInitDialog()
{
    CDialog::OnInitDialog();
    HFONT hFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    // The order of creation is the tab order: tab control, OK, Cancel, Apply, Help.
    MakeChild(m_hWnd, WC_TABCONTROL, u"", WS_CLIPSIBLINGS | WS_TABSTOP, AFX_IDC_TAB_CONTROL, hFont);
    MakeChild(m_hWnd, u"Button", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK, hFont);
    MakeChild(m_hWnd, u"Button", u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, hFont);
    // Apply starts disabled and is enabled by OnPageModified once a page reports a change.
    if (!(m_psh.dwFlags & PSH_NOAPPLYNOW))
        ::EnableWindow(MakeChild(m_hWnd, u"Button", u"&Apply", BS_PUSHBUTTON | WS_TABSTOP, ID_APPLY_NOW, hFont), FALSE);
    if (m_psh.dwFlags & PSH_HASHELP)
        MakeChild(m_hWnd, u"Button", u"Help", BS_PUSHBUTTON | WS_TABSTOP, IDHELP, hFont);
    for (size_t i = 0; i < m_pages.size(); ++i)
    {
        if (!m_pages[i]->CreatePage(this))
            continue;
        CString title = m_pages[i]->GetTitle();
        TCITEM item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<LPWSTR>(title.GetString());
        ::SendDlgItemMessage(m_hWnd, AFX_IDC_TAB_CONTROL, TCM_INSERTITEM, i, reinterpret_cast<LPARAM>(&item));
    }
    // With no active page yet, ShowPage finds no old page to hide. Layout runs before it so that
    // the first page appears in its final place.
    m_nActive = -1;
    Layout();
    // A start page past the end is cut to the last one: 5 with three pages becomes 2.
    if (!m_pages.empty())
        ShowPage(std::min<int>(static_cast<int>(m_psh.nStartPage), static_cast<int>(m_pages.size()) - 1));
    // Returning FALSE tells the dialog manager that the focus is already set; TRUE would let it
    // move the focus away from the page's first control.
    CPropertyPage* pActive = GetActivePage();
    if (pActive != nullptr && pActive->m_hWnd != nullptr)
        if (HWND hFirst = ::GetNextDlgTabItem(pActive->m_hWnd, nullptr, FALSE))
        {
            ::SetFocus(hFirst);
            return FALSE;
        }
    return TRUE;
}

void CPropertySheet::Layout()
{
    CWnd* pTab = GetTabControl();
    if (pTab == nullptr)
        return;
    // Sizes in dialog units, kept in right and bottom; MapDialogRect turns them into pixels for
    // the sheet's font.
    RECT margin{0, 0, 7, 7}, button{0, 0, 50, 14}, gap{0, 0, 4, 4};
    MapDialogRect(&margin);
    MapDialogRect(&button);
    MapDialogRect(&gap);
    // The largest page decides the size, and every page window is later stretched to it, so
    // switching pages never resizes the sheet.
    int pageW = 0, pageH = 0;
    for (CPropertyPage* pPage : m_pages)
        if (pPage->m_hWnd != nullptr)
        {
            CRect r;
            pPage->GetWindowRect(&r);
            pageW = std::max(pageW, r.Width());
            pageH = std::max(pageH, r.Height());
        }
    // TRUE asks for the window rectangle that surrounds a given display area. The result reaches
    // left of and above zero, so it is shifted to put its corner at the margin. The FALSE call
    // below goes the other way and finds where the pages belong.
    RECT tab{0, 0, pageW, pageH};
    pTab->SendMessage(TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&tab));
    ::OffsetRect(&tab, margin.right - tab.left, margin.bottom - tab.top);
    pTab->MoveWindow(&tab, FALSE);
    RECT display = tab;
    pTab->SendMessage(TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    for (CPropertyPage* pPage : m_pages)
        if (pPage->m_hWnd != nullptr)
            pPage->SetWindowPos(nullptr, display.left, display.top, pageW, pageH, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    // The buttons in a row under the tab control, from the right: Help, Apply, Cancel, OK.
    int x = tab.right, y = tab.bottom + margin.bottom;
    // A button that was not made takes up no room. With tab.right 400, width 75, gap 6 and no
    // Help, Apply starts at 325, Cancel at 244 and OK at 163.
    for (int id : {static_cast<int>(IDHELP), static_cast<int>(ID_APPLY_NOW), static_cast<int>(IDCANCEL), static_cast<int>(IDOK)})
        if (HWND h = ::GetDlgItem(m_hWnd, id))
        {
            x -= button.right;
            ::MoveWindow(h, x, y, button.right, button.bottom, FALSE);
            x -= gap.right;
        }
    // The controls fix the client area; AdjustWindowRectEx adds the frame and caption, since
    // SetWindowPos expects the outer size.
    RECT client{0, 0, tab.right + margin.right, y + button.bottom + margin.bottom};
    ::AdjustWindowRectEx(&client, GetStyle(), FALSE, GetExStyle());
    SetWindowPos(nullptr, 0, 0, client.right - client.left, client.bottom - client.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Invalidate();
}

void CPropertySheet::ShowPage(int nPage)
{
    CPropertyPage* pNew = GetPage(nPage);
    // A page without a window leaves the current page and m_nActive as they are.
    if (pNew == nullptr || pNew->m_hWnd == nullptr)
        return;
    CPropertyPage* pOld = GetPage(m_nActive);
    // Set before OnSetActive, so a page asking for the active page from there finds itself. Its
    // controls are also refreshed before it becomes visible.
    m_nActive = nPage;
    ::SendDlgItemMessage(m_hWnd, AFX_IDC_TAB_CONTROL, TCM_SETCURSEL, static_cast<WPARAM>(nPage), 0);
    pNew->OnSetActive();
    pNew->ShowWindow(SW_SHOW);
    // Showing the page that is already active must not hide it again.
    if (pOld != nullptr && pOld != pNew && pOld->m_hWnd != nullptr)
        pOld->ShowWindow(SW_HIDE);
}

BOOL CPropertySheet::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const NMHDR* pNMHDR = reinterpret_cast<const NMHDR*>(lParam);
    if (pNMHDR != nullptr && pNMHDR->idFrom == AFX_IDC_TAB_CONTROL)
    {
        // Sent before the selection moves, so the active page is still the one being left. A TRUE
        // result makes the tab control keep its selection.
        if (pNMHDR->code == TCN_SELCHANGING)
        {
            CPropertyPage* pActive = GetActivePage();
            *pResult = pActive != nullptr && !pActive->OnKillActive();
            return TRUE;
        }
        if (pNMHDR->code == TCN_SELCHANGE)
        {
            // The control has already moved its selection, and that tab index is passed on as the
            // page index.
            ShowPage(static_cast<int>(::SendDlgItemMessage(m_hWnd, AFX_IDC_TAB_CONTROL, TCM_GETCURSEL, 0, 0)));
            return TRUE;
        }
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}

BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == ID_APPLY_NOW && HIWORD(wParam) == BN_CLICKED)
    {
        // Only the active page can hold unstored edits in its controls, as the others passed
        // OnKillActive when they were left. A refusal keeps Apply from running.
        CPropertyPage* pActive = GetActivePage();
        if (pActive == nullptr || pActive->OnKillActive())
            Apply();
        return TRUE;
    }
    if (LOWORD(wParam) == IDHELP && HIWORD(wParam) == BN_CLICKED)
    {
        // The active page answers help (ID_HELP), as a dialog's Help button does.
        if (CPropertyPage* pActive = GetActivePage())
            pActive->SendMessage(WM_COMMAND, ID_HELP, 0);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CPropertySheet::Apply()
{
    // Pages are applied whether or not they are marked modified. The first to refuse is brought to
    // the front and ends the loop; pages before it stay applied with their flags cleared, and the
    // Apply button keeps its state.
    for (size_t i = 0; i < m_pages.size(); ++i)
    {
        CPropertyPage* pPage = m_pages[i];
        if (pPage->m_hWnd == nullptr)
            continue;
        if (!pPage->OnApply())
        {
            if (static_cast<int>(i) != m_nActive)
                ShowPage(static_cast<int>(i));
            return FALSE;
        }
        pPage->m_bModified = FALSE;
    }
    if (HWND hApply = ::GetDlgItem(m_hWnd, ID_APPLY_NOW))
        ::EnableWindow(hApply, FALSE);
    return TRUE;
}

void CPropertySheet::OnPageModified()
{
    // Reached from CPropertyPage::SetModified. A sheet made with PSH_NOAPPLYNOW has no such
    // button, and the lookup simply finds nothing.
    if (m_hWnd != nullptr)
        if (HWND hApply = ::GetDlgItem(m_hWnd, ID_APPLY_NOW))
            ::EnableWindow(hApply, TRUE);
}

void CPropertySheet::OnOK()
{
    CPropertyPage* pActive = GetActivePage();
    // Either refusal, here or in Apply, leaves the sheet open.
    if (pActive != nullptr && !pActive->OnKillActive())
        return;
    if (!Apply())
        return;
    // EndDialog only ends a modal loop, so a modeless sheet destroys its window instead.
    if (m_bModeless)
        DestroyWindow();
    else
        EndDialog(IDOK);
}

void CPropertySheet::OnCancel()
{
    CPropertyPage* pActive = GetActivePage();
    // Only the active page may refuse the cancel; once it agrees, every page that has a window is
    // reset.
    if (pActive != nullptr && !pActive->OnQueryCancel())
        return;
    for (CPropertyPage* pPage : m_pages)
        if (pPage->m_hWnd != nullptr)
            pPage->OnReset();
    if (m_bModeless)
        DestroyWindow();
    else
        EndDialog(IDCANCEL);
}

BOOL CPropertySheet::PreTranslateMessage(MSG* pMsg)
{
    // Ctrl+Tab and Ctrl+Shift+Tab turn the pages.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_TAB && (::GetKeyState(VK_CONTROL) & 0x8000) && !m_pages.empty() &&
        (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd)))
    {
        int n = static_cast<int>(m_pages.size());
        // Going back adds n - 1 instead of subtracting 1, which keeps the remainder from turning
        // negative: with four pages, page 0 gives (0 + 3) % 4 = 3. The key is consumed even when
        // the active page refuses to be left.
        int step = (::GetKeyState(VK_SHIFT) & 0x8000) ? n - 1 : 1;
        SetActivePage((m_nActive + step) % n);
        return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}
