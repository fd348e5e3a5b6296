#pragma once

// IAdviseNewPreset: what a window showing a plug-in's presets learns from the plug-in's preset
// manager: a preset was loaded or the current preset was reset (OnNewPreset), or a preset was
// saved or deleted (OnPresetsChanged). The manager ignores the answers.
// Threads: [ui].

#include "WinTypes.h"

struct IAdviseNewPreset
{
    virtual HRESULT OnNewPreset() = 0;
    virtual HRESULT OnPresetsChanged() = 0;

protected:
    ~IAdviseNewPreset() = default;
};
