#pragma once

// The test ReWire library's extra exports, through which a test (loading the same file, so the
// same copy) sets up what its devices do and reads what the wrapper told them. The library
// answers the 20 entry points of the mixer interface (ReWireMixer.h).
//
// Devices of the ordinary build, by index:
//   0 "Tethra Test Synth": 3 channels ("Left", "Right" a pair, "Mono"), event buses 2 and 5
//     (bus 2: channels 0 "Drums" and 1 "Bass"; notes 36 "Kick" and 38 "Snare" named on
//     channel 0, note 40 used without a name); 256 output events. It renders one value per
//     event it receives at the event's frame offset, silence elsewhere: the value is
//     (status << 16 | data1 << 8 | data2), negated on channel 1 and doubled on channel 2.
//   1 "Tethra Big Synth": 128 channels in 64 pairs, event bus 0, rendering as device 0.
//   2 "ReBirth Test Machine": kind 8 (its panel program is found through the registry),
//     a stereo pair.
//   3 "Morvane Version 2": a stereo pair.
//   4 "Tethra Too Wide": 300 channels.   5 "Tethra Too Chatty": 70000 output events.
// The debug build lists one device, "Tethra Debug Synth" (a stereo pair).
// Threads: [any]; the library serialises everything under one lock of its own.

#include "ReWireMixer.h"

#define TEST_REWIRE_MAX_EVENTS 2048

// What the last drive call of a device carried.
struct TestReWireDrive
{
    LONG lDrives;          // drive calls so far (idle ones included)
    LONG lPlayPosition;
    LONG lFrames;
    LONG lMode;
    LONG lTempo;
    LONG lSignatureNumerator;
    LONG lSignatureDenominator;
    LONG lLoopStart;
    LONG lLoopEnd;
    LONG lLoopOn;
    LONG lEventCount;
    RWM2Event aEvents[TEST_REWIRE_MAX_EVENTS];
};

// How often the library was called for a device.
struct TestReWireCounts
{
    LONG lOpens;
    LONG lCloses;
    LONG lLaunches;
    LONG lQuits;
    LONG lSetAudioInfo;
    LONG lNoteInfo;
    LONG lHandle; // the device's handle while open, else 0
};

extern "C"
{
    typedef void (*TestReWireResetFn)();
    // Calls the library got while the system was closed (RWM2OpenImp apart).
    typedef LONG (*TestReWireCallsAfterCloseFn)();
    typedef BOOL (*TestReWireIsOpenFn)();
    // The next drive of the device hands these back as requests (kind, values, flag).
    typedef void (*TestReWireQueueRequestFn)(int device, int kind, LONG value1, LONG value2, BYTE flag);
    // The event buses the device uses from now on (a mask of buses 0..31).
    typedef void (*TestReWireSetEventBusesFn)(int device, DWORD busMask);
    // RWM2IsCloseOKImp says no this many times (-1: always).
    typedef void (*TestReWireRefuseSystemCloseFn)(int times);
    // RWM2IsCloseDeviceOKImp says no this many times (-1: always).
    typedef void (*TestReWireRefuseDeviceCloseFn)(int device, int times);
    // The panel program runs; quit stops it after this many idle passes (-1: never).
    typedef void (*TestReWireSetPanelRunningFn)(int device, BOOL running, int idlesToQuit);
    // Channels the device leaves unrendered.
    typedef void (*TestReWireSetUnrenderedFn)(int device, DWORD channelMask);
    // A library call of this name fails from now on (null: none).
    typedef void (*TestReWireFailCallFn)(const char* pszName);
    typedef void (*TestReWireGetLastDriveFn)(int device, TestReWireDrive* pDrive);
    typedef void (*TestReWireGetCountsFn)(int device, TestReWireCounts* pCounts);
    typedef LONG (*TestReWireGetIdleCallsFn)();
}
