#pragma once

// IFileSaveAs: what the Save As dialog tells the document's save about its options.
// Threads: [ui].

#include "WinTypes.h"

class IFileSaveAs
{
public:
    // TRUE when the audio is to be saved into a new subfolder.
    virtual BOOL GetSaveAudioToSubfolder() = 0;

protected:
    ~IFileSaveAs() = default;
};
