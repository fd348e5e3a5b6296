#pragma once

// The loopback backend: MIDI ports inside the process, for logic tests. A test adds ports
// (they are devices while MIDI_BACKEND_LOOPBACK is chosen, MidiBackends.h), feeds bytes into
// an input with the stamps it chooses, and reads what was sent to an output.
// Feeding runs the port's parser and the handle's callback on the feeding thread, before the
// call returns (several threads may feed at once: a handle's callbacks are serialised as
// always). Bytes fed to a port that is not open and started are dropped.
// Output: short messages and long messages land in the port's log; a long message is done at
// once (MOM_DONE before midiOutLongMsg returns) unless the port holds long messages
// (SetHoldLong), when it stays queued until CompleteLong.
// Threads: [any].

#include "WinTypes.h"
#include "MMResult.h"

#include <vector>

namespace MidiLoopback
{
    // [any] Adds a port (hardware ports report MOD_MIDIPORT); answers its loopback number.
    UINT AddInput(LPCWSTR pszName, BOOL bHardware = FALSE);
    UINT AddOutput(LPCWSTR pszName, BOOL bHardware = FALSE);
    // [any] may block. The port goes away (as a port of another program can): its device id
    // stays, a handle on it goes quiet. A port added again under the same name comes back.
    void RemoveInput(UINT uPort);
    void RemoveOutput(UINT uPort);
    // [any] may block. Removes every port and forgets them (tests start clean).
    void Clear();

    // [any] may block (the handle's callbacks run). MMSYSERR_BADDEVICEID for an unknown port.
    MMRESULT Feed(UINT uPort, const BYTE* pBytes, UINT cb, DWORD dwStamp);
    MMRESULT FeedShort(UINT uPort, DWORD dwMessage, DWORD dwStamp);

    // [any] The bytes sent to the output since the last call, in order.
    std::vector<BYTE> TakeSent(UINT uPort);
    // [any] Long messages of the port stay queued until CompleteLong (or are done at once).
    void SetHoldLong(UINT uPort, BOOL bHold);
    // [any] may block (MOM_DONE runs). Completes the held long messages; answers how many.
    UINT CompleteLong(UINT uPort);
}
