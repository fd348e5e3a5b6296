/*
 * Formats UTF-16 text by the Windows printf rules, whatever the widths of the host's own types.
 * WinFormatAppendV does the parsing: it turns each conversion into a CSpec, fetches the argument
 * at its Windows width, and hands numbers to the C library's snprintf through a rebuilt narrow
 * format, while text and characters are decoded and padded here. The public functions differ only
 * in how they deliver the finished string: returned, copied with a limit, copied without one, or
 * just counted. The text is complete before a caller's buffer is written, so an argument may point
 * into that same buffer.
 */
#include "WinFormat.h"

#include "TextApi.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace
{

// One conversion of the format, as parsed.
struct CSpec
{
    bool bLeft = false;
    bool bPlus = false;
    bool bSpace = false;
    bool bAlt = false;
    bool bZero = false;
    int nWidth = 0;
    int nPrecision = -1;  // -1: none given
    int nBits = 32;       // integer argument width
    bool bShortH = false; // 'h' given (narrow text)
    bool bLongL = false;  // 'l' or 'w' given (wide text)
    bool bLongDouble = false;
};

// The cast through unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9 and not 0xFFE9.
void AppendAscii(std::u16string& out, const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
}

// A count of zero or less adds nothing, so callers can pass width minus length without testing it.
void Pad(std::u16string& out, int count, char16_t ch)
{
    if (count > 0)
        out.append(static_cast<size_t>(count), ch);
}

// Appends text of length units, justified in the field the conversion asks for.
void AppendField(std::u16string& out, const CSpec& spec, const char16_t* text, size_t length)
{
    // A width of 10 and a text of 4 units give 6 units of padding; a text longer than the width is
    // not cut. Zeros are used only on the left, since zeros after the text would change how it
    // reads.
    int pad = spec.nWidth - static_cast<int>(length);
    if (!spec.bLeft)
        Pad(out, pad, spec.bZero ? u'0' : u' ');
    out.append(text, length);
    if (spec.bLeft)
        Pad(out, pad, u' ');
}

// The ANSI code page text of a narrow string, of at most maxLength bytes.
std::u16string DecodeNarrow(const char* text, int maxLength)
{
    // With a limit, strnlen looks at no more than maxLength bytes, so the text needs no NUL within
    // them.
    size_t length = maxLength < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(maxLength));
    std::u16string wide;
    if (length == 0)
        return wide;
    // The first call only measures. The byte length is passed explicitly, so the count has no
    // terminator in it and the string gets exactly the text.
    int count = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
    if (count <= 0)
        return wide;
    wide.resize(static_cast<size_t>(count));
    MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), wide.data(), count);
    return wide;
}

// A narrow printf format for one numeric conversion, built from its flags, width and precision.
std::string NarrowSpec(const CSpec& spec, const char* length, char conversion)
{
    std::string f = "%";
    if (spec.bLeft)
        f += '-';
    if (spec.bPlus)
        f += '+';
    if (spec.bSpace)
        f += ' ';
    if (spec.bAlt)
        f += '#';
    if (spec.bZero)
        f += '0';
    if (spec.nWidth > 0)
        f += std::to_string(spec.nWidth);
    // A precision of 0 is written as ".0", which differs from giving none: "%.0f" prints no
    // decimals, "%f" prints six.
    if (spec.nPrecision >= 0)
    {
        f += '.';
        f += std::to_string(spec.nPrecision);
    }
    // The length text must match the type that is later passed to snprintf. A zero flag, width 8,
    // "ll" and 'X' give "%08llX".
    f += length;
    f += conversion;
    return f;
}

template <typename T>
void AppendNumber(std::u16string& out, const std::string& format, T value)
{
    // Most numbers fit here, and the string is allocated only when they do not. snprintf returns
    // the full length it needed, so a width of 200 gives n = 200 and a second pass into 201 bytes.
    // A result of exactly 128 also takes the second pass, because the terminator needs a place.
    char small[128];
    int n = std::snprintf(small, sizeof small, format.c_str(), value);
    if (n < 0)
        return;
    if (static_cast<size_t>(n) < sizeof small)
    {
        AppendAscii(out, small, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), format.c_str(), value);
    AppendAscii(out, big.data(), static_cast<size_t>(n));
}

bool IsFlag(char16_t ch)
{
    return ch == u'-' || ch == u'+' || ch == u' ' || ch == u'#' || ch == u'0';
}

}  // namespace

