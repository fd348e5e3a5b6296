#pragma once

#include "Win32.h"

// IAudDocument: the audio face of the document, through which the audio-file layer asks for
// the project's audio folder and format. The document implements it (the audio events'
// hookup to the document waits for issue 21's second share; tests bring their own).
// Threads: [ui].
struct IAudDocument
{
    // True unless the path begins with the document's audio folder (compared ignoring case over
    // the folder's length).
    virtual BOOL IsOutsideAudioFolder(LPCWSTR pszPath) = 0;
    // The audio folder (borrowed; may be empty).
    virtual LPCWSTR GetAudioFolder() = 0;
    // The project's bit depth and sample rate (its own audio format, else the settings').
    virtual int GetAudioBitDepth() = 0;
    virtual int GetAudioSampleRate() = 0;

protected:
    ~IAudDocument() = default;
};
