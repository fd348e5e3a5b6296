#pragma once

// Notes that another client of a test's JACK client left the server.
//
// libjack ends a client's notification thread by asynchronous cancellation when the client
// closes. Cancelled while it handles another client's arrival or departure, the thread keeps
// libjack's process-wide lock, and the close waits for that lock for ever. So a test's client that
// shares a server with the driver's outlives it, and closes once its own thread has handled that
// client's departure: libjack reports it here after it let go of the lock.

#include "Waits.h"

#include <atomic>
#include <cstring>
#include <jack/jack.h>
#include <string>
#include <utility>

class CJackDeparture
{
public:
    // The departure of a client whose name begins with prefix.
    explicit CJackDeparture(std::string prefix) : m_prefix(std::move(prefix)) {}

    // Before the client is activated: libjack tells active clients only. The watch outlives it.
    void Watch(jack_client_t* client) { jack_set_client_registration_callback(client, Registration, this); }

    // True once that client left; a test failure when it does not within the guard.
    bool Seen() const { return Waits::Until([this] { return m_bLeft.load(); }); }

private:
    // On the watching client's notification thread.
    static void Registration(const char* name, int registered, void* arg)
    {
        auto* self = static_cast<CJackDeparture*>(arg);
        if (!registered && std::strncmp(name, self->m_prefix.c_str(), self->m_prefix.size()) == 0)
            self->m_bLeft.store(true);
    }

    const std::string m_prefix;
    std::atomic<bool> m_bLeft{false};
};
