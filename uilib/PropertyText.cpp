/*
 * Converts between fixed-point integers and decimal text. Parsing reads the parts on both sides of
 * the dot as separate integers and joins them in units of the last digit; formatting splits such a
 * value again by the same power of ten.
 */
#include "PropertyText.h"

#include "CString.h"

#include <algorithm>
#include <string>

BOOL PropLeadingInteger(LPCWSTR pszText, LONGLONG* pnValue)
{
    *pnValue = 0;
    if (pszText == nullptr)
        return FALSE;
    const WCHAR* p = pszText;
    while (*p == u' ' || *p == u'\t')
        ++p;
    bool negative = false;
    if (*p == u'-' || *p == u'+')
        negative = *p++ == u'-';
    if (*p < u'0' || *p > u'9')
        return FALSE;
    LONGLONG value = 0;
    // Once the value reaches the limit, further digits are skipped without being added, so the
    // product stays below 10^11 and cannot overflow; the clamp below then trims it.
    for (; *p >= u'0' && *p <= u'9'; ++p)
        if (value < kPropTextIntSaturated)
            value = value * 10 + (*p - u'0');
    if (value > kPropTextIntSaturated)
        value = kPropTextIntSaturated;
    *pnValue = negative ? -value : value;
    return TRUE;
}

LONGLONG PropPowerOfTen(int n)
{
    LONGLONG p = 1;
    for (int i = 0; i < n && i < 18; ++i)
        p *= 10;
    return p;
}

void PropFormatDecimal(int nValue, int nDigits, CString* pText)
{
    LONGLONG scale = PropPowerOfTen(nDigits);
    LONGLONG whole = nValue / scale;
    LONGLONG fraction = nValue % scale;
    if (fraction < 0)
        fraction = -fraction;
    int width = nDigits > 0 ? nDigits : 0;
    // Between -1 and 0 the whole part is 0 and carries no sign, so the other branch writes the
    // minus itself: -5 with one digit gives whole 0, fraction 5, "-0.5".
    if (nValue >= 0 || whole != 0)
        pText->Format(u"%lld.%0*lld", whole, width, fraction);
    else
        pText->Format(u"-%d.%0*lld", 0, width, fraction);
}

BOOL PropParseDecimal(LPCWSTR pszText, int nDigits, LONGLONG* pnValue)
{
    *pnValue = 0;
    if (pszText == nullptr)
        return FALSE;
    std::u16string copy(pszText, std::min<size_t>(63, std::char_traits<char16_t>::length(pszText)));
    std::u16string wholeText = copy, fractionText;
    size_t dot = copy.find(u'.');
    if (dot != std::u16string::npos)
    {
        wholeText = copy.substr(0, dot);
        fractionText = copy.substr(dot + 1, nDigits > 0 ? static_cast<size_t>(nDigits) : 0);
    }
    LONGLONG lead = 0, fraction = 0;
    BOOL bWholeDigits = PropLeadingInteger(wholeText.c_str(), &lead);
    BOOL bFractionDigits = PropLeadingInteger(fractionText.c_str(), &fraction);
    // One side with digits is enough, so "5." and ".5" both parse.
    if (!bWholeDigits && !bFractionDigits)
        return FALSE;
    // With three digits, "5" becomes 5 * 100 = 500.
    if (nDigits > 0 && static_cast<int>(fractionText.size()) < nDigits)
        fraction *= PropPowerOfTen(nDigits - static_cast<int>(fractionText.size()));
    // 10^10 times 10^18 exceeds 64 bits, hence the wide product.
    __int128 whole = static_cast<__int128>(lead) * PropPowerOfTen(nDigits);
    // "-2.5" with one digit gives -20 - 5 = -25; for "-0.5" lead is a plain 0, so the sign is
    // taken from the text.
    __int128 value = (whole > 0 || (whole == 0 && copy[0] != u'-')) ? whole + fraction : whole - fraction;
    // Saturated far past any 32-bit limit, so that the 64-bit result stays meaningful.
    constexpr __int128 kLimit = static_cast<__int128>(1) << 62;
    *pnValue = static_cast<LONGLONG>(std::clamp(value, -kLimit, kLimit));
    return TRUE;
}
