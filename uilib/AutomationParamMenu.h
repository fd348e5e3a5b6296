#pragma once

// The automation-parameter menu: everything a container (a track, an aux bus or the main bus)
// can automate, in submenus "Outputs", "MIDI", "Orbi" (the instrument), "Effects",
// "Arpeggiator" and "Slice Envelopes"; each lists under "In use" the parameters the container's
// automation pattern already holds. An item's command id encodes the kind of parameter and its
// number, so one decoder serves every view:
//   1 .. 0x0FFFFFFF           kind 1 (outputs)           number + 1
//   0x10000000 .. 0x1FFFFFFF  kind 4 (MIDI)              0x10000000 + controller (128 Velocity, 129 Wheel)
//   0x20000000 .. 0x2FFFFFFF  kind 2 (instrument)        number + 0x20000001
//   0x30000000 .. 0x3FFFFFFF  kind 3 (effects)           number + 0x30000001
//   0x40000000 .. 0x5FFFFFFF  kind 3 (arpeggiator)       number + 0x40000001
//   0x60000000 and above      kind 5 (slice envelopes)   number + 0x60000001 (512 Gain, 513 Pan, 514 Pitch)
// Ownership: the caller owns the menu. Threads: [ui] only.

#include "CMenu.h"
#include "Win32.h"

class CMidiDoc;
class CPattern;

namespace AutomationMenu
{
    constexpr UINT kMidiBase = 0x10000000;
    constexpr UINT kVelocityId = 0x10000080;
    constexpr UINT kWheelId = 0x10000081;
    constexpr UINT kSynthBase = 0x20000001;
    constexpr UINT kEffectBase = 0x30000001;
    constexpr UINT kArpBase = 0x40000001;
    constexpr UINT kSliceBase = 0x60000001;
    // The current lane's event kinds that check an item.
    constexpr LONG kParamAutomation = 0x7FFFFFFF;
    constexpr LONG kGrooveParam = 0x7FFFFFFE;
    constexpr LONG kController = 2;
    constexpr LONG kVelocity = 0;
    constexpr LONG kWheel = 5;
}

// [ui] Appends the submenus in order: "Outputs" always; "MIDI" when nMidiMode is not 0 (2 adds
// Velocity); "Orbi" with bSynth; "Effects" with bEffects; "Arpeggiator" with bArp; with
// bSliceEnvelopes a separator and "Slice Envelopes". A submenu that comes out empty is greyed.
// The current lane (kind and number) is checked. pAutomation may be null (nothing in use).
HRESULT AppendAutomationParamMenus(CMenu* pMenu, CMidiDoc* pDocument, short nContainerId, CPattern* pAutomation,
                                   LONG lCurrentKind, LONG lCurrentNumber, int nMidiMode, BOOL bSynth, BOOL bArp,
                                   BOOL bSliceEnvelopes, BOOL bEffects);

// Decodes an item's id into its index and kind (table above). E_INVALIDARG for 0 (nothing was
// chosen), E_POINTER for a null out.
HRESULT DecodeParamMenuId(UINT nId, LONG* plIndex, LONG* plKind);

// [ui] The submenu builders, each appending its popup to pMenu (greyed when empty).
HRESULT AppendOutputParamMenu(CMenu* pMenu, CMidiDoc* pDocument, short nContainerId, CPattern* pAutomation,
                              LONG lCurrentKind, LONG lCurrentNumber);
HRESULT AppendMidiParamMenu(CMenu* pMenu, CMidiDoc* pDocument, CPattern* pAutomation, BOOL bVelocity, LONG lCurrentKind,
                            LONG lCurrentNumber);
HRESULT AppendSynthParamMenu(CMenu* pMenu, CMidiDoc* pDocument, short nContainerId, CPattern* pAutomation,
                             LONG lCurrentKind, LONG lCurrentNumber);
HRESULT AppendEffectParamMenu(CMenu* pMenu, CMidiDoc* pDocument, short nContainerId, CPattern* pAutomation,
                              LONG lCurrentKind, LONG lCurrentNumber);
HRESULT AppendArpParamMenu(CMenu* pMenu, CMidiDoc* pDocument, short nContainerId, CPattern* pAutomation,
                           LONG lCurrentKind, LONG lCurrentNumber);
HRESULT AppendSliceEnvelopeMenu(CMenu* pMenu, CPattern* pAutomation, LONG lCurrentKind, LONG lCurrentNumber);
