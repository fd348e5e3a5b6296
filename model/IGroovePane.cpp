/*
 * Keeps two independent process-wide slots, null until filled, that lend out raw pointers without
 * owning them.
 */
#include "IGroovePane.h"
#include "IGroovePaneRecorder.h"

#include <atomic>

namespace
{
    std::atomic<IGroovePane*> g_pGrooveMatrix{nullptr};
}

void SetGrooveMatrix(IGroovePane* pPane)
{
    // Release pairs with the getter's acquire: a thread that sees the pointer also sees everything
    // written to the object before installation.
    g_pGrooveMatrix.store(pPane, std::memory_order_release);
}

IGroovePane* GetGrooveMatrix()
{
    return g_pGrooveMatrix.load(std::memory_order_acquire);
}

namespace
{
    std::atomic<IGroovePaneRecorder*> g_pGroovePaneRecorder{nullptr};
}

void SetGroovePaneRecorder(IGroovePaneRecorder* pRecorder)
{
    g_pGroovePaneRecorder.store(pRecorder, std::memory_order_release);
}

IGroovePaneRecorder* GetInstalledGroovePaneRecorder()
{
    // Loading takes no reference, so the recorder must outlive its callers' use even after being
    // replaced.
    return g_pGroovePaneRecorder.load(std::memory_order_acquire);
}
