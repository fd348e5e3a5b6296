#pragma once

// IPlugInPresets: the built-in presets a plug-in may offer: a preset's name by index, and
// loading a preset by index into the plug-in. The host calls slots 4 and 5 only.
// Threads: [ui].

#include "Unknwn.h"

struct IPlugInPresets : public IUnknown
{
    // Slot 3: never called by the host.
    virtual HRESULT Reserved() = 0;
    // Slot 4: S_OK (0) and the name in buffer (cch characters, 256) when the preset exists.
    virtual HRESULT GetPresetName(LONG index, WCHAR* buffer, LONG cch) = 0;
    // Slot 5: loads the preset into the plug-in; a negative result is a failure.
    virtual HRESULT LoadPreset(LONG index) = 0;

protected:
    ~IPlugInPresets() = default;
};
MORVANE_DEFINE_IID(IPlugInPresets, 0x36A22460, 0x0CC9, 0x11D0, 0x85, 0x74, 0x00, 0xA0, 0xC9, 0x05, 0x39, 0x12);
