#pragma once

#include "Com.h"

#include <atomic>

class CTrack;
struct IArpeggiator;

// CArpeggiatorWrap: a track's arpeggiator holder. It makes the built-in arpeggiator (by class id:
// the plug-in library registers it), connects it to the engine's MIDI-effect host site and
// releases it when the track goes. A layer holds none in use: GetArpeggiator answers the root
// track's.
// Ownership: a member of its track; one reference on the arpeggiator.
// Threads: Create, Attach and Release [ui], while the track renders nowhere (its set-up and
// teardown); the getters [any], never blocking (the render path reads the pointer atomically).
class CArpeggiatorWrap
{
public:
    explicit CArpeggiatorWrap(CTrack* pTrack) : m_pTrack(pTrack) {}
    ~CArpeggiatorWrap() { Release(); }
    CArpeggiatorWrap(const CArpeggiatorWrap&) = delete;
    CArpeggiatorWrap& operator=(const CArpeggiatorWrap&) = delete;

    // [ui] Releases the held arpeggiator, then makes a new one: E_FAIL when none results.
    HRESULT Create();
    // [ui] Create, then connects the arpeggiator to the host site (Connect takes the reference
    // handed to it). A failed connect (no site, or one without tempo map and time converter)
    // releases the arpeggiator again and answers S_OK: the track goes on without one. Create's
    // failure is returned.
    HRESULT Attach(IUnknown* pHostSite);
    // [ui] Disconnects and releases the arpeggiator, if any. S_OK.
    HRESULT Release();

    // [any] never blocks. The arpeggiator of the root of the owning track's master chain
    // (borrowed), or null.
    IArpeggiator* GetArpeggiator() const;
    // [any] never blocks. This holder's own arpeggiator (borrowed), or null.
    IArpeggiator* GetOwn() const { return m_pArpeggiator.load(std::memory_order_acquire); }

private:
    CTrack* m_pTrack;                                  // borrowed: the owner
    std::atomic<IArpeggiator*> m_pArpeggiator{nullptr};  // one reference
};
