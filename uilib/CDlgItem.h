#pragma once

// CDlgItem: the adapter between one dialog control and the property bound to its id, chosen
// by the control's class and style when the dialog window exists (CPropertyBinder).
// Ownership: owned by its binder; the property is borrowed (the dialog's).
// Threads: [ui].

#include "AfxWin.h"

class CProperty;

class CDlgItem
{
public:
    explicit CDlgItem(CProperty* pProperty) : m_pProperty(pProperty) {}
    virtual ~CDlgItem();

    // Connects to the control once the dialog window exists.
    virtual void Attach(int nID, CWnd* pDialog) = 0;
    // Nonzero when the control's content is acceptable.
    virtual BOOL Validate(int nID, CWnd* pDialog) = 0;
    // bSave: control to property; otherwise property to control.
    virtual void Exchange(BOOL bSave, int nID, CWnd* pDialog) = 0;

protected:
    CProperty* m_pProperty;
};
