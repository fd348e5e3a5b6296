// The installed transport of the process (GetAudioTransport / SetAudioTransport).
#include "CStoppedTransport.h"
#include "CTransportEnvelopeClock.h"

#include <atomic>

namespace
{
    CStoppedTransport& Stopped()
    {
        static CStoppedTransport s_stopped;
        return s_stopped;
    }

    std::atomic<IAudioTransport*> g_pTransport{nullptr};

    // Automation envelopes reach the transport's time through the route below.
    CTransportEnvelopeClock g_envelopeClock;
    [[maybe_unused]] const bool g_bEnvelopeClockInstalled = (SetEnvelopeClock(&g_envelopeClock), true);
}

IAudioTransport* GetAudioTransport()
{
    IAudioTransport* p = g_pTransport.load(std::memory_order_acquire);
    return p ? p : &Stopped();
}

void SetAudioTransport(IAudioTransport* pTransport)
{
    g_pTransport.store(pTransport, std::memory_order_release);
}
