/*
 * Filters typing, steps the value and normalises the text of an edit control, with a property
 * supplying the rules. A key is seen first at key down, where clipboard keys, plus and minus are
 * acted on, and then as a character, where OnChar drops what was already dealt with and asks the
 * property about the rest. Keys and spin scrolling meet in StepValue, which works on a clone, so
 * only the window text changes. The spin is created in the edit's parent, so showing, enabling and
 * destroying have to be passed on to it by hand.
 */
#include "CPropEditCtrl.h"

#include "CProperty.h"
#include "UiFonts.h"

#include <algorithm>
#include <memory>

BEGIN_MESSAGE_MAP(CPropEditCtrl, CEdit)
    ON_WM_KEYDOWN()
    ON_WM_CHAR()
    ON_WM_VSCROLL()
    ON_WM_KILLFOCUS()
    ON_WM_SHOWWINDOW()
    ON_WM_ENABLE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CPropEditCtrl::CPropEditCtrl(CProperty* pProperty, BOOL bCommitOnLeave)
    : m_pProperty(pProperty), m_spin(this), m_bCommitOnLeave(bCommitOnLeave)
{
}

CPropEditCtrl::~CPropEditCtrl()
{
    // The spin goes first: its window must not outlive the edit it steps.
    if (m_spin.GetSafeHwnd() != nullptr)
        m_spin.DestroyWindow();
}

BOOL CPropEditCtrl::AttachSpin(BOOL bShrink)
{
    CWnd* pParent = GetParent();
    if (m_hWnd == nullptr || pParent == nullptr)
        return FALSE;
    int w = 2 * g_nAveCharWidth;
    CRect rect;
    GetWindowRect(&rect);
    pParent->ScreenToClient(&rect);
    if (bShrink)
    {
        rect.right -= w;
        MoveWindow(&rect);
    }
    // With an average character width of 6, w is 12: an edit from 100 to 200 shrinks to end at 188
    // and the spin fills 188 to 200; without bShrink the spin takes 200 to 212.
    CRect spin(rect.right, rect.top, rect.right + w, rect.bottom);
    int minHeight = g_nLineHeight * 3 / 2;
    if (spin.Height() < minHeight)
    {
        // A low edit gets a taller spin centred on it: top 100, bottom 116 and a line height of 16
        // give a minimum of 24, a centre of 108 and a spin from 96 to 120.
        int centre = (rect.top + rect.bottom) / 2;
        spin.top = centre - minHeight / 2;
        spin.bottom = spin.top + minHeight;
        CRect client;
        pParent->GetClientRect(&client);
        if (spin.top < client.top)
            spin.OffsetRect(0, client.top - spin.top);
        else if (spin.bottom > client.bottom)
            spin.OffsetRect(0, client.bottom - spin.bottom);
    }
    return m_spin.Create(spin, pParent, 0xFFFF);
}

void CPropEditCtrl::StepValue(WCHAR key)
{
    if (m_pProperty == nullptr || !m_pProperty->CanStep())
        return;
    std::unique_ptr<CProperty> clone(m_pProperty->Clone());
    CString text;
    GetWindowText(text);
    clone->Parse(text);
    clone->KeyStep(key);
    clone->Format(&text);
    SetWindowText(text);
    // With everything selected, the next typed character replaces the stepped value.
    SetSel(0, -1);
    SendMessage(EM_SCROLLCARET);
}

void CPropEditCtrl::InsertChar(WCHAR ch)
{
    WCHAR text[2] = {ch, 0};
    // TRUE makes the insertion undoable, so Ctrl+Z can take it back.
    ReplaceSel(text, TRUE);
}

