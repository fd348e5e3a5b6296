#pragma once

class CMidiInputRouter;

// IMidiRouterHost: the owner that MIDI message patterns reach the remote-control router through
// (the engine's MIDI objects; a test's own host).
// Threads: [any] never blocks.
struct IMidiRouterHost
{
    // The router, or null while there is none (patterns then bind nowhere).
    virtual CMidiInputRouter* GetMidiInputRouter() = 0;

protected:
    ~IMidiRouterHost() = default;
};
