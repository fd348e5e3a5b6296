#pragma once

// CNWToggleControl: the two-state base of the buttons (value 0.0 off, 1.0 on). It toggles on
// the press or on the release (inside or outside: the value changes either way, a click is
// reported only for a release inside), opens the host's context menu on a right release and
// switches by keys.
// Ownership, threads: as CNWControl.

#include "CNWControl.h"

class CNWToggleControl : public CNWControl
{
public:
    // bToggleOnRelease 0: toggles on the press; 1: on the release.
    CNWToggleControl(CNWControlSite* pSite, BOOL bToggleOnRelease);

    void OnLButtonDown(UINT nFlags, POINT pt) override;
    void OnLButtonUp(UINT nFlags, POINT pt) override;
    void OnRButtonUp(UINT nFlags, POINT pt) override;
    // Actions 1, 3, 5 switch off, 2, 4, 6 on (a click unless it was on that side already);
    // 7 toggles and clicks.
    BOOL OnKeyAction(int nAction) override;

    // Added virtual operations: the caption is the value text.
    virtual CString GetCaption() const;
    virtual void SetCaption(LPCTSTR lpszCaption);

protected:
    BOOL m_bToggleOnRelease;
};
