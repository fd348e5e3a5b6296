/*
 * Converts text between UTF-16, UTF-8 and Windows-1252, and supplies string, character-class,
 * number-parsing and scanning calls over 16-bit units. The Unicode paths decode one code point at
 * a time and pass its encoded form on, either to a counting sink (the two calls with Windows
 * signatures) or to a growing string (the UTF-8 helpers). Case conversion, case-blind comparison
 * and the upper and lower tests rest on one pair of unit mappings, so a change there reaches them
 * all. Integer parsing for the number calls and the scanner shares one clamping routine;
 * floating-point text is narrowed and read in a fixed C locale.
 */
#include "TextApi.h"

#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace
{
    // Windows-1252 bytes 0x80..0x9F. The five bytes the code page leaves undefined map to the
    // control characters of the same value, both ways, as the system does.
    const char16_t kCp1252High[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };

    // Outside 0x80..0x9F the byte value is the code point; inside, the table decides, so 0x80
    // gives 0x20AC.
    char16_t AnsiToWide(unsigned char byte)
    {
        if (byte >= 0x80 && byte < 0xA0)
            return kCp1252High[byte - 0x80];
        return byte;
    }

    // The byte for a code point, or -1 when Windows-1252 has none.
    int WideToAnsi(char32_t cp)
    {
        // 0x80..0x9F is left out on purpose: those code points go through the table, where 0x81 is
        // found and 0x80 is not.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
            return static_cast<int>(cp);
        for (int i = 0; i < 32; ++i)
        {
            if (kCp1252High[i] == cp)
                return 0x80 + i;
        }
        return -1;
    }

    // The three identifiers share one code path, in line with GetACP, which reports Windows-1252.
    bool IsAnsiCodePage(UINT codePage)
    {
        return codePage == CP_ACP || codePage == CP_THREAD_ACP || codePage == CP_WINDOWS_1252;
    }

    // Decodes one UTF-8 sequence at text[i..length). Returns the code point, or -1 for a
    // malformed sequence (advance by one byte then).
    long DecodeUtf8(const unsigned char* text, size_t length, size_t& i)
    {
        // The caller must make sure that i < length. Each path moves i past at least the lead
        // byte, even on failure, so a loop over the text comes to an end.
        unsigned char lead = text[i];
        if (lead < 0x80)
        {
            ++i;
            return lead;
        }
        int extra;
        char32_t cp;
        char32_t minimum;
        // The lead byte fixes the number of continuation bytes and the smallest code point that
        // form may carry. For E2 82 AC the lead leaves 2, the next byte makes 0x82 and the last
        // makes 0x20AC.
        if ((lead & 0xE0) == 0xC0)
        {
            extra = 1;
            cp = lead & 0x1F;
            minimum = 0x80;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            extra = 2;
            cp = lead & 0x0F;
            minimum = 0x800;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            extra = 3;
            cp = lead & 0x07;
            minimum = 0x10000;
        }
        else
        {
            // A stray continuation byte (0x80..0xBF) or a lead of 0xF8 and above cannot start a
            // sequence.
            ++i;
            return -1;
        }
        size_t j = i + 1;
        for (int k = 0; k < extra; ++k, ++j)
        {
            // The length test comes first so that a sequence cut off at the end of the input is
            // not read past it.
            if (j >= length || (text[j] & 0xC0) != 0x80)
            {
                i = j;  // skip the lead and the continuation bytes seen so far
                return -1;
            }
            cp = (cp << 6) | (text[j] & 0x3F);
        }
        i = j;
        // Rejects overlong forms, values above the Unicode range and encoded surrogates. C0 AF
        // would decode to 0x2F, which is below the two-byte minimum of 0x80; i has already passed
        // both bytes, so the pair counts as one error.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return -1;
        return static_cast<long>(cp);
    }

    // Decodes one code point from UTF-16 at text[i..length). Lone surrogates give -1.
    long DecodeUtf16(const char16_t* text, size_t length, size_t& i)
    {
        char16_t unit = text[i++];
        if (unit >= 0xD800 && unit <= 0xDBFF)
        {
            // A high surrogate needs a low one right after it. If the next unit is something else,
            // it is left unread and gets decoded on its own in the next call.
            if (i < length && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
            {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                char32_t cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i] - 0xDC00);
                ++i;
                return static_cast<long>(cp);
            }
            return -1;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return -1;
        return unit;
    }

    // Appends the UTF-8 form of cp; returns the byte count.
    int EncodeUtf8(char32_t cp, char* out)
    {
        // out must have room for four bytes, and no terminator is written. The value is not
        // checked here; callers replace a failed decode before they call. As an example, 0x20AC
        // takes the three-byte branch and becomes E2 82 AC.
        if (cp < 0x80)
        {
            out[0] = static_cast<char>(cp);
            return 1;
        }
        if (cp < 0x800)
        {
            out[0] = static_cast<char>(0xC0 | (cp >> 6));
            out[1] = static_cast<char>(0x80 | (cp & 0x3F));
            return 2;
        }
        if (cp < 0x10000)
        {
            out[0] = static_cast<char>(0xE0 | (cp >> 12));
            out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out[2] = static_cast<char>(0x80 | (cp & 0x3F));
            return 3;
        }
        out[0] = static_cast<char>(0xF0 | (cp >> 18));
        out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (cp & 0x3F));
        return 4;
    }

    // Hands the UTF-16 units of a code point (a surrogate pair above the BMP) to put.
    template <typename TPut>
    void PutUtf16(long cp, TPut put)
    {
        // The reverse of the surrogate arithmetic in DecodeUtf16: 0x1F600 less 0x10000 is 0xF600,
        // which splits into 0x3D and 0x200 and so gives D83D DE00.
        if (cp >= 0x10000)
        {
            put(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            put(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
        else
        {
            put(static_cast<char16_t>(cp));
        }
    }

    // Writes units into an optional buffer of a fixed capacity and counts them all.
    template <typename T>
    class CSink
    {
    public:
        CSink(T* buffer, size_t capacity) : m_buffer(buffer), m_capacity(capacity) {}
        void Put(T value)
        {
            // Counting goes on after the buffer is full or when there is none, which lets one pass
            // both convert and measure the size needed.
            if (m_buffer && m_count < m_capacity)
                m_buffer[m_count] = value;
            ++m_count;
        }
        size_t Count() const { return m_count; }
        // The count the conversion call answers: 0 with ERROR_INVALID_PARAMETER past INT_MAX,
        // 0 with ERROR_INSUFFICIENT_BUFFER when a buffer was given and it is short.
        int Finish() const
        {
            if (m_count > static_cast<size_t>(INT_MAX))
            {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            if (m_buffer && m_count > m_capacity)
            {
                // The values that did fit stay in the buffer although the call answers 0.
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return 0;
            }
            return static_cast<int>(m_count);
        }

    private:
        T* m_buffer;
        size_t m_capacity;
        // May exceed m_capacity; that excess is how Finish recognises a short buffer.
        size_t m_count = 0;
    };

    // Counts units before the terminator, not code points: a surrogate pair counts as two. The
    // text must not be null.
    template <typename T>
    size_t Length(const T* text)
    {
        size_t n = 0;
        while (text[n])
            ++n;
        return n;
    }

    // The simple one-to-one case pairs of the scripts the program shows.
    char16_t Upper(char16_t c)
    {
        if (c < 0x80)
            return (c >= 'a' && c <= 'z') ? static_cast<char16_t>(c - 32) : c;
        // 0xF7 is the division sign, which sits among the small letters without being one; its
        // counterpart 0xD7 is skipped in Lower.
        if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
            return static_cast<char16_t>(c - 32);
        // These two have their capitals outside the Latin-1 range, so the offset of 32 does not
        // work for them.
        if (c == 0xFF)
            return 0x178;
        if (c == 0xB5)
            return 0x39C;
        if (c >= 0x100 && c <= 0x17F)
        {
            // Both map to plain ASCII capitals, and Lower does not lead back: 'I' becomes 'i', not
            // 0x131.
            if (c == 0x131)
                return 'I';
            if (c == 0x17F)
                return 'S';
            // In these two runs the capital is the odd value, so 0x13A becomes 0x139. In the rest
            // of the block the capital is the even one, and 0x101 becomes 0x100.
            if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
                return (c & 1) ? c : static_cast<char16_t>(c - 1);
            // These have no lower-to-upper step here, and the parity rule below would change 0x149
            // wrongly to 0x148.
            if (c == 0x130 || c == 0x138 || c == 0x149 || c == 0x178)
                return c;
            return (c & 1) ? static_cast<char16_t>(c - 1) : c;
        }
        if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
            return static_cast<char16_t>(c - 32);
        // Final sigma shares its capital with 0x3C3. The offset of 32 would give 0x3A2, which is
        // not an assigned character.
        if (c == 0x3C2)
            return 0x3A3;
        if (c >= 0x3AC && c <= 0x3AF)
        {
            // The accented capitals are not at one constant distance from the small letters, hence
            // the table.
            static const char16_t kTonos[4] = {0x386, 0x388, 0x389, 0x38A};
            return kTonos[c - 0x3AC];
        }
        if (c >= 0x430 && c <= 0x44F)
            return static_cast<char16_t>(c - 32);
        // The second Cyrillic row lies 80 away from its capitals, not 32: 0x451 becomes 0x401.
        if (c >= 0x450 && c <= 0x45F)
            return static_cast<char16_t>(c - 80);
        if (c >= 0xFF41 && c <= 0xFF5A)
            return static_cast<char16_t>(c - 32);
        return c;
    }

    // Maps one unit to one unit, so text keeps its length and can be changed in place. It is not
    // an exact inverse of Upper: 0xB5 goes up to 0x39C, which comes down to 0x3BC.
    char16_t Lower(char16_t c)
    {
        if (c < 0x80)
            return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + 32) : c;
        if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
            return static_cast<char16_t>(c + 32);
        if (c == 0x178)
            return 0xFF;
        if (c >= 0x100 && c <= 0x17F)
        {
            if (c == 0x130)
                return 'i';
            // The mirror of the parity rule in Upper: 0x139 becomes 0x13A in these runs, while
            // 0x100 becomes 0x101 in the rest of the block.
            if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
                return (c & 1) ? static_cast<char16_t>(c + 1) : c;
            if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F)
                return c;
            return (c & 1) ? c : static_cast<char16_t>(c + 1);
        }
        if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
            return static_cast<char16_t>(c + 32);
        if (c == 0x386)
            return 0x3AC;
        // 37 is the distance for these three alone: 0x388 becomes 0x3AD. 0x386 is 38 away and is
        // handled above.
        if (c >= 0x388 && c <= 0x38A)
            return static_cast<char16_t>(c + 37);
        if (c >= 0x410 && c <= 0x42F)
            return static_cast<char16_t>(c + 32);
        if (c >= 0x400 && c <= 0x40F)
            return static_cast<char16_t>(c + 80);
        if (c >= 0xFF21 && c <= 0xFF3A)
            return static_cast<char16_t>(c + 32);
        return c;
    }

    // Works by ranges of scripts rather than by a full Unicode table. The exceptions inside the
    // ranges are signs and punctuation, such as 0xD7, 0xF7 and the katakana middle dot 0x30FB.
    bool IsLetter(char16_t c)
    {
        if (c < 0x80)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (c == 0xAA || c == 0xB5 || c == 0xBA)
            return true;
        if (c >= 0xC0 && c <= 0x24F)
            return c != 0xD7 && c != 0xF7;
        if (c >= 0x370 && c <= 0x3FF)
            return c != 0x37E && c != 0x387 && c != 0x375;
        if (c >= 0x400 && c <= 0x481)
            return true;
        if (c >= 0x48A && c <= 0x52F)
            return true;
        if (c >= 0x3040 && c <= 0x30FF)
            return c != 0x30FB;
        if (c >= 0x4E00 && c <= 0x9FFF)
            return true;
        if (c >= 0xAC00 && c <= 0xD7A3)
            return true;
        // Catches letters outside the ranges above that have a case pair, such as the fullwidth
        // ones from 0xFF21 and 0xFF41.
        return Upper(c) != c || Lower(c) != c;
    }

    // ASCII digits only; digits of other scripts and fullwidth digits give false.
    bool IsDigit(char16_t c)
    {
        return c >= '0' && c <= '9';
    }

    // Orders by the numeric value of the units, after Lower when fold is set, and returns the
    // difference at the first mismatch. "abc" against "ABD" with fold gives 'c' - 'd' = -1. A
    // count of SIZE_MAX means up to the terminator.
    int Compare(const char16_t* a, const char16_t* b, size_t count, bool fold)
    {
        for (size_t i = 0; i < count; ++i)
        {
            char16_t ca = fold ? Lower(a[i]) : a[i];
            char16_t cb = fold ? Lower(b[i]) : b[i];
            if (ca != cb)
                return static_cast<int>(ca) - static_cast<int>(cb);
            // The units are equal at this point, so a zero means both strings end here. Without
            // this test a large count would read past them.
            if (!ca)
                return 0;
        }
        return 0;
    }

    // Built once on first use and kept for the life of the process. It fixes the decimal point as
    // '.', whatever locale the program has set.
    locale_t CLocale()
    {
        static locale_t s_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        return s_locale;
    }

    // Parses an integer the way the C runtime does; returns the value clamped to
    // [minimum, maximum] and the end of the digits (text when nothing was read).
    long long ParseInteger(const WCHAR* text, const WCHAR** end, int base, long long minimum,
                           unsigned long long maximum, bool isUnsigned, bool* overflow)
    {
        const WCHAR* p = text;
        *overflow = false;
        while (iswspace(*p))
            ++p;
        bool negative = false;
        if (*p == '+' || *p == '-')
        {
            negative = *p == '-';
            ++p;
        }
        // The prefix counts only if a hex digit follows it. In "0xg" the "0" alone is parsed and
        // the end is left at the 'x'.
        if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
            iswxdigit(p[2]))
        {
            p += 2;
            base = 16;
        }
        else if (base == 0)
        {
            base = (p[0] == '0') ? 8 : 10;
        }
        // A base outside 2..36 reads nothing and reports the start of the text as its end, just
        // like text without digits.
        if (base < 2 || base > 36)
        {
            if (end)
                *end = text;
            return 0;
        }
        unsigned long long value = 0;
        const WCHAR* digits = p;
        for (;; ++p)
        {
            int d;
            if (*p >= '0' && *p <= '9')
                d = *p - '0';
            else if (*p >= 'a' && *p <= 'z')
                d = *p - 'a' + 10;
            else if (*p >= 'A' && *p <= 'Z')
                d = *p - 'A' + 10;
            else
                break;
            if (d >= base)
                break;
            // Tests before multiplying, so value itself cannot wrap. After an overflow the loop
            // still consumes the remaining digits, which puts the end behind the whole number.
            if (value > (ULLONG_MAX - static_cast<unsigned>(d)) / static_cast<unsigned>(base))
                *overflow = true;
            else
                value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        }
        // With no digits the end goes back to the very start, before any blanks and sign that were
        // skipped. Callers detect "nothing read" by this.
        if (end)
            *end = (p == digits) ? text : p;
        if (p == digits)
            return 0;
        if (isUnsigned)
        {
            if (*overflow || value > maximum)
            {
                *overflow = true;
                return static_cast<long long>(maximum);
            }
            // A minus sign negates modulo maximum + 1: with a maximum of 0xFFFFFFFF, "-1" gives
            // 0xFFFFFFFF and "-0" gives 0. This relies on maximum having all its low bits set.
            unsigned long long result = negative ? (maximum - value + 1) & maximum : value;
            return static_cast<long long>(result);
        }
        if (negative)
        {
            // Adding 1 before negating avoids a signed overflow, since the negative of the
            // smallest value does not fit its own type. For INT32_MIN the magnitude is 2147483648.
            unsigned long long magnitude = static_cast<unsigned long long>(-(minimum + 1)) + 1;
            if (*overflow || value > magnitude)
            {
                *overflow = true;
                return minimum;
            }
            // The smallest value is returned as it is, because its magnitude cannot be held as a
            // positive long long when minimum is INT64_MIN.
            return value == magnitude ? minimum : -static_cast<long long>(value);
        }
        if (*overflow || value > maximum)
        {
            *overflow = true;
            return static_cast<long long>(maximum);
        }
        return static_cast<long long>(value);
    }
}

