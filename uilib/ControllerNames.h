#pragma once

// GetControllerName: the display name of MIDI controller 0 to 127 for menus, lanes and the
// remote-control assignment dialog: the instrument's own name for it when the active track's
// first instrument names it, else "<number>:" and the built-in General MIDI name ("CC <n>" for
// numbers without one).
// Threads: [ui] (reads the document's active track).

#include "CString.h"
#include "Win32.h"

class CMidiDoc;

// [ui] E_INVALIDARG outside 0..127 (the text is left alone); a failing lookup of the active
// track or of the instrument's names gives its code; else S_OK. pDocument may be null.
HRESULT GetControllerName(int nController, CString* pText, CMidiDoc* pDocument);
