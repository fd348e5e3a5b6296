#pragma once

// CMainCtrlViewBar: the docking bar of the transport bar: a view bar 40 pixels high when
// docked, without a non-client frame, that paints nothing itself (its frame and view cover
// it) and hosts a CMainCtrlFrame.
// Ownership: a member of the main frame. Threads: [ui].

#include "CMvViewBar.h"

class CMainCtrlViewBar : public CMvViewBar
{
    DECLARE_DYNAMIC(CMainCtrlViewBar)
public:
    // The docked height.
    enum
    {
        kDockedHeight = 40
    };

    CMainCtrlViewBar();
    ~CMainCtrlViewBar() override;

    // [ui] As CViewBar::Create; the docked sizes become 40 pixels high.
    BOOL Create(CWnd* pParent, CRuntimeClass* pViewClass, CCreateContext* pContext, LPCTSTR lpszTitle, DWORD dwStyle,
                UINT nID) override;
    using CMvViewBar::Create;

    // The view registered in the bar's frame, or nullptr.
    CView* GetView() const;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    DECLARE_MESSAGE_MAP()
};
