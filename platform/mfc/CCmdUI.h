#pragma once

// CCmdUI: one user-interface item (a menu item, a control, a bar button) asked to show the
// state of its command: enabled, checked, its text. DoUpdate routes the question through the
// command targets like a command; an item nobody answers for is disabled when asked to be.
// Ownership: points at the menu or window it updates (borrowed). Threads: [ui]. No locks.

#include "WinTypes.h"

class CCmdTarget;
class CMenu;
class CWnd;

class CCmdUI
{
public:
    UINT m_nID = 0;
    UINT m_nIndex = 0;             // position of a menu item
    CMenu* m_pMenu = nullptr;      // the menu being updated, or nullptr
    CMenu* m_pSubMenu = nullptr;   // the popup under the item, or nullptr
    CMenu* m_pParentMenu = nullptr;
    CWnd* m_pOther = nullptr;      // the window being updated (a control, a bar), or nullptr
    BOOL m_bEnableChanged = FALSE; // some handler called Enable
    BOOL m_bContinueRouting = FALSE;
    UINT m_nIndexMax = 0;          // the menu's item count while updating a menu

    CCmdUI() = default;
    virtual ~CCmdUI() = default;

    // [ui] never blocks.
    virtual void Enable(BOOL bOn = TRUE);
    // 0 unchecked, 1 checked, 2 indeterminate.
    virtual void SetCheck(int nCheck = 1);
    virtual void SetRadio(BOOL bOn = TRUE);
    virtual void SetText(LPCTSTR lpszText);
    // Lets the command go on to the next command target.
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // [ui] Asks pTarget (which routes further) for the state of m_nID. When nobody handles
    // the update and bDisableIfNoHndler is set, the item is disabled unless some target has
    // a handler for the command itself. TRUE when a handler answered.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);
};
