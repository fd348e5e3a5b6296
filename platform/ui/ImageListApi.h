#pragma once

// Image lists: images of one size kept side by side, drawn by index. A list made with
// ILC_MASK has a mask (from a colour key or a monochrome mask bitmap): its transparent pixels
// leave the destination untouched when drawn with ILD_TRANSPARENT, or with ILD_NORMAL while
// the background colour is CLR_NONE (the default); with a background colour set, ILD_NORMAL
// fills them with it. A list without a mask draws every pixel. ILD_MASK and overlays are not
// offered (ILD_MASK draws the image). The images are copies: the bitmaps given stay the
// caller's.
// Threads: [any] (the lists are guarded by a lock of their own); drawing as for the DC.

#include "WinTypes.h"
#include "WinError.h"

struct MORVANE_IMAGELIST;
typedef MORVANE_IMAGELIST* HIMAGELIST;

#define ILC_COLOR 0x0000
#define ILC_MASK 0x0001
#define ILC_COLOR4 0x0004
#define ILC_COLOR8 0x0008
#define ILC_COLOR16 0x0010
#define ILC_COLOR24 0x0018
#define ILC_COLOR32 0x0020
#define ILC_COLORDDB 0x00FE

#define ILD_NORMAL 0x0000
#define ILD_TRANSPARENT 0x0001
#define ILD_MASK 0x0010
#define ILD_IMAGE 0x0020

// cx x cy images (both at least 1); cInitial and cGrow only size the storage.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow);
BOOL ImageList_Destroy(HIMAGELIST himl);
// A list of images cx wide cut from a bitmap resource (or a .bmp file with LR_LOADFROMFILE),
// as many as its width holds, as high as the bitmap. crMask CLR_NONE: no mask; CLR_DEFAULT:
// the colour of the bitmap's top-left pixel is the key; otherwise that colour. Only
// IMAGE_BITMAP. nullptr when the bitmap cannot be loaded or cx is not positive.
HIMAGELIST ImageList_LoadImage(HINSTANCE hi, LPCWSTR lpbmp, int cx, int cGrow, COLORREF crMask, UINT uType, UINT uFlags);
#define ImageList_LoadBitmap(hi, lpbmp, cx, cGrow, crMask) ImageList_LoadImage(hi, lpbmp, cx, cGrow, crMask, 0, 0)
// Appends the images the bitmap holds (its width divided by the image width; a narrower last
// piece is dropped) with a monochrome mask (white = transparent; nullptr: opaque), or with a
// colour key. Returns the index of the first image added, -1 on failure.
int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask);
int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask);
// Removes image i (-1: all of them).
BOOL ImageList_Remove(HIMAGELIST himl, int i);
int ImageList_GetImageCount(HIMAGELIST himl);
BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);
// Returns the previous background colour.
COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk);
COLORREF ImageList_GetBkColor(HIMAGELIST himl);
BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle);
// The same within dx x dy (0: the image size) with rgbBk as background (CLR_DEFAULT: the
// list's); rgbFg is ignored.
BOOL ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, int dx, int dy, COLORREF rgbBk, COLORREF rgbFg,
                      UINT fStyle);
