#pragma once

// CDlgItemRadioGroup: a group of automatic radio buttons bound to a property through its
// variant: the number of the checked button (VT_I4, -1 when none; the last when several).
// The group is the bound button and the sibling windows after it up to the next one with
// WS_GROUP; only the radio buttons among them count.
// Ownership and threads: as CDlgItem.

#include "CDlgItem.h"

#include <vector>

class CDlgItemRadioGroup : public CDlgItem
{
public:
    using CDlgItem::CDlgItem;

    void Attach(int, CWnd*) override {}
    BOOL Validate(int, CWnd*) override { return TRUE; }
    void Exchange(BOOL bSave, int nID, CWnd* pDialog) override;

    // The radio buttons of the group that starts at the control nID, in order.
    static std::vector<HWND> Group(int nID, CWnd* pDialog);
};
