#pragma once

// CBitmapDropDownCtrl: a drop-down drawn from its own normal, "on" and disabled bitmaps (which
// carry the arrow), copied whole or as caps and a tiled middle, with the name left of the arrow.
// Ownership: owns its three bitmaps. Threads: [ui].

#include "CDropDownCtrl.h"

class CBitmapDropDownCtrl : public CDropDownCtrl
{
public:
    // Bitmaps of the resource module; 0 means none. The control takes the normal bitmap's size.
    CBitmapDropDownCtrl(CNWControlSite* pSite, int nNormalId, int nOnId, int nDisabledId);

    void Draw(CDC* pDC) override;

    void SetThreePartStretch(BOOL bEnable, int nLeftCap, int nRightCap);

protected:
    CBitmap m_bmpNormal;
    CBitmap m_bmpOn;
    CBitmap m_bmpDisabled;
    BOOL m_bStretch = FALSE;
    int m_nLeftCap = 1;
    int m_nRightCap = 1;
};
