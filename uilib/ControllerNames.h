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

class CTrack;

// [ui] The track whose instrument names the controllers: the active pattern instance's track,
// else the active container when it is a track; null (S_OK) for none. A failing lookup of the
// active instance gives its code.
HRESULT FindControllerNamingTrack(CMidiDoc* pDocument, CTrack** ppTrack);
// [ui] The track's first instrument's own name for the controller (read within its 128-byte
// buffer, cut at the first zero): S_OK with the text; S_FALSE when the instrument offers no
// names or none for this number; a failing name query gives its code.
HRESULT GetInstrumentControllerName(CTrack* pTrack, int nController, CString* pText);
// [ui] Whether the track's first instrument offers controller names at all.
BOOL HasInstrumentControllerNames(CTrack* pTrack);
