#pragma once

// The tracks' level meters: the engine makes each track's meter server (CVUMeterServer, 40-ms
// frames) with the graph's format and the engine's reference clock, and meters what the track
// plays (TrackMeterHooks, which the model declares). RegisterEngineClasses installs them.
// Threads: [ui] once at start-up.
void InstallTrackMeters();
