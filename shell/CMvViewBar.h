#pragma once

// CMvViewBar: the program's docking bar hosting a view, with the program's non-client look: a
// frame in the skin's panel colour around the hosted view, a grip of tiled bitmaps at the left
// and etched top and bottom edges. The transport bar, the container inspector bar and the
// tabbed inspector bar derive from it.
// Ownership: as CViewBar (a member of the main frame). Threads: [ui].

#include "CViewBar.h"

class CMvViewBar : public CViewBar
{
    DECLARE_DYNAMIC(CMvViewBar)
public:
    // The margins of the non-client frame.
    enum
    {
        kLeftWithGrip = 17,
        kLeftWithoutGrip = 4,
        kTop = 8,
        kRightWithMargin = 13,
        kRightWithoutMargin = 6,
        kBottom = 4
    };

    CMvViewBar();
    ~CMvViewBar() override;

    BOOL m_bShowGrip = TRUE;
    BOOL m_bRightMargin = TRUE;
    BOOL m_bShowEdges = TRUE;

protected:
    // The bar hosting a frame of another class.
    explicit CMvViewBar(CRuntimeClass* pFrameClass);

    afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    // Docked at the bottom, the whole band above the hosted view sizes the bar, not only the
    // kit's edge at its top.
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnNcPaint();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};
