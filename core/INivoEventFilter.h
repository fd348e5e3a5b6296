#pragma once

// INivoEventFilter: a MIDI-effect plug-in as the host drives it. The host connects it to its
// host site, tells it of transport starts, loop jumps and stops, and runs it in two passes:
// OnEvents turns the events of a render window (ticks firstTick..lastTick, both included) from
// the input queue into the output queue; OnInput does the same for live MIDI data records.
// Connect hands over one reference to the host site, which the plug-in keeps or releases.
// Threads: Connect, Disconnect [ui]; OnStart, OnLoop, OnStop, OnEvents [audio]; OnInput the MIDI
// input thread or the timer thread (input pulses). A plug-in serialises them itself.

#include "Com.h"

struct INivoEventQueue;
struct INivoDataQueue;

struct INivoEventFilter : public IUnknown
{
    virtual HRESULT Connect(IUnknown* pHost) = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT OnStart(LONG tick, INivoEventQueue* pQueue) = 0;
    virtual HRESULT OnLoop(LONG loopStart, LONG loopEnd, INivoEventQueue* pQueue) = 0;
    virtual HRESULT OnStop(LONG tick, INivoEventQueue* pQueue) = 0;
    virtual HRESULT OnEvents(LONG firstTick, LONG lastTick, INivoEventQueue* pIn, INivoEventQueue* pOut) = 0;
    virtual HRESULT OnInput(INivoDataQueue* pIn, INivoDataQueue* pOut) = 0;

protected:
    ~INivoEventFilter() = default;
};
MORVANE_DEFINE_IID(INivoEventFilter, 0x8D7FDE01, 0x1B1B, 0x11D2, 0xA8, 0xE0, 0x00, 0x00, 0xA0, 0x09, 0x0D, 0xAF);
