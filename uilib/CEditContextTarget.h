#pragma once

// CEditContextTarget: the mix-in of every view that can take the program's edit focus. Each
// target joins one program-wide ring when it is constructed and leaves it when destroyed, so the
// main window can move the focus from view to view with the keyboard; the ring owns nothing.
// Threads: [ui]. No locks.

#include "AfxWin.h"

class CEditContextTarget
{
public:
    CEditContextTarget();
    virtual ~CEditContextTarget();
    CEditContextTarget(const CEditContextTarget&) = delete;
    CEditContextTarget& operator=(const CEditContextTarget&) = delete;

    // Non-zero when the target set the command's state itself; 0 when the command is not its own.
    virtual int OnUpdateEditCommand(UINT nID, CCmdUI* pCmdUI) = 0;
    // Non-zero when the target handled the command.
    virtual int OnEditCommand(UINT nID) = 0;
    virtual void OnActivateEditTarget() = 0;
    virtual void OnDeactivateEditTarget() = 0;
    // Hides the pane holding the view (dropping the edit focus first when it holds it).
    virtual void CloseEditTarget() = 0;
    virtual int IsEditTargetVisible() = 0;
    virtual int CanCloseEditTarget() { return 1; }

    // The target after (before) pTarget in the ring, wrapping round; the first (last) target when
    // pTarget is not in the ring, null when the ring is empty.
    static CEditContextTarget* NextTarget(CEditContextTarget* pTarget);
    static CEditContextTarget* PrevTarget(CEditContextTarget* pTarget);
};
