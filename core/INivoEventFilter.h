#pragma once

// INivoEventFilter: the MIDI-effect plug-in interface of the plug-in standard. The host connects
// the plug-in to its host site, tells it of start, loop and stop, and passes it the events of
// each render window and the live input, from an input to an output queue.
// Threads: the host's [ui] (connection) and [audio] (events, notifications) threads.

#include "Com.h"

struct INivoEventQueue;
struct INivoDataQueue;

struct INivoEventFilter : public IUnknown
{
    // Slot 3. Takes one reference on the host site.
    virtual HRESULT Connect(IUnknown* pHost) = 0;
    // Slot 4.
    virtual HRESULT Disconnect() = 0;
    // Slots 5 to 7.
    virtual HRESULT OnStart(LONG lTick, INivoEventQueue* pQueue) = 0;
    virtual HRESULT OnLoop(LONG lFrom, LONG lTo, INivoEventQueue* pQueue) = 0;
    virtual HRESULT OnStop(LONG lTick, INivoEventQueue* pQueue) = 0;
    // Slot 8. The events of [first, last] ticks.
    virtual HRESULT OnEvents(LONG lFirst, LONG lLast, INivoEventQueue* pInput, INivoEventQueue* pOutput) = 0;
    // Slot 9. Live input.
    virtual HRESULT OnInput(INivoDataQueue* pInput, INivoDataQueue* pOutput) = 0;

protected:
    ~INivoEventFilter() = default;
};
MORVANE_DEFINE_IID(INivoEventFilter, 0x8D7FDE01, 0x1B1B, 0x11D2, 0xA8, 0xE0, 0x00, 0x00, 0xA0, 0x09, 0x0D, 0xAF);