UINT GetACP()
{
    return CP_WINDOWS_1252;
}

// A cchWideChar of 0 asks for the size needed and writes nothing. With cbMultiByte of -1 the
// terminator is converted and counted, so "AB" answers 3; with an explicit length no terminator is
// added.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte,
                        LPWSTR wideChar, int cchWideChar)
{
    // The lengths are checked before any conversion; below zero, -1 is the one value accepted, and
    // just for the source. Converting a buffer onto itself is refused because output would
    // overwrite input not yet read.
    if (!multiByte || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !wideChar) ||
        (wideChar && cchWideChar > 0 && static_cast<const void*>(wideChar) == static_cast<const void*>(multiByte)))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto* src = reinterpret_cast<const unsigned char*>(multiByte);
    size_t length = cbMultiByte == -1 ? Length(multiByte) + 1 : static_cast<size_t>(cbMultiByte);
    size_t capacity = static_cast<size_t>(cchWideChar);
    // A capacity of 0 drops the buffer, so Finish returns the count instead of reporting a short
    // buffer.
    CSink<char16_t> out(cchWideChar > 0 ? wideChar : nullptr, capacity);

    if (IsAnsiCodePage(codePage))
    {
        for (size_t i = 0; i < length; ++i)
            out.Put(AnsiToWide(src[i]));
    }
    else if (codePage == CP_UTF8)
    {
        for (size_t i = 0; i < length;)
        {
            long cp = DecodeUtf8(src, length, i);
            if (cp < 0)
            {
                // Strict mode stops at the first malformed sequence; units converted before it are
                // already in the buffer. Without the flag each malformed sequence becomes one
                // U+FFFD.
                if (flags & MB_ERR_INVALID_CHARS)
                {
                    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                    return 0;
                }
                cp = 0xFFFD;
            }
            PutUtf16(cp, [&](char16_t unit) { out.Put(unit); });
        }
    }
    else
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return out.Finish();
}

