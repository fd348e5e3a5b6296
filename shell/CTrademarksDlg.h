#pragma once

// CTrademarksDlg: the trademark notices of the outside technologies the program uses, each
// beside a labelled picture, over a white-to-teal gradient on displays that show one.
// Ownership: on its caller's stack; owns its pictures. Threads: [ui].

#include "AfxWin.h"
#include "CGdiObject.h"

class CTrademarksDlg : public CDialog
{
public:
    enum
    {
        IDD = 973,
        IDC_FIRST_NOTICE = 1077,
        IDC_SECOND_NOTICE = 1078,
        IDC_FIRST_PICTURE = 1134,
        IDC_SECOND_PICTURE = 1135,
        IDC_THIRD_PICTURE = 1132
    };
    // The gradient's far colour.
    static constexpr COLORREF kGradientEnd = RGB(0, 128, 128);

    explicit CTrademarksDlg(CWnd* pParent = nullptr);

    BOOL OnInitDialog() override;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()
};
