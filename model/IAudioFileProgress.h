#pragma once

#include "Win32.h"

// IAudioFileProgress: a progress dialog (the shell's modeless progress dialog with its caption,
// a line of text, a bar and a Cancel button) as the model, the engine and the audio-file layer
// drive it through their window hooks. Declared at the model's level, the lowest that shows one
// (the export of a groove clip).
// Threads: [ui] only.
struct IAudioFileProgress
{
    // The window's caption.
    virtual void SetCaption(LPCWSTR pszCaption) = 0;
    // The text line.
    virtual void SetText(LPCWSTR pszText) = 0;
    virtual void SetRange(int nLower, int nUpper) = 0;
    // Shows the position (and lets the window's messages run).
    virtual void SetPos(int nPos) = 0;
    // Whether the user pressed Cancel.
    virtual BOOL IsCancelled() = 0;
    // Closes and deletes the dialog.
    virtual void Destroy() = 0;

protected:
    ~IAudioFileProgress() = default;
};

