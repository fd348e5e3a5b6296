#pragma once

#include "Win32.h"

class CRCTarget;

// The controls of the "MIDI Remote Control" dialog as values, and the two mappings between them
// and a binding: showing a binding (which radio button, numbers, port and channel) and writing
// the controls into the working copy of a binding. The dialog itself fills and reads its
// windows from these values.
// Threads: [ui].
struct CRCQuickModControls
{
    enum ERadio : int
    {
        kPitchWheel = 0,
        kModWheel = 1,
        kBreathController = 2,
        kFootController = 3,
        kVelocity = 4,
        kAftertouch = 5,
        kNoteOn = 6,
        kNoteOnOff = 7,
        kOtherController = 8,
        kRpn = 9,
        kNrpn = 10,
        kRadioCount = 11,
    };

    int nRadio = kPitchWheel;
    int nPort = -1;            // -1: "All Ports"
    int nChannel = -1;         // -1: "Omni"
    DWORD dwController = 0;    // the controller combo
    DWORD dwNoteOnKey = 0;     // the Note On edit
    DWORD dwNoteOnOffKey = 0;  // the Note On / Off edit
    DWORD dwRpn = 0;
    DWORD dwNrpn = 0;
};

// The controls that show a binding. E_UNEXPECTED for a controller number of 128 or more. A note
// binding shows radio 6 for listener modes 6 and 8 and radio 7 for modes 5, 7 and 9 (mode 5 is
// what radio 7 writes into a command binding, so it reads back as written).
HRESULT ShowRCTarget(CRCTarget* pTarget, CRCQuickModControls* pControls);
// Writes the controls into a binding's pattern and listener mode. E_FAIL for a target that is
// neither a parameter nor a command, E_INVALIDARG for a radio index outside the buttons.
HRESULT WriteRCTarget(const CRCQuickModControls& controls, CRCTarget* pTarget);
