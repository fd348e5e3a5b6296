#pragma once

#include "Win32.h"

// IMidiConfig: the settings of the MIDI input, as the MIDI input reaches them. A plain
// interface without reference counting, implemented by the settings object (CAppConfig).
// Threads: [any] never blocks.
struct IMidiConfig
{
    virtual LONG GetMidiInPortCount() = 0;
    virtual void SetMidiInPortCount(LONG nValue) = 0;
    virtual LONG GetMidiNoDeviceWarn() = 0;

protected:
    ~IMidiConfig() = default;
};