// Follows the same size query and -1 length rules as MultiByteToWideChar, but decodes UTF-16 first
// so that a surrogate pair is handled as one character.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int cchWideChar,
                        LPSTR multiByte, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar)
{
    if (!wideChar || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !multiByte) ||
        (multiByte && cbMultiByte > 0 && static_cast<const void*>(wideChar) == static_cast<const void*>(multiByte)))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t length = cchWideChar == -1 ? Length(wideChar) + 1 : static_cast<size_t>(cchWideChar);
    size_t capacity = static_cast<size_t>(cbMultiByte);
    CSink<char> out(cbMultiByte > 0 ? multiByte : nullptr, capacity);

    if (IsAnsiCodePage(codePage))
    {
        char defaultChar = lpDefaultChar ? *lpDefaultChar : '?';
        bool usedDefault = false;
        for (size_t i = 0; i < length;)
        {
            long cp = DecodeUtf16(wideChar, length, i);
            // A lone surrogate and a character the code page lacks are treated alike. A valid pair
            // above the BMP yields a single default character, not two.
            int byte = cp < 0 ? -1 : WideToAnsi(static_cast<char32_t>(cp));
            if (byte < 0)
            {
                usedDefault = true;
                out.Put(defaultChar);
            }
            else
            {
                out.Put(static_cast<char>(byte));
            }
        }
        // Written before Finish, so the caller gets the flag even if the buffer turns out too
        // short.
        if (lpUsedDefaultChar)
            *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    }
    else if (codePage == CP_UTF8)
    {
        // UTF-8 can represent each valid code point, so a default character has no meaning here
        // and both arguments must be null.
        if (lpDefaultChar || lpUsedDefaultChar)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        for (size_t i = 0; i < length;)
        {
            long cp = DecodeUtf16(wideChar, length, i);
            if (cp < 0)
            {
                if (flags & WC_ERR_INVALID_CHARS)
                {
                    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                    return 0;
                }
                cp = 0xFFFD;
            }
            // Four bytes is the longest form EncodeUtf8 writes. They go to the sink singly, so a
            // short buffer may end in the middle of a character, with the call answering 0.
            char bytes[4];
            int n = EncodeUtf8(static_cast<char32_t>(cp), bytes);
            for (int k = 0; k < n; ++k)
                out.Put(bytes[k]);
        }
    }
    else
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return out.Finish();
}

