#pragma once

// The soft-synth side of the plug-in standard: INivoSoftSynth (and INivoSoftSynth2, the same
// table), through which the host connects, starts, loops and stops a synth and hands it events;
// INivoNotify (per-channel state notifications) and INivoInputPort (the input callback).
// Threads: the host's threads ([ui] [engine] [midi-in] [audio]); a synth serialises them.

#include "NivoEvent.h"
#include "INivoInputCallback.h"
#include "INivoInstrument.h"

struct INivoEventQueue;
struct INivoDataQueue;

struct INivoSoftSynth : public IUnknown
{
    // Takes one reference on the host (released before returning in every case).
    virtual HRESULT Connect(IUnknown* pHost) = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT Start(LONG tick) = 0;
    virtual HRESULT Loop(LONG fromTick, LONG toTick) = 0;
    virtual HRESULT Stop(LONG tick) = 0;
    // The events of a stretch of the song from the host's queue, from one source (a track or
    // an input); the first two arguments carry nothing a synth needs.
    virtual HRESULT OnEvents(LONG reserved1, LONG reserved2, LONG sourceId, INivoEventQueue* pQueue) = 0;
    // Live MIDI from the host's data queue: each record a time in ticks and a short message.
    virtual HRESULT OnLiveInput(LONG sourceId, INivoDataQueue* pQueue) = 0;
    virtual HRESULT GetBanks(LONG** ppBanks, LONG* pCount) = 0;
    virtual HRESULT HasPatch(LONG bank, LONG patch) = 0;
    virtual HRESULT IsPatchValid(LONG bank, LONG patch) = 0;
    virtual HRESULT GetPatchNames(LONG bank, INivoNameList** ppList) = 0;
    virtual HRESULT GetNoteNames(LONG bank, LONG patch, INivoNameList** ppList) = 0;
    virtual HRESULT GetControllerNames(INivoNameList** ppList) = 0;
    virtual HRESULT GetRpnNames(INivoNameList** ppList) = 0;
    virtual HRESULT GetNrpnNames(INivoNameList** ppList) = 0;
    // The instrument of a MIDI channel (a synth with one instrument answers it for every
    // channel) (AddRef'd, caller releases).
    virtual HRESULT GetInstrument(LONG channel, INivoInstrument** ppInstrument) = 0;

protected:
    ~INivoSoftSynth() = default;
};
MORVANE_DEFINE_IID(INivoSoftSynth, 0x5BBDF239, 0x3046, 0x4DAA, 0x8A, 0xDD, 0x3B, 0x93, 0x73, 0x54, 0x5B, 0x74);

struct INivoSoftSynth2 : public INivoSoftSynth
{
protected:
    ~INivoSoftSynth2() = default;
};
MORVANE_DEFINE_IID(INivoSoftSynth2, 0x6E88453F, 0x4A85, 0x4159, 0xB6, 0x58, 0x88, 0xC4, 0x3D, 0x28, 0x82, 0x87);

// A notification for one source of events: type 0 override channel, 1 flags (value under
// mask), 2 and 3 velocity offsets, 4 and 5 key offsets. A synth that keeps its state per MIDI
// channel reads the source as a channel.
struct NivoNotification
{
    LONG type;
    LONG source;
    BYTE value;
    BYTE mask;
};
static_assert(offsetof(NivoNotification, value) == 8 && offsetof(NivoNotification, mask) == 9);

struct INivoNotify : public IUnknown
{
    virtual HRESULT Notify(const NivoNotification* pNotification) = 0;

protected:
    ~INivoNotify() = default;
};
MORVANE_DEFINE_IID(INivoNotify, 0x753B2366, 0x6CD2, 0x4E61, 0x99, 0x9B, 0x91, 0x28, 0xFC, 0xDB, 0x7B, 0xCD);

struct INivoInputPort : public IUnknown
{
    // Keeps the callback (AddRef'd), releasing the old one.
    virtual HRESULT SetInputCallback(INivoInputCallback* pCallback) = 0;
    // (AddRef'd, caller releases); S_FALSE and null when none.
    virtual HRESULT GetInputCallback(INivoInputCallback** ppCallback) = 0;

protected:
    ~INivoInputPort() = default;
};
MORVANE_DEFINE_IID(INivoInputPort, 0x49C2EE08, 0x7DCA, 0x4DF3, 0x9A, 0x41, 0x35, 0xCF, 0xDB, 0x44, 0xF1, 0x2E);
