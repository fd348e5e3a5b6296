#pragma once

// The ReWire mixer library: the records and the 20 entry points through which a mixer reaches
// every ReWire device of the machine. The library is outside the system and loaded at run time
// ("ReWireDebug.dll", else "ReWire.dll"); this header is all that the wrapper and a library
// standing in for it share.
//
// Every call answers RWM2_OK (1) for success. Every record passed to the library except the
// event target starts with its own size in bytes, written by the caller after clearing the
// record. Texts are ANSI, 0-terminated within their field (a caller terminates what it reads).
// Records keep the library's 4-byte packing; a pointer field is as wide as a pointer of the
// process, so the records that hold pointers (the event buffer and the two drive records) are
// larger in a 64-bit process than in a 32-bit one. Both layouts are asserted below.
// Threads: the library is called from the mixer's threads as its callers document; nothing here
// keeps state.

#include "WinTypes.h"

#include <cstddef>

#define RWM2_OK 1
// RWM2OpenImp: the system is open already.
#define RWM2_ALREADY_OPEN 6
// The codes of loading the library (RWM2Open's failures before the library is called).
#define RWM2_LOAD_NO_LIBRARY 100      // the loader found no such library (system error 1157)
#define RWM2_LOAD_BAD_LIBRARY 113     // a file that is no loadable library (errors 11, 30, 31)
#define RWM2_LOAD_NO_MEMORY 8         // out of memory or handles (errors 4, 8, 14)
#define RWM2_LOAD_FAILED 9            // any other failure, a missing file or a wrong version
#define RWM2_LOAD_MISSING_ENTRY 101   // an entry point is missing

// The version of the calling code that RWM2OpenImp is given.
#define RWM2_CODE_VERSION 3000000
// The library's major file version.
#define RWM2_LIBRARY_MAJOR_VERSION 1

#define RWM2_MAX_CHANNELS 256
#define RWM2_NAME_LENGTH 32
#define RWM2_MAX_EVENT_BUSES 256

// Event kinds: MIDI to and from a device, and the requests a device sends to its mixer.
#define RWM2_EVENT_MIDI 10
#define RWM2_REQUEST_REPOSITION 11   // value 1: the new position
#define RWM2_REQUEST_LOOP 14         // value 1: start, value 2: end, flag: loop on
#define RWM2_REQUEST_PLAY 15
#define RWM2_REQUEST_STOP 16
#define RWM2_REQUEST_EVENT_INFO 101  // the device's event information changed

// Drive modes.
#define RWM2_MODE_STOPPED 0
#define RWM2_MODE_PLAYING 1
#define RWM2_MODE_JUMPED 2

// The kind word of a device whose panel program is found through the registry.
#define RWM2_DEVICE_KIND_REGISTERED_PANEL 8

// A note information's kind: the note has a name.
#define RWM2_NOTE_NAMED 2

typedef DWORD RWM2DeviceHandle; // 0 = none

#pragma pack(push, 4)

// Sample rate and the largest block a mixer will ask for.
struct RWM2AudioFormat
{
    DWORD dwSize;
    LONG lSampleRate;
    LONG lMaxBlockFrames;
};
static_assert(sizeof(RWM2AudioFormat) == 12);

struct RWM2OpenRecord
{
    DWORD dwSize;
    RWM2AudioFormat audio;
};
static_assert(sizeof(RWM2OpenRecord) == 16);

// One device as the library lists it.
struct RWM2DeviceInfo
{
    DWORD dwSize;
    char szName[RWM2_NAME_LENGTH];
    LONG lChannelCount;
    char aszChannelNames[RWM2_MAX_CHANNELS][RWM2_NAME_LENGTH];
    BYTE abReserved[32];
    // Bit n: channels 2n and 2n+1 form a stereo pair.
    DWORD adwPairMask[4];
    LONG lOutputEventCapacity;
    LONG lKind;
};
static_assert(sizeof(RWM2DeviceInfo) == 8288);
static_assert(offsetof(RWM2DeviceInfo, szName) == 4);
static_assert(offsetof(RWM2DeviceInfo, lChannelCount) == 36);
static_assert(offsetof(RWM2DeviceInfo, aszChannelNames) == 40);
static_assert(offsetof(RWM2DeviceInfo, adwPairMask) == 8264);
static_assert(offsetof(RWM2DeviceInfo, lOutputEventCapacity) == 8280);
static_assert(offsetof(RWM2DeviceInfo, lKind) == 8284);

