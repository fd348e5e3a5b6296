#pragma once

// The values of OLE drag and drop: drop effects, clipboard formats, the key-state bit of Alt
// and the results of a drag source's queries.

#include "WinTypes.h"

typedef DWORD DROPEFFECT;
#define DROPEFFECT_NONE 0
#define DROPEFFECT_COPY 1
#define DROPEFFECT_MOVE 2
#define DROPEFFECT_LINK 4
#define DROPEFFECT_SCROLL 0x80000000

typedef WORD CLIPFORMAT;

// In a drag's key state (beside MK_LBUTTON, MK_RBUTTON, MK_SHIFT, MK_CONTROL, MK_MBUTTON).
#define MK_ALT 0x0020

#define DRAGDROP_S_DROP static_cast<HRESULT>(0x00040100L)
#define DRAGDROP_S_CANCEL static_cast<HRESULT>(0x00040101L)
#define DRAGDROP_S_USEDEFAULTCURSORS static_cast<HRESULT>(0x00040102L)
