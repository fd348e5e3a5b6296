#pragma once

// CContainerInspLogoView: the bottom row of the container inspector: the logo picture (173 x
// 44) at the row's top-left corner, nothing else.
// Ownership: made by the inspector's splitter (dynamic creation); owns its bitmap, freed with
// the view. Threads: [ui] only.

#include "CNWView.h"

class CContainerInspLogoView : public CNWView
{
    DECLARE_DYNCREATE(CContainerInspLogoView)
public:
    enum
    {
        kLogoBitmapId = 17150,
        kLogoWidth = 173,
        kLogoHeight = 44
    };

    CContainerInspLogoView();
    ~CContainerInspLogoView() override;

protected:
    void OnDraw(CDC* pDC) override;

    afx_msg void OnSize(UINT, int, int) {}
    DECLARE_MESSAGE_MAP()

    CBitmap m_logo;
};