// Takes an explicit length, so zero units inside the text are kept. Lone surrogates become U+FFFD,
// which is three bytes; null text gives an empty string.
std::string ToUtf8(const WCHAR* text, size_t length)
{
    std::string result;
    if (!text)
        return result;
    // A lower bound: each unit yields at least one byte, and text beyond ASCII makes the string
    // grow further.
    result.reserve(length);
    for (size_t i = 0; i < length;)
    {
        long cp = DecodeUtf16(text, length, i);
        char bytes[4];
        int n = EncodeUtf8(static_cast<char32_t>(cp < 0 ? 0xFFFD : cp), bytes);
        result.append(bytes, static_cast<size_t>(n));
    }
    return result;
}

std::string ToUtf8(const WCHAR* text)
{
    return text ? ToUtf8(text, Length(text)) : std::string();
}

std::string ToUtf8(const std::u16string& text)
{
    return ToUtf8(text.data(), text.size());
}

// Malformed input does not fail; each bad sequence becomes U+FFFD. Embedded zero bytes are kept,
// because the size of the string sets the end.
std::u16string FromUtf8(const std::string& text)
{
    std::u16string result;
    // Enough for the whole result: UTF-16 needs no more units than UTF-8 needs bytes, as four
    // bytes give two units and the shorter forms give one.
    result.reserve(text.size());
    const auto* src = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();)
    {
        long cp = DecodeUtf8(src, text.size(), i);
        if (cp < 0)
            cp = 0xFFFD;
        PutUtf16(cp, [&](char16_t unit) { result.push_back(unit); });
    }
    return result;
}

