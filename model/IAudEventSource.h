#pragma once

#include "Win32.h"

#include <vector>

class CAudEvent;

// IAudEventSource: the audio events a project saves into its audio block, each pattern's once,
// in the order of the pattern list. The document implements it (CMidiDoc); the audio-file
// layer's block (CAudPersist) asks it while it saves.
// Threads: [ui].
struct IAudEventSource
{
    virtual HRESULT CollectAudioEvents(std::vector<CAudEvent*>* pEvents) = 0;

protected:
    ~IAudEventSource() = default;
};
