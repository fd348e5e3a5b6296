#include "AudioEventHooks.h"

#include "HookTable.h"

namespace
{
    // The out pointer is cleared even on failure, so a caller that looks only at the pointer sees
    // no event.
    HRESULT NoCreateFromFile(IAudDocument*, LPCWSTR, DWORD, CAudEvent** ppEvent)
    {
        if (ppEvent)
            *ppEvent = nullptr;
        return E_NOTIMPL;
    }

    HRESULT NoCreate(CAudEvent** ppEvent)
    {
        if (ppEvent)
            *ppEvent = nullptr;
        return E_NOTIMPL;
    }

    CJovPersistObject* NoPersist(CAudEvent*)
    {
        return nullptr;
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

    // One rather than zero keeps the answer within the 1 or 2 channels that callers are promised.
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

    // Leaves the destination untouched, so a failed mix adds no sound to what is already there.
    HRESULT NoMix(CAudEvent*, LONGLONG, LONGLONG, float*, int, float, LONG)
    {
        return E_FAIL;
    }

    CJovPersistObject* NoBlock(IAudDocument*, IAudEventSource*)
    {
        return nullptr;
    }

    HRESULT NoNumbering(CJovPersistObject*)
    {
        return E_NOTIMPL;
    }

    void NoBlockDelete(CJovPersistObject*)
    {
    }

    // With no segments, a loop over them never gets as far as asking NoSegmentPath.
    int NoSegments(CAudEvent*)
    {
        return 0;
    }

    LPCWSTR NoSegmentPath(CAudEvent*, int)
    {
        return nullptr;
    }

    HRESULT NoRelocate(CAudEvent*, LPCWSTR, LPCWSTR)
    {
        return E_NOTIMPL;
    }

    HRESULT NoKeepFirstFile(CAudEvent*)
    {
        return E_NOTIMPL;
    }

    // The literal lives as long as the program, so the borrowed pointer stays valid.
    LPCWSTR NoGetName(CAudEvent*)
    {
        return u"";
    }

    void NoClearLastError()
    {
    }

    // Filled by position, so the order must follow the struct's members. NoChannels and NoSegments
    // have the same signature: swapping them would still compile. The one null is
    // pfnMarkFirstFile, which callers must test before calling.
    constexpr AudioEventHooks kAudioEventDefaults = {NoCreateFromFile, NoCreate, NoPersist, NoClone, NoDelete,
                                                     NoLength, NoChannels, NoDeleteRange, NoName, NoMix, NoBlock,
                                                     NoNumbering, NoBlockDelete, NoSegments, NoSegmentPath,
                                                     NoRelocate, NoKeepFirstFile, NoGetName, nullptr,
                                                     NoClearLastError};
    AudioEventHooks g_audioEventHooks = kAudioEventDefaults;  // set on [ui] at start-up
}

void SetAudioEventHooks(const AudioEventHooks* pHooks)
{
    // A new operation needs its place in the struct, in the defaults and in this list.
    InstallHookTable(g_audioEventHooks, kAudioEventDefaults, pHooks,
                     &AudioEventHooks::pfnCreateFromFile,
                     &AudioEventHooks::pfnCreate,
                     &AudioEventHooks::pfnGetPersist,
                     &AudioEventHooks::pfnClone,
                     &AudioEventHooks::pfnDelete,
                     &AudioEventHooks::pfnGetLength,
                     &AudioEventHooks::pfnGetChannelCount,
                     &AudioEventHooks::pfnDeleteRange,
                     &AudioEventHooks::pfnSetName,
                     &AudioEventHooks::pfnMixInto,
                     &AudioEventHooks::pfnCreateAudioBlock,
                     &AudioEventHooks::pfnNumberAudioEvents,
                     &AudioEventHooks::pfnDeleteAudioBlock,
                     &AudioEventHooks::pfnGetSegmentCount,
                     &AudioEventHooks::pfnGetSegmentFilePath,
                     &AudioEventHooks::pfnRelocateFile,
                     &AudioEventHooks::pfnKeepFirstFile,
                     &AudioEventHooks::pfnGetName,
                     &AudioEventHooks::pfnMarkFirstFile,
                     &AudioEventHooks::pfnClearLastError);
}

// Refers to the live table: a kept reference sees later installs, a copied function pointer does
// not.
const AudioEventHooks& GetAudioEventHooks()
{
    return g_audioEventHooks;
}
