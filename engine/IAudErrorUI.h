#pragma once

#include "Win32.h"

// IAudErrorUI: how the file and disk layers report an error to the user through the engine.
// A report is an error code (0xC00001xx) with up to two insert texts; the engine turns it
// into its message and collects it, and the main frame shows the collected messages.
// Ownership: implemented by the engine object, never reference counted.
// Threads: AddError [any] may block (allocates; never on the render path); ShowError [ui].
struct IAudErrorUI
{
    // Slot 0. Appends the message for the code, with %1 and %2 filled by the inserts (empty
    // texts for null ones), to the engine's error texts. E_INVALIDARG when the code has no
    // message.
    virtual HRESULT AddError(DWORD dwCode, LPCWSTR pszInsert1, LPCWSTR pszInsert2) = 0;
    // Slot 1. Shows the code's message at once in a message box with an OK button.
    virtual HRESULT ShowError(DWORD dwCode) = 0;

protected:
    ~IAudErrorUI() = default;
};
