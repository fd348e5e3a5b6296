// CNWTooltipArea: a tooltip and a context menu over an area.

#include "CNWTooltipArea.h"

CNWTooltipArea::CNWTooltipArea(CNWControlSite* pSite) : CNWControl(pSite)
{
    SetStateField(NWST_ENABLED, 0);
    m_dValue = 0.0;
}

void CNWTooltipArea::Draw(CDC*) {}

void CNWTooltipArea::OnRButtonUp(UINT nFlags, POINT pt)
{
    RunContextMenu(nFlags);
    CNWControl::OnRButtonUp(nFlags, pt);
}
