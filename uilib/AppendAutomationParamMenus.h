#pragma once

// The automation-parameter menu of a container's lane: the submenus of the parameters that an
// automation lane can show, and the decoding of a chosen command id into a kind and a number.
// Command ids: 1 to 0x0FFFFFFF the container's own parameters (kind 1, number id - 1);
// 0x10000000 + n MIDI controller n, 128 Velocity, 129 Wheel (kind 4); 0x20000001 + n soft-synth
// parameters (kind 2); 0x30000001 + n effect parameters and 0x40000001 + n arpeggiator
// parameters (kind 3); 0x60000001 + n slice envelopes (kind 5).
// Stand-in: only the "Outputs" submenu (the container's own parameters) is built; the MIDI,
// soft-synth, effect, arpeggiator and slice-envelope submenus wait for the automation menus of
// the menu builders.
// Threads: [ui].

#include "AfxWin.h"

class CMidiDoc;
class CPattern;

// [ui] Appends the submenus for the container to pMenu; the current lane (kind 0x7FFFFFFF with
// its parameter number) is checked. S_OK; E_POINTER for a null menu or document.
HRESULT AppendAutomationParamMenus(CMenu* pMenu, CMidiDoc* pDocument, short nContainerId, CPattern* pAutomation,
                                   LONG lCurrentKind, LONG lCurrentNumber, int nMidiMode, BOOL bWithSynth,
                                   BOOL bWithArpeggiator, BOOL bWithSliceEnvelopes, BOOL bWithEffects);

// [any] The kind and the number of a command id of those menus. S_OK; E_POINTER for a null out;
// E_INVALIDARG for id 0.
HRESULT DecodeParamMenuId(UINT nId, int* pnIndex, int* pnKind);
