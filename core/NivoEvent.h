#pragma once

#include "Win32.h"

// Event kinds.
enum ENivoEventKind : LONG
{
    NIVO_NOTE = 0,
    NIVO_KEYAFTERTOUCH = 1,
    NIVO_CONTROLLER = 2,
    NIVO_PATCH = 3,
    NIVO_CHANAFTERTOUCH = 4,
    NIVO_WHEEL = 5,
    NIVO_RPN = 6,
    NIVO_NRPN = 7,
    NIVO_RAW = 8,
    NIVO_TEXT1 = 9,
    NIVO_TEXT2 = 10,
    NIVO_GROOVEPARAM = 0x7FFFFFFE,
    NIVO_AUTOMATION = 0x7FFFFFFF,
};

#pragma pack(push, 1)
// NivoEvent: the plain record of one MIDI event: time, port, channel, kind and the kind's data.
// The first 17 bytes are what event queues and MIDI-effect plug-ins exchange.
// The record is packed: kind, duration and the automation words are not aligned, so read
// them by value (never bind a reference or take their address).
struct NivoEvent
{
    LONG lTime;        // ticks (960 per quarter note)
    BYTE bPort;
    BYTE bChannel;     // 0..15
    LONG lKind;        // ENivoEventKind
    union
    {
        struct
        {
            BYTE bKey;
            BYTE bVelocity;
            BYTE bReleaseVelocity;
            DWORD dwDuration;
            BYTE bFlam;        // step flam flag
            BYTE bGate;        // step gate
            BYTE abExtra[2];   // carried and persisted, no meaning here
        } note;
        struct
        {
            BYTE bKey;
            BYTE bAmount;
        } keyAft;
        struct
        {
            BYTE bNumber;
            BYTE bValue;
        } controller;
        struct
        {
            BYTE bPatch;
            BYTE bSecond;      // carried, persisted and compared, no meaning here
            SHORT nBank;       // -1 = no bank
        } patch;
        struct
        {
            BYTE bAmount;
        } chanAft;
        struct
        {
            SHORT nValue;      // -8192..8191, 0 = centre
        } wheel;
        struct
        {
            WORD wNumber;
            WORD wValue;       // 0..16383
        } rpn;
        struct
        {
            // The payload block of kinds 8..10: a 32-bit handle of the process-wide block
            // table (0 = none), never a pointer; never persisted.
            DWORD dwHandle;
        } payload;
        struct
        {
            DWORD dwWord;      // kinds 11..16 and the groove parameter number
        } other;
        struct
        {
            LONG lParam;       // parameter handle, -1 = none
            FLOAT fValue;      // 0.0..1.0
        } automation;
        BYTE abData[11];
    };
};
#pragma pack(pop)
static_assert(sizeof(NivoEvent) == 21);
static_assert(offsetof(NivoEvent, lKind) == 6);
static_assert(offsetof(NivoEvent, note) == 10);
static_assert(offsetof(NivoEvent, note.dwDuration) == 13);
static_assert(offsetof(NivoEvent, note.bFlam) == 17);
static_assert(offsetof(NivoEvent, patch.nBank) == 12);
static_assert(offsetof(NivoEvent, payload.dwHandle) == 10);
static_assert(offsetof(NivoEvent, payload.dwHandle) + sizeof(DWORD) <= 17, "the payload handle lies in the queue record");
