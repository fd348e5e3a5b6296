/*
 * Keeps one lazily made flag object for the process and gives the project-file hooks a callback
 * that sets it.
 */
#include "CGroovePersistType.h"

#include "ProjectFileHooks.h"

#include <new>

namespace
{
    CGroovePersistType* g_pPersistType = nullptr;

    void SetGroovePersistMode(int nMode)
    {
        if (CGroovePersistType* p = GetGroovePersistType())
            p->SetFlag(nMode);
    }
}

CGroovePersistType* GetGroovePersistType()
{
    if (!g_pPersistType)
        g_pPersistType = new (std::nothrow) CGroovePersistType;
    return g_pPersistType;
}

void DestroyGroovePersistType()
{
    delete g_pPersistType;
    // Cleared so that a later GetGroovePersistType makes a new object instead of returning the
    // deleted one.
    g_pPersistType = nullptr;
}

void CGroovePersistType::InstallProjectFileHook()
{
    ProjectFileHooks hooks = GetProjectFileHooks();
    hooks.pfnSetGroovePersistMode = SetGroovePersistMode;
    SetProjectFileHooks(&hooks);
}
