#include "PatchBrowserHooks.h"

#include "CPopupPatchBrowser.h"

namespace
{
PatchBrowserHooks g_hooks;
}  // namespace

void SetPatchBrowserHooks(const PatchBrowserHooks* pHooks)
{
    g_hooks = pHooks != nullptr ? *pHooks : PatchBrowserHooks{};
}

CEditContext* GetBrowserEditContext()
{
    // Stand-in: no document holds an edit context yet (the application installs its own).
    return g_hooks.pfnGetEditContext != nullptr ? g_hooks.pfnGetEditContext() : nullptr;
}

void HidePatchBrowser()
{
    if (g_hooks.pfnHidePatchBrowser != nullptr)
    {
        g_hooks.pfnHidePatchBrowser();
        return;
    }
    if (CPopupPatchBrowser* pPopup = CPopupPatchBrowser::GetInstance(); pPopup != nullptr && pPopup->GetSafeHwnd() != nullptr)
        pPopup->ShowWindow(SW_HIDE);
}
