/*
 * Keeps the table of window-layer and shell calls that core code goes through. Callers fetch the
 * current table through an atomic pointer, which refers either to the constant defaults or to a
 * completed copy of the installed table. Because gaps are filled at installation, callers can call
 * a member without testing it for null.
 */
#include "CoreUiHooks.h"

#include "WinUser.h"

#include <atomic>

namespace
{
int DefaultMessageBox(HWND, LPCWSTR, LPCWSTR, UINT uType)
{
    // The low four bits hold the button set; the mask drops icon and modality. kMbRetryCancel with
    // kMbIconWarning is 0x35, masked to 5, so the answer is kIdRetry.
    return (uType & 0xF) == kMbRetryCancel ? kIdRetry : kIdOk;
}

BOOL DefaultFlashWindow(HWND, DWORD, UINT, DWORD)
{
    return FALSE;
}

HWND DefaultGetAppMainWnd()
{
    return nullptr;
}

// The window layer's own setting and keyboard state.
BOOL DefaultSystemParametersInfo(UINT uAction, UINT uParam, void* pvParam, UINT fWinIni)
{
    return SystemParametersInfo(uAction, uParam, pvParam, fWinIni);
}

SHORT DefaultGetKeyState(int nVirtKey)
{
    return GetKeyState(nVirtKey);
}

BOOL DefaultIsShellFolder(LPCWSTR pszPath)
{
    if (!pszPath || !pszPath[0])
        return FALSE;
    DWORD dwAttributes = GetFileAttributes(pszPath);
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // pass as a folder.
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

LPCWSTR DefaultGetDrivesFolderName()
{
    return u"";
}

const CoreUiHooks s_defaults = {DefaultMessageBox,    DefaultFlashWindow,    DefaultGetAppMainWnd,
                                DefaultSystemParametersInfo, DefaultGetKeyState, DefaultIsShellFolder,
                                DefaultGetDrivesFolderName};

CoreUiHooks s_installed = s_defaults;
std::atomic<const CoreUiHooks*> s_pCurrent{&s_defaults};
}  // namespace

void SetCoreUiHooks(const CoreUiHooks* pHooks)
{
    if (!pHooks)
    {
        s_pCurrent.store(&s_defaults);
        return;
    }
    // Works on a local copy, so the caller's table is not changed and need not outlive the call.
    CoreUiHooks hooks = *pHooks;
    if (!hooks.pfnMessageBox)
        hooks.pfnMessageBox = s_defaults.pfnMessageBox;
    if (!hooks.pfnFlashWindow)
        hooks.pfnFlashWindow = s_defaults.pfnFlashWindow;
    if (!hooks.pfnGetAppMainWnd)
        hooks.pfnGetAppMainWnd = s_defaults.pfnGetAppMainWnd;
    if (!hooks.pfnSystemParametersInfo)
        hooks.pfnSystemParametersInfo = s_defaults.pfnSystemParametersInfo;
    if (!hooks.pfnGetKeyState)
        hooks.pfnGetKeyState = s_defaults.pfnGetKeyState;
    if (!hooks.pfnIsShellFolder)
        hooks.pfnIsShellFolder = s_defaults.pfnIsShellFolder;
    if (!hooks.pfnGetDrivesFolderName)
        hooks.pfnGetDrivesFolderName = s_defaults.pfnGetDrivesFolderName;
    // The filled copy is stored before the pointer is turned to it.
    s_installed = hooks;
    s_pCurrent.store(&s_installed);
}

const CoreUiHooks& GetCoreUiHooks()
{
    return *s_pCurrent.load();
}
