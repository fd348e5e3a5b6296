#pragma once

// Installed by the shell (InstallEngineWindows, InstallAudioOptionsHook): InstallProgramServices.

#include "IAudioFileProgress.h"
#include "Win32.h"

// The windows the engine shows: message boxes, the audio options dialog, the profiling prompt,
// suppressible messages and the start-up splash, with the wait cursor and the posts to the
// main window. They belong to the layers above the engine (the UI library and the shell), so
// the engine calls them through hooks that the application installs at start-up; tests install
// their own and answer them.
// The engine shows them from whichever thread runs the engine update (the worker or the UI
// thread), so every hook may be called from either; the window layer runs a modal loop on the
// calling thread.
// Until something is installed: message boxes go to the core's message-box hook (which answers
// its first button without a window), the dialogs answer Cancel without showing anything, the
// splash and the wait cursor do nothing and posts go to the core's shell hook.
// Threads: [ui] [engine].
struct EngineUiHooks
{
    // The application's message box with a text of the string table and the product name as
    // caption; the button chosen (IDOK, IDCANCEL, ...).
    int (*pfnAppMessageBox)(UINT nTextId, UINT uStyle);
    // A message box with a text; the button chosen.
    int (*pfnMessageBox)(LPCWSTR pszText, UINT uStyle);
    // The audio options dialog, modal, without parent; IDOK or IDCANCEL.
    int (*pfnShowAudioOptions)();
    // The profiling-failed prompt with its text: IDOK ("&Yes"), IDNO or IDCANCEL, and whether
    // "&Don't ask again for this hardware" was checked.
    int (*pfnProfileFailedPrompt)(LPCWSTR pszText, BOOL* pbDontAskAgain);
    // A suppressible message (caption, text and check-box string ids, the value name).
    void (*pfnShowOptionalMessage)(UINT nCaptionId, UINT nTextId, UINT nCheckId, LPCWSTR pszValueName);
    // The start-up splash: a line of text (string id), and no longer topmost.
    void (*pfnSplashText)(UINT nTextId);
    void (*pfnSplashNotTopmost)();
    void (*pfnBeginWaitCursor)();
    void (*pfnEndWaitCursor)();
    // A message posted to the application's main window; FALSE when there is none.
    BOOL (*pfnPostMainWindowMessage)(UINT uMessage, WPARAM wParam, LPARAM lParam);
    // A new modeless progress dialog over the main window (deleted by its Destroy); null when
    // none can be made.
    IAudioFileProgress* (*pfnCreateProgress)();
};

// [ui] Installs the hooks (null restores the defaults; a null member keeps its default).
void SetEngineUiHooks(const EngineUiHooks* pHooks);
// [any] The hooks in force (every member set).
const EngineUiHooks& GetEngineUiHooks();

// The wait cursor for the life of a scope.
class CEngineWaitCursor
{
public:
    CEngineWaitCursor() { GetEngineUiHooks().pfnBeginWaitCursor(); }
    ~CEngineWaitCursor() { GetEngineUiHooks().pfnEndWaitCursor(); }
    CEngineWaitCursor(const CEngineWaitCursor&) = delete;
    CEngineWaitCursor& operator=(const CEngineWaitCursor&) = delete;
};
