#pragma once

// The skin colour table: the one indexed table of colours every custom-drawn window paints
// with, and the helpers that read it. Views address records by constant index.
// Ownership: constant data of the library. Threads: [any]; nothing here changes or blocks.

#include "Win32.h"

// One record of the colour table. Only the colour is read by the program; the name (a string
// id of the resource library, SKIN_COLOR_NO_NAME for an empty record) and the in-use flag
// describe the record.
struct SKINCOLORENTRY
{
    DWORD nNameId;
    COLORREF crColor;
    DWORD bInUse;
};
static_assert(sizeof(SKINCOLORENTRY) == 12);

#define SKIN_COLOR_COUNT 235
#define SKIN_COLOR_NO_NAME 0xFFFFFFFFu

extern const SKINCOLORENTRY SkinColorTable[SKIN_COLOR_COUNT];

// [any] The colour of record nIndex; black (the colour of an empty record) for an index
// outside the table.
COLORREF GetSkinColor(int nIndex);

// [any] Red, green and blue each multiplied by dFactor, truncated toward zero and limited to
// 0..255; brightens or darkens a table colour.
COLORREF ScaleColorBrightness(COLORREF crColor, double dFactor);
