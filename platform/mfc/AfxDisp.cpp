/*
 * Starts OLE at most once per thread and counts the OLE locks that keep code loaded. A lock or
 * unlock moves two counters, one for the process and one in the calling module's state. The unload
 * question is answered from the process count, so a module stays loaded while another one holds a
 * lock.
 */
#include "AfxDisp.h"

#include "AfxModuleState.h"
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
    // Repeated calls succeed without a second OleInitialize, which keeps it balanced with the
    // single OleUninitialize at thread exit.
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

namespace
{
// Never below zero: an unbalanced unlock is ignored.
void DecrementFloor(std::atomic<LONG>& count)
{
    LONG nCount = count.load(std::memory_order_acquire);
    // A failed exchange reloads nCount, so zero is tested again before each retry.
    while (nCount > 0 && !count.compare_exchange_weak(nCount, nCount - 1, std::memory_order_acq_rel))
    {
    }
}
} // namespace

void AfxOleLockApp()
{
    g_nObjectCount.fetch_add(1, std::memory_order_acq_rel);
    // The return address lies in the caller's code, which picks the module to charge.
    if (AFX_MODULE_STATE* pState = AfxGetModuleStateFromAddress(__builtin_return_address(0)))
        pState->m_nObjectCount.fetch_add(1, std::memory_order_acq_rel);
}

void AfxOleUnlockApp()
{
    DecrementFloor(g_nObjectCount);
    if (AFX_MODULE_STATE* pState = AfxGetModuleStateFromAddress(__builtin_return_address(0)))
        DecrementFloor(pState->m_nObjectCount);
}

LONG AfxOleGetModuleLockCount(AFX_MODULE_STATE* pState)
{
    return pState != nullptr ? pState->m_nObjectCount.load(std::memory_order_acquire) : 0;
}

BOOL AfxOleCanExitApp()
{
    return g_nObjectCount.load(std::memory_order_acquire) == 0;
}

HRESULT AfxDllCanUnloadNow()
{
    return AfxOleCanExitApp() ? S_OK : S_FALSE;
}
