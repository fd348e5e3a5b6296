#pragma once

// COleDropTarget: makes a window a target of drags (COleDataSource::DoDragDrop). Its
// operations get the window, the data, the key state (MK_* and MK_ALT) and the pointer in the
// window's client coordinates. The defaults pass everything to the window when it is a CView
// (CView::OnDragEnter and the others); for other windows they accept nothing.
// Ownership: the caller's; it revokes itself when destroyed. Threads: [ui].

#include "AfxOleTypes.h"
#include "CCmdTarget.h"
#include "CRect.h"

class COleDataObject;
class CWnd;

class COleDropTarget : public CCmdTarget
{
    DECLARE_DYNAMIC(COleDropTarget)
public:
    COleDropTarget() = default;
    ~COleDropTarget() override;
    COleDropTarget(const COleDropTarget&) = delete;
    COleDropTarget& operator=(const COleDropTarget&) = delete;

    // [ui] Registers for the window; FALSE without a window, or when this target or the
    // window is registered already.
    BOOL Register(CWnd* pWnd);
    virtual void Revoke();

    virtual DROPEFFECT OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point);
    virtual DROPEFFECT OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point);
    virtual BOOL OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point);
    // (DROPEFFECT)-1 lets OnDrop decide (the default).
    virtual DROPEFFECT OnDropEx(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropDefault, DROPEFFECT dropList,
                                CPoint point);
    virtual void OnDragLeave(CWnd* pWnd);
    // A result with DROPEFFECT_SCROLL is taken instead of OnDragOver's.
    virtual DROPEFFECT OnDragScroll(CWnd* pWnd, DWORD dwKeyState, CPoint point);

    // [ui] The target registered for the window under a screen point or its nearest ancestor,
    // with that window; nullptr when none.
    static COleDropTarget* FromPoint(POINT ptScreen, HWND* phWnd);
    // [ui] Whether the target is (still) registered for the window.
    static BOOL IsRegistered(const COleDropTarget* pTarget, HWND hWnd);

protected:
    HWND m_hWnd = nullptr;
};