// Appends to out and returns only the number of units added, leaving what was there before. A null
// format adds nothing.
size_t WinFormatAppendV(std::u16string& out, LPCWSTR format, va_list args, DWORD options)
{
    size_t start = out.size();
    if (format == nullptr)
        return 0;

    va_list ap;
    // Reading from a copy leaves the caller's args where it was, so the caller can still use it
    // and must still end it.
    va_copy(ap, args);
    const char16_t* p = format;
    while (*p != 0)
    {
        if (*p != u'%')
        {
            const char16_t* run = p;
            while (*p != 0 && *p != u'%')
                ++p;
            out.append(run, static_cast<size_t>(p - run));
            continue;
        }

        // Remembered so that a conversion that is unknown or cut short can be copied out as it was
        // written.
        const char16_t* specStart = p++;
        CSpec spec;
        for (; IsFlag(*p); ++p)
        {
            switch (*p)
            {
            case u'-': spec.bLeft = true; break;
            case u'+': spec.bPlus = true; break;
            case u' ': spec.bSpace = true; break;
            case u'#': spec.bAlt = true; break;
            default: spec.bZero = true; break;
            }
        }
        if (*p == u'*')
        {
            ++p;
            int width = va_arg(ap, int);
            // A negative width argument means left-justified: -8 acts as the flag '-' with width
            // 8. INT32_MIN has no positive counterpart in an int, so it becomes the largest value.
            if (width < 0)
            {
                spec.bLeft = true;
                width = width == INT32_MIN ? INT32_MAX : -width;
            }
            spec.nWidth = width;
        }
        else
        {
            // Further digits are dropped once the value reaches 100000000. The largest result is
            // therefore 999999999, which still fits an int.
            for (; *p >= u'0' && *p <= u'9'; ++p)
                spec.nWidth = spec.nWidth < 100000000 ? spec.nWidth * 10 + (*p - u'0') : spec.nWidth;
        }
        if (*p == u'.')
        {
            ++p;
            // A dot with no digits after it means a precision of 0.
            spec.nPrecision = 0;
            if (*p == u'*')
            {
                ++p;
                int precision = va_arg(ap, int);
                // A negative precision argument counts as none given, not as 0.
                spec.nPrecision = precision < 0 ? -1 : precision;
            }
            else
            {
                for (; *p >= u'0' && *p <= u'9'; ++p)
                    spec.nPrecision = spec.nPrecision < 100000000 ? spec.nPrecision * 10 + (*p - u'0') : spec.nPrecision;
            }
        }

        // Length modifiers, with the Windows widths.
        if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4')
        {
            // The longer forms are tested before the shorter ones they begin with: I64 and I32
            // before I, hh before h, ll before l. A later character is looked at only after the
            // earlier one matched, so the tests do not pass the terminator.
            spec.nBits = 64;
            p += 3;
        }
        else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2')
        {
            spec.nBits = 32;
            p += 3;
        }
        else if (p[0] == u'I')
        {
            spec.nBits = static_cast<int>(sizeof(void*) * 8);
            ++p;
        }
        else if (p[0] == u'h' && p[1] == u'h')
        {
            spec.nBits = 8;
            spec.bShortH = true;
            p += 2;
        }
        else if (p[0] == u'h')
        {
            spec.nBits = 16;
            spec.bShortH = true;
            ++p;
        }
        else if (p[0] == u'l' && p[1] == u'l')
        {
            spec.nBits = 64;
            p += 2;
        }
        else if (p[0] == u'l' || p[0] == u'w')
        {
            spec.nBits = 32;  // LONG and DWORD are 32-bit
            spec.bLongL = true;
            ++p;
        }
        else if (p[0] == u'L')
        {
            spec.nBits = 64;
            spec.bLongDouble = true;
            ++p;
        }
        else if (p[0] == u'z' || p[0] == u't' || p[0] == u'j')
        {
            spec.nBits = 64;
            ++p;
        }

        char16_t conversion = *p;
        // The format ended inside a conversion. The fragment is copied as it stands, so "100%"
        // gives "100%", and the loop ends here without stepping over the terminator.
        if (conversion == 0)
        {
            out.append(specStart, static_cast<size_t>(p - specStart));
            break;
        }
        ++p;

        switch (conversion)
        {
        case u'%':
            out.push_back(u'%');
            break;

        case u'd':
        case u'i':
        {
            long long value;
            if (spec.nBits == 64)
                value = va_arg(ap, long long);
            else
            {
                // Arguments narrower than int are promoted when passed, so an int is fetched and
                // then narrowed: "%hd" with 70000 prints 4464, and "%hhd" with 200 prints -56.
                // Widening the result to long long lets one "ll" format serve all widths.
                int v = va_arg(ap, int);
                value = spec.nBits == 16 ? static_cast<short>(v) : spec.nBits == 8 ? static_cast<signed char>(v) : v;
            }
            AppendNumber(out, NarrowSpec(spec, "ll", 'd'), value);
            break;
        }

        case u'u':
        case u'x':
        case u'X':
        case u'o':
        {
            unsigned long long value;
            if (spec.nBits == 64)
                value = va_arg(ap, unsigned long long);
            else
            {
                // Fetched as unsigned before it is widened, so -1 with "%x" prints ffffffff and
                // not sixteen digits.
                unsigned v = va_arg(ap, unsigned);
                value = spec.nBits == 16 ? static_cast<unsigned short>(v) : spec.nBits == 8 ? static_cast<unsigned char>(v) : v;
            }
            AppendNumber(out, NarrowSpec(spec, "ll", static_cast<char>(conversion)), value);
            break;
        }

        case u'p':
        {
            char digits[32];
            // Prints as many upper-case digits as the pointer has, with no 0x: on a 64-bit system
            // 0x1234 gives 0000000000001234.
            int n = std::snprintf(digits, sizeof digits, "%0*llX", static_cast<int>(sizeof(void*) * 2),
                                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(va_arg(ap, void*))));
            std::u16string wide;
            AppendAscii(wide, digits, static_cast<size_t>(n));
            CSpec field = spec;
            // The digits already have their leading zeros, so a wider field is filled with spaces:
            // "%20p" puts four in front of 16 digits.
            field.bZero = false;
            AppendField(out, field, wide.data(), wide.size());
            break;
        }

        case u'e':
        case u'E':
        case u'f':
        case u'F':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
            // With this option the conversion letter itself is output and no argument is fetched,
            // so "%5.2f" gives "f".
            if ((options & WINFORMAT_NO_FLOAT) != 0)
            {
                out.push_back(conversion);
                break;
            }
            if (spec.bLongDouble)
                AppendNumber(out, NarrowSpec(spec, "L", static_cast<char>(conversion)), va_arg(ap, long double));
            else
                AppendNumber(out, NarrowSpec(spec, "", static_cast<char>(conversion)), va_arg(ap, double));
            break;

        case u'c':
        case u'C':
        {
            // Lower-case c is wide unless h is given, and upper-case C is narrow unless l or w is
            // given. The same rule serves s and S below.
            bool bNarrow = conversion == u'c' ? spec.bShortH : !spec.bLongL;
            int value = va_arg(ap, int);
            char16_t ch;
            if (bNarrow)
            {
                char narrow[2] = {static_cast<char>(value), 0};
                std::u16string wide = DecodeNarrow(narrow, 1);
                // A zero byte decodes to an empty string, but the conversion still outputs one
                // unit, so the result can contain a NUL in the middle. If a byte decodes to more
                // than one unit, only the first is kept.
                ch = wide.empty() ? u'\0' : wide[0];
            }
            else
                ch = static_cast<char16_t>(value);
            AppendField(out, spec, &ch, 1);
            break;
        }

        case u's':
        case u'S':
        {
            bool bNarrow = conversion == u's' ? spec.bShortH : !spec.bLongL;
            // Declared outside the branch because text points into it until AppendField has run.
            std::u16string narrowText;
            const char16_t* text;
            size_t length;
            if (bNarrow)
            {
                const char* s = va_arg(ap, const char*);
                // A null pointer prints as (null), and the precision cuts that too: "%.3hs" gives
                // "(nu". Here the precision counts bytes before decoding; for wide text it counts
                // UTF-16 units.
                narrowText = DecodeNarrow(s != nullptr ? s : "(null)", spec.nPrecision);
                text = narrowText.data();
                length = narrowText.size();
            }
            else
            {
                const char16_t* s = va_arg(ap, const char16_t*);
                text = s != nullptr ? s : u"(null)";
                length = 0;
                // The limit is tested before the character is read, so with a precision the text
                // need not be NUL-ended.
                while ((spec.nPrecision < 0 || length < static_cast<size_t>(spec.nPrecision)) && text[length] != 0)
                    ++length;
            }
            AppendField(out, spec, text, length);
            break;
        }

        // The argument is still fetched, so the conversions after it get the right ones.
        case u'n':
            (void)va_arg(ap, void*);  // never written: %n is refused
            break;

        // An unknown conversion is copied unchanged, flags and width included. No value is fetched
        // for it, though a '*' in it has already used its own argument.
        default:
            out.append(specStart, static_cast<size_t>(p - specStart));
            break;
        }
    }
    va_end(ap);
    return out.size() - start;
}

