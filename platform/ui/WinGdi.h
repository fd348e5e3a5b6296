#pragma once

// Everything of GDI in one include: objects, device contexts, drawing, text, bitmaps and
// blits, regions and clipping.

#include "GdiObjects.h"
#include "GdiDc.h"
#include "GdiDraw.h"
#include "GdiText.h"
#include "GdiBitmap.h"
#include "GdiRegion.h"