// Stops at the first zero byte, unlike the overload for std::string; null gives an empty string.
std::u16string FromUtf8(const char* text)
{
    return text ? FromUtf8(std::string(text)) : std::u16string();
}

// Converts as Windows-1252, one byte to one unit, so no byte can fail. A null dest just counts and
// ignores count.
size_t mbstowcs(WCHAR* dest, const char* src, size_t count)
{
    if (!src)
        return static_cast<size_t>(-1);
    size_t n = 0;
    for (; src[n]; ++n)
    {
        if (dest)
        {
            // A return value equal to count means the buffer is full and no terminator was
            // written.
            if (n >= count)
                return count;
            dest[n] = AnsiToWide(static_cast<unsigned char>(src[n]));
        }
    }
    if (dest && n < count)
        dest[n] = 0;
    return n;
}

// The opposite of mbstowcs, with the same count and terminator rules. Unlike WideCharToMultiByte
// it has no default character: text that Windows-1252 cannot hold makes it return -1.
size_t wcstombs(char* dest, const WCHAR* src, size_t count)
{
    if (!src)
        return static_cast<size_t>(-1);
    size_t length = Length(src);
    size_t n = 0;
    for (size_t i = 0; i < length;)
    {
        long cp = DecodeUtf16(src, length, i);
        int byte = cp < 0 ? -1 : WideToAnsi(static_cast<char32_t>(cp));
        if (byte < 0)
            return static_cast<size_t>(-1);
        if (dest)
        {
            if (n >= count)
                return count;
            dest[n] = static_cast<char>(byte);
        }
        ++n;
    }
    if (dest && n < count)
        dest[n] = 0;
    return n;
}

int lstrlen(LPCWSTR text)
{
    return text ? static_cast<int>(Length(text)) : 0;
}

// A null source is copied as an empty string. memmove allows the two buffers to overlap; dest must
// have room for the text and its terminator.
LPWSTR lstrcpy(LPWSTR dest, LPCWSTR src)
{
    if (!dest)
        return nullptr;
    if (!src)
        src = u"";
    std::memmove(dest, src, (Length(src) + 1) * sizeof(WCHAR));
    return dest;
}

// maxLength includes the terminator: with 4, "abcdef" becomes "abc". At 0 or below dest is left
// untouched.
LPWSTR lstrcpyn(LPWSTR dest, LPCWSTR src, int maxLength)
{
    if (!dest || maxLength <= 0)
        return dest;
    if (!src)
        src = u"";
    int i = 0;
    for (; i < maxLength - 1 && src[i]; ++i)
        dest[i] = src[i];
    dest[i] = 0;
    return dest;
}

LPWSTR lstrcat(LPWSTR dest, LPCWSTR src)
{
    if (!dest)
        return nullptr;
    if (src)
        lstrcpy(dest + Length(dest), src);
    return dest;
}

// Null counts as the empty string, and the unit difference from Compare is reduced to -1, 0 or 1.
int lstrcmpi(LPCWSTR a, LPCWSTR b)
{
    if (!a)
        a = u"";
    if (!b)
        b = u"";
    int diff = Compare(a, b, SIZE_MAX, true);
    return diff < 0 ? -1 : diff > 0 ? 1 : 0;
}

// Case matters just as a tie-break: "b" sorts after "A" by letter, while "apple" and "Apple" tie
// at first and are then ordered by the case of the first unit that differs.
int lstrcmp(LPCWSTR a, LPCWSTR b)
{
    if (!a)
        a = u"";
    if (!b)
        b = u"";
    int folded = lstrcmpi(a, b);
    if (folded != 0)
        return folded;
    // Equal folded strings have the same length, since Lower maps unit to unit, so testing the end
    // of a is enough.
    for (size_t i = 0; a[i]; ++i)
    {
        if (a[i] != b[i])
            return iswlower(a[i]) ? -1 : 1;  // lower case sorts first
    }
    return 0;
}

// Takes either a string, changed in place, or a single character passed in the low 16 bits of the
// pointer. A value below 0x10000 counts as a character and comes back converted in the same form;
// null therefore returns null.
LPWSTR CharUpper(LPWSTR text)
{
    auto value = reinterpret_cast<uintptr_t>(text);
    if ((value >> 16) == 0)
        return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(Upper(static_cast<char16_t>(value))));
    for (WCHAR* p = text; *p; ++p)
        *p = Upper(*p);
    return text;
}

// Uses the same test as CharUpper to tell a character from a string.
LPWSTR CharLower(LPWSTR text)
{
    auto value = reinterpret_cast<uintptr_t>(text);
    if ((value >> 16) == 0)
        return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(Lower(static_cast<char16_t>(value))));
    for (WCHAR* p = text; *p; ++p)
        *p = Lower(*p);
    return text;
}

