#pragma once

// CNWFaderLogic: what the two horizontal faders (CNWHorizGradientCtrl, CFlatHorizCtrl) share:
// their layout, the bar or markers of the value in its four shapes, the texts, and the endless
// drag with the cursor hidden and held at the press point (0.45 of the range per 128 pixels at
// the default sensitivity). A fader keeps its parts in a CNWFaderParts and calls these.
// Threads: [ui].

#include "AfxWin.h"

class CNWControl;

struct CNWFaderParts
{
    double dValueAtPress = 0.0;
    int nLeftMargin = 0;
    int nRightMargin = 0;
    int nVerticalMargin = 4;
    CRect rcName;
    CRect rcValue;
    CRect rcMarker;
    COLORREF crDark = RGB(0, 0, 0);
    COLORREF crBar = RGB(0, 0, 0);
    int nKind = 0;  // 0 bar from the left, 1 marker, 3 bar from the centre, 4 symmetric spread
    BOOL bGradient = TRUE;
    BOOL bPercent = FALSE;
};

class CNWFaderLogic
{
public:
    // The name, value and marker areas of the control's rectangle.
    static void RecalcLayout(CNWControl& c, CNWFaderParts& parts);
    // Everything drawn over the background: the value's bar or marker, the value and name texts,
    // the indicator, the focus border and the highlight; the DC's state is kept around them.
    static void DrawValueAndTexts(CNWControl& c, const CNWFaderParts& parts, CDC* pDC);
    // The indicator: the marker area filled and outlined in crFill.
    static void DrawIndicator(CDC* pDC, const CRect& rcMarker, COLORREF crFill);

    static void OnLButtonDown(CNWControl& c, CNWFaderParts& parts, UINT nFlags, POINT pt);
    static void OnMouseMove(CNWControl& c, CNWFaderParts& parts, double dSensitivity, UINT nFlags, POINT pt);
    static void OnLButtonUp(CNWControl& c, UINT nFlags, POINT pt);
    static void OnLButtonDblClk(CNWControl& c, CNWFaderParts& parts, UINT nFlags, POINT pt);
    static void OnRButtonUp(CNWControl& c, UINT nFlags, POINT pt);
    static BOOL OnKeyAction(CNWControl& c, int nAction);
};
