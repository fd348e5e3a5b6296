#include "EngineUiHooks.h"

#include "CoreShellHooks.h"
#include "CoreUiHooks.h"
#include "ResStrings.h"
#include "resource.h"

namespace
{
    constexpr int kIdCancel = 2;

    LPCWSTR Caption()
    {
        static CString s_strCaption;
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
        if (pbDontAskAgain)
            *pbDontAskAgain = FALSE;
        return kIdCancel;
    }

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

    constexpr EngineUiHooks kDefaults = {CoreAppMessageBox, CoreMessageBox,   NoOptionsDialog,   NoProfilePrompt,
                                         CoreOptionalMessage, NoSplashText,   NoSplashTopmost,   CoreBeginWaitCursor,
                                         CoreEndWaitCursor,   CorePost,        NoProgress};
    EngineUiHooks g_hooks = kDefaults;  // set on [ui] before the engine runs
}

void SetEngineUiHooks(const EngineUiHooks* pHooks)
{
    g_hooks = kDefaults;
    if (!pHooks)
        return;
    auto take = [](auto& member, auto given) {
        if (given)
            member = given;
    };
    take(g_hooks.pfnAppMessageBox, pHooks->pfnAppMessageBox);
    take(g_hooks.pfnMessageBox, pHooks->pfnMessageBox);
    take(g_hooks.pfnShowAudioOptions, pHooks->pfnShowAudioOptions);
    take(g_hooks.pfnProfileFailedPrompt, pHooks->pfnProfileFailedPrompt);
    take(g_hooks.pfnShowOptionalMessage, pHooks->pfnShowOptionalMessage);
    take(g_hooks.pfnSplashText, pHooks->pfnSplashText);
    take(g_hooks.pfnSplashNotTopmost, pHooks->pfnSplashNotTopmost);
    take(g_hooks.pfnBeginWaitCursor, pHooks->pfnBeginWaitCursor);
    take(g_hooks.pfnEndWaitCursor, pHooks->pfnEndWaitCursor);
    take(g_hooks.pfnPostMainWindowMessage, pHooks->pfnPostMainWindowMessage);
    take(g_hooks.pfnCreateProgress, pHooks->pfnCreateProgress);
}

const EngineUiHooks& GetEngineUiHooks()
{
    return g_hooks;
}
