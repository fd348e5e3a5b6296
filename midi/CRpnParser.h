#pragma once

#include "Win32.h"

class CNivoEvent;

// CRpnParser: folds the controller sequences that select and set registered and
// non-registered parameters (99/98, 101/100, then 6/38/96/97) into RPN and NRPN events, one
// record per channel.
// Ownership: a value. Threads: [ui].
class CRpnParser
{
public:
    enum EResult
    {
        Swallowed = 0,
        Append = 1,
        Merge = 2,
    };

    CRpnParser() { Reset(); }

    // [ui] never blocks. Every channel back to no parameter selected.
    void Reset();

    // [ui] never blocks. The controller at lTime: Swallowed (nothing to add), Append (*pOut is
    // the event to append: the plain controller or an RPN/NRPN event) or Merge (the data entry
    // LSB went into *pPrevious, the list's last event; null when the list is empty).
    EResult ProcessController(LONG lTime, int nChannel, int nController, int nValue, CNivoEvent* pPrevious,
                              CNivoEvent* pOut);

private:
    struct Record
    {
        int nMode;          // 0 RPN, 1 NRPN, 2 none
        int nNumberMsb;
        int nNumberLsb;
        int nValueMsb;
        int nValueLsb;
    };
    static constexpr int kNone = 2;

    Record m_records[16];
};
