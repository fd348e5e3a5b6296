/*
 * Converts registry and profile text between UTF-16, UTF-8 and Windows-1252. The UTF-8 side goes
 * through the platform text calls and rejects malformed input, while the Windows-1252 side works
 * one unit at a time from a single table used in both directions. Nothing here keeps state between
 * calls.
 */
#include "RegUnicode.h"

#include "Win32.h"

#include <climits>

namespace
{
    // Windows-1252 0x80..0x9F; 0 marks the five unassigned bytes (kept as the C1 control).
    const char16_t kCp1252High[32] = {
        0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
        0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

    // Returns the byte for a character, or -1 when there is none. U+20AC sits at index 0 and gives
    // 0x80; U+0153 at index 28 gives 0x9C. U+0081 meets a 0 entry at index 1 and stays 0x81, but
    // U+0080 gives -1 because that slot belongs to U+20AC.
    int ToCp1252Byte(char16_t c)
    {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
            return c;
        for (int i = 0; i < 32; ++i)
        {
            if (kCp1252High[i] == c || (kCp1252High[i] == 0 && c == 0x80 + i))
                return 0x80 + i;
        }
        return -1;
    }
}

namespace RegUnicode
{
    std::string ToUtf8(const std::u16string& text)
    {
        // The leading :: picks the global function; without it this function would call itself.
        return ::ToUtf8(text);
    }

    bool FromUtf8(const std::string& bytes, std::u16string& text)
    {
        text.clear();
        if (bytes.empty())
            return true;
        // The conversion call takes its lengths as int, so larger input is refused before the
        // cast.
        if (bytes.size() > static_cast<size_t>(INT_MAX))
            return false;
        // A malformed file is not an error of the caller's: the thread's last error stays.
        const DWORD lastError = GetLastError();
        const int cb = static_cast<int>(bytes.size());
        int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), cb, nullptr, 0);
        if (count > 0)
        {
            text.resize(static_cast<size_t>(count));
            count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), cb, text.data(), count);
        }
        SetLastError(lastError);
        if (count <= 0)
        {
            text.clear();
            return false;
        }
        return true;
    }

    std::string ToCp1252(const std::u16string& text)
    {
        std::string out;
        out.reserve(text.size());
        for (char16_t c : text)
        {
            // Works on UTF-16 units, so a character stored as a surrogate pair becomes two
            // question marks.
            int b = ToCp1252Byte(c);
            out += b < 0 ? '?' : static_cast<char>(b);
        }
        return out;
    }

    std::u16string FromCp1252(const std::string& bytes)
    {
        std::u16string out;
        out.reserve(bytes.size());
        for (char ch : bytes)
        {
            // Where char is signed, widening 0xE9 directly would give 0xFFE9; going through
            // uint8_t keeps it 0x00E9.
            uint8_t b = static_cast<uint8_t>(ch);
            if (b >= 0x80 && b < 0xA0 && kCp1252High[b - 0x80] != 0)
                out += kCp1252High[b - 0x80];
            else
                out += static_cast<char16_t>(b);
        }
        return out;
    }

    bool FitsCp1252(const std::u16string& text)
    {
        for (char16_t c : text)
        {
            if (ToCp1252Byte(c) < 0)
                return false;
        }
        return true;
    }
}
