#pragma once

// Installed by the shell: first step of InstallProgramServices.

#include "Win32.h"

// The calls that the settings, user folders and log client make into the window layer and the
// shell namespace, which live above this library: message boxes, flashing the main window,
// the main window itself, the system's animation setting, key toggle states, and the shell's
// view of folders. The application installs its operations at start-up; until then each does
// the least harmful thing (see CoreUiHooks.cpp): no window, folders tested on the
// disk, and a message box answers its first button (IDOK or IDRETRY). The animation setting
// and the key states come from the window layer (SystemParametersInfo, GetKeyState); the window
// layer has no message box and no FlashWindowEx, so those defaults stay without a window.
struct CoreUiHooks
{
    // MessageBoxW: owner, text, caption, type (MB_* values). Answers the button (IDOK, ...).
    int (*pfnMessageBox)(HWND hOwner, LPCWSTR pszText, LPCWSTR pszCaption, UINT uType);
    // FlashWindowEx on the window with the flags, count and timeout; FALSE when not available.
    BOOL (*pfnFlashWindow)(HWND hWnd, DWORD dwFlags, UINT uCount, DWORD dwTimeout);
    // The main window of the current user-interface thread, or null.
    HWND (*pfnGetAppMainWnd)();
    // SystemParametersInfo for the minimise/restore animation (SPI_GETANIMATION 0x48,
    // SPI_SETANIMATION 0x49 with an ANIMATIONINFO of 8 bytes).
    BOOL (*pfnSystemParametersInfo)(UINT uAction, UINT uParam, void* pvParam, UINT fWinIni);
    // GetKeyState: bit 0 is the toggle state.
    SHORT (*pfnGetKeyState)(int nVirtKey);
    // The shell namespace: whether the path is a real folder (a folder, or having sub folders,
    // and not browsable as a file).
    BOOL (*pfnIsShellFolder)(LPCWSTR pszPath);
    // The in-folder display name of the drives folder ("My Computer"), or an empty text.
    LPCWSTR (*pfnGetDrivesFolderName)();
};

// [ui] never blocks. Installs the application's operations; null restores the defaults. A
// null member keeps that member's default.
void SetCoreUiHooks(const CoreUiHooks* pHooks);

// [any] never blocks.
const CoreUiHooks& GetCoreUiHooks();

// Message-box values the core code passes.
enum : UINT
{
    kMbOk = 0x0,
    kMbRetryCancel = 0x5,
    kMbIconWarning = 0x30,
    kMbTaskModal = 0x2000
};
enum : int
{
    kIdOk = 1,
    kIdCancel = 2,
    kIdRetry = 4
};
