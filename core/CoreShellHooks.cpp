#include "CoreShellHooks.h"

namespace
{
    void NoUpdateAllViews(CDocument*, LPARAM) {}
    void NoSetModifiedFlag(CDocument*, BOOL) {}
    BOOL NoPost(UINT, WPARAM, LPARAM) { return FALSE; }
    void NoCursor() {}
    int NoMessageBox(LPCWSTR, UINT) { return 1; /* IDOK */ }

    const CoreShellHooks kDefaults = {NoUpdateAllViews, NoSetModifiedFlag, NoPost, NoCursor, NoCursor, NoMessageBox};
    const CoreShellHooks* g_pHooks = &kDefaults;
}

void SetCoreShellHooks(const CoreShellHooks* pHooks)
{
    // Only the pointer is stored, so the caller's table must stay alive while it is installed.
    g_pHooks = pHooks ? pHooks : &kDefaults;
}

const CoreShellHooks& GetCoreShellHooks()
{
    return *g_pHooks;
}
