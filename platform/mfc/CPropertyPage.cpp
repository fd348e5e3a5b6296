/*
 * Turns a dialog template into a child window of a property sheet and supplies the default answers
 * to the sheet's notifications. CreatePage patches a copy of the template, settles the tab text
 * and resets the page's state before making the window. After that the sheet drives the page
 * through OnSetActive, OnKillActive, OnApply and OnReset, while SetModified reports changes back
 * to it.
 */
#include "CPropertyPage.h"

#include "CPropertySheet.h"
#include "CWinApp.h"

#include <cstring>
#include <vector>

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)

namespace
{
void PatchDword(std::vector<BYTE>& bytes, size_t offset, DWORD value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}
}  // namespace

CPropertyPage::CPropertyPage() : m_psp{sizeof(PROPSHEETPAGE), PSP_DEFAULT, nullptr, nullptr, nullptr, 0} {}

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption)
    : CDialog(nIDTemplate), m_psp{sizeof(PROPSHEETPAGE), PSP_DEFAULT, nullptr, MAKEINTRESOURCE(nIDTemplate), nullptr, 0}
{
    if (nIDCaption != 0 && m_strCaption.LoadString(nIDCaption))
    {
        m_psp.dwFlags |= PSP_USETITLE;
        // pszTitle points into m_strCaption's own buffer, which CreatePage recognises by comparing
        // the pointers.
        m_psp.pszTitle = m_strCaption.GetString();
    }
}

CPropertyPage::~CPropertyPage() = default;

BOOL CPropertyPage::CreatePage(CPropertySheet* pSheet)
{
    HINSTANCE hInst = m_psp.hInstance != nullptr ? m_psp.hInstance : AfxGetResourceHandle();
    DWORD cb = 0;
    LPCDLGTEMPLATE lpTemplate = ::FindDialogTemplate(hInst, m_psp.pszTemplate, &cb);
    CDlgTemplateInfo info;
    if (lpTemplate == nullptr || FAILED(::ParseDialogTemplate(lpTemplate, cb, &info)))
        return FALSE;
    // A child of the sheet: the frame styles of the template are dropped.
    std::vector<BYTE> bytes(reinterpret_cast<const BYTE*>(lpTemplate), reinterpret_cast<const BYTE*>(lpTemplate) + cb);
    DWORD style = (info.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE | WS_MINIMIZEBOX |
                                  WS_MAXIMIZEBOX | WS_DISABLED)) |
                  WS_CHILD | DS_CONTROL | DS_3DLOOK;
    DWORD exStyle = (info.exStyle & ~WS_EX_DLGMODALFRAME) | WS_EX_CONTROLPARENT;
    // The style fields swap places between formats: an extended template has exStyle at byte 8 and
    // style at 12, a plain one has style at 0 and exStyle at 4.
    PatchDword(bytes, info.bEx ? 12 : 0, style);
    PatchDword(bytes, info.bEx ? 8 : 4, exStyle);
    // A title set from outside through m_psp replaces the caption; the template's own title is
    // used only when no caption exists.
    if ((m_psp.dwFlags & PSP_USETITLE) && m_psp.pszTitle != nullptr && m_psp.pszTitle != m_strCaption.GetString())
        m_strCaption = CString(m_psp.pszTitle);
    else if (m_strCaption.IsEmpty())
        m_strCaption = CString(info.title);
    m_pSheet = pSheet;
    m_bFirstSetActive = TRUE;
    m_bModified = FALSE;
    return CreateDlgIndirect(reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), pSheet, hInst);
}

CString CPropertyPage::GetTitle() const
{
    if (!m_strCaption.IsEmpty() || m_hWnd == nullptr)
        return m_strCaption;
    CString text;
    GetWindowText(text);
    return text;
}

BOOL CPropertyPage::OnSetActive()
{
    // The first showing only clears the flag; later ones refresh the controls from the members.
    if (m_bFirstSetActive)
        m_bFirstSetActive = FALSE;
    else
        UpdateData(FALSE);
    return TRUE;
}

BOOL CPropertyPage::OnKillActive()
{
    return UpdateData(TRUE);
}

BOOL CPropertyPage::OnApply()
{
    OnOK();
    return TRUE;
}

void CPropertyPage::OnReset()
{
    OnCancel();
}

BOOL CPropertyPage::OnQueryCancel()
{
    return TRUE;
}

void CPropertyPage::OnOK()
{
    // The sheet closes, not the page.
}

void CPropertyPage::OnCancel()
{
}

void CPropertyPage::SetModified(BOOL bChanged)
{
    // FALSE clears just this page's flag and leaves the sheet's Apply button alone.
    m_bModified = bChanged;
    if (bChanged && m_pSheet != nullptr)
        m_pSheet->OnPageModified();
}

BOOL CPropertyPage::PreTranslateMessage(MSG*)
{
    return FALSE;
}
