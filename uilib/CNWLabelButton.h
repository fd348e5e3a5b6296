#pragma once

// CNWLabelButton: a button drawn as its name on a coloured background (the "on" colours while
// on), with an optional rounded or square frame.
// Ownership, threads: as CNWControl.

#include "CNWToggleControl.h"

class CNWLabelButton : public CNWToggleControl
{
public:
    CNWLabelButton(CNWControlSite* pSite, BOOL bToggleOnRelease);

    void Draw(CDC* pDC) override;

    // nFrame: draw the frame (0 none); nKind: 0 rounded, 1 square.
    void SetFrameStyle(COLORREF crFrame, int nFrame, int nKind);

protected:
    int m_nFrame = 0;
    int m_nFrameKind = 0;
    COLORREF m_crFrame = RGB(0, 0, 0);
};
