#pragma once

// CHostSiteStandIn: the host site the transport hands to plug-ins in a program that installed
// no creator of the real one (plugins/CNivoHostSite, made through the factory the plug-in
// hosting installs at start-up): it answers INivoTimeConverter through the transport's
// conversions (ticks and samples at the engine's rate; ticks x 65536; seconds) and nothing
// else, so that soft synths that only place their events can be connected. A synth that asks
// its host for the tempo map (every CSoftSynth does) refuses this site and cannot be made: a
// test that makes one installs the real site, as the program's start-up does.
// Ownership: COM-counted; the transport holds one reference. Threads: [any], never blocks.

#include "INivoTimeConverter.h"

#include <atomic>

struct IAudioTransport;

class CHostSiteStandIn final : public INivoTimeConverter
{
public:
    // Starts with one reference; the transport is borrowed (it outlives the site's use).
    explicit CHostSiteStandIn(IAudioTransport* pTransport) : m_pTransport(pTransport) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG Release() override;

    // E_INVALIDARG for an unknown format; the transport's failure for ticks and samples.
    HRESULT ConvertTime(NivoTime* pTime, LONG targetFormat) override;

private:
    ~CHostSiteStandIn() = default;

    IAudioTransport* m_pTransport; // borrowed
    std::atomic<LONG> m_cRef{1};
};
