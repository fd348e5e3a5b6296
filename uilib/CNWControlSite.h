#pragma once

// CNWControlSite: the host side of the windowless controls. A window that shows windowless
// controls inherits it beside its window class and implements the host operations; the site
// keeps the controls in paint order and tab order, hands out their ids (from 10, never
// reused), keeps the focused, hot and topmost control, maps keys to control actions, paints
// and hit-tests the controls, runs hot tracking, owns the tooltip and the mouse tip, and
// receives every notification a control raises.
//
// What a host window does:
// - WM_CREATE (or first use): GetToolTipCtrl makes the tooltip window; controls are made with
//   the site, sized and added with AddControl; LayoutControls runs from WM_SIZE.
// - WM_LBUTTONDOWN: SetCapture; FocusControlAt(point); a hit control gets OnLButtonDown.
// - WM_LBUTTONUP: the focused control (if any) gets OnLButtonUp; ReleaseCapture.
// - WM_LBUTTONDBLCLK: the focused control gets OnLButtonDblClk.
// - WM_MOUSEMOVE: the site's OnMouseMove(point), then the focused control's OnMouseMove.
// - WM_RBUTTONUP: ControlFromPoint(point) gets OnRButtonUp.
// - WM_MOUSELEAVE: the site's OnMouseLeave (host: the hot control's OnMouseLeave, hot cleared).
// - WM_ERASEBKGND answers 1; painting calls Paint with the paint DC.
// - PreTranslateMessage: mouse messages go to RelayToolTipEvent; the tooltip's TTN_GETDISPINFO
//   is answered by OnToolTipNeedText.
// - Keys: MapKeyToAction, then ForwardKeyDown (or the host acts on actions 8 to 13 itself).
//
// Ownership: the lists do not own the controls (DeleteAllControls deletes them; RemoveControl
// gives one back to its creator); owns the tooltip object and the mouse tip.
// Threads: [ui] only.

#include "AfxWin.h"
#include "NWAppearance.h"

#include <vector>

class CNWControl;
class COurToolTipCtrl;
class CCtrlMouseTip;

class CNWControlSite
{
public:
    CNWControlSite();
    CNWControlSite(const CNWControlSite&) = delete;
    CNWControlSite& operator=(const CNWControlSite&) = delete;

