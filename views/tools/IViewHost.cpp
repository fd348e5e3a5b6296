/*
 * Keeps one process-wide host pointer, borrowed: replacing it deletes nothing.
 */
#include "IViewHost.h"

namespace
{
    IViewHost* g_pViewHost = nullptr;
}

IViewHost* GetViewHost()
{
    return g_pViewHost;
}

void SetViewHost(IViewHost* pHost)
{
    g_pViewHost = pHost;
}
