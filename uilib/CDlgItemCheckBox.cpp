#include "CDlgItemCheckBox.h"

#include "CProperty.h"

void CDlgItemCheckBox::Exchange(BOOL bSave, int nID, CWnd* pDialog)
{
    if (bSave)
    {
        COleVariant state(static_cast<LONG>(pDialog->SendDlgItemMessage(nID, BM_GETCHECK)));
        m_pProperty->SetVariant(&state);
        return;
    }
    COleVariant value;
    m_pProperty->GetVariant(&value);
    value.ChangeType(VT_I4);
    // A flag travels as VARIANT_TRUE (-1): any value but 0 and the indeterminate state is a
    // check mark.
    const LONG lState = value.lVal;
    const WPARAM state = lState == BST_UNCHECKED ? BST_UNCHECKED : (lState == BST_INDETERMINATE ? BST_INDETERMINATE : BST_CHECKED);
    pDialog->SendDlgItemMessage(nID, BM_SETCHECK, state);
}
