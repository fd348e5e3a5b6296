// CNWDropTarget: drag and drop over a host window, handed to its controls.

#include "CNWDropTarget.h"

#include "CNWControl.h"

// Passes each drag event to the registered controls in set order until one accepts. OnDragEnter
// settles whether the drag is acceptable at all, and OnDragOver then moves the highlight, which
// m_pCurrent tracks until a drop or leave clears it.
IMPLEMENT_DYNAMIC(CNWDropTarget, COleDropTarget)

BOOL CNWDropTarget::AddControl(CNWControl* pControl)
{
    return m_controls.insert(pControl).second ? TRUE : FALSE;
}

BOOL CNWDropTarget::RemoveControl(CNWControl* pControl)
{
    if (m_controls.erase(pControl) == 0)
        return FALSE;
    // Only the pointer is dropped; the removed control is not called to take its highlight off.
    if (m_pCurrent == pControl)
        m_pCurrent = nullptr;
    return TRUE;
}

void CNWDropTarget::ClearCurrent()
{
    if (m_pCurrent != nullptr)
        m_pCurrent->SetDropHighlight(FALSE);
    m_pCurrent = nullptr;
}

DROPEFFECT CNWDropTarget::OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point)
{
    m_bAccepting = FALSE;
    // A copy: a control may act on the call (a button clicks) and change the registrations.
    std::set<CNWControl*> controls = m_controls;
    for (CNWControl* pControl : controls)
        if (m_controls.count(pControl) != 0 && pControl->OnDragEnter(point, pDataObject))
        {
            m_bAccepting = TRUE;
            break;
        }
    return OnDragOver(pWnd, pDataObject, dwKeyState, point);
}

DROPEFFECT CNWDropTarget::OnDragOver(CWnd*, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point)
{
    // A drag refused on entry stays refused until it enters again.
    if (!m_bAccepting)
        return DROPEFFECT_NONE;
    DROPEFFECT effect = (dwKeyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    for (CNWControl* pControl : m_controls)
        if (pControl->OnDragOver(point, pDataObject))
        {
            // The highlight changes only when the target does, and the old target loses it first.
            if (pControl != m_pCurrent)
            {
                ClearCurrent();
                pControl->SetDropHighlight(TRUE);
                m_pCurrent = pControl;
            }
            return effect;
        }
    ClearCurrent();
    return DROPEFFECT_NONE;
}

BOOL CNWDropTarget::OnDrop(CWnd*, COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point)
{
    for (CNWControl* pControl : m_controls)
        if (pControl->OnDrop(point, pDataObject, dropEffect))
        {
            ClearCurrent();
            return TRUE;
        }
    return FALSE;
}

void CNWDropTarget::OnDragLeave(CWnd*)
{
    ClearCurrent();
}
