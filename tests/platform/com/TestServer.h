#pragma once

// The tiny in-process server built for the COM tests: one class, a counter.

#include "Unknwn.h"

struct ITestCounter : public IUnknown
{
    virtual HRESULT Increment() = 0;
    virtual HRESULT GetCount(LONG* pCount) = 0;

protected:
    ~ITestCounter() = default;
};
MORVANE_DEFINE_IID(ITestCounter, 0x5B0E9A61, 0x3C2D, 0x4E8F, 0x9A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71);

DEFINE_GUID(CLSID_TestCounter, 0x9E3F0C11, 0x5A2B, 0x4C7D, 0x8E, 0x19, 0x2B, 0x6A, 0x4F, 0x0D, 0x3C, 0x55);

#define TEST_COUNTER_PROGID u"Morvane.TestCounter"
