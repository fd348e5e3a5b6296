#pragma once

// CMvGenPropertySheet: the skinned base of the application's property sheets: the bound sheet
// of the UI library with a frame skin, a tiled background and transparent static text.
// Ownership: as CGenPropertySheet; owns its skin. Threads: [ui].

#include "CGenPropertySheet.h"
#include "CMvDialogSkin.h"
#include "CMvGenPropertyPage.h"

class CMvGenPropertySheet : public CGenPropertySheet
{
    DECLARE_DYNAMIC(CMvGenPropertySheet)
public:
    explicit CMvGenPropertySheet(const WCHAR* pszCaption = nullptr, CWnd* pParent = nullptr, UINT nFirstPage = 0);
    ~CMvGenPropertySheet() override;

    // The base initialisation, then the skin handed to the painter. 1.
    BOOL OnInitDialog() override;

    CMvDialogSkin& GetSkin() { return m_skin; }

protected:
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()

    CMvDialogSkin m_skin{CMvGenPropertyPage::kFrameBitmap, CMvGenPropertyPage::kTileBitmap};
};
