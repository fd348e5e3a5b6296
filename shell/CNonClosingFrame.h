#pragma once

// CNonClosingFrame: the floating frame of the program's docking bars whose close box docks
// the bar back instead of hiding it, so a floating bar can never be lost.
// Ownership: made by the dock site, deletes itself with its window. Threads: [ui].

#include "CMiniDockFrameWnd.h"

class CNonClosingFrame : public CMiniDockFrameWnd
{
    DECLARE_DYNCREATE(CNonClosingFrame)
public:
    CNonClosingFrame();
    ~CNonClosingFrame() override;

    // The first real bar of the frame's dock bar (entries from index 1; placeholder entries
    // below 0x10000 are skipped), nullptr when there is none.
    CControlBar* GetFrameBar() const;
    // The dock bar lets several bars share the frame (CBRS_FLOAT_MULTI).
    BOOL IsFloatMulti() const;
    // The window the frame belongs to: its dock site's top-level window, else its owner.
    CWnd* GetFrameOwnerWindow();
    // [ui] Activates the window when it still exists.
    static void ActivateWindow(CWnd* pWnd);

protected:
    afx_msg void OnClose();
    DECLARE_MESSAGE_MAP()
};
