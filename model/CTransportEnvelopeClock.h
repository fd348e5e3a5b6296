#pragma once

#include "IEnvelopeClock.h"

// CTransportEnvelopeClock: the envelope clock over the installed transport (GetAudioTransport):
// ticks to samples through the document's tempo maps, then to seconds at the engine's rate.
// Installed once for the process when the transport's route is first used.
// Threads: [any]; never blocks.
class CTransportEnvelopeClock final : public IEnvelopeClock
{
public:
    HRESULT TicksToSeconds(LONG lTick, double* pdSeconds) override;
    LONG GetPlayPosition() override;
    LONGLONG GetTwoSampleDuration() override;
};
