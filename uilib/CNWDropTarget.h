#pragma once

// CNWDropTarget: routes OLE drag and drop over a host window to the windowless controls
// registered with it: the first control that accepts a drag entering the window makes the
// drag acceptable; while it moves, the first control that is a target at the point is
// highlighted and gets the drop (copy with Ctrl, move without).
// Ownership: the host's; borrows the controls (the host removes a control before deleting it).
// Threads: [ui].

#include "AfxWin.h"

#include <set>

class CNWControl;

class CNWDropTarget : public COleDropTarget
{
    DECLARE_DYNAMIC(CNWDropTarget)
public:
    CNWDropTarget() = default;

    // 1 when registered now, 0 when it was already.
    BOOL AddControl(CNWControl* pControl);
    // 1 when removed, 0 when it was not registered.
    BOOL RemoveControl(CNWControl* pControl);

    DROPEFFECT OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    DROPEFFECT OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    BOOL OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point) override;
    void OnDragLeave(CWnd* pWnd) override;

    CNWControl* GetDropHoverControl() const { return m_pCurrent; }

private:
    // Unhighlights the current control and forgets it.
    void ClearCurrent();

    std::set<CNWControl*> m_controls;  // ordered by pointer value
    CNWControl* m_pCurrent = nullptr;
    BOOL m_bAccepting = FALSE;
};
