#pragma once

// The painting objects the program's bars share: four pens in the skin's panel shades and the
// bar grip bitmap, made once at start-up, and the drawing of the grip, the two-pixel etched
// bar edges, etched line pairs and the drop-down triangle.
// Ownership: the objects are process-wide, made by CreateBarPaintingObjects and freed by
// static destructors. Threads: [ui].

#include "AfxWin.h"
#include "DropDownArrow.h"  // the drop-down triangle, shared with the views

// Edge flags of DrawBarEdges.
enum : UINT
{
    BAR_EDGE_TOP = 0x2,
    BAR_EDGE_BOTTOM = 0x4,
    BAR_EDGE_LEFT = 0x8,
    BAR_EDGE_RIGHT = 0x10
};

// [ui] (Re)makes the pens from the current skin colours and loads the grip bitmap (296) from
// the resource module. Drawing before it uses nothing.
void CreateBarPaintingObjects();

// The shared pens (nullptr before CreateBarPaintingObjects).
CPen* GetBarDarkPen();
CPen* GetBarShadowPen();
CPen* GetBarLightPen();
CPen* GetBarHalfLightPen();

// The grip bitmap's width in pixels (0 when it is not loaded), and twice that.
int GetBarBitmapWidth();
int GetBarBitmapWidthDouble();
// The track column's default width: how far its bar may be dragged right of its left limit.
int GetTrackColumnDefaultWidth();
// [ui] The grip bitmap repeated down the rectangle, centred horizontally, each copy overlapping
// the one above by a pixel; magenta is transparent.
void DrawBarGrip(CDC* pDC, const CRect& rect);
// [ui] Two-pixel edges on the sides the flags name.
void DrawBarEdges(CDC* pDC, const CRect& rect, UINT nFlags);
// [ui] Two horizontal lines from x1 to x2 at y1 and y2: light then dark when raised, else dark
// then light.
void DrawEtchedLine(CDC* pDC, int x1, int y1, int x2, int y2, BOOL bRaised);
