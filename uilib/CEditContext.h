#pragma once

// CEditContext: the program's one edit focus. It holds the active target (a view deriving
// CEditContextTarget, not owned), passes the edit commands of the menus and accelerators to it,
// asks it for their menu state, and draws the brackets with which the active view marks itself.
// Ownership: owned by the document. Threads: [ui]. No locks.

#include "AfxWin.h"

class CEditContextTarget;

class CEditContext
{
public:
    CEditContext();
    virtual ~CEditContext();
    CEditContext(const CEditContext&) = delete;
    CEditContext& operator=(const CEditContext&) = delete;

    // Deactivates the current target, stores the new one (null allowed) and activates it; always,
    // even when it is the same target.
    void SetActiveTarget(CEditContextTarget* pTarget);
    CEditContextTarget* GetActiveTarget() const { return m_pActive; }

    // The active target's answer, or 0 without one.
    int DoCommand(UINT nID);
    // The active target's answer; without one the item is disabled and 0 returned.
    int UpdateCommand(UINT nID, CCmdUI* pCmdUI);

    // Four corner brackets, 2 pixels thick with 7-pixel arms, in the focus pen; nothing on a
    // rectangle narrower or lower than 7 pixels. Leaves the focus pen selected.
    void DrawFocusBrackets(CDC* pDC, const RECT& rect);

    // The focus movements of the main window: the next (previous) visible target after the
    // active one, or back to it when none is visible; null when there is no active target (the
    // caller then activates its track view).
    CEditContextTarget* FindNextVisibleTarget(BOOL bForward) const;

    // A target going away stops being the active target of every context (it is not told).
    static void ForgetTarget(CEditContextTarget* pTarget);

private:
    CEditContextTarget* m_pActive = nullptr;
    CPen m_focusPen;
};
