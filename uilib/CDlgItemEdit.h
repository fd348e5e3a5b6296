#pragma once

// CDlgItemEdit: an edit control bound to a property through a property edit field (with
// commit-on-leave, and a spin taking the right end of the control's place when the property
// steps). A text the property does not read is refused with the range message "Please enter a
// value from <minimum> through <maximum>" (string 16204) when the property has a range.
// Ownership and threads: as CDlgItem.

#include "CDlgItem.h"
#include "CPropEditCtrl.h"

class CDlgItemEdit : public CDlgItem
{
public:
    explicit CDlgItemEdit(CProperty* pProperty) : CDlgItem(pProperty), m_edit(pProperty, TRUE) {}

    void Attach(int nID, CWnd* pDialog) override;
    BOOL Validate(int nID, CWnd* pDialog) override;
    void Exchange(BOOL bSave, int nID, CWnd* pDialog) override;

    CPropEditCtrl& GetEdit() { return m_edit; }

private:
    CPropEditCtrl m_edit;
};
