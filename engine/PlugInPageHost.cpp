/*
 * Keeps one borrowed pointer to the window manager and forwards show and close requests to it. It
 * is neither reference-counted nor locked, so null must be installed before the manager is
 * destroyed.
 */
#include "PlugInPageHost.h"

namespace
{
IPlugInPageHost* g_pPageHost = nullptr;
}

void SetPlugInPageHost(IPlugInPageHost* pHost)
{
    g_pPageHost = pHost;
}

IPlugInPageHost* GetPlugInPageHost()
{
    return g_pPageHost;
}

HRESULT ShowPlugInPropertyPage(LPCWSTR pszTitle, CFilterWrap* pWrap, BOOL bSkipHostedCheck, BOOL bRestoreIfMinimized)
{
    if (g_pPageHost == nullptr)
        return E_NOTIMPL;
    return g_pPageHost->ShowPropertyPage(pszTitle, pWrap, bSkipHostedCheck, bRestoreIfMinimized);
}

HRESULT ClosePlugInPropertyPage(CFilterWrap* pWrap)
{
    if (g_pPageHost == nullptr)
        return S_FALSE;
    return g_pPageHost->ClosePropertyPage(pWrap);
}
