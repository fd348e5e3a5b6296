/*
 * Maps a run of sibling radio buttons to one number in the property. Both directions of Exchange
 * index the list that Group collects, so the number follows sibling window order, not control ids.
 */
#include "CDlgItemRadioGroup.h"

#include "CProperty.h"

std::vector<HWND> CDlgItemRadioGroup::Group(int nID, CWnd* pDialog)
{
    std::vector<HWND> buttons;
    HWND hFirst = ::GetDlgItem(pDialog->GetSafeHwnd(), nID);
    for (HWND h = hFirst; h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT))
    {
        // The first button may carry WS_GROUP itself, so only a later window with that style ends
        // the group.
        if (h != hFirst && (::GetWindowLongPtr(h, GWL_STYLE) & WS_GROUP))
            break;
        if (::SendMessage(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)
            buttons.push_back(h);
    }
    return buttons;
}

void CDlgItemRadioGroup::Exchange(BOOL bSave, int nID, CWnd* pDialog)
{
    std::vector<HWND> buttons = Group(nID, pDialog);
    if (bSave)
    {
        LONG checked = -1;
        for (size_t i = 0; i < buttons.size(); ++i)
            if (::SendMessage(buttons[i], BM_GETCHECK, 0, 0) == BST_CHECKED)
                checked = static_cast<LONG>(i);
        COleVariant value(checked);
        m_pProperty->SetVariant(&value);
        return;
    }
    COleVariant value;
    m_pProperty->GetVariant(&value);
    value.ChangeType(VT_I4);
    // With three buttons, the value 1 checks the second and clears the others; -1 matches no index
    // and clears all.
    for (size_t i = 0; i < buttons.size(); ++i)
        ::SendMessage(buttons[i], BM_SETCHECK, static_cast<LONG>(i) == value.lVal ? BST_CHECKED : BST_UNCHECKED, 0);
}
