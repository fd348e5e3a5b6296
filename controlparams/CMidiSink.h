#pragma once

#include "Win32.h"

// CMidiSink: a receiver of the MIDI input source (CMidiSource). Registered as a sink it sees
// every short message first and may consume it; as a listener it sees a message only when no
// sink consumed it.
// Ownership: the receiver's own; the source borrows it while it is registered.
// Threads: OnShortMsg and OnSysEx run on the MIDI callback thread (or the ReWire panel device's
// thread for the virtual port): short, no window, no blocking; OnNotify and
// OnInputEnableChanged on the thread that sends them (the UI thread).
class CMidiSink
{
public:
    virtual ~CMidiSink() = default;
    // [midi] The packed message (status in bits 0-7, data in 8-15 and 16-23), its time stamp
    // and the input port number; nonzero = consumed (only a sink's answer counts).
    virtual int OnShortMsg(DWORD dwMessage, DWORD dwTime, int nPort) = 0;
    // [midi] A System Exclusive message; nonzero = consumed. The source never sends it.
    virtual int OnSysEx(DWORD cb, const BYTE* pBytes, int nPort) = 0;
    // [ui] A notice without arguments; the source never sends it.
    virtual void OnNotify() = 0;
    // [ui] The input-enable flag was set (either way); sent to every listener.
    virtual void OnInputEnableChanged() = 0;
};
