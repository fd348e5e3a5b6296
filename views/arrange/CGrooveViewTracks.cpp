/*
 * An empty pane that only reports whether a wheel event's screen point lies over it.
 */
#include "CGrooveViewTracks.h"

IMPLEMENT_DYNCREATE(CGrooveViewTracks, CEmptyView)

int CGrooveViewTracks::HandleMouseWheel(UINT, short, CPoint ptScreen)
{
    if (m_hWnd == nullptr)
        return 0;
    CRect client;
    GetClientRect(&client);
    ClientToScreen(&client);
    return client.PtInRect(ptScreen) ? 1 : 0;
}