// Converts exactly length units and does not stop at a terminator, so zeros inside the buffer are
// passed over unchanged.
DWORD CharUpperBuff(LPWSTR text, DWORD length)
{
    if (!text)
        return 0;
    for (DWORD i = 0; i < length; ++i)
        text[i] = Upper(text[i]);
    return length;
}

DWORD CharLowerBuff(LPWSTR text, DWORD length)
{
    if (!text)
        return 0;
    for (DWORD i = 0; i < length; ++i)
        text[i] = Lower(text[i]);
    return length;
}

// Steps by one unit, not by surrogate pair, and stays put on the terminator, so repeated calls
// cannot leave the string.
LPWSTR CharNext(LPCWSTR text)
{
    if (!text)
        return nullptr;
    return const_cast<LPWSTR>(*text ? text + 1 : text);
}

// Steps back one unit but not beyond start.
LPWSTR CharPrev(LPCWSTR start, LPCWSTR current)
{
    if (!start || !current)
        return const_cast<LPWSTR>(current);
    return const_cast<LPWSTR>(current > start ? current - 1 : start);
}

BOOL IsCharAlphaNumeric(WCHAR ch)
{
    return (IsLetter(ch) || IsDigit(ch)) ? TRUE : FALSE;
}

BOOL IsCharAlpha(WCHAR ch)
{
    return IsLetter(ch) ? TRUE : FALSE;
}

// A character is upper case if Lower changes it, so letters without a case pair are neither upper
// nor lower.
BOOL IsCharUpper(WCHAR ch)
{
    return Lower(ch) != ch ? TRUE : FALSE;
}

BOOL IsCharLower(WCHAR ch)
{
    return Upper(ch) != ch ? TRUE : FALSE;
}

WCHAR TextApiDetail::ToUpper(WCHAR ch)
{
    return Upper(ch);
}

WCHAR TextApiDetail::ToLower(WCHAR ch)
{
    return Lower(ch);
}

int TextApiDetail::IsDigit(WCHAR ch)
{
    // The "::" is needed: a plain IsDigit would find this function itself and recurse without end.
    return ::IsDigit(ch);
}

int TextApiDetail::IsSpace(WCHAR ch)
{
    // 0x09..0x0D covers tab, line feed, vertical tab, form feed and carriage return; the
    // non-breaking space 0xA0 counts as a space too.
    return (ch == ' ' || (ch >= 0x09 && ch <= 0x0D) || ch == 0x85 || ch == 0xA0 || ch == 0x1680 ||
            (ch >= 0x2000 && ch <= 0x200A) || ch == 0x2028 || ch == 0x2029 || ch == 0x202F ||
            ch == 0x205F || ch == 0x3000);
}

int TextApiDetail::IsAlpha(WCHAR ch)
{
    return IsLetter(ch);
}

int TextApiDetail::IsAlnum(WCHAR ch)
{
    return IsLetter(ch) || IsDigit(ch);
}

int TextApiDetail::IsUpper(WCHAR ch)
{
    return Lower(ch) != ch;
}

int TextApiDetail::IsLower(WCHAR ch)
{
    return Upper(ch) != ch;
}

int TextApiDetail::IsXDigit(WCHAR ch)
{
    return IsDigit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

int TextApiDetail::IsPunct(WCHAR ch)
{
    // Printable ASCII that is neither letter, digit nor space, so symbols such as '+' and '$'
    // count as well.
    if (ch < 0x80)
        return ch > 0x20 && ch < 0x7F && !IsDigit(ch) && !IsLetter(ch);
    // 0xAA, 0xB5 and 0xBA are left out because IsLetter claims them.
    return (ch >= 0xA1 && ch <= 0xBF && ch != 0xAA && ch != 0xB5 && ch != 0xBA) || ch == 0xD7 ||
           ch == 0xF7 || (ch >= 0x2010 && ch <= 0x2027) || (ch >= 0x2030 && ch <= 0x205E);
}

size_t wcslen(const WCHAR* text)
{
    return Length(text);
}

size_t wcsnlen(const WCHAR* text, size_t max)
{
    size_t n = 0;
    while (n < max && text[n])
        ++n;
    return n;
}

// Length is taken before anything moves and memmove copies the terminator too, so overlapping
// buffers work.
WCHAR* wcscpy(WCHAR* dest, const WCHAR* src)
{
    std::memmove(dest, src, (Length(src) + 1) * sizeof(WCHAR));
    return dest;
}

// Fills the rest of count with zeros. If src has count units or more, dest gets no terminator:
// "abcd" with 3 writes just "abc".
WCHAR* wcsncpy(WCHAR* dest, const WCHAR* src, size_t count)
{
    size_t i = 0;
    for (; i < count && src[i]; ++i)
        dest[i] = src[i];
    for (; i < count; ++i)
        dest[i] = 0;
    return dest;
}

WCHAR* wcscat(WCHAR* dest, const WCHAR* src)
{
    wcscpy(dest + Length(dest), src);
    return dest;
}

// Adds a terminator in each case, so dest needs room for its own text, up to count more units and
// one for the zero.
WCHAR* wcsncat(WCHAR* dest, const WCHAR* src, size_t count)
{
    WCHAR* p = dest + Length(dest);
    size_t i = 0;
    for (; i < count && src[i]; ++i)
        p[i] = src[i];
    p[i] = 0;
    return dest;
}

int wcscmp(const WCHAR* a, const WCHAR* b)
{
    return Compare(a, b, SIZE_MAX, false);
}

int wcsncmp(const WCHAR* a, const WCHAR* b, size_t count)
{
    return Compare(a, b, count, false);
}

int _wcsicmp(const WCHAR* a, const WCHAR* b)
{
    return Compare(a, b, SIZE_MAX, true);
}

int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count)
{
    return Compare(a, b, count, true);
}

