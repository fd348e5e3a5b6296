/*
 * Holds the function table through which saving and loading reach the document, transport and
 * groove clips. Installing copies the caller's table and fills its null members, so users of the
 * getter can call each member without a null test.
 */
#include "ProjectFileHooks.h"

namespace
{
    UINT DefaultCount(CMidiDoc*) { return 0; }
    DWORD DefaultWord(CMidiDoc*) { return 0; }
    HRESULT DefaultFolder(CMidiDoc*, CString* pFolder)
    {
        if (!pFolder)
            return E_POINTER;
        pFolder->Empty();
        return S_OK;
    }
    HRESULT DefaultSetPath(CMidiDoc*, LPCWSTR) { return S_OK; }
    IPersistStreamInit* DefaultDocument(CMidiDoc*) { return nullptr; }
    IPersistStreamInit* DefaultTransport() { return nullptr; }
    void DefaultGrooveMode(int) {}

    const ProjectFileHooks kDefaults = {
        DefaultCount, DefaultCount, DefaultWord, DefaultFolder, DefaultSetPath, DefaultDocument, DefaultTransport,
        DefaultGrooveMode,
    };

    ProjectFileHooks g_hooks = kDefaults;

    template <typename F>
    void Keep(F& f, F def)
    {
        if (!f)
            f = def;
    }
}

void SetProjectFileHooks(const ProjectFileHooks* pHooks)
{
    // The whole set is replaced, and a null member falls back to the default, not to the one
    // installed before. To change one member, start from a copy of GetProjectFileHooks().
    g_hooks = pHooks ? *pHooks : kDefaults;
    Keep(g_hooks.pfnGetPatternCount, kDefaults.pfnGetPatternCount);
    Keep(g_hooks.pfnGetTrackCount, kDefaults.pfnGetTrackCount);
    Keep(g_hooks.pfnGetReservedWord, kDefaults.pfnGetReservedWord);
    Keep(g_hooks.pfnGetAudioFolder, kDefaults.pfnGetAudioFolder);
    Keep(g_hooks.pfnSetPathName, kDefaults.pfnSetPathName);
    Keep(g_hooks.pfnGetDocumentPersist, kDefaults.pfnGetDocumentPersist);
    Keep(g_hooks.pfnGetTransportPersist, kDefaults.pfnGetTransportPersist);
    Keep(g_hooks.pfnSetGroovePersistMode, kDefaults.pfnSetGroovePersistMode);
}

const ProjectFileHooks& GetProjectFileHooks()
{
    // The reference is to the live set, so a later install shows through it.
    return g_hooks;
}
