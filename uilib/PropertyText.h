#pragma once

// Text helpers of the property types: reading a leading integer the way _wtoi does (spaces,
// a sign, digits, the rest ignored) but wide, so that no text wraps into a small number.
// Threads: [any] never block.

#include "WinTypes.h"

// The magnitude a leading integer saturates at: far past every 32-bit value, so a saturated
// number is still refused by any 32-bit limit.
constexpr LONGLONG kPropTextIntSaturated = 10000000000LL;

// The leading integer of the text (leading spaces and tabs skipped, an optional sign, then
// digits), saturated at +-kPropTextIntSaturated. FALSE, with 0, when no digit follows.
BOOL PropLeadingInteger(LPCWSTR pszText, LONGLONG* pnValue);
// 10^n for n from 0 to 18; 1 for n <= 0.
LONGLONG PropPowerOfTen(int n);

class CString;

// A fixed-point number with nDigits decimal digits (the value in units of 10^-nDigits) as
// text: whole part, ".", the digits of the fraction ("%d.%0*d"); a negative value above -1
// keeps its sign ("-0.5"). With nDigits <= 0 the fraction is one "0" ("7.0").
void PropFormatDecimal(int nValue, int nDigits, CString* pText);
// Reads such a text: at most 63 characters; the part after "." is cut to nDigits characters
// and its leading integer counts in units of 10^-nDigits (a short fraction is scaled up: "5"
// is five tenths); the part before "." is the whole number; the fraction is subtracted when
// the whole part is negative or is 0 with a leading "-". FALSE for a text without any digit.
// The result is computed wide (saturated far outside 32 bits), never wrapped.
BOOL PropParseDecimal(LPCWSTR pszText, int nDigits, LONGLONG* pnValue);
