/*
 * Keeps one process-wide table of Save As operations, filled with the defaults from the start, so
 * a caller that asks before installation still finds functions to call instead of null pointers.
 */
#include "FileSaveAsHooks.h"

#include "HookTable.h"

namespace
{
// Stand-in until the application installs its document's operations.
BOOL NoProgramDocument(CDocument*)
{
    return FALSE;
}

HRESULT NoPrepareSaveAs(CDocument*)
{
    return E_NOTIMPL;
}

const FileSaveAsHooks kDefaults = {NoProgramDocument, NoPrepareSaveAs};
FileSaveAsHooks g_hooks = kDefaults;
}  // namespace

void SetFileSaveAsHooks(const FileSaveAsHooks* pHooks)
{
    InstallHookTable(g_hooks, kDefaults, pHooks, &FileSaveAsHooks::pfnIsProgramDocument, &FileSaveAsHooks::pfnPrepareSaveAs);
}

const FileSaveAsHooks& GetFileSaveAsHooks()
{
    return g_hooks;
}
