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
    pDialog->SendDlgItemMessage(nID, BM_SETCHECK, static_cast<WPARAM>(value.lVal));
}