// One event: MIDI for a device, or a request from one.
struct RWM2Event
{
    WORD wKind;
    WORD wReserved;
    union
    {
        struct
        {
            LONG lFrameOffset; // in the block
            LONG lReserved;
            WORD wBus;
            WORD wChannel;
            WORD wStatus;      // the status's kind (0x80 .. 0xE0); the channel is its own field
            WORD wData1;
            WORD wData2;
            WORD wReserved;
        } midi;
        struct
        {
            LONG lValue1;
            LONG lValue2;
            BYTE bFlag;
            BYTE abReserved[11];
        } request;
    };
};
static_assert(sizeof(RWM2Event) == 24);
static_assert(offsetof(RWM2Event, midi.lFrameOffset) == 4);
static_assert(offsetof(RWM2Event, midi.wBus) == 12);
static_assert(offsetof(RWM2Event, midi.wChannel) == 14);
static_assert(offsetof(RWM2Event, midi.wStatus) == 16);
static_assert(offsetof(RWM2Event, midi.wData1) == 18);
static_assert(offsetof(RWM2Event, midi.wData2) == 20);
static_assert(offsetof(RWM2Event, request.lValue2) == 8);
static_assert(offsetof(RWM2Event, request.bFlag) == 12);

// The events of a drive record.
struct RWM2EventBuffer
{
    DWORD dwSize;
    DWORD dwEventSize; // sizeof(RWM2Event)
    DWORD dwCount;
    DWORD dwCapacity;
    RWM2Event* pEvents;
};
static_assert(sizeof(RWM2EventBuffer) == 16 + sizeof(void*));

// What the mixer hands a device for one block.
struct RWM2DriveInput
{
    DWORD dwSize;
    RWM2EventBuffer events;
    // Bit c: the buffer of channel c is supplied.
    DWORD adwSuppliedMask[RWM2_MAX_CHANNELS / 32];
    float* apBuffers[RWM2_MAX_CHANNELS];
    LONG lPlayPosition;       // 15360 per quarter note
    LONG lFrames;
    LONG lMode;               // RWM2_MODE_*
    LONG lTempo;              // beats per minute x 1000
    LONG lSignatureNumerator;
    LONG lSignatureDenominator;
    LONG lLoopStart;          // 15360 per quarter note
    LONG lLoopEnd;
    LONG lLoopOn;             // 0 or 1
};
static_assert(sizeof(RWM2DriveInput) == (sizeof(void*) == 4 ? 1116 : 2144));
static_assert(offsetof(RWM2DriveInput, events) == 4);
static_assert(offsetof(RWM2DriveInput, adwSuppliedMask) == (sizeof(void*) == 4 ? 24 : 28));
static_assert(offsetof(RWM2DriveInput, apBuffers) == (sizeof(void*) == 4 ? 56 : 60));
static_assert(offsetof(RWM2DriveInput, lPlayPosition) == (sizeof(void*) == 4 ? 1080 : 2108));
static_assert(offsetof(RWM2DriveInput, lLoopOn) == (sizeof(void*) == 4 ? 1112 : 2140));

// What a device hands back for one block.
struct RWM2DriveOutput
{
    DWORD dwSize;
    RWM2EventBuffer events;
    // Bit c: the device rendered channel c.
    DWORD adwRenderedMask[RWM2_MAX_CHANNELS / 32];
};
static_assert(sizeof(RWM2DriveOutput) == (sizeof(void*) == 4 ? 56 : 60));
static_assert(offsetof(RWM2DriveOutput, adwRenderedMask) == (sizeof(void*) == 4 ? 24 : 28));

// The event buses a device uses.
struct RWM2EventInfo
{
    DWORD dwSize;
    DWORD adwUsedBusMask[RWM2_MAX_EVENT_BUSES / 32];
};
static_assert(sizeof(RWM2EventInfo) == 36);

// The channels an event bus uses.
struct RWM2EventBusInfo
{
    DWORD dwSize;
    DWORD adwUsedChannelMask[8];
    DWORD dwReserved;
};
static_assert(sizeof(RWM2EventBusInfo) == 40);

// One channel of an event bus: the controllers and notes it uses, and its name.
struct RWM2EventChannelInfo
{
    DWORD dwSize;
    DWORD adwControllerMask[4];
    DWORD adwNoteMask[4];
    char szName[RWM2_NAME_LENGTH];
};
static_assert(sizeof(RWM2EventChannelInfo) == 68);
static_assert(offsetof(RWM2EventChannelInfo, adwNoteMask) == 20);
static_assert(offsetof(RWM2EventChannelInfo, szName) == 36);