    // Virtual operations, in slot order. "Host" operations are the host window's.
    virtual ~CNWControlSite();
    virtual void InvalidateHost() = 0;  // host
    virtual void ClientToScreen(POINT* pPoint) = 0;  // host
    virtual void ScreenToClient(POINT* pPoint) = 0;  // host
    virtual CWnd* GetWnd() = 0;  // host
    virtual void LayoutControls() = 0;  // host
    virtual int GetHostState() = 0;  // host: 0 or -1
    virtual int GetIndex() = 0;  // host: -1 for no index
    virtual BOOL EditControlValue(CNWControl* pControl, UINT nKey, int* pResult) = 0;  // host
    virtual int ReservedQueryA();
    virtual void OnControlButtonUp();
    virtual void* GetHostData();
    virtual int MapKeyToAction(UINT nVirtKey);
    // The host fills the empty popup menu, tracks it and carries out the choice.
    virtual void OnControlContextMenu(CNWControl* pControl, UINT nFlags, CMenu* pMenu);
    virtual void OnControlClicked(CNWControl* pControl, UINT nFlags);
    virtual void OnControlLayout(CNWControl* pControl);
    virtual void OnValueChanged(CNWControl* pControl);
    virtual void OnBeginEdit(CNWControl* pControl);
    virtual void OnEndEdit(CNWControl* pControl);
    virtual void ReservedNotifyA(CNWControl* pControl);
    virtual void ReservedNotifyB(CNWControl* pControl);
    // The host writes the control's value text.
    virtual void FormatValueText(CNWControl* pControl, CString* pText);
    virtual void OnControlUpdated(CNWControl* pControl);
    virtual void ReservedNotifyC(int a, int b);
    virtual void ReservedNotifyD();
    // Unites the rectangles of all controls into *pRect (an empty start is replaced).
    virtual void GetControlsRect(RECT* pRect);
    // RecalcLayout of every control.
    virtual void RecalcControls();
    // Draws the visible controls whose rectangles the DC shows, the topmost last.
    virtual void Paint(CDC* pDC);
    virtual int ReservedQueryB();
    virtual int ReservedQueryC();
    virtual void FocusNext();
    virtual void FocusPrev();
    virtual void FocusIndex(int nIndex);
    virtual int GetFocusIndex();
    virtual BOOL IsFocusFirst();
    virtual BOOL IsFocusLast();
    virtual void InvalidateTabOrder();
    virtual BOOL ForwardKeyDown(int nAction);
    virtual BOOL ForwardKeyUp(int nAction);
    virtual std::vector<CNWControl*>& GetControls();
    virtual CNWControl* FindControlByGuid(const GUID& classIdentity, const GUID& identity, int nIndex);
    virtual BOOL FocusControlByGuid(const GUID& classIdentity, const GUID& identity, int nIndex);
    // The tooltip, its window made (shown also while the host is inactive, owned by the host)
    // when the host window exists and the tooltip window does not.
    virtual COurToolTipCtrl* GetToolTipCtrl();
    virtual COurToolTipCtrl* GetToolTipPtr();
    virtual CCtrlMouseTip* GetMouseTipWnd();
    // Hiding always hides; showing shows only while the count is negative.
    virtual void ShowCursorCounted(BOOL bShow);
    // The cursor count back to 0, the mouse tip hidden, a pressed focused control released.
    virtual void CancelMouseTracking();
    virtual void ReservedNotifyE(int a);
    virtual void InvalidateControl(CNWControl* pControl, const RECT* pRect);
    virtual CNWControl* GetFocusControl();
    virtual void SetFocusControl(CNWControl* pControl, BOOL bUnused = FALSE);
    virtual void SortTabOrder();
    virtual void AddControl(CNWControl* pControl, BOOL bTabStop, BOOL bTopmost);
    virtual void DeleteAllControls();
    virtual void RemoveControl(CNWControl* pControl);
    virtual BOOL FocusControlAt(POINT pt);
    virtual CNWControl* ControlFromId(int nId);
    virtual CNWControl* ControlFromPoint(POINT pt);
    // Hot tracking.
    virtual void OnMouseMove(POINT pt);
    virtual void OnMouseLeave() = 0;  // host
    virtual void UpdateFocusState(int nState);

    // Helpers for hosts.
    // [ui] The next control id (taken by every new control).
    int TakeNextId() { return m_nNextId++; }
    // [ui] Relays a mouse message (WM_MOUSEMOVE .. WM_MBUTTONDBLCLK) to the tooltip window.
    void RelayToolTipEvent(MSG* pMsg);
    // [ui] Answers the tooltip's TTN_GETDISPINFO with the display text of the control whose id
    // is the tool id (an empty text when none has it). FALSE for other notifications.
    BOOL OnToolTipNeedText(NMHDR* pNMHDR);
    CNWControl* GetHotControl() const { return m_pHot; }
    CNWControl* GetTopmostControl() const { return m_pTopmost; }
    int GetCursorCount() const { return m_nCursorCount; }
    void SetHostData(void* pData) { m_pHostData = pData; }

protected:
    // The sorted tab order (sorting it first when needed).
    std::vector<CNWControl*>& SortedTabOrder();
    // Whether the control takes the focus by Tab: enabled and a tab stop.
    static bool IsTabTarget(CNWControl* pControl);
    // Focuses the next tab stop forwards (1) or backwards (-1), wrapping at most once.
    void FocusStep(int nStep);
    // Deletes the tooltip tool of the control when the tooltip window exists.
    void DeleteTool(CNWControl* pControl);

    CCtrlMouseTip* m_pMouseTip = nullptr;
    COurToolTipCtrl* m_pToolTip;
    int m_nNextId = 10;
    CNWControl* m_pFocus = nullptr;
    CNWControl* m_pHot = nullptr;
    CNWControl* m_pTopmost = nullptr;
    std::vector<CNWControl*> m_controls;
    std::vector<CNWControl*> m_tabOrder;
    BOOL m_bTabOrderSorted = FALSE;
    int m_nCursorCount = 0;
    void* m_pHostData = nullptr;
};
