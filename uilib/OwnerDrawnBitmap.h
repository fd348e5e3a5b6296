#pragma once

// Owner-drawn items that show a bitmap of a resource module: menu items and small bitmap
// buttons (the property window's preset buttons).
// Threads: [ui].

#include "ControlsApi.h"
#include "GdiBitmap.h"
#include "GdiDraw.h"

// [ui] Draws bitmap nBitmapId of hModule centred in the item's rectangle, magenta
// (RGB 255, 0, 255) transparent. With bButton the item is framed as a push button: a raised
// edge, sunken while the record says it is selected (pressed). FALSE for a null record or a
// bitmap the module lacks (the edge is still drawn).
BOOL DrawOwnerDrawnMenuBitmap(HINSTANCE hModule, UINT nBitmapId, const DRAWITEMSTRUCT* pItem, BOOL bButton);
