#pragma once

// The layer's inside: what a MIDI backend (ALSA, JACK, loopback) gives the device table and
// the handles.
// Threads: as each says; every operation here is called with no handle's lock held, except
// the ports' Start, Stop and Flush, which run under their handle's lock.

#include "MidiApi.h"

#include <string>
#include <vector>

// One port of a backend as the device list shows it.
struct MidiPortDesc
{
    std::string key;       // unique and stable within the backend
    std::u16string name;   // the name before it is cut and made unique
    bool bHardware = false;
};

// One input message on its way from a backend to a handle. Short and Error carry a packed
// message; SysExData a run of bytes (borrowed for the call); SysExEnd and SysExCut nothing.
struct MidiInEvent
{
    BYTE kind = 0;         // CMidiByteParser::Kind
    DWORD dwStamp = 0;     // milliseconds since midiInStart
    DWORD dwMessage = 0;
    const BYTE* pData = nullptr;
    UINT cb = 0;
};

// The backend's side of one open input. Deleting it closes the port: no delivery for it
// starts afterwards. [api] may block.
class IMidiInPort
{
public:
    virtual ~IMidiInPort() = default;
    // [api] under the handle's lock. Messages from now on are delivered, stamped from now.
    virtual MMRESULT Start() = 0;
    // [api] under the handle's lock. No message arriving from now on is delivered.
    virtual void Stop() = 0;
};

// The backend's side of one open output. Deleting it closes the port (after the backend let
// go of everything queued). [api] may block.
class IMidiOutPort
{
public:
    virtual ~IMidiOutPort() = default;
    // [api] One whole message (1 to 3 bytes). MIDIERR_NOTREADY when the backend's queue is full.
    virtual MMRESULT Send(const BYTE* pBytes, UINT cb) = 0;
    // [api] The bytes of a queued long message. The backend completes it later with
    // CMidiHandleTable::CompleteOutLong (from its thread) unless Flush comes first.
    virtual MMRESULT SendLong(MIDIHDR* pHeader) = 0;
    // [api] under the handle's lock. Drops what is queued and not written yet; long messages
    // not yet completed are then completed by the handle.
    virtual void Flush() = 0;
};

class IMidiBackend
{
public:
    virtual ~IMidiBackend() = default;
    // [api] under the device table's lock. The backend's ports now, in any order.
    virtual void ListPorts(std::vector<MidiPortDesc>& inputs, std::vector<MidiPortDesc>& outputs) = 0;
    // [api] Opens a port for the handle of (slot, generation): deliveries name them.
    // MMSYSERR_NODRIVER when the port is gone; MMSYSERR_ALLOCATED when it is open already.
    virtual MMRESULT OpenInput(const std::string& key, UINT uSlot, UINT uGeneration, IMidiInPort** ppPort) = 0;
    virtual MMRESULT OpenOutput(const std::string& key, UINT uSlot, UINT uGeneration, IMidiOutPort** ppPort) = 0;
};

// [api] A backend's free slot for opening the port of key: MMSYSERR_ALLOCATED when a slot in use
// has the port open already, MMSYSERR_NOMEM when none is free. inUse(slot) and isFree(slot) tell
// the slot's state (a slot may be neither while it closes).
template <typename TSlot, size_t N, typename TInUse, typename TIsFree>
MMRESULT MidiChooseSlot(TSlot (&slots)[N], const std::string& key, TInUse inUse, TIsFree isFree, TSlot** ppSlot)
{
    *ppSlot = nullptr;
    for (TSlot& slot : slots)
    {
        if (inUse(slot) && slot.key == key)
            return MMSYSERR_ALLOCATED;
        if (!*ppSlot && isFree(slot))
            *ppSlot = &slot;
    }
    return *ppSlot ? MMSYSERR_NOERROR : MMSYSERR_NOMEM;
}
