#pragma once

// CLengthDlg: asks Length's parameters: the percent (1..5000, starting at 100) and whether start
// times and durations change (both set at first).
// Ownership: on its caller's stack. Threads: [ui].

#include "CMvGenDialog.h"
#include "CPropBool.h"
#include "CPropInt.h"

class CLengthDlg : public CMvGenDialog
{
public:
    enum
    {
        IDD = 256,
        IDC_PERCENT = 1642,
        IDC_START_TIMES = 1275,
        IDC_DURATIONS = 1148
    };

    explicit CLengthDlg(CWnd* pParent = nullptr);

    CPropInt m_percent{100, 1, 5000};
    CPropBool m_startTimes{1};
    CPropBool m_durations{1};
};
