#pragma once

// CNWBitmapButton: a button drawn from a normal, an "on" and a disabled bitmap of the bitmap
// cache, either copied whole or (with an edge width) as two caps and a tiled middle, with an
// optional caption and the pressed, hover, focus, indicator and highlight frames.
// Ownership: holds a cache reference for each bitmap id it keeps. Threads: [ui].

#include "CNWToggleControl.h"

class CNWBitmapButton : public CNWToggleControl
{
public:
    // Ids 0 for "on" and disabled mean none. The control takes the normal bitmap's size and a
    // centred caption.
    CNWBitmapButton(CNWControlSite* pSite, int nNormalId, int nOnId, int nDisabledId, BOOL bToggleOnRelease, int nEdgeWidth);
    ~CNWBitmapButton() override;

    void Draw(CDC* pDC) override;

    BOOL m_bShowOnWhilePressed = FALSE;  // the "on" bitmap while the button is held
    BOOL m_bPressedFrame = TRUE;         // a sunken frame while pressed

protected:
    int m_nNormalId;
    int m_nOnId;
    int m_nDisabledId;
    int m_nEdgeWidth;
    int m_nBitmapWidth = 0;
    int m_nBitmapHeight = 0;
    int m_nMiddleWidth = 0;
};