const WCHAR* wcschr(const WCHAR* text, WCHAR ch)
{
    for (;; ++text)
    {
        // Tested before the end of the string, so searching for 0 finds the terminator rather than
        // returning null.
        if (*text == ch)
            return text;
        if (!*text)
            return nullptr;
    }
}

WCHAR* wcschr(WCHAR* text, WCHAR ch)
{
    // The cast to const selects the other overload; without it this function would call itself.
    return const_cast<WCHAR*>(wcschr(static_cast<const WCHAR*>(text), ch));
}

const WCHAR* wcsrchr(const WCHAR* text, WCHAR ch)
{
    const WCHAR* found = nullptr;
    for (;; ++text)
    {
        // Runs before the end test, so here too a search for 0 returns the terminator.
        if (*text == ch)
            found = text;
        if (!*text)
            return found;
    }
}

WCHAR* wcsrchr(WCHAR* text, WCHAR ch)
{
    return const_cast<WCHAR*>(wcsrchr(static_cast<const WCHAR*>(text), ch));
}

const WCHAR* wcsstr(const WCHAR* text, const WCHAR* find)
{
    size_t n = Length(find);
    if (n == 0)
        return text;
    for (; *text; ++text)
    {
        // The first-unit test saves a call at most positions. Compare stops with a mismatch at the
        // end of text, so a find longer than the remainder is not read past it.
        if (*text == *find && Compare(text, find, n, false) == 0)
            return text;
    }
    return nullptr;
}

WCHAR* wcsstr(WCHAR* text, const WCHAR* find)
{
    return const_cast<WCHAR*>(wcsstr(static_cast<const WCHAR*>(text), find));
}

WCHAR* _wcslwr(WCHAR* text)
{
    if (text)
        CharLowerBuff(text, static_cast<DWORD>(Length(text)));
    return text;
}

WCHAR* _wcsupr(WCHAR* text)
{
    if (text)
        CharUpperBuff(text, static_cast<DWORD>(Length(text)));
    return text;
}

// The copy comes from malloc, so the caller owns it and releases it with free. Returns null for
// null text or when memory runs out.
WCHAR* _wcsdup(const WCHAR* text)
{
    if (!text)
        return nullptr;
    size_t bytes = (Length(text) + 1) * sizeof(WCHAR);
    auto* copy = static_cast<WCHAR*>(std::malloc(bytes));
    if (copy)
        std::memcpy(copy, text, bytes);
    return copy;
}

// Out-of-range text is clamped without touching errno: "99999999999" gives 2147483647.
int _wtoi(const WCHAR* text)
{
    if (!text)
        return 0;
    bool overflow;
    return static_cast<int>(ParseInteger(text, nullptr, 10, INT32_MIN, INT32_MAX, false, &overflow));
}

long _wtol(const WCHAR* text)
{
    // Keeps long results within 32 bits, even where long is wider.
    return _wtoi(text);
}

__int64 _wtoi64(const WCHAR* text)
{
    if (!text)
        return 0;
    bool overflow;
    return ParseInteger(text, nullptr, 10, INT64_MIN, INT64_MAX, false, &overflow);
}

// Clamps to the 32-bit range whatever the width of long. errno is set on overflow and otherwise
// left alone, so a caller who tests it must clear it first.
long wcstol(const WCHAR* text, WCHAR** end, int base)
{
    bool overflow;
    const WCHAR* stop = text;
    long result = static_cast<long>(ParseInteger(text, &stop, base, INT32_MIN, INT32_MAX, false, &overflow));
    if (end)
        *end = const_cast<WCHAR*>(stop);
    if (overflow)
        errno = ERANGE;
    return result;
}

// Accepts a minus sign and wraps it within 32 bits, so "-1" gives 4294967295 without an error.
unsigned long wcstoul(const WCHAR* text, WCHAR** end, int base)
{
    bool overflow;
    const WCHAR* stop = text;
    auto result = static_cast<unsigned long>(ParseInteger(text, &stop, base, 0, UINT32_MAX, true, &overflow));
    if (end)
        *end = const_cast<WCHAR*>(stop);
    if (overflow)
        errno = ERANGE;
    return result;
}

double wcstod(const WCHAR* text, WCHAR** end)
{
    // Numbers are ASCII: narrow the leading run of characters a number can hold.
    std::string narrow;
    const WCHAR* p = text;
    for (; *p && *p < 0x80; ++p)
        narrow.push_back(static_cast<char>(*p));
    char* stop = nullptr;
    double value = strtod_l(narrow.c_str(), &stop, CLocale());
    // Each unit became one byte, so the offset in the narrow copy is also the offset in text. If
    // nothing was read, strtod_l leaves stop at the start and end equals text.
    if (end)
        *end = const_cast<WCHAR*>(text + (stop - narrow.c_str()));
    return value;
}

double _wtof(const WCHAR* text)
{
    return text ? wcstod(text, nullptr) : 0.0;
}

