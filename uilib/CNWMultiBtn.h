#pragma once

// CNWMultiBtn: a button drawn from one strip bitmap of the bitmap cache: rows are states,
// columns are looks (normal, then pressed, hot, on, on-pressed, on-hot and disabled, each
// present when its flag is given), one cell copied whole or as caps and a tiled middle.
// Ownership: holds a cache reference for its bitmap id. Threads: [ui].

#include "CNWToggleControl.h"

// Column flags of a multi button's strip.
enum : DWORD
{
    NWMB_PRESSED = 0x2,
    NWMB_HOT = 0x4,
    NWMB_ON = 0x8,
    NWMB_ONPRESSED = 0x10,
    NWMB_ONHOT = 0x20,
    NWMB_DISABLED = 0x40
};

class CNWMultiBtn : public CNWToggleControl
{
public:
    CNWMultiBtn(CNWControlSite* pSite, BOOL bToggleOnRelease);
    ~CNWMultiBtn() override;

    void Draw(CDC* pDC) override;

    // Takes a reference on the new id and then releases the old one; computes the cells (no
    // states count as one) and sizes the control to one cell, keeping its top-left corner.
    void SetBitmap(int nBitmapId, DWORD dwColumns, int nStates, int nCurrent);
    // Accepted for 0 .. states - 1.
    void SetState(int nIndex);
    int GetState() const { return m_nState; }
    int GetStateCount() const { return m_nStates; }
    // The next state, wrapping, or back and forth with bPingPong; nothing under two states.
    void NextState(BOOL bPingPong);
    void SetThreePartStretch(BOOL bEnable, int nLeftCap, int nRightCap);
    CSize GetCellSize() const { return CSize(m_nCellWidth, m_nCellHeight); }

    BOOL m_bShowOnWhilePressed = FALSE;
    int m_nTextMarginLeft = 0;
    int m_nTextMarginTop = 0;
    int m_nTextMarginRight = 0;
    int m_nTextMarginBottom = 0;

protected:
    int m_nBitmapId = 0;
    DWORD m_dwColumns = 0;
    int m_nStates = 0;
    int m_nState = 0;
    int m_nDirection = 1;  // ping-pong: 1 upwards, -1 downwards
    BOOL m_bStretch = FALSE;
    int m_nLeftCap = 0;
    int m_nRightCap = 0;
    int m_nCellWidth = 0;
    int m_nCellHeight = 0;
    int m_xPressed = 0, m_xHot = 0, m_xOn = 0, m_xOnPressed = 0, m_xOnHot = 0, m_xDisabled = 0;
};
