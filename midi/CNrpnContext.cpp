/*
 * Every valid port and channel pair has its own slot in the state arrays. Selecting a parameter
 * fills the slot's number and clears its data, the data controllers change the data, and
 * HandleController passes a completed value to OnParamMsg before it returns. Data that arrives
 * with no parameter selected is dropped.
 */
#include "CNrpnContext.h"

CNrpnContext::CNrpnContext(BOOL bWaitForLsb) : m_bWaitForLsb(bWaitForLsb)
{
    (void)m_unused;
}

int CNrpnContext::HandleController(DWORD dwMessage, int nPort)
{
    const int nChannel = static_cast<int>(dwMessage & 0x0F);
    if (nPort < 0 || nPort >= kPorts)
        return -1;
    const int i = nPort * 16 + nChannel;
    m_changed[i] = 0;
    const DWORD v = (dwMessage >> 16) & 0x7F;
    const DWORD dwController = (dwMessage >> 8) & 0x7F;
    auto select = [&](DWORD dwMode, bool bMsb) {
        if (bMsb)
        {
            m_mode[i] = dwMode;
            m_paramLsb[i] = 0;
            m_paramMsb[i] = v;
        }
        else
        {
            // An LSB keeps the MSB of the same kind, so 99 = 1 then 98 = 8 selects 1 x 128 + 8 =
            // 136; an MSB left by the other kind is cleared.
            if (m_mode[i] != dwMode)
            {
                m_mode[i] = dwMode;
                m_paramMsb[i] = 0;
            }
            m_paramLsb[i] = v;
        }
        m_dataMsb[i] = 0;
        m_dataLsb[i] = 0;
    };
    switch (dwController)
    {
    case 6:
        if (m_mode[i])
        {
            m_dataLsb[i] = 0;
            m_dataMsb[i] = v;
            if (!m_bWaitForLsb)
                m_changed[i] = 1;
        }
        break;
    case 38:
        if (m_mode[i])
        {
            m_dataLsb[i] = v;
            m_changed[i] = 1;
        }
        break;
    case 96:
    case 97:
        if (m_mode[i])
        {
            // Stepping the joined 14-bit value carries between the halves: MSB 0, LSB 127 plus one
            // becomes MSB 1, LSB 0. A step beyond 0 or 16383 reports nothing.
            DWORD e = m_dataLsb[i] + m_dataMsb[i] * 128;
            if (dwController == 96 ? e < 16383 : e > 0)
            {
                e = dwController == 96 ? e + 1 : e - 1;
                m_dataMsb[i] = e / 128;
                m_dataLsb[i] = e % 128;
                m_changed[i] = 1;
            }
        }
        break;
    case 98:
        select(kNrpn, false);
        break;
    case 99:
        select(kNrpn, true);
        break;
    case 100:
        select(kRpn, false);
        break;
    case 101:
        select(kRpn, true);
        break;
    default:
        break;
    }
    if (m_changed[i])
    {
        return OnParamMsg(static_cast<int>(m_mode[i]), static_cast<int>(m_paramLsb[i] + m_paramMsb[i] * 128), nChannel,
                          static_cast<int>(m_dataLsb[i] + m_dataMsb[i] * 128), nPort);
    }
    return i;
}
