/*
 * Keeps a song time as fixed-point ticks and lets the time host do the musical conversions. Text
 * goes through the host to measure, beat and tick, then to whole ticks, and is shifted to 16.16
 * before the limits are checked. Values leave through RoundTicks, so a fraction left by stepping
 * stays in m_nValue but is not seen outside.
 */
#include "CPropMBT.h"

#include "PropertySteps.h"

#include <algorithm>
#include <climits>

CPropMBT::CPropMBT(ITimePropertyHostProvider* pProvider, const int* pnValue, const int* pnMin, const int* pnMax)
    : CPropNeedsTime(pProvider), m_nValue(ToFixed(*pnValue)), m_nMin(ToFixed(*pnMin)), m_nMax(ToFixed(*pnMax))
{
}

int CPropMBT::RoundTicks(LONGLONG nFixed)
{
    // Bit 15 is worth half a tick: 98304 (1.5 ticks) gives 1 + 1 = 2, and -98304 gives -2 + 1 =
    // -1, so halves go up for negative times too.
    LONGLONG ticks = (nFixed >> 16) + ((nFixed >> 15) & 1);
    // Only a 16.16 number built from outside 32 bits could leave it.
    return static_cast<int>(std::clamp<LONGLONG>(ticks, INT_MIN, INT_MAX));
}

void CPropMBT::GetVariant(COleVariant* pVar) const
{
    *pVar = static_cast<LONG>(RoundTicks(m_nValue));
}

BOOL CPropMBT::SetVariant(COleVariant* pVar)
{
    LONGLONG v = ToFixed(VariantAsI4(pVar));
    if (v < m_nMin || v > m_nMax)
        return FALSE;
    m_nValue = v;
    return TRUE;
}

void CPropMBT::Format(CString* pText) const
{
    ITimePropertyHost* pHost = GetHost();
    if (pHost == nullptr)
    {
        FormatRaw(pText);
        return;
    }
    WCHAR buffer[64] = {};
    pHost->FormatMbt(RoundTicks(m_nValue), buffer, TRUE);
    buffer[63] = 0;
    *pText = buffer;
}

void CPropMBT::FormatRaw(CString* pText) const
{
    pText->Format(u"%d", RoundTicks(m_nValue));
}

BOOL CPropMBT::Parse(LPCWSTR pszText)
{
    ITimePropertyHost* pHost = GetHost();
    if (pHost == nullptr || pszText == nullptr)
        return FALSE;
    int measure = 1, beat = 1, tick = 0, ticks = 0;
    if (FAILED(pHost->ParseMbt(pszText, &measure, &beat, &tick)))
        return FALSE;
    pHost->MbtToTicks(&ticks, measure, beat, tick);
    LONGLONG v = ToFixed(ticks);
    if (v < m_nMin || v > m_nMax)
        return FALSE;
    m_nValue = v;
    return TRUE;
}

void CPropMBT::KeyStep(WCHAR key)
{
    ITimePropertyHost* pHost = GetHost();
    if (pHost == nullptr)
        return;
    int t = RoundTicks(m_nValue);
    int beat = 0;
    switch (key)
    {
    case u'[':
        // The beat is looked up from the rounded tick, so this step drops any fraction in
        // m_nValue.
        pHost->GetPreviousBeat(&beat, t);
        m_nValue = std::max(ToFixed(beat), m_nMin);
        break;
    case u']':
        pHost->GetNextBeat(&beat, t);
        m_nValue = std::min(ToFixed(beat), m_nMax);
        break;
    case u'+':
    case u'-':
    {
        int tpq = pHost->GetTicksPerQuarter();
        // At 480 ticks per quarter the step is 131072, two stored ticks; at 1024 it is 61440, less
        // than one, which whole-tick storage could not hold. A count of zero or less is replaced
        // by 960, which avoids a division by zero.
        LONGLONG step = ToFixed(960) / (tpq > 0 ? tpq : 960);
        StepInt64Value(m_nValue, key, m_nMin, m_nMax, step, step);
        break;
    }
    default: break;
    }
}
