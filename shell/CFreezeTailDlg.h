#pragma once

// CFreezeTailDlg: asks how long a freeze renders past the end of the track's audio, in seconds
// with two decimals (0 to 99.99); OK stores it in hundredths of a second in the settings
// (FreezeTailLength100), from which the dialog also starts.
// Ownership: on its caller's stack. Threads: [ui].

#include "CMvGenDialog.h"
#include "CPropIntVar.h"

class CFreezeTailDlg : public CMvGenDialog
{
public:
    enum
    {
        IDD = 17118,
        IDC_TAIL_SECONDS = 1097
    };

    explicit CFreezeTailDlg(CWnd* pParent = nullptr);

    // IDOK (the length stored) or IDCANCEL.
    INT_PTR DoModal() override;

    CPropIntVar m_tail;   // hundredths of a second
};
