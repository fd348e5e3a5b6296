#pragma once

// Installed by engine (RegisterEngineClasses): InstallProgramServices.

#include "Win32.h"

class CVUMeterServer;
struct IMediaSample;
struct IVUMeter;

// The track's level meter: a meter server (the engine's, above the model) that measures what the
// track's audio source hands the track, and the clients that meter views read. The engine
// installs these operations at start-up (RegisterEngineClasses; test programs too). Until then no
// server can be made: the track has no meter (S_FALSE, no server) and every other operation
// answers E_NOTIMPL.
// Threads: [ui] [engine] for making, setting up and releasing a server; MeterSample on [audio],
// never blocking and never allocating.
struct TrackMeterHooks
{
    // [ui] may block. A new server of 40-ms frames (AddRef'd, caller releases), with the graph's format
    // (float stereo at the graph's rate) and the engine's reference clock when the engine has a
    // graph; without one the server waits for SetFormatAndClock.
    HRESULT (*pfnCreateServer)(CVUMeterServer** ppServer);
    // [ui] [engine] may block. The graph's format and the engine's clock again (an engine restart); S_FALSE
    // without a graph.
    HRESULT (*pfnSetFormatAndClock)(CVUMeterServer* pServer);
    // [ui] may block. Whether the metered stream runs.
    HRESULT (*pfnSetActive)(CVUMeterServer* pServer, BOOL bActive);
    // [audio] never blocks. A sample the track plays: nothing until the server has a history and
    // a clock; a discontinuity resets the server, then the sample is metered.
    HRESULT (*pfnMeterSample)(CVUMeterServer* pServer, IMediaSample* pSample);
    // [ui] may block. A new client of the server (AddRef'd, caller releases).
    HRESULT (*pfnCreateClient)(CVUMeterServer* pServer, IVUMeter** ppClient);
    // [ui] may block. Drops the caller's reference (the server lives on while clients hold it).
    void (*pfnRelease)(CVUMeterServer* pServer);
};

// [ui] never blocks. Installs the operations (a null member keeps its default; null restores the defaults).
void SetTrackMeterHooks(const TrackMeterHooks* pHooks);
const TrackMeterHooks& GetTrackMeterHooks();
