#pragma once

#include "Win32.h"

// IAudDocument: the audio face of the document, through which the audio-file layer asks for
// the project's audio folder and format and names the files it makes there. The document
// implements it (CMidiDoc).
// Threads: [ui].
struct IAudDocument
{
    // True unless the path begins with the document's audio folder (compared ignoring case over
    // the folder's length).
    virtual BOOL IsOutsideAudioFolder(LPCWSTR pszPath) = 0;
    // A path in the audio folder for a new wave file named after the base name (no folder, no
    // extension) that no file has yet, into pszPath (cch characters); a failure when none fits.
    virtual HRESULT MakeAudioFilePath(LPCWSTR pszBaseName, LPWSTR pszPath, int cch) = 0;
    // The audio folder (borrowed; may be empty).
    virtual LPCWSTR GetAudioFolder() = 0;
    // The project's bit depth and sample rate (its own audio format, else the settings').
    virtual int GetAudioBitDepth() = 0;
    virtual int GetAudioSampleRate() = 0;
    // The same two answers under the names the engine's freeze and players ask by (not
    // virtual: the document's own GetSampleRate is the time host's, the transport's rate).
    int GetBitDepth() { return GetAudioBitDepth(); }
    int GetSampleRate() { return GetAudioSampleRate(); }

protected:
    ~IAudDocument() = default;
};
