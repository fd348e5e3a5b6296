#pragma once

// COleDropSource: the drag source's side of a drag: whether the drag begins, goes on, drops or
// is cancelled, and the feedback for the current effect.
// Ownership: the caller's (DoDragDrop borrows it). Threads: [ui].

#include "AfxOleTypes.h"
#include "CCmdTarget.h"
#include "CRect.h"

class CWnd;

class COleDropSource : public CCmdTarget
{
    DECLARE_DYNAMIC(COleDropSource)
public:
    COleDropSource() = default;

    // [ui] may block. Notes the mouse button that drags (the one down now: left, right or
    // middle) and, with a start rectangle (screen coordinates, m_rectStartDrag) holding the
    // pointer, waits until the pointer leaves it. FALSE when the button is released or Esc is
    // pressed before: no drag.
    virtual BOOL OnBeginDrag(CWnd* pWnd);
    // DRAGDROP_S_CANCEL on Esc or when another button is pressed, DRAGDROP_S_DROP when the
    // dragging button is up, S_OK to go on.
    virtual HRESULT QueryContinueDrag(BOOL bEscapePressed, DWORD dwKeyState);
    // The cursor for an effect: DRAGDROP_S_USEDEFAULTCURSORS.
    virtual HRESULT GiveFeedback(DROPEFFECT dropEffect);

    CRect m_rectStartDrag;            // empty: the drag begins at once
    DWORD m_dwButtonDrop = MK_LBUTTON;  // the dragging button (MK_*)
    DWORD m_dwButtonCancel = MK_RBUTTON | MK_MBUTTON;
};
