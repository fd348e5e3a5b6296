// The process's remote-control router host (GetRemoteControlHost / SetRemoteControlHost).
#include "IMidiRouterHost.h"

#include <atomic>

namespace
{
    std::atomic<IMidiRouterHost*> g_pHost{nullptr};
}

IMidiRouterHost* GetRemoteControlHost()
{
    return g_pHost.load(std::memory_order_acquire);
}

IMidiRouterHost* SetRemoteControlHost(IMidiRouterHost* pHost)
{
    // A single atomic exchange, so no other installation can slip in between reading the old host
    // and storing the new.
    return g_pHost.exchange(pHost, std::memory_order_acq_rel);
}
