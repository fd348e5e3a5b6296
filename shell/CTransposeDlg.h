#pragma once

// CTransposeDlg: asks Transpose's amount in semitones (-127..127, starting at 0); the base
// range-checks the typed value, so -128 or 128 keeps the dialog open.
// Ownership: on its caller's stack. Threads: [ui].

#include "CMvGenDialog.h"
#include "CPropPitchOfs.h"

class CTransposeDlg : public CMvGenDialog
{
public:
    enum
    {
        IDD = 301,
        IDC_AMOUNT = 1060
    };

    explicit CTransposeDlg(CWnd* pParent = nullptr);

    CPropPitchOfs m_amount{0, -127, 127};
};
