#pragma once

// INivoEventQueue2: the event queue with access to the buffer factory that owns the payload
// blocks of its system-exclusive and text records.

#include "INivoBufferFactory.h"
#include "INivoEventQueue.h"

struct INivoEventQueue2 : public INivoEventQueue
{
    // The queue's factory (AddRef'd, caller releases).
    virtual HRESULT GetBufferFactory(INivoBufferFactory** ppFactory) = 0;

protected:
    ~INivoEventQueue2() = default;
};
MORVANE_DEFINE_IID(INivoEventQueue2, 0xC51273A1, 0xF0EA, 0x11D2, 0xA8, 0xE0, 0x00, 0x00, 0xA0, 0x09, 0x0D, 0xAF);
