#pragma once

// CScaleVelocityDlg: asks Scale Velocity's begin and end values (100 each at first) and whether
// they are percentages of each note's velocity (clear at first). Both values range 0..127 while
// "Percentages" is clear and 0..2147483647 while it is set; the range follows the box as it is
// clicked, and OK closes only when every value is valid for it.
// Ownership: on its caller's stack. Threads: [ui].

#include "CMvGenDialog.h"
#include "CPropBool.h"
#include "CPropInt.h"

class CScaleVelocityDlg : public CMvGenDialog
{
public:
    enum
    {
        IDD = 303,
        IDC_BEGIN = 1198,
        IDC_END = 1199,
        IDC_PERCENTAGES = 1442
    };

    explicit CScaleVelocityDlg(CWnd* pParent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;

    CPropInt m_begin{100, 0, 127};
    CPropInt m_end{100, 0, 127};
    CPropBool m_percentages{0};

protected:
    afx_msg void OnPercentagesClicked();
    DECLARE_MESSAGE_MAP()

private:
    // The values' range for the box's current state.
    void ApplyRange();
};
