/*
 * Keeps one table of UI hooks for the engine, filled with defaults from the start, so a call made
 * before any installation still finds a function. The defaults either answer without a window or
 * forward to the core's hooks, which they look up at each call rather than store here.
 * SetEngineUiHooks changes the same table that GetEngineUiHooks hands out by reference, so install
 * before the engine's threads read it.
 */
#include "EngineUiHooks.h"

#include "CoreShellHooks.h"
#include "CoreUiHooks.h"
#include "HookTable.h"
#include "ResStrings.h"
#include "resource.h"

namespace
{
    constexpr int kIdCancel = 2;

    LPCWSTR Caption()
    {
        static CString s_strCaption;
        // Loaded on first use and then left unchanged, so the returned pointer stays valid; the
        // fallback name also ends further loading.
        if (s_strCaption.IsEmpty())
        {
            s_strCaption = LoadResString(IDS_APP_TITLE);
            if (s_strCaption.IsEmpty())
                s_strCaption = u"Morvane";
        }
        return s_strCaption;
    }

    int CoreMessageBox(LPCWSTR pszText, UINT uStyle)
    {
        return GetCoreUiHooks().pfnMessageBox(nullptr, pszText, Caption(), uStyle);
    }

    int CoreAppMessageBox(UINT nTextId, UINT uStyle)
    {
        return CoreMessageBox(LoadResString(nTextId), uStyle);
    }

    int NoOptionsDialog()
    {
        return kIdCancel;
    }

    int NoProfilePrompt(LPCWSTR, BOOL* pbDontAskAgain)
    {
        // Gives the caller a defined answer even if its variable was uninitialised; null is
        // accepted.
        if (pbDontAskAgain)
            *pbDontAskAgain = FALSE;
        return kIdCancel;
    }

    // Without the application's suppressible message: a plain box of the text, every time.
    void CoreOptionalMessage(UINT, UINT nTextId, UINT, LPCWSTR)
    {
        CoreAppMessageBox(nTextId, 0x40);
    }

    void NoSplashText(UINT)
    {
    }

    void NoSplashTopmost()
    {
    }

    void CoreBeginWaitCursor()
    {
        GetCoreShellHooks().pfnBeginWaitCursor();
    }

    void CoreEndWaitCursor()
    {
        GetCoreShellHooks().pfnEndWaitCursor();
    }

    BOOL CorePost(UINT uMessage, WPARAM wParam, LPARAM lParam)
    {
        return GetCoreShellHooks().pfnPostMainWindowMessage(uMessage, wParam, lParam);
    }

    IAudioFileProgress* NoProgress()
    {
        return nullptr;
    }

    // Filled by position, so the order must match the members of EngineUiHooks: swapping
    // NoSplashTopmost and CoreBeginWaitCursor, which share a signature, would still compile.
    constexpr EngineUiHooks kDefaults = {CoreAppMessageBox, CoreMessageBox,   NoOptionsDialog,   NoProfilePrompt,
                                         CoreOptionalMessage, NoSplashText,   NoSplashTopmost,   CoreBeginWaitCursor,
                                         CoreEndWaitCursor,   CorePost,        NoProgress};
    EngineUiHooks g_hooks = kDefaults;  // set on [ui] before the engine runs
}

void SetEngineUiHooks(const EngineUiHooks* pHooks)
{
    InstallHookTable(g_hooks, kDefaults, pHooks,
                     &EngineUiHooks::pfnAppMessageBox,
                     &EngineUiHooks::pfnMessageBox,
                     &EngineUiHooks::pfnShowAudioOptions,
                     &EngineUiHooks::pfnProfileFailedPrompt,
                     &EngineUiHooks::pfnShowOptionalMessage,
                     &EngineUiHooks::pfnSplashText,
                     &EngineUiHooks::pfnSplashNotTopmost,
                     &EngineUiHooks::pfnBeginWaitCursor,
                     &EngineUiHooks::pfnEndWaitCursor,
                     &EngineUiHooks::pfnPostMainWindowMessage,
                     &EngineUiHooks::pfnCreateProgress);
}

const EngineUiHooks& GetEngineUiHooks()
{
    return g_hooks;
}
