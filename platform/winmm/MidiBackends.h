#pragma once

// The backends behind the MIDI ports of MidiApi.h, and the layer's counters.
// Threads: [any]; MidiSetBackends may block (it reads the device lists again).

#include "WinTypes.h"
#include "MMResult.h"

#define MIDI_BACKEND_ALSA 0x1      // ALSA sequencer ports
#define MIDI_BACKEND_JACK 0x2      // JACK MIDI ports
#define MIDI_BACKEND_LOOPBACK 0x4  // the in-process ports of MidiLoopback.h
#define MIDI_BACKEND_SYSTEM (MIDI_BACKEND_ALSA | MIDI_BACKEND_JACK)

// [any] may block. Chooses the backends whose ports are devices (the system's, ALSA and JACK,
// at start). Device ids start again from 0. MMSYSERR_ALLOCATED while a handle is open;
// MMSYSERR_INVALFLAG for no or unknown bits.
MMRESULT MidiSetBackends(DWORD dwBackends);
DWORD MidiGetBackends();

// What the layer dropped. Counted from the start of the process, never reset.
struct MIDI_STATS
{
    ULONGLONG ullQueueDrops;   // input messages dropped because the queue to the MIDI thread was full
    ULONGLONG ullSysExLost;    // System Exclusive input messages lost for want of a queued buffer
    ULONGLONG ullErrors;       // MIM_ERROR and MIM_LONGERROR messages
    ULONGLONG ullOutputLate;   // output messages written at the start of a JACK period they were due before
};

// [any] never blocks.
void MidiGetStats(MIDI_STATS* pStats);

// [any] may block. Whether the ALSA sequencer can be opened here (ALSA's own message when not,
// in pszWhy).
BOOL MidiAlsaSequencerAvailable(char* pszWhy, UINT cchWhy);
