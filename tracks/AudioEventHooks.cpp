#include "AudioEventHooks.h"

#include "HookTable.h"

namespace
{
    HRESULT NoCreate(LPCWSTR, CAudEvent** ppEvent)
    {
        if (ppEvent)
            *ppEvent = nullptr;
        return E_NOTIMPL;
    }

    HRESULT NoClone(CAudEvent*, CAudEvent** ppCopy)
    {
        if (ppCopy)
            *ppCopy = nullptr;
        return E_NOTIMPL;
    }

    void NoDelete(CAudEvent*)
    {
    }

    LONGLONG NoLength(CAudEvent*)
    {
        return 0;
    }

    int NoChannels(CAudEvent*)
    {
        return 1;
    }

    HRESULT NoDeleteRange(CAudEvent*, LONGLONG, LONGLONG)
    {
        return E_NOTIMPL;
    }

    HRESULT NoName(CAudEvent*, LPCWSTR)
    {
        return E_NOTIMPL;
    }

    HRESULT NoMix(CAudEvent*, LONGLONG, LONGLONG, float*, int, float)
    {
        return E_FAIL;
    }

    constexpr AudioEventHooks kDefaults = {NoCreate, NoClone, NoDelete, NoLength, NoChannels, NoDeleteRange, NoName, NoMix};
    AudioEventHooks g_hooks = kDefaults;  // set on [ui] at start-up
}

void SetAudioEventHooks(const AudioEventHooks* pHooks)
{
    InstallHookTable(g_hooks, kDefaults, pHooks,
                     &AudioEventHooks::pfnCreateFromFile,
                     &AudioEventHooks::pfnClone,
                     &AudioEventHooks::pfnDelete,
                     &AudioEventHooks::pfnGetLength,
                     &AudioEventHooks::pfnGetChannelCount,
                     &AudioEventHooks::pfnDeleteRange,
                     &AudioEventHooks::pfnSetName,
                     &AudioEventHooks::pfnMixInto);
}

const AudioEventHooks& GetAudioEventHooks()
{
    return g_hooks;
}
