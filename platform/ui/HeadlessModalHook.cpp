/*
 * Keeps one process-wide hook pointer in an atomic, so a test can swap it while a dialog's thread
 * reads it without taking a lock.
 */
#include "HeadlessModalHook.h"

#include "UiInternal.h"

#include <atomic>

namespace
{
std::atomic<PFNHEADLESSMODALHOOK> g_pfnModalHook{nullptr};
}

void HeadlessSetModalHook(PFNHEADLESSMODALHOOK pfnHook)
{
    g_pfnModalHook.store(pfnHook, std::memory_order_release);
}

BOOL HeadlessModalLoopCancelled(HWND hDlg)
{
    const PFNHEADLESSMODALHOOK pfnHook = g_pfnModalHook.load(std::memory_order_acquire);
    if (!pfnHook || UiPresenterShowsThisThread())
        return FALSE;
    return pfnHook(hDlg) ? TRUE : FALSE;
}
