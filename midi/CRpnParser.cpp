#include "CRpnParser.h"

#include "CNivoEvent.h"

namespace
{
    // A data entry LSB joins the RPN/NRPN event of its MSB when it follows within this time.
    constexpr LONG kMergeTicks = 120;
}

void CRpnParser::Reset()
{
    for (Record& r : m_records)
        r = Record{kNone, 0, 0, 0, 0};
}

CRpnParser::EResult CRpnParser::ProcessController(LONG lTime, int nChannel, int nController, int nValue,
                                                  CNivoEvent* pPrevious, CNivoEvent* pOut)
{
    pOut->lKind = NIVO_CONTROLLER;
    pOut->SetDefaults();
    pOut->lTime = lTime;
    pOut->bChannel = static_cast<BYTE>(nChannel);
    pOut->controller.bNumber = static_cast<BYTE>(nController);
    pOut->controller.bValue = static_cast<BYTE>(nValue);
    if (nChannel < 0 || nChannel > 15)
        return Append;
    Record& r = m_records[nChannel];
    switch (nController)
    {
    case 99:    // NRPN number MSB
    case 101:   // RPN number MSB
        r = Record{nController == 99 ? 1 : 0, nValue, 0, 0, 0};
        return Swallowed;
    case 98:    // NRPN number LSB
    case 100:   // RPN number LSB
    {
        const int nMode = nController == 98 ? 1 : 0;
        if (r.nMode != nMode)
        {
            r.nMode = nMode;
            r.nNumberMsb = 0;
        }
        r.nNumberLsb = nValue;
        r.nValueMsb = r.nValueLsb = 0;
        return Swallowed;
    }
    default:
        break;
    }
    if (r.nMode == kNone)
        return Append;
    const LONG lKind = r.nMode == 0 ? NIVO_RPN : NIVO_NRPN;
    const int nNumber = r.nNumberLsb | (r.nNumberMsb << 7);
    switch (nController)
    {
    case 6:
        r.nValueLsb = 0;
        r.nValueMsb = nValue;
        break;
    case 38:
        r.nValueLsb = nValue;
        if (pPrevious && pPrevious->lKind == lKind && pPrevious->rpn.wNumber == nNumber &&
            pPrevious->rpn.wValue == r.nValueMsb * 128 && pPrevious->lTime >= lTime - kMergeTicks &&
            pPrevious->bChannel == nChannel)
        {
            pPrevious->rpn.wValue = static_cast<WORD>(r.nValueMsb * 128 | r.nValueLsb);
            return Merge;
        }
        break;
    case 96:
    case 97:
    {
        int v = r.nValueMsb * 128 + r.nValueLsb;
        if ((nController == 96 && v >= 16383) || (nController == 97 && v <= 0))
            return Swallowed;
        v += nController == 96 ? 1 : -1;
        r.nValueMsb = v >> 7;
        r.nValueLsb = v & 0x7F;
        break;
    }
    default:
        return Append;
    }
    pOut->lKind = lKind;
    pOut->SetDefaults();
    pOut->lTime = lTime;
    pOut->bChannel = static_cast<BYTE>(nChannel);
    pOut->rpn.wNumber = static_cast<WORD>(nNumber);
    pOut->rpn.wValue = static_cast<WORD>(r.nValueLsb | (r.nValueMsb << 7));
    return Append;
}
