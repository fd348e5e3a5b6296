#pragma once

#include "Win32.h"

// CNrpnContext: assembles Registered and Non-Registered Parameter Numbers from the controller
// messages that carry them (99/98 and 101/100 select a parameter, 6/38 set its data, 96/97
// step it) and hands every completed value to OnParamMsg. State is kept per input port (0 to
// kPorts - 1) and channel; controllers of a port beyond that are ignored.
// Ownership: a base of the remote-control router, the learner and the recorder.
// Threads: [midi] only, by the one object that owns it; no lock.
class CNrpnContext
{
public:
    static constexpr int kPorts = 64;

    enum ParamKind
    {
        kNone = 0,
        kNrpn = 1,
        kRpn = 2,
    };

    explicit CNrpnContext(BOOL bWaitForLsb = FALSE);
    virtual ~CNrpnContext() = default;

    // [midi] A completed value: number = LSB + MSB x 128, value = data LSB + data MSB x 128.
    virtual int OnParamMsg(int nKind, int nNumber, int nChannel, int nValue, int nPort) = 0;

    // [midi] Feeds one controller message (0xBn, controller, value). The result of OnParamMsg
    // when it completes a value, else the state's index.
    int HandleController(DWORD dwMessage, int nPort);

protected:
    // When FALSE a Data Entry MSB alone completes a value; else only the Data Entry LSB does.
    BOOL m_bWaitForLsb;

private:
    static constexpr int kSlots = kPorts * 16;
    DWORD m_mode[kSlots] = {};
    DWORD m_paramMsb[kSlots] = {};
    DWORD m_paramLsb[kSlots] = {};
    DWORD m_dataMsb[kSlots] = {};
    DWORD m_dataLsb[kSlots] = {};
    DWORD m_unused[kSlots] = {};
    DWORD m_changed[kSlots] = {};
};
