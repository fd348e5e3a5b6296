#pragma once

// The menus of a multi-output instrument's outputs, as the track strip's menu and the instrument
// panel of the device chain show them: "Active Output" (one item per output, the selected one
// checked) and "Bypass" (only the first output, bypass all, enable all, then one item per
// output, checked while bypassed), their ids taken from the owner's dense command table; and
// the bypass choices applied to the track.
// Threads: [ui] only.

#include "CMenuCommandTable.h"
#include "CString.h"
#include "Win32.h"

class CTrack;

// The string "Active Output": the popup's title and the instrument panel's button.
constexpr UINT kIdsActiveOutput = 16764;

// The kinds of the owner's command table that the output items take.
struct InstrumentOutputMenuKinds
{
    int nSelect;       // "Active Output": the output's index
    int nFirstOnly;    // "Use Only First Out"
    int nBypassAll;    // "Bypass All Outputs"
    int nEnableAll;    // "Enable All Outputs"
    int nBypassOne;    // one output's bypass: the output's index
};

// [ui] An output's name: a ReWire device's own name for it, else "Out %d".
CString InstrumentOutputName(CTrack* pTrack, int nOutput);
// [ui] The "Active Output" popup of the track's outputs (null when it cannot be made).
HMENU BuildActiveOutputPopup(CTrack* pTrack, CMenuCommandTable* pTable, const InstrumentOutputMenuKinds& kinds);
// [ui] The "Bypass" popup: "Use Only First Out" greyed while only the first output plays,
// "Bypass All Outputs" greyed while all are bypassed, "Enable All Outputs" greyed while none is.
HMENU BuildOutputBypassPopup(CTrack* pTrack, CMenuCommandTable* pTable, const InstrumentOutputMenuKinds& kinds);
// [ui] may block (the wait cursor, the graph). Applies a bypass choice of the kinds' (first
// only, bypass all, enable all, one output's bypass toggled); FALSE for any other kind.
BOOL ApplyOutputBypassChoice(CTrack* pTrack, const InstrumentOutputMenuKinds& kinds, int nKind, int nIndex);
