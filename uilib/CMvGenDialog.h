#pragma once

// CMvGenDialog: the skinned base of every dialog of the application: the bound dialog of the UI
// library with a frame skin, a tiled background and transparent static text.
// Ownership: as CGenDialog; owns its skin. Threads: [ui].

#include "CGenDialog.h"
#include "CMvDialogSkin.h"

class CMvGenDialog : public CGenDialog
{
    DECLARE_DYNAMIC(CMvGenDialog)
public:
    // The frame and tile bitmaps of dialogs.
    enum
    {
        kFrameBitmap = 17188,
        kTileBitmap = 17189
    };

    explicit CMvGenDialog(UINT nIDTemplate, CWnd* pParent = nullptr);
    ~CMvGenDialog() override;

    // The base initialisation, then the skin handed to the painter. 1.
    BOOL OnInitDialog() override;

    CMvDialogSkin& GetSkin() { return m_skin; }

protected:
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()

    CMvDialogSkin m_skin{kFrameBitmap, kTileBitmap};
};
