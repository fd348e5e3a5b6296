#pragma once

#include "Win32.h"

// IAudioConfig: the settings of the audio devices, as the devices reach them. A plain interface
// without reference counting; the settings object (CAppConfig) implements it and owns itself.
// Texts are at most 79 characters; setters copy, getters return the settings' own buffer.
// Threads: [any] never blocks.
struct IAudioConfig
{
    virtual void SetWDMOutput(LPCWSTR pszName) = 0;
    virtual LPCWSTR GetWDMOutput() = 0;
    virtual void SetWDMInput(LPCWSTR pszName) = 0;
    virtual LPCWSTR GetWDMInput() = 0;
    virtual void SetDSoundOutput(LPCWSTR pszName) = 0;
    virtual LPCWSTR GetDSoundOutput() = 0;
    virtual void SetDSoundInput(LPCWSTR pszName) = 0;
    virtual LPCWSTR GetDSoundInput() = 0;
    virtual void SetAsioOutput(LPCWSTR pszName) = 0;
    virtual LPCWSTR GetAsioOutput() = 0;
    virtual void SetAsioInput(LPCWSTR pszName) = 0;
    virtual LPCWSTR GetAsioInput() = 0;
    virtual LONG GetRewireDecimationMS() = 0;
    virtual void SetRewireDecimationMS(LONG nValue) = 0;
    virtual ~IAudioConfig() = default;
};
