#pragma once

// CVarDropDownComboBox: a combo box whose list, when it drops down, is as wide as its widest
// item (the text extent of the widest item, a vertical scroll bar and the extent of "0").
// Ownership: a member of its dialog, subclassing the dialog's item. Threads: [ui].

#include "AfxCtrls.h"

class CVarDropDownComboBox : public CComboBox
{
    DECLARE_DYNAMIC(CVarDropDownComboBox)
public:
    // The width the list takes when it drops down, in pixels.
    int MeasureDroppedWidth();

protected:
    afx_msg BOOL OnDropDown();
    DECLARE_MESSAGE_MAP()
};
