#include "AudioEventHooks.h"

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
    g_hooks = kDefaults;
    if (!pHooks)
        return;
    auto take = [](auto& member, auto given) {
        if (given)
            member = given;
    };
    take(g_hooks.pfnCreateFromFile, pHooks->pfnCreateFromFile);
    take(g_hooks.pfnClone, pHooks->pfnClone);
    take(g_hooks.pfnDelete, pHooks->pfnDelete);
    take(g_hooks.pfnGetLength, pHooks->pfnGetLength);
    take(g_hooks.pfnGetChannelCount, pHooks->pfnGetChannelCount);
    take(g_hooks.pfnDeleteRange, pHooks->pfnDeleteRange);
    take(g_hooks.pfnSetName, pHooks->pfnSetName);
    take(g_hooks.pfnMixInto, pHooks->pfnMixInto);
}

const AudioEventHooks& GetAudioEventHooks()
{
    return g_hooks;
}
