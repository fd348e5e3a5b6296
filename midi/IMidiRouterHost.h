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

// [any] never blocks. The router host that remote-control targets' patterns belong to (the
// transport, which holds the router), or null while none is installed.
IMidiRouterHost* GetRemoteControlHost();
// [ui] Installs the host (null: none) and answers the one installed before. The caller keeps it
// alive while installed; targets made meanwhile keep the host they were made with.
IMidiRouterHost* SetRemoteControlHost(IMidiRouterHost* pHost);
