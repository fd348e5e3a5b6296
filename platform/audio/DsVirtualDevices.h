#pragma once

// The virtual sound card installed for DirectSound (VirtualCardRegistry.h), listed as the
// machine's DirectSound devices: while one is installed, enumeration lists the primary entry
// and then the card's outputs (capture: its inputs) in place of the ALSA PCMs, each with the
// endpoint's id (a GUID made from its name when the id is zero), its name as description and
// its driver text as module. The primary entry, DSDEVID_DefaultPlayback and
// DSDEVID_DefaultCapture are the card's first output and first input.
// A play buffer is the card's client while it plays: for every card buffer it hands over the
// segment at its cursor, captures into a capture buffer of the card that runs, sets the
// notifications of the segment and waits (bounded, 2 s) until the application has refilled it,
// so a card that renders on the caller's thread stays in step with the application. A capture
// buffer captures only while a play buffer of the card plays.
// The card's faults of the driver slots 2 (initialise), 5 (open), 9 (start) and 10 (stop) fail
// the enumeration, the device object's creation, Play and Stop with the fault's result.
// Threads: [any]; the virtual objects meet under one lock (a test device: its callers never
// run on a real-time deadline, and Unlock takes that lock briefly).

#include "DSound.h"

#include <condition_variable>
#include <mutex>
#include <vector>

class CDirectSoundCaptureBufferVirtual;

// The description of the primary entry, which both the ALSA and the virtual device lists
// start with.
constexpr char16_t kDsPrimaryDescription[] = u"Primary Sound Driver";

// S_FALSE without an installed card (the ALSA PCMs are the devices then); else as
// DirectSoundEnumerate.
HRESULT DsVirtualEnumerate(bool bCapture, LPDSENUMCALLBACKW callback, LPVOID context);
// S_FALSE without an installed card; else as DirectSoundCreate (*ppObject is an IDirectSound
// or, for capture, an IDirectSoundCapture).
HRESULT DsVirtualCreate(const GUID* pGuid, bool bCapture, void** ppObject);
// The fault set on the installed card for a driver slot: S_OK when none fires.
HRESULT DsVirtualFault(int nSlot);
// Whether a buffer of cbBuffer bytes in *pFormat may be made on the installed card's output
// nEndpoint (capture: its input): DS_OK, else the buffer check's answer (DsCheckBuffer),
// DSERR_NODRIVER without a card or without that endpoint, DSERR_BADFORMAT for a format the
// endpoint does not take.
HRESULT DsVirtualCheckBuffer(bool bCapture, int nEndpoint, const WAVEFORMATEX* pFormat, DWORD cbBuffer);

// The lock the virtual objects meet under, its signal, and the capture buffers alive.
struct SDsVirtualShared
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<CDirectSoundCaptureBufferVirtual*> captures;
};
SDsVirtualShared& DsVirtualShared();
