#pragma once

// IVUMeter: what a meter view holds to read one metered stream: peak, RMS and held-peak readings
// in dB with the client's own ballistics and hold, and the maximum levels since a reset.
// Readings of -1.0e30 stand for no signal.
// Threads: [ui] never blocks (busy locks give S_FALSE and the previous picture).

#include "CVUMeterLevel.h"
#include "MmReg.h"
#include "Unknwn.h"

// Mode bits of a client (and of a server: the OR of its clients').
#define VU_MODE_PEAK 1
#define VU_MODE_RMS 2
#define VU_MODE_HOLD 4

// The reading for no signal.
#define VU_NO_SIGNAL_DB (-1.0e30f)

struct IVUMeter : public IUnknown
{
    virtual HRESULT SetMode(int flags) = 0;
    virtual HRESULT GetMode(int* pFlags) = 0;
    virtual HRESULT SetChangeThreshold(float dB) = 0;
    virtual HRESULT GetChangeThreshold(float* pdB) = 0;
    virtual HRESULT SetHoldTime(int ms) = 0;
    virtual HRESULT SetFallTime(int msPerDb) = 0;
    virtual HRESULT SetPeakBallistics(unsigned riseMs, unsigned fallMs) = 0;
    virtual HRESULT SetRmsBallistics(unsigned riseMs, unsigned fallMs) = 0;
    virtual HRESULT GetFormat(WAVEFORMATEX* pFormat) = 0;
    virtual HRESULT GetLevels(int count, CVUMeterLevel* pOut) = 0;
    virtual HRESULT GetMaxLevels(int count, CVUMeterLevel* pOut) = 0;
    virtual HRESULT ResetLevels() = 0;
    virtual HRESULT ResetMaxLevels() = 0;

protected:
    ~IVUMeter() = default;
};
MORVANE_DEFINE_IID(IVUMeter, 0xAA37CD47, 0xE0AA, 0x4BA3, 0xA9, 0x92, 0x2D, 0xC5, 0x88, 0x86, 0x0D, 0xE0);
