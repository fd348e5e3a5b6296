#include "AfxDisp.h"

#include "ComApi.h"

#include <atomic>

namespace
{
std::atomic<LONG> g_nObjectCount{0};

// OLE is undone at process end on the thread that started it, when that is this one.
struct OleSession
{
    bool bInitialized = false;
    ~OleSession()
    {
        if (bInitialized)
            ::OleUninitialize();
    }
};
thread_local OleSession t_oleSession;
} // namespace

BOOL AfxOleInit()
{
    if (t_oleSession.bInitialized)
        return TRUE;
    if (FAILED(::OleInitialize(nullptr)))
        return FALSE;
    t_oleSession.bInitialized = true;
    return TRUE;
}

void AfxEnableControlContainer()
{
}

void AfxOleLockApp()
{
    g_nObjectCount.fetch_add(1, std::memory_order_acq_rel);
}

void AfxOleUnlockApp()
{
    // Never below zero: an unbalanced unlock is ignored.
    LONG nCount = g_nObjectCount.load(std::memory_order_acquire);
    while (nCount > 0 && !g_nObjectCount.compare_exchange_weak(nCount, nCount - 1, std::memory_order_acq_rel))
    {
    }
}

BOOL AfxOleCanExitApp()
{
    return g_nObjectCount.load(std::memory_order_acquire) == 0;
}

HRESULT AfxDllCanUnloadNow()
{
    return AfxOleCanExitApp() ? S_OK : S_FALSE;
}