// Walks format and input side by side. A mismatch ends the scan and returns the number of values
// stored so far; input that runs out before the first conversion returns -1. Each argument's type
// must match its conversion, since va_arg cannot check it.
int swscanf(const WCHAR* text, const WCHAR* format, ...)
{
    if (!text || !format)
        return -1;
    va_list args;
    va_start(args, format);
    const WCHAR* in = text;
    int assigned = 0;
    bool converted = false;  // a conversion was attempted with input present
    for (const WCHAR* f = format; *f; ++f)
    {
        if (iswspace(*f))
        {
            // One blank in the format matches any run of blanks in the input, including none.
            while (iswspace(*in))
                ++in;
            continue;
        }
        if (*f != '%')
        {
            if (*in != *f)
                break;
            ++in;
            continue;
        }
        ++f;
        if (*f == '%')
        {
            while (iswspace(*in))
                ++in;
            if (*in != '%')
                break;
            ++in;
            continue;
        }
        bool skip = false;
        // A '*' reads the field but stores nothing, takes no argument and is not counted.
        if (*f == '*')
        {
            skip = true;
            ++f;
        }
        size_t width = 0;
        // A width of 0, or none, means no limit.
        while (*f >= '0' && *f <= '9')
            width = width * 10 + static_cast<size_t>(*f++ - '0');
        int size = 0;  // -1 h, 1 l, 2 ll / L
        if (*f == 'h')
        {
            size = -1;
            ++f;
        }
        else if (*f == 'l')
        {
            size = 1;
            ++f;
            if (*f == 'l')
            {
                size = 2;
                ++f;
            }
        }
        else if (*f == 'L' || *f == 'q')
        {
            size = 2;
            ++f;
        }
        WCHAR conversion = *f;
        if (!conversion)
            break;
        if (conversion == 'n')
        {
            // Stores the number of units consumed so far. It reads no input, so it works at the
            // end of the text and does not add to the result.
            if (!skip)
                *va_arg(args, int*) = static_cast<int>(in - text);
            continue;
        }
        // Leading blanks are skipped except for %c, which reads them as ordinary characters.
        if (conversion != 'c')
        {
            while (iswspace(*in))
                ++in;
        }
        // "12" with "%d %d" ends here at the second conversion and returns 1; empty input returns
        // -1.
        if (!*in)
        {
            va_end(args);
            return converted || assigned ? assigned : -1;
        }
        converted = true;
        // The field: at most width characters of the input.
        std::u16string field(in, width ? wcsnlen(in, width) : wcslen(in));
        if (conversion == 'c')
        {
            // %c takes exactly one unit by default, or up to width units if the input is shorter,
            // and writes no terminator.
            size_t count = width ? field.size() : 1;
            if (!skip)
            {
                WCHAR* out = va_arg(args, WCHAR*);
                std::memcpy(out, in, count * sizeof(WCHAR));
                ++assigned;
            }
            in += count;
            continue;
        }
        if (conversion == 's')
        {
            size_t count = 0;
            // A %s field ends at a blank or at the width limit; the buffer must have one more unit
            // for the terminator.
            while (count < field.size() && !iswspace(field[count]))
                ++count;
            if (!skip)
            {
                WCHAR* out = va_arg(args, WCHAR*);
                std::memcpy(out, in, count * sizeof(WCHAR));
                out[count] = 0;
                ++assigned;
            }
            in += count;
            continue;
        }
        if (conversion == 'f' || conversion == 'e' || conversion == 'g' || conversion == 'E' || conversion == 'G')
        {
            WCHAR* end = nullptr;
            double value = wcstod(field.c_str(), &end);
            size_t used = static_cast<size_t>(end - field.c_str());
            if (used == 0)
                break;
            if (!skip)
            {
                // Without a size prefix the target is a float; with l, ll or L it is a double.
                if (size >= 1)
                    *va_arg(args, double*) = value;
                else
                    *va_arg(args, float*) = static_cast<float>(value);
                ++assigned;
            }
            in += used;
            continue;
        }
        int base;
        bool isUnsigned = false;
        switch (conversion)
        {
        case 'd':
            base = 10;
            break;
        case 'i':
            // Base 0 lets the prefix decide: "0x1F" is read as hex, "017" as octal, anything else
            // as decimal.
            base = 0;
            break;
        case 'u':
            base = 10;
            isUnsigned = true;
            break;
        case 'x':
        case 'X':
            base = 16;
            isUnsigned = true;
            break;
        case 'o':
            base = 8;
            isUnsigned = true;
            break;
        // An unsupported conversion, such as a '[' set, ends the scan with the values stored so
        // far.
        default:
            va_end(args);
            return assigned;
        }
        bool overflow;
        const WCHAR* end = field.c_str();
        // Parsing the copied field rather than the input keeps the digits within the width: "%2d"
        // on "1234" reads 12 and leaves "34" for the next conversion.
        long long value = ParseInteger(field.c_str(), &end, base, INT64_MIN, isUnsigned ? UINT64_MAX : INT64_MAX,
                                       isUnsigned, &overflow);
        size_t used = static_cast<size_t>(end - field.c_str());
        if (used == 0)
            break;
        if (!skip)
        {
            // The value is parsed in 64 bits and then narrowed to the argument's size, so the
            // prefix decides how many bytes are written.
            if (size == 2)
                *va_arg(args, long long*) = value;
            else if (size == -1)
                *va_arg(args, short*) = static_cast<short>(value);
            else
                *va_arg(args, int*) = static_cast<int>(value);  // int and long are 32-bit here
            ++assigned;
        }
        in += used;
    }
    va_end(args);
    return assigned;
}