std::u16string WinFormatV(LPCWSTR format, va_list args)
{
    std::u16string out;
    WinFormatAppendV(out, format, args);
    return out;
}

std::u16string WinFormatDetail::Format(LPCWSTR format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string out = WinFormatV(format, args);
    va_end(args);
    return out;
}

namespace
{

// Copies text into a buffer of count characters. Returns the length, or -1 when it was cut;
// bTerminateCut says whether a cut text still gets a terminator.
int CopyOut(WCHAR* buffer, size_t count, const std::u16string& text, bool bTerminateCut)
{
    // With no room at all only an empty text counts as fitting, and even then the buffer pointer
    // must not be null.
    if (buffer == nullptr || count == 0)
        return text.empty() && buffer != nullptr ? 0 : -1;
    // Strictly less, so that there is room for the terminator. With count 4, "abc" is stored with
    // its NUL and 3 is returned.
    if (text.size() < count)
    {
        std::memcpy(buffer, text.data(), text.size() * sizeof(WCHAR));
        buffer[text.size()] = 0;
        return static_cast<int>(text.size());
    }
    // With count 4 and no terminator wanted, "abcd" fills the buffer and returns 4, which counts
    // as success.
    if (text.size() == count && !bTerminateCut)
    {
        std::memcpy(buffer, text.data(), count * sizeof(WCHAR));
        return static_cast<int>(count);  // fits exactly, without a terminator
    }
    // With count 4, "abcde" leaves "abc" and a NUL when cuts are terminated, or "abcd" without
    // one; both return -1.
    size_t keep = bTerminateCut ? count - 1 : count;
    std::memcpy(buffer, text.data(), keep * sizeof(WCHAR));
    if (bTerminateCut)
        buffer[keep] = 0;
    return -1;
}

}  // namespace

int vswprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args)
{
    return CopyOut(buffer, count, WinFormatV(format, args), true);
}

int WinFormatDetail::Swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vswprintf(buffer, count, format, args);
    va_end(args);
    return n;
}

// Nothing limits the copy: the buffer must hold the whole text and its terminator.
int _vswprintf(WCHAR* buffer, const WCHAR* format, va_list args)
{
    std::u16string text = WinFormatV(format, args);
    if (buffer == nullptr)
        return -1;
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return static_cast<int>(text.size());
}

int WinFormatDetail::SwprintfUnsized(WCHAR* buffer, const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = _vswprintf(buffer, format, args);
    va_end(args);
    return n;
}

// Unlike vswprintf, a text that fills or exceeds the buffer leaves it without a terminator, so a
// caller must add one before using the buffer as a string.
int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args)
{
    return CopyOut(buffer, count, WinFormatV(format, args), false);
}

int WinFormatDetail::Snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(buffer, count, format, args);
    va_end(args);
    return n;
}

// The length leaves out the terminator, so a buffer for the text needs one unit more.
int _vscwprintf(const WCHAR* format, va_list args)
{
    std::u16string text;
    return static_cast<int>(WinFormatAppendV(text, format, args));
}

int WinFormatDetail::Scwprintf(const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = _vscwprintf(format, args);
    va_end(args);
    return n;
}

// Floating-point conversions are switched off here. A long text is cut and the cut length is
// returned, so the result does not tell a cut text from one of exactly 1023 characters.
int wvsprintf(LPWSTR buffer, LPCWSTR format, va_list args)
{
    constexpr size_t kLimit = 1024;  // characters, terminator included
    std::u16string text;
    WinFormatAppendV(text, format, args, WINFORMAT_NO_FLOAT);
    if (buffer == nullptr)
        return 0;
    // At most 1023 characters are kept, so a buffer of 1024 units holds any result.
    size_t length = text.size() < kLimit ? text.size() : kLimit - 1;
    std::memcpy(buffer, text.data(), length * sizeof(WCHAR));
    buffer[length] = 0;
    return static_cast<int>(length);
}

int WinFormatDetail::Wsprintf(LPWSTR buffer, LPCWSTR format, ...)
{
    va_list args;
    va_start(args, format);
    int n = wvsprintf(buffer, format, args);
    va_end(args);
    return n;
}
