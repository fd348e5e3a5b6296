#pragma once

// CDlgItemCheckBox: a check box (two or three states) bound to a property through its
// variant: the check state 0, 1 or 2 (indeterminate) as VT_I4.
// Ownership and threads: as CDlgItem.

#include "CDlgItem.h"

class CDlgItemCheckBox : public CDlgItem
{
public:
    using CDlgItem::CDlgItem;

    void Attach(int, CWnd*) override {}
    BOOL Validate(int, CWnd*) override { return TRUE; }
    void Exchange(BOOL bSave, int nID, CWnd* pDialog) override;
};
