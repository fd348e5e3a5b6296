#pragma once

// NWAppearance: the look of a windowless control (colours, style switches, text layout),
// passed by value to CNWControl::SetColors and copied out by GetColors. The style and the
// control's state are words of 2-bit fields; the constants below name the fields by their
// shift, and the masks the fields SetColors applies.

#include "Win32.h"

struct NWAppearance
{
    COLORREF crFace;          // background
    COLORREF crFaceOn;        // background while the control is "on"
    COLORREF crFaceDisabled;  // background while disabled
    COLORREF crText;          // text colour
    COLORREF crTextOn;        // text colour while "on" or hot
    COLORREF crTextDisabled;  // text colour while disabled
    COLORREF crFrame;         // colour of the focus border
    DWORD dwStyle;            // style fields (NWS_*)
    int nTextAlign;           // 0 left, 1 centred, 2 right (the DrawText alignment flag)
    int nTextMargin;          // pixels kept free at the aligned side
    int nShortNameLength;     // at most this many characters in the display name
    int nLongNameLimit;       // faders draw the display name when the name is longer
    DWORD dwMask;             // the fields SetColors applies (NWM_*)
};

// Style fields: shifts of the 2-bit fields of NWAppearance::dwStyle (set when non-zero).
enum
{
    NWS_NAME = 0,          // the control draws its name
    NWS_VALUE = 2,         // the control draws its value text
    NWS_HOTTRACK = 4,      // the control shows a hover state
    NWS_FOCUSBORDER = 6,   // the focused control draws DrawBorder3d
    NWS_MOUSETIP = 8,      // faders show the mouse tip while dragged
    NWS_BOLD = 10,         // text uses the shared bold font
    NWS_EDITABLE = 12,     // mouse, double click and keys may change the value
    NWS_TRANSPARENT = 14,  // the background is not painted (bitmaps blitted with a colour key)
    NWS_OWNFONT = 16       // text uses the control's own font when it has one
};

// SetColors mask bits.
enum : DWORD
{
    NWM_FACE = 0x1,
    NWM_FACEON = 0x2,
    NWM_FACEDISABLED = 0x4,
    NWM_TEXT = 0x8,
    NWM_TEXTON = 0x10,
    NWM_TEXTDISABLED = 0x20,
    NWM_NAME = 0x40,
    NWM_VALUE = 0x80,
    NWM_HOTTRACK = 0x100,
    NWM_FOCUSBORDER = 0x200,
    NWM_MOUSETIP = 0x400,
    NWM_BOLD = 0x800,
    NWM_TEXTALIGN = 0x1000,
    NWM_TEXTMARGIN = 0x2000,
    NWM_TRANSPARENT = 0x4000,  // with both name lengths
    NWM_EDITABLE = 0x8000,
    NWM_OWNFONT = 0x10000,
    NWM_FRAME = 0x20000,
    NWM_ALL = 0xFFFFFFFF
};

// State fields of a control: shifts of its 2-bit fields (read as signed values; 1 = set).
enum
{
    NWST_AUX = 0,
    NWST_PRESSED = 2,
    NWST_VISIBLE = 4,
    NWST_TABSTOP = 6,
    NWST_FOCUS = 8,
    NWST_HOVER = 10,
    NWST_CONTEXT = 14,
    NWST_ENABLED = 18,
    NWST_RECENT = 20,
    NWST_ALTERNATE = 22,
    NWST_INDICATOR = 24,
    NWST_HIGHLIGHT = 26,
    NWST_WIDEHIGHLIGHT = 28,
    NWST_ACTIVE = 30
};

// The 2-bit field at the shift, as an unsigned value (style) or a signed one (state).
inline int NWField(DWORD dwWord, int nShift)
{
    return static_cast<int>((dwWord >> nShift) & 3);
}
inline int NWSignedField(DWORD dwWord, int nShift)
{
    int n = NWField(dwWord, nShift);
    return n >= 2 ? n - 4 : n;
}
inline DWORD NWSetField(DWORD dwWord, int nShift, int nValue)
{
    return (dwWord & ~(3u << nShift)) | ((static_cast<DWORD>(nValue) & 3u) << nShift);
}

// The control key actions (CNWControlSite::MapKeyToAction).
enum
{
    NWKA_NONE = 0,
    NWKA_MINIMUM = 1,
    NWKA_MAXIMUM = 2,
    NWKA_SMALLDOWN = 3,
    NWKA_SMALLUP = 4,
    NWKA_LARGEDOWN = 5,
    NWKA_LARGEUP = 6,
    NWKA_ACTIVATE = 7,
    NWKA_CONTEXTMENU = 8,
    NWKA_INSERT = 9,
    NWKA_DELETE = 10,
    NWKA_PREVIOUS = 11,
    NWKA_NEXT = 12,
    NWKA_CANCEL = 13
};
