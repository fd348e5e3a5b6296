#pragma once

// CMvGenPropertyPage: the skinned base of the application's property pages: the bound page of
// the UI library with transparent static text, painting its own tiled background (the painter
// skins only the sheet around it).
// Ownership: as CGenPropertyPage; owns its skin. Threads: [ui].

#include "CGenPropertyPage.h"
#include "CMvDialogSkin.h"

class CMvGenPropertyPage : public CGenPropertyPage
{
    DECLARE_DYNAMIC(CMvGenPropertyPage)
public:
    // The frame and tile bitmaps of pages and sheets.
    enum
    {
        kFrameBitmap = 17106,
        kTileBitmap = 17109
    };

    CMvGenPropertyPage();
    CMvGenPropertyPage(UINT nIDTemplate, UINT nIDCaption);
    ~CMvGenPropertyPage() override;

    CMvDialogSkin& GetSkin() { return m_skin; }

protected:
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

    CMvDialogSkin m_skin{kFrameBitmap, kTileBitmap};
};
