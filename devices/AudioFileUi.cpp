/*
 * Keeps the one table of window hooks, where every slot always holds a function, so callers need
 * no null test before calling.
 */
#include "AudioFileUi.h"

#include "CoreUiHooks.h"
#include "ResStrings.h"
#include "resource.h"

namespace
{
    IAudioFileProgress* NoProgress()
    {
        return nullptr;
    }

    void NoModalState(BOOL)
    {
    }

    int CoreMessageBox(UINT nTextId, UINT uStyle)
    {
        CString strCaption = LoadResString(IDS_APP_TITLE);
        if (strCaption.IsEmpty())
            strCaption = u"Morvane";
        return GetCoreUiHooks().pfnMessageBox(nullptr, LoadResString(nTextId), strCaption, uStyle);
    }

    constexpr AudioFileUiHooks kDefaults = {NoProgress, NoModalState, CoreMessageBox};
    AudioFileUiHooks g_hooks = kDefaults;  // [ui] only
}

void SetAudioFileUiHooks(const AudioFileUiHooks* pHooks)
{
    // Starting from the defaults drops hooks of an earlier call: passing only pfnAppMessageBox
    // leaves NoProgress and NoModalState in force.
    g_hooks = kDefaults;
    if (!pHooks)
        return;
    if (pHooks->pfnCreateProgress)
        g_hooks.pfnCreateProgress = pHooks->pfnCreateProgress;
    if (pHooks->pfnSetModalState)
        g_hooks.pfnSetModalState = pHooks->pfnSetModalState;
    if (pHooks->pfnAppMessageBox)
        g_hooks.pfnAppMessageBox = pHooks->pfnAppMessageBox;
}

const AudioFileUiHooks& GetAudioFileUiHooks()
{
    // This is the live table, so a later SetAudioFileUiHooks changes what a kept reference sees.
    return g_hooks;
}
