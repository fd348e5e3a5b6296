#pragma once

// MIDI input and output ports: the midiIn* and midiOut* calls, their records, messages and
// results, with the Windows values.
//
// Devices are the MIDI ports of the machine's other programs and interfaces: ALSA sequencer
// ports of other clients (readable ones are inputs, writable ones outputs), then JACK MIDI
// ports of other clients (JACK's output ports are inputs here), each backend's in name order.
// A name is the ALSA port name or the JACK port's pretty name (else its full name), cut to 31
// characters; a name that repeats one before it gets the prefix "2- ", "3- ", ... So the
// same ports get the same names at every start. The list is read again by midi*GetNumDevs:
// new ports are appended; a port that went keeps its id (opening it answers
// MMSYSERR_NODRIVER, a handle open on it goes quiet) and gets it back when it returns. Ports
// of interfaces report MOD_MIDIPORT, the others MOD_SWSYNTH.
// JACK: one client per process, made when the list is first read, never starting a server
// (without one there are no JACK devices). Its process callback never calls the program: it
// parses the bytes of each open input and queues whole messages; the layer's MIDI thread then
// calls the callbacks, in arrival order. Output is stamped with the frame time of the call and
// written one period later at that offset (constant latency).
// ALSA: one sequencer client; input is stamped by a queue started at midiInStart; output is
// sent at once.
// Input follows the MIDI rules of a device: running status, real-time bytes delivered at once
// (also inside another message or System Exclusive), stray data bytes and undefined status
// bytes as MIM_ERROR. Stamps are milliseconds since midiInStart.
// System Exclusive input fills the buffers given with midiInAddBuffer, in order (MHDR_DONE,
// dwBytesRecorded, MIM_LONGDATA); a long message goes on in the next buffer; without a buffer
// it is lost (and counted, MidiGetStats); one cut by a status byte comes back with
// MIM_LONGERROR.
// Callbacks: only CALLBACK_FUNCTION (or CALLBACK_NULL). The open and close notices run on the
// caller's thread, the others on the layer's MIDI thread (or the thread that feeds a loopback
// port, MidiLoopback.h). Calls on one handle are serialised with its callbacks: a close waits
// for a callback in flight; a close from inside the handle's own callback answers
// MMSYSERR_HANDLEBUSY rather than wait for itself.
// Threads: [any] may block (briefly: a close waits for the callback in flight and for JACK to
// let the port go). Nothing here may be called on the render path.

#include "WinTypes.h"
#include "MMResult.h"

// HMIDIIN and HMIDIOUT are WinTypes.h's.
typedef HMIDIIN* LPHMIDIIN;
typedef HMIDIOUT* LPHMIDIOUT;

#define MAXPNAMELEN 32
#define MIDI_MAPPER ((UINT)-1)

#define MIDIERR_BASE 64
#define MIDIERR_UNPREPARED (MIDIERR_BASE + 0)
#define MIDIERR_STILLPLAYING (MIDIERR_BASE + 1)
#define MIDIERR_NOMAP (MIDIERR_BASE + 2)
#define MIDIERR_NOTREADY (MIDIERR_BASE + 3)
#define MIDIERR_NODEVICE (MIDIERR_BASE + 4)
#define MIDIERR_INVALIDSETUP (MIDIERR_BASE + 5)
#define MIDIERR_BADOPENMODE (MIDIERR_BASE + 6)
#define MIDIERR_DONT_CONTINUE (MIDIERR_BASE + 7)

#define MIM_OPEN 0x3C1
#define MIM_CLOSE 0x3C2
#define MIM_DATA 0x3C3
#define MIM_LONGDATA 0x3C4
#define MIM_ERROR 0x3C5
#define MIM_LONGERROR 0x3C6
#define MIM_MOREDATA 0x3CC
#define MOM_OPEN 0x3C7
#define MOM_CLOSE 0x3C8
#define MOM_DONE 0x3C9

#define CALLBACK_TYPEMASK 0x00070000
#define CALLBACK_NULL 0x00000000
#define CALLBACK_WINDOW 0x00010000
#define CALLBACK_TASK 0x00020000
#define CALLBACK_THREAD CALLBACK_TASK
#define CALLBACK_FUNCTION 0x00030000
#define CALLBACK_EVENT 0x00050000
#define MIDI_IO_STATUS 0x00000020

#define MHDR_DONE 0x00000001
#define MHDR_PREPARED 0x00000002
#define MHDR_INQUEUE 0x00000004
#define MHDR_ISSTRM 0x00000008

#define MOD_MIDIPORT 1
#define MOD_SYNTH 2
#define MOD_SQSYNTH 3
#define MOD_FMSYNTH 4
#define MOD_MAPPER 5
#define MOD_WAVETABLE 6
#define MOD_SWSYNTH 7

#define MIDICAPS_VOLUME 0x0001
#define MIDICAPS_LRVOLUME 0x0002
#define MIDICAPS_CACHE 0x0004
#define MIDICAPS_STREAM 0x0008

