#pragma once

// CEditSlideDlg: asks Slide's amount and its unit (Measures, Ticks, Seconds, Frames as radio
// buttons). It shows the two properties it is given, which the caller keeps from one use to the
// next, so the dialog opens with the previous values; Cancel leaves them as they were.
// Ownership: on its caller's stack; the properties are borrowed. Threads: [ui].

#include "CMvGenDialog.h"
#include "CPropEnum.h"
#include "CPropInt.h"

class CEditSlideDlg : public CMvGenDialog
{
public:
    enum
    {
        IDD = 202,
        IDC_AMOUNT = 1060,
        IDC_UNITS = 1061   // the first of the four radio buttons
    };

    CEditSlideDlg(CPropInt* pAmount, CPropEnum* pUnits, CWnd* pParent = nullptr);
};
