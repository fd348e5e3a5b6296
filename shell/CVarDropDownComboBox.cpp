// CVarDropDownComboBox: the list's width measured from the items at each drop-down.

#include "CVarDropDownComboBox.h"

#include "CDC.h"

#include <algorithm>

// Recomputes the list width at each drop-down, so items added or changed since the last one are
// taken into account.
IMPLEMENT_DYNAMIC(CVarDropDownComboBox, CComboBox)

BEGIN_MESSAGE_MAP(CVarDropDownComboBox, CComboBox)
    ON_CONTROL_REFLECT_EX(CBN_DROPDOWN, OnDropDown)
END_MESSAGE_MAP()

int CVarDropDownComboBox::MeasureDroppedWidth()
{
    CClientDC dc(this);
    CFont* pFont = GetFont();
    // A fresh DC has the system font, so the combo box's own font is selected to get the widths it
    // draws with.
    CFont* pOld = pFont ? dc.SelectObject(pFont) : nullptr;
    int nWidest = 0;
    CString text;
    for (int i = 0; i < GetCount(); ++i)
    {
        GetLBText(i, text);
        nWidest = std::max(nWidest, static_cast<int>(dc.GetTextExtent(text).cx));
    }
    const int nZero = dc.GetTextExtent(CString(u"0")).cx;
    if (pOld)
        dc.SelectObject(pOld);
    // An empty list still gets the scroll bar and one digit.
    return nWidest + ::GetSystemMetrics(SM_CXVSCROLL) + nZero;
}

BOOL CVarDropDownComboBox::OnDropDown()
{
    SetDroppedWidth(static_cast<UINT>(MeasureDroppedWidth()));
    return FALSE;   // the dialog hears the drop-down too
}
