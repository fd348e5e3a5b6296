#pragma once

// CNWTooltipArea: an invisible area that only carries a tooltip (its name and value text) and
// opens the host's context menu on a right release. Made disabled.
// Ownership, threads: as CNWControl.

#include "CNWControl.h"

class CNWTooltipArea : public CNWControl
{
public:
    explicit CNWTooltipArea(CNWControlSite* pSite);

    // Draws nothing.
    void Draw(CDC* pDC) override;
    void OnRButtonUp(UINT nFlags, POINT pt) override;
};
