/*
 * Helpers without shared state for text, arithmetic, memory and sorting, plus a clock that sets
 * its base once on first use. Abbreviation runs in passes: it classifies the characters, spends
 * the width on whole classes from the most kept downward, then copies the chosen characters in
 * their original order. The directory comparisons reduce the answer of a system comparison to its
 * sign, so callers can rely on -1, 0 or 1.
 */
#include "CommonHelpers.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace
{
// The classes of AbbreviateText, from most to least kept.
enum
{
    // The values serve both as indices into counts and as priorities compared with < and >, so
    // renumbering them changes which characters survive.
    kClassOther = 0,
    kClassVowel = 1,
    kClassConsonant = 2,
    kClassWordStart = 3,
    kClassDigit = 4
};

BOOL IsAsciiIn(WCHAR ch, const char* pszSet)
{
    // The limit of 128 keeps the narrowing cast from turning U+0141 into 'A' (0x41). NUL is
    // excluded because strchr would find the terminator of the set.
    return ch < 128 && ch != 0 && std::strchr(pszSet, static_cast<char>(ch)) != nullptr;
}

int Sign(LONG n)
{
    return n < 0 ? -1 : (n > 0 ? 1 : 0);
}
}  // namespace

void AbbreviateText(LPCWSTR pszText, int nLength, LPWSTR pDest, int nWidth, WCHAR chFill)
{
    if (!pszText || !pDest || nLength < 0 || nWidth <= 0)
        return;
    if (nWidth >= nLength)
    {
        // Filling comes first and the text goes over it, so chFill remains only past nLength.
        for (int i = 0; i < nWidth; ++i)
            pDest[i] = chFill;
        for (int i = 0; i < nLength; ++i)
            pDest[i] = pszText[i];
        return;
    }
    std::vector<int> classes(nLength);
    int counts[5] = {};
    for (int i = 0; i < nLength; ++i)
    {
        WCHAR ch = pszText[i];
        int nClass = kClassOther;
        // The order of the tests decides: in "2nd" the n follows a digit, so it is a consonant and
        // not a word start. Letters outside ASCII that do not start a word stay in the lowest
        // class.
        if (iswdigit(ch))
            nClass = kClassDigit;
        else if (IsCharAlpha(ch) && (i == 0 || !IsCharAlphaNumeric(pszText[i - 1])))
            nClass = kClassWordStart;
        else if (IsAsciiIn(ch, "BCDFGHJKLMNPQRSTVWXYZbcdfghjklmnpqrstvwxyz"))
            nClass = kClassConsonant;
        else if (IsAsciiIn(ch, "AEIOUaeiou"))
            nClass = kClassVowel;
        classes[i] = nClass;
        ++counts[nClass];
    }
    int nLeft = nWidth;
    int nCut = -1;
    // "Bass Drum 12" into 6: 2 digits leave 4, 2 word starts leave 2, and the 4 consonants no
    // longer fit, so nCut is the consonant class with 2 places left. The result is "BssD12". The
    // loop must reach a cut, because the counts add up to nLength, which exceeds nWidth here.
    for (int nClass = kClassDigit; nClass >= kClassOther; --nClass)
    {
        if (counts[nClass] <= nLeft)
        {
            nLeft -= counts[nClass];
        }
        else
        {
            nCut = nClass;
            break;
        }
    }
    int nOut = 0;
    for (int i = 0; i < nLength && nOut < nWidth; ++i)
    {
        int nClass = classes[i];
        BOOL bWrite = FALSE;
        if (nClass > nCut)
        {
            bWrite = TRUE;
        }
        else if (nClass == nCut && nLeft > 0)
        {
            bWrite = TRUE;
            --nLeft;
        }
        if (bWrite)
            pDest[nOut++] = (nClass == kClassWordStart) ? towupper(pszText[i]) : pszText[i];
    }
}

LONGLONG GetQpcMilliseconds()
{
    static std::once_flag s_once;
    static LONGLONG s_first = 0;
    static LONGLONG s_frequency = 1;
    static int s_shift = 0;
    std::call_once(s_once, [] {
        LARGE_INTEGER counter, frequency;
        QueryPerformanceCounter(&counter);
        QueryPerformanceFrequency(&frequency);
        s_first = counter.QuadPart;
        LONGLONG f = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
        // Taking the powers of two out of the frequency keeps the later product with 1000 smaller.
        // At 10,000,000 Hz the shift is 7 and the rest 78,125: one second gives 78,125 shifted
        // ticks, x 1000 / 78,125 = 1000.
        while ((f & 1) == 0)
        {
            f >>= 1;
            ++s_shift;
        }
        s_frequency = f;
    });
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (((now.QuadPart - s_first) >> s_shift) * 1000) / s_frequency;
}

int MulDivTrunc(int a, int b, int c)
{
    if (c == 0)
        return 0;
    return static_cast<int>(static_cast<long long>(a) * b / c);
}

void FillDwords(void* pDest, DWORD dwPattern, size_t cbBytes)
{
    if (!pDest)
        return;
    // Going byte by byte puts no alignment demand on pDest. Pattern 0x11223344 over 6 bytes stores
    // 44 33 22 11 44 33.
    BYTE pattern[4] = {static_cast<BYTE>(dwPattern), static_cast<BYTE>(dwPattern >> 8),
                       static_cast<BYTE>(dwPattern >> 16), static_cast<BYTE>(dwPattern >> 24)};
    BYTE* p = static_cast<BYTE*>(pDest);
    for (size_t i = 0; i < cbBytes; ++i)
        p[i] = pattern[i % 4];
}

int CompareFindDataByName(const WIN32_FIND_DATA* pA, const WIN32_FIND_DATA* pB)
{
    // Names that differ only in case compare as 0, so their relative order is left to the sort.
    int n = _wcsicmp(pA->cFileName, pB->cFileName);
    return n < 0 ? -1 : (n > 0 ? 1 : 0);
}

int CompareFindDataByWriteTime(const WIN32_FIND_DATA* pA, const WIN32_FIND_DATA* pB)
{
    return Sign(CompareFileTime(&pA->ftLastWriteTime, &pB->ftLastWriteTime));
}

int CompareFindDataByAccessTime(const WIN32_FIND_DATA* pA, const WIN32_FIND_DATA* pB)
{
    return Sign(CompareFileTime(&pA->ftLastAccessTime, &pB->ftLastAccessTime));
}

int CompareFindDataByCreationTime(const WIN32_FIND_DATA* pA, const WIN32_FIND_DATA* pB)
{
    return Sign(CompareFileTime(&pA->ftCreationTime, &pB->ftCreationTime));
}
