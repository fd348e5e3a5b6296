#pragma once

// The window layer's resources read from a module: bitmaps (always 32-bit DIB sections here),
// icons and cursor images, and accelerator tables with their translation. The bytes are the
// Windows layouts that tools/rc writes; a damaged resource is refused (nullptr and
// ERROR_INVALID_DATA), never read past its end.
// Threads: [any] for loading (nothing blocks but the layer's short lock);
// TranslateAccelerator [ui].

#include "WinTypes.h"
#include "WinError.h"
#include "ResourceApi.h"
#include "MessageApi.h"

#include <vector>

// LoadImage types and flags.
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000
#define LR_MONOCHROME 0x00000001
#define LR_LOADFROMFILE 0x00000010
#define LR_LOADTRANSPARENT 0x00000020
#define LR_DEFAULTSIZE 0x00000040
#define LR_LOADMAP3DCOLORS 0x00001000
#define LR_CREATEDIBSECTION 0x00002000
#define LR_SHARED 0x00008000

// Standard icons.
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK

// Bitmaps. A module's RT_BITMAP resource (a packed DIB: 1, 4, 8, 16, 24 or 32 bits, BI_RGB or
// BI_BITFIELDS) as a 32-bit DIB section of the same size and orientation; the caller deletes
// it with DeleteObject. nullptr with the resource lookup's error, or ERROR_INVALID_DATA.
HBITMAP LoadBitmap(HINSTANCE hInstance, LPCWSTR lpBitmapName);
// IMAGE_BITMAP (LR_LOADFROMFILE: name is a .bmp file), IMAGE_ICON or IMAGE_CURSOR. cx, cy pick
// the icon image nearest that size (0: the system icon size with LR_DEFAULTSIZE, else the
// first image). A bitmap is returned at its natural size.
HANDLE LoadImage(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);

// Icons. LoadIcon gives the module's RT_GROUP_ICON image nearest the system icon size, or a
// standard icon (IDI_*) with hInstance nullptr. Handles of the same resource are shared;
// DestroyIcon of a loaded icon does nothing (as for a shared icon), and passes cursors on to
// DestroyCursor.
HICON LoadIcon(HINSTANCE hInstance, LPCWSTR lpIconName);
BOOL DestroyIcon(HICON hIcon);

struct ICONINFO
{
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};
typedef ICONINFO* PICONINFO;
// The icon's bitmaps (new 32-bit DIB sections the caller deletes: the colour image with alpha
// 255 where it is opaque and 0 where the mask makes it transparent; the mask white where
// transparent). Works for module cursors from LoadCursor too.
BOOL GetIconInfo(HICON hIcon, PICONINFO piconinfo);

// Draws the icon (or a module cursor) at x, y, scaled to cx x cy (0: its own size, or the
// system icon size with DI_DEFAULTSIZE), its transparent pixels leaving the DC untouched.
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_COMPAT 0x0004
#define DI_DEFAULTSIZE 0x0008
BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT istepIfAniCur,
                HBRUSH hbrFlickerFreeDraw, UINT diFlags);
BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon);

// A parsed icon or cursor image: 0xAARRGGBB pixels, top row first; alpha 0 where transparent.
struct MORVANE_ICON_IMAGE
{
    int cx = 0;
    int cy = 0;
    POINT ptHotspot{0, 0};
    std::vector<DWORD> pixels;
};
// [any] The image of the module's icon (bCursor FALSE) or cursor group nearest cx x cy
// (0, 0: the first). E_POINTER for a null pImage; HRESULT_FROM_WIN32 of the lookup's error, or
// of ERROR_INVALID_DATA for a damaged resource.
HRESULT MorvaneLoadIconImage(HINSTANCE hInstance, LPCWSTR lpName, BOOL bCursor, int cx, int cy,
                             MORVANE_ICON_IMAGE* pImage);

// Accelerators.
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

struct ACCEL
{
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
typedef ACCEL* LPACCEL;

// The module's RT_ACCELERATOR table; the same handle for the same resource.
HACCEL LoadAccelerators(HINSTANCE hInstance, LPCWSTR lpTableName);
HACCEL CreateAcceleratorTable(LPACCEL paccel, int cAccel);
BOOL DestroyAcceleratorTable(HACCEL hAccel);
// Copies at most cAccelEntries entries; with lpAccelDst nullptr, the number of entries.
int CopyAcceleratorTable(HACCEL hAccelSrc, LPACCEL lpAccelDst, int cAccelEntries);
// [ui] For a WM_KEYDOWN / WM_SYSKEYDOWN (virtual-key entries, the Shift, Ctrl and Alt states
// matching exactly) or a WM_CHAR / WM_SYSCHAR (character entries; Alt for WM_SYSCHAR), sends
// WM_COMMAND (command id, 1 in the high word) to hWnd and returns 1; else 0. A command that is an
// item of hWnd's menu (or of a submenu) is sent only while the item is enabled, after
// WM_INITMENU and WM_INITMENUPOPUP for each menu down to it, as if the user opened them (none
// while hWnd is disabled or a window holds the capture); a greyed item's key still returns 1.
int TranslateAccelerator(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg);
