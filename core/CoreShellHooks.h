#pragma once

// Installed by the shell: first step of InstallProgramServices.

#include "Win32.h"

class CDocument;

// The calls that core code makes into the application shell, whose window layer is not part
// of this library: refresh the views of the current document, mark it modified, post a
// message to the main window, show the wait cursor, show a message box. The shell installs
// its operations at start-up; until then each does nothing (the message box answers IDOK).
struct CoreShellHooks
{
    void (*pfnUpdateAllViews)(CDocument* pDocument, LPARAM lHint);
    void (*pfnSetModifiedFlag)(CDocument* pDocument, BOOL bModified);
    BOOL (*pfnPostMainWindowMessage)(UINT uMessage, WPARAM wParam, LPARAM lParam);
    void (*pfnBeginWaitCursor)();
    void (*pfnEndWaitCursor)();
    int (*pfnMessageBox)(LPCWSTR pszText, UINT uType);
};

// [ui] never blocks. Installs the shell's operations; null restores the defaults.
void SetCoreShellHooks(const CoreShellHooks* pHooks);

// [any] never blocks.
const CoreShellHooks& GetCoreShellHooks();
