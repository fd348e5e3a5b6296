#pragma once

// Installed by the shell (SetPatchBrowserHooks): InstallProgramServices.

// What the browsers and the property windows need of the application above them: the open
// document's edit context (the program's edit focus) and the main window's way of hiding the
// popup patch browser. The application installs them; without them no browser or property window
// takes the edit focus and hiding hides the popup patch browser that exists.
// Threads: [ui] only.

class CEditContext;

struct PatchBrowserHooks
{
    // The open document's edit context (borrowed), or null.
    CEditContext* (*pfnGetEditContext)() = nullptr;
    // Hides the main window's popup patch browser.
    void (*pfnHidePatchBrowser)() = nullptr;
};

// [ui] Installs the hooks (copied); null removes them.
void SetPatchBrowserHooks(const PatchBrowserHooks* pHooks);
// [ui] The open document's edit context, or null.
CEditContext* GetBrowserEditContext();
// [ui] Hides the popup patch browser (the main window's, or the one that exists).
void HidePatchBrowser();
