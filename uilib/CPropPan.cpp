/*
 * Shows a pan position as a percentage of the way from the centre to one side, and reads it back
 * by the last letter of the text. Each side is scaled by its own signed width, so the same
 * formulas serve left and right.
 */
#include "CPropPan.h"

#include "PropertySteps.h"

#include <cmath>
#include <cwctype>

namespace
{
// The whole part of a percentage plus one half; 0 when the side has no width.
int Percent(double dOffset, double dSide)
{
    if (dSide == 0.0)
        return 0;
    double p = dOffset / dSide * 100.0 + 0.5;
    // Written as a negated range test so that NaN fails as well; converting such a number to int
    // would be undefined.
    if (!(p > -1e9 && p < 1e9))
        return 0;
    return static_cast<int>(p);
}
}  // namespace

BOOL CPropPan::GetRange(CProperty** ppMin, CProperty** ppMax) const
{
    *ppMin = new CPropPan(m_dLeft, -100.0, 100.0);
    *ppMax = new CPropPan(m_dRight, -100.0, 100.0);
    return TRUE;
}

void CPropPan::GetVariant(COleVariant* pVar) const
{
    *pVar = m_dValue;
}

BOOL CPropPan::SetVariant(COleVariant* pVar)
{
    return SetR8Within(pVar, m_dLeft, m_dRight, &m_dValue);
}

BOOL CPropPan::IsValidChar(WCHAR ch) const
{
    switch (ch)
    {
    case u'-':
    case u'c': case u'C': case u'l': case u'L': case u'r': case u'R':
        return TRUE;
    default:
        return ch >= u'0' && ch <= u'9';
    }
}

void CPropPan::Format(CString* pText) const
{
    // For limits -1 and 1 the band is 0.0099, so 0.005 shows "C". Taking off 0.0001 keeps the
    // first small step, 0.01, outside the band, and it shows "1% R".
    double band = (m_dRight - m_dLeft) * 0.005 - 0.0001;
    if (m_dCentre - band < m_dValue && m_dValue < m_dCentre + band)
        *pText = u"C";
    else if (m_dValue > m_dCentre)
        pText->Format(u"%d%% R", Percent(m_dValue - m_dCentre, m_dRight - m_dCentre));
    else
        pText->Format(u"%d%% L", Percent(m_dValue - m_dCentre, m_dLeft - m_dCentre));
}

BOOL CPropPan::Parse(LPCWSTR pszText)
{
    if (pszText == nullptr)
        return FALSE;
    double n = 0.0;
    // Text without a leading number counts as 0: "R" alone gives the centre, and empty text the
    // left limit.
    if (swscanf(pszText, u"%lf", &n) != 1)
        n = 0.0;
    size_t length = std::char_traits<char16_t>::length(pszText);
    WCHAR last = length > 0 ? static_cast<WCHAR>(std::towlower(pszText[length - 1])) : 0;
    double v;
    switch (last)
    {
    case u'l': v = m_dCentre + (m_dLeft - m_dCentre) * n / 100.0; break;
    case u'c': v = m_dCentre; break;
    case u'r': v = m_dCentre + (m_dRight - m_dCentre) * n / 100.0; break;
    // On limits -1 and 1, a bare 64 gives about 0.008, which Format shows as "C".
    default: v = m_dLeft + (m_dRight - m_dLeft) * n / 127.0; break;
    }
    // "150 R" lands beyond the right limit and is refused, and the negated test refuses NaN too.
    if (!(v >= m_dLeft && v <= m_dRight))
        return FALSE;
    m_dValue = v;
    return TRUE;
}

void CPropPan::KeyStep(WCHAR key)
{
    double span = m_dRight - m_dLeft;
    StepDoubleValue(m_dValue, key, m_dLeft, m_dRight, span * 0.005, span * 0.05);
}