void CPropEditCtrl::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    bool shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    bool ctrl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    if (ctrl)
    {
        // The clipboard and undo keys act here and go no further.
        UINT message = nChar == 'C' ? WM_COPY : nChar == 'V' ? WM_PASTE : nChar == 'X' ? WM_CUT : nChar == 'Z' ? EM_UNDO : 0;
        if (message != 0)
        {
            SendMessage(message);
            return;
        }
    }
    switch (nChar)
    {
    // The numeric pad steps at once, while the main-row keys insert their sign as text. OnChar
    // discards the "+" or "-" character that follows; otherwise it would be entered twice, or
    // would overwrite the text StepValue has just selected.
    case VK_ADD:
        StepValue(u'+');
        return;
    case VK_SUBTRACT:
        StepValue(u'-');
        return;
    case VK_OEM_PLUS:
        if (shift)
        {
            if (m_pProperty != nullptr && m_pProperty->IsValidChar(u'+'))
                InsertChar(u'+');
            return;
        }
        break;
    case VK_OEM_MINUS:
        if (!shift)
        {
            if (m_pProperty != nullptr && m_pProperty->IsValidChar(u'-'))
                InsertChar(u'-');
            return;
        }
        break;
    default:
        break;
    }
    CEdit::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CPropEditCtrl::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    WCHAR ch = static_cast<WCHAR>(nChar);
    switch (ch)
    {
    // Backspace bypasses the property, because a filter such as that of CPropInt accepts no
    // control character and would block deleting.
    case 8:
        CEdit::OnChar(nChar, nRepCnt, nFlags);
        return;
    case u'+':
    case u'-':
        return;  // inserted at key down
    // Brackets are taken before the property is asked, so they cannot be typed even where
    // IsValidChar accepts everything, as in CPropEnum.
    case u'[':
    case u']':
        StepValue(ch);
        return;
    case 3:
    case 0x16:
    case 0x18:
    case 0x1A:
        // Ctrl+C, Ctrl+V, Ctrl+X and Ctrl+Z were handled at key down.
        if (::GetKeyState(VK_CONTROL) & 0x8000)
            return;
        break;
    default:
        break;
    }
    if (m_pProperty != nullptr && m_pProperty->IsValidChar(ch))
        CEdit::OnChar(nChar, nRepCnt, nFlags);
}

void CPropEditCtrl::OnVScroll(UINT nSBCode, UINT, CScrollBar*)
{
    switch (nSBCode)
    {
    case SB_LINEUP: StepValue(u'+'); break;
    case SB_LINEDOWN: StepValue(u'-'); break;
    case SB_PAGEUP: StepValue(u']'); break;
    case SB_PAGEDOWN: StepValue(u'['); break;
    default: break;
    }
}

void CPropEditCtrl::OnKillFocus(CWnd* pNewWnd)
{
    CEdit::OnKillFocus(pNewWnd);
    if (!m_bCommitOnLeave || m_pProperty == nullptr || m_hWnd == nullptr)
        return;
    std::unique_ptr<CProperty> clone(m_pProperty->Clone());
    CString text;
    GetWindowText(text);
    if (clone->Parse(text))
    {
        CString normal;
        clone->Format(&normal);
        // Under CPropInt, "12abc" becomes "12". Text already in normal form is not set again,
        // which spares the parent a change notification.
        if (normal != text)
            SetWindowText(normal);
    }
}

void CPropEditCtrl::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CEdit::OnShowWindow(bShow, nStatus);
    // SW_SHOWNA shows the spin without activating it.
    if (m_spin.GetSafeHwnd() != nullptr)
        m_spin.ShowWindow(bShow ? SW_SHOWNA : SW_HIDE);
}

void CPropEditCtrl::OnEnable(BOOL bEnable)
{
    if (m_spin.GetSafeHwnd() != nullptr)
        m_spin.EnableWindow(bEnable);
    CEdit::OnEnable(bEnable);
}

void CPropEditCtrl::OnDestroy()
{
    // The spin belongs to the parent, so destroying the edit alone would leave it on screen. Its
    // handle is null afterwards, and the destructor then skips it.
    if (m_spin.GetSafeHwnd() != nullptr)
        m_spin.DestroyWindow();
    CEdit::OnDestroy();
}
