#pragma once

// Installed by uilib (InstallBusValueTexts): InstallProgramServices.

#include "CString.h"
#include "Win32.h"

// The texts of a bus's volume and balance, which the UI library's decibel and pan properties
// make (the engine sits below it). The UI library installs them at start-up
// (InstallBusValueTexts); until then a bus answers E_NOTIMPL for those two texts.
// Threads: [ui] installs; [any] reads, never blocks.
struct BusValueTexts
{
    // The decibel text ("%.1f", or "-INF" at the minimum) of a fader position (0..1) through
    // the fader taper, held within [dMin, dMax].
    void (*pfnFormatFaderDb)(double dPosition, double dMin, double dMax, CString* pText);
    // The pan text ("C" near the centre, else "%d%% L" or "%d%% R") of a value between the
    // left and the right limit.
    void (*pfnFormatPan)(double dValue, double dLeft, double dRight, CString* pText);
};

// [ui] Installs the texts (null: none).
void SetBusValueTexts(const BusValueTexts* pTexts);
// [any] The texts installed, or null.
const BusValueTexts* GetBusValueTexts();
