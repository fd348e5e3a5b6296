#include "IGroovePane.h"

#include <atomic>

namespace
{
    std::atomic<IGroovePane*> g_pGrooveMatrix{nullptr};
}

void SetGrooveMatrix(IGroovePane* pPane)
{
    g_pGrooveMatrix.store(pPane, std::memory_order_release);
}

IGroovePane* GetGrooveMatrix()
{
    return g_pGrooveMatrix.load(std::memory_order_acquire);
}
