#pragma once

// CNWWindowHost: the window side of a windowless-control host, once for every window class.
// A window that shows windowless controls derives from CNWWindowHost<its window class> instead
// of from the window class and the site; this answers the site's host operations that only
// need the window: repainting it (erasing the background when bErase), mapping points between
// client and screen (nothing when the window or the point is missing), the window itself (none
// before it is made) and the mouse leaving it (the hot control told, hot tracking ended). A
// host that behaves otherwise overrides the operation. The window's message map, run-time class
// and the other host operations stay the deriving class's own; its macros keep naming the
// window class as the base.
// TSite is the site the host inherits: CNWControlSite, or CNWSharedControlSite where the site
// is a virtual base that the most-derived class makes.
// Ownership: nothing beyond the window class and the site.
// Threads: [ui] only; no lock.

#include "AfxWin.h"
#include "CNWControl.h"
#include "CNWControlSite.h"

// The control site as a virtual base.
class CNWSharedControlSite : public virtual CNWControlSite
{
};

template <class TWnd, BOOL bErase = TRUE, class TSite = CNWControlSite>
class CNWWindowHost : public TWnd, public TSite
{
public:
    using TWnd::TWnd;
    CNWWindowHost() = default;

    // [ui] never blocks. Repaints the whole window when it exists.
    void InvalidateHost() override
    {
        if (this->m_hWnd != nullptr)
            TWnd::Invalidate(bErase);
    }

    // [ui] never blocks. The site's point mapping; the window's own overloads stay visible.
    void ClientToScreen(POINT* pPoint) override
    {
        if (this->m_hWnd != nullptr && pPoint != nullptr)
            ::ClientToScreen(this->m_hWnd, pPoint);
    }
    void ScreenToClient(POINT* pPoint) override
    {
        if (this->m_hWnd != nullptr && pPoint != nullptr)
            ::ScreenToClient(this->m_hWnd, pPoint);
    }
    using TWnd::ClientToScreen;
    using TWnd::ScreenToClient;

    // [ui] never blocks. This window, or null before it is made.
    CWnd* GetWnd() override { return this->m_hWnd != nullptr ? this : nullptr; }

    // [ui] never blocks. Tells the hot control the mouse left and ends hot tracking.
    void OnMouseLeave() override
    {
        if (this->m_pHot != nullptr)
        {
            this->m_pHot->OnMouseLeave();
            this->m_pHot = nullptr;
        }
    }
};