struct MIDIHDR
{
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    MIDIHDR* lpNext;     // the layer's while the header is queued
    DWORD_PTR reserved;  // the layer's while the header is queued
    DWORD dwOffset;
    DWORD_PTR dwReserved[8];
};
typedef MIDIHDR* PMIDIHDR;
typedef MIDIHDR* LPMIDIHDR;

struct MIDIINCAPSW
{
    WORD wMid;
    WORD wPid;
    MMVERSION vDriverVersion;
    WCHAR szPname[MAXPNAMELEN];
    DWORD dwSupport;
};
typedef MIDIINCAPSW MIDIINCAPS;
typedef MIDIINCAPSW* LPMIDIINCAPSW;
typedef MIDIINCAPSW* LPMIDIINCAPS;

struct MIDIOUTCAPSW
{
    WORD wMid;
    WORD wPid;
    MMVERSION vDriverVersion;
    WCHAR szPname[MAXPNAMELEN];
    WORD wTechnology;
    WORD wVoices;
    WORD wNotes;
    WORD wChannelMask;
    DWORD dwSupport;
};
typedef MIDIOUTCAPSW MIDIOUTCAPS;
typedef MIDIOUTCAPSW* LPMIDIOUTCAPSW;
typedef MIDIOUTCAPSW* LPMIDIOUTCAPS;

static_assert(sizeof(MIDIINCAPSW) == 76, "MIDIINCAPSW layout");
static_assert(sizeof(MIDIOUTCAPSW) == 84, "MIDIOUTCAPSW layout");

// The callback of a CALLBACK_FUNCTION handle: MidiInProc / MidiOutProc.
typedef void(CALLBACK* LPMIDIINPROC)(HMIDIIN hMidiIn, UINT wMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1, DWORD_PTR dwParam2);
typedef void(CALLBACK* LPMIDIOUTPROC)(HMIDIOUT hMidiOut, UINT wMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                                      DWORD_PTR dwParam2);

// Input. MIM_DATA: dwParam1 the packed message, dwParam2 the stamp. MIM_ERROR: dwParam1 the
// bytes that make no message, packed the same way. MIM_LONGDATA, MIM_LONGERROR: dwParam1 the
// MIDIHDR*, dwParam2 the stamp of the message's first byte.
UINT midiInGetNumDevs();
MMRESULT midiInGetDevCapsW(UINT_PTR uDeviceID, LPMIDIINCAPSW pmic, UINT cbmic);
MMRESULT midiInOpen(LPHMIDIIN phmi, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
// MIDIERR_STILLPLAYING while buffers are queued (midiInReset returns them first).
MMRESULT midiInClose(HMIDIIN hmi);
MMRESULT midiInStart(HMIDIIN hmi);
// Stops; a buffer that holds part of a System Exclusive message comes back (MIM_LONGDATA),
// empty buffers stay queued.
MMRESULT midiInStop(HMIDIIN hmi);
// Stops and returns every queued buffer (MIM_LONGDATA, MHDR_DONE).
MMRESULT midiInReset(HMIDIIN hmi);
MMRESULT midiInPrepareHeader(HMIDIIN hmi, LPMIDIHDR pmh, UINT cbmh);
// MIDIERR_STILLPLAYING while the buffer is queued.
MMRESULT midiInUnprepareHeader(HMIDIIN hmi, LPMIDIHDR pmh, UINT cbmh);
// MIDIERR_UNPREPARED for a header not prepared; MIDIERR_STILLPLAYING when it is queued already.
MMRESULT midiInAddBuffer(HMIDIIN hmi, LPMIDIHDR pmh, UINT cbmh);
MMRESULT midiInGetID(HMIDIIN hmi, LPUINT puDeviceID);

// Output. midiOutShortMsg takes a packed message; a first byte below 0x80 repeats the last
// status sent on the handle (running status). midiOutLongMsg sends a System Exclusive message
// (or any bytes) and comes back with MOM_DONE. midiOutReset returns queued buffers, then turns
// sustain off and sends a note-off for every note the handle left on, on every channel.
UINT midiOutGetNumDevs();
MMRESULT midiOutGetDevCapsW(UINT_PTR uDeviceID, LPMIDIOUTCAPSW pmoc, UINT cbmoc);
MMRESULT midiOutOpen(LPHMIDIOUT phmo, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT midiOutClose(HMIDIOUT hmo);
MMRESULT midiOutShortMsg(HMIDIOUT hmo, DWORD dwMsg);
MMRESULT midiOutLongMsg(HMIDIOUT hmo, LPMIDIHDR pmh, UINT cbmh);
MMRESULT midiOutPrepareHeader(HMIDIOUT hmo, LPMIDIHDR pmh, UINT cbmh);
MMRESULT midiOutUnprepareHeader(HMIDIOUT hmo, LPMIDIHDR pmh, UINT cbmh);
MMRESULT midiOutReset(HMIDIOUT hmo);
MMRESULT midiOutGetID(HMIDIOUT hmo, LPUINT puDeviceID);

#define midiInGetDevCaps midiInGetDevCapsW
#define midiOutGetDevCaps midiOutGetDevCapsW