struct RWM2NoteInfo
{
    DWORD dwSize;
    BYTE bKind;   // RWM2_NOTE_NAMED: the note has a name
    BYTE bReserved;
    char szName[RWM2_NAME_LENGTH];
    BYTE abReserved[2];
};
static_assert(sizeof(RWM2NoteInfo) == 40);
static_assert(offsetof(RWM2NoteInfo, szName) == 6);

struct RWM2ControllerInfo
{
    DWORD dwSize;
    BYTE abData[40];
};
static_assert(sizeof(RWM2ControllerInfo) == 44);

// A channel of an event bus, passed by value.
struct RWM2EventTarget
{
    WORD wBus;
    WORD wChannel;
};
static_assert(sizeof(RWM2EventTarget) == 4);

#pragma pack(pop)

// The entry points.
typedef int (*RWM2OpenImpFn)(int codeVersion, RWM2OpenRecord* pOpen);
typedef int (*RWM2IsCloseOKImpFn)(BYTE* pbCloseOK);
typedef int (*RWM2CloseImpFn)();
typedef int (*RWM2GetDeviceCountImpFn)(int* pCount);
typedef int (*RWM2GetDeviceInfoImpFn)(int index, RWM2DeviceInfo* pInfo);
typedef int (*RWM2GetDeviceInfoByHandleImpFn)(RWM2DeviceHandle hDevice, RWM2DeviceInfo* pInfo);
typedef int (*RWM2OpenDeviceImpFn)(int index, RWM2DeviceHandle* phDevice);
typedef int (*RWM2IsCloseDeviceOKImpFn)(RWM2DeviceHandle hDevice, BYTE* pbCloseOK);
typedef int (*RWM2CloseDeviceImpFn)(RWM2DeviceHandle hDevice);
typedef int (*RWM2DriveAudioImpFn)(RWM2DeviceHandle hDevice, RWM2DriveInput* pInput, RWM2DriveOutput* pOutput);
typedef int (*RWM2IdleImpFn)();
typedef int (*RWM2LaunchPanelAppImpFn)(RWM2DeviceHandle hDevice);
typedef int (*RWM2IsPanelAppLaunchedImpFn)(RWM2DeviceHandle hDevice, BYTE* pbLaunched);
typedef int (*RWM2QuitPanelAppImpFn)(RWM2DeviceHandle hDevice);
typedef int (*RWM2SetAudioInfoImpFn)(RWM2AudioFormat* pFormat);
typedef int (*RWM2GetEventInfoImpFn)(RWM2DeviceHandle hDevice, RWM2EventInfo* pInfo);
typedef int (*RWM2GetEventBusInfoImpFn)(RWM2DeviceHandle hDevice, int bus, RWM2EventBusInfo* pInfo);
typedef int (*RWM2GetEventChannelInfoImpFn)(RWM2DeviceHandle hDevice, RWM2EventTarget target, RWM2EventChannelInfo* pInfo);
typedef int (*RWM2GetNoteInfoImpFn)(RWM2DeviceHandle hDevice, RWM2EventTarget target, int note, RWM2NoteInfo* pInfo);
typedef int (*RWM2GetControllerInfoImpFn)(RWM2DeviceHandle hDevice, RWM2EventTarget target, int controller,
                                          RWM2ControllerInfo* pInfo);

// The 20 entry points by name, for binding them (X(name) with the type name##Fn).
#define RWM2_ENTRY_POINTS(X)        \
    X(RWM2OpenImp)                  \
    X(RWM2IsCloseOKImp)             \
    X(RWM2CloseImp)                 \
    X(RWM2GetDeviceCountImp)        \
    X(RWM2GetDeviceInfoImp)         \
    X(RWM2GetDeviceInfoByHandleImp) \
    X(RWM2OpenDeviceImp)            \
    X(RWM2IsCloseDeviceOKImp)       \
    X(RWM2CloseDeviceImp)           \
    X(RWM2DriveAudioImp)            \
    X(RWM2IdleImp)                  \
    X(RWM2LaunchPanelAppImp)        \
    X(RWM2IsPanelAppLaunchedImp)    \
    X(RWM2QuitPanelAppImp)          \
    X(RWM2SetAudioInfoImp)          \
    X(RWM2GetEventInfoImp)          \
    X(RWM2GetEventBusInfoImp)       \
    X(RWM2GetEventChannelInfoImp)   \
    X(RWM2GetNoteInfoImp)           \
    X(RWM2GetControllerInfoImp)
