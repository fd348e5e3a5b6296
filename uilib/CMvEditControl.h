#pragma once

// CMvEditControl: a centred text whose double click asks the host to edit it in place
// (OnControlClicked). It holds no value of its own.
// Ownership, threads: as CNWControl.

#include "CNWControl.h"

class CMvEditControl : public CNWControl
{
public:
    explicit CMvEditControl(CNWControlSite* pSite);

    void Draw(CDC* pDC) override;
    // The base handling, then a click; the press and gesture it opened are closed again.
    void OnLButtonDblClk(UINT nFlags, POINT pt) override;
};
