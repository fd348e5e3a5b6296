#pragma once

// Installed by the shell (InstallEngineWindows): InstallProgramServices.

#include "IAudioFileProgress.h"
#include "Win32.h"

// The windows that the audio-file layer shows while it imports and exports: the program's
// modeless progress dialog and its message box. Both belong to layers above this one (the
// shell's progress dialog with its IProgress face, the UI library's AppMessageBox), so the
// layer calls them through hooks that the application installs at start-up; tests install
// their own and answer them.
// Until something is installed no progress window is shown (nothing is cancelled) and message
// boxes go to the core's message-box hook (which answers its first button without a window).
// Threads: [ui] only.

struct AudioFileUiHooks
{
    // A new progress dialog over the main window (deleted by its Destroy); null when none can
    // be made.
    IAudioFileProgress* (*pfnCreateProgress)();
    // The main frame enters (TRUE) or leaves its modal state around a progress dialog.
    void (*pfnSetModalState)(BOOL bModal);
    // The program's message box with a text from the string table; the button chosen.
    int (*pfnAppMessageBox)(UINT nTextId, UINT uStyle);
};

// [ui] Installs the hooks (null restores the defaults; a null member keeps its default).
void SetAudioFileUiHooks(const AudioFileUiHooks* pHooks);
// [ui] The hooks in force (every member set).
const AudioFileUiHooks& GetAudioFileUiHooks();

// MessageBox styles the layer passes.
constexpr UINT kMbIconInformation = 0x40;
