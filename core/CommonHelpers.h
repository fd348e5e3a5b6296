#pragma once

#include "Win32.h"

// Small helpers of the common library: abbreviation of names, a millisecond clock, integer
// arithmetic, memory filling and the ordering of directory records.
// Threads: [any] never blocks (GetQpcMilliseconds's first call sets up its base once).

// Fits nLength characters of pszText into nWidth characters of pDest (see the class rules in
// the .cpp): digits first, then word starts (upper-cased), consonants, vowels, the rest. When
// the text fits it is copied unchanged after the first nWidth characters are set to chFill.
// No NUL is written: callers give a cleared destination.
void AbbreviateText(LPCWSTR pszText, int nLength, LPWSTR pDest, int nWidth, WCHAR chFill);

// Milliseconds since the first call, from the performance counter.
LONGLONG GetQpcMilliseconds();

// a x b / c with a 64-bit product, truncated toward zero (no rounding). 0 for c 0.
int MulDivTrunc(int a, int b, int c);

// Stores the 32-bit pattern cbBytes / 4 times, then the first cbBytes % 4 bytes of it
// (little-endian).
void FillDwords(void* pDest, DWORD dwPattern, size_t cbBytes);

// -1, 0 or 1: by file name without regard to case, or by last-write, last-access or creation
// time.
int CompareFindDataByName(const WIN32_FIND_DATA* pA, const WIN32_FIND_DATA* pB);
int CompareFindDataByWriteTime(const WIN32_FIND_DATA* pA, const WIN32_FIND_DATA* pB);
int CompareFindDataByAccessTime(const WIN32_FIND_DATA* pA, const WIN32_FIND_DATA* pB);
int CompareFindDataByCreationTime(const WIN32_FIND_DATA* pA, const WIN32_FIND_DATA* pB);
