/*
 * Keeps a level in decibels between two limits, the lower one doubling as silence: it reads as
 * gain 0 and as the text -INF. Fader positions become gains first, and gains become decibels
 * before they are stored.
 */
#include "CPropDBFine.h"

#include "FaderTaper.h"
#include "PropertySteps.h"

#include <cmath>

BOOL CPropDBFine::SetGain(double dGain)
{
    return GainToDbInRange(dGain, m_dMin, m_dMax, &m_dValue);
}

BOOL CPropDBFine::SetGainFromFader(double dPosition)
{
    return SetGain(FaderTaper(static_cast<float>(dPosition)));
}

double CPropDBFine::GetGain() const
{
    // Silence is stored as m_dMin itself, so exact equality finds it. Above it, -20 dB gives 10 to
    // the power -1, or 0.1.
    return m_dValue == m_dMin ? 0.0 : std::pow(10.0, m_dValue * 0.05);
}

BOOL CPropDBFine::GetRange(CProperty** ppMin, CProperty** ppMax) const
{
    *ppMin = new CPropDBFine(m_dMin, -144.0, 18.0);
    *ppMax = new CPropDBFine(m_dMax, -144.0, 18.0);
    return TRUE;
}

void CPropDBFine::GetVariant(COleVariant* pVar) const
{
    *pVar = m_dValue;
}

BOOL CPropDBFine::SetVariant(COleVariant* pVar)
{
    return SetR8Within(pVar, m_dMin, m_dMax, &m_dValue);
}

BOOL CPropDBFine::IsValidChar(WCHAR ch) const
{
    switch (ch)
    {
    case u'-': case u'.':
    case u'f': case u'F': case u'i': case u'I': case u'n': case u'N':
        return TRUE;
    default:
        return ch >= u'0' && ch <= u'9';
    }
}

void CPropDBFine::Format(CString* pText) const
{
    if (m_dValue == m_dMin)
        *pText = u"-INF";
    else
        pText->Format(u"%.1f", m_dValue);
}

BOOL CPropDBFine::Parse(LPCWSTR pszText)
{
    if (pszText == nullptr)
        return FALSE;
    if (CString(pszText).CompareNoCase(u"-INF") == 0)
    {
        m_dValue = m_dMin;
        return TRUE;
    }
    double v = 0.0;
    // Text that does not start with a number counts as 0 dB and must still pass the range test.
    if (swscanf(pszText, u"%lf", &v) != 1)
        v = 0.0;
    // The negated form also refuses NaN, which fails both comparisons.
    if (!(v >= m_dMin && v <= m_dMax))
        return FALSE;
    m_dValue = v;
    return TRUE;
}

void CPropDBFine::KeyStep(WCHAR key)
{
    StepDoubleValue(m_dValue, key, m_dMin, m_dMax, 1.0, 10.0);
}
