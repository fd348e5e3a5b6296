#include "RegUnicode.h"

namespace
{
    // Windows-1252 0x80..0x9F; 0 marks the five unassigned bytes (kept as the C1 control).
    const char16_t kCp1252High[32] = {
        0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
        0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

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
        std::string out;
        out.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i)
        {
            uint32_t c = text[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            {
                c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            }
            else if (c >= 0xD800 && c <= 0xDFFF)
            {
                c = 0xFFFD;
            }
            if (c < 0x80)
            {
                out += static_cast<char>(c);
            }
            else if (c < 0x800)
            {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
            else if (c < 0x10000)
            {
                out += static_cast<char>(0xE0 | (c >> 12));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
            else
            {
                out += static_cast<char>(0xF0 | (c >> 18));
                out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    }

    bool FromUtf8(const std::string& bytes, std::u16string& text)
    {
        text.clear();
        text.reserve(bytes.size());
        size_t i = 0;
        while (i < bytes.size())
        {
            uint8_t b = static_cast<uint8_t>(bytes[i]);
            uint32_t c;
            int extra;
            if (b < 0x80)
            {
                c = b;
                extra = 0;
            }
            else if (b >= 0xC2 && b <= 0xDF)
            {
                c = b & 0x1F;
                extra = 1;
            }
            else if (b >= 0xE0 && b <= 0xEF)
            {
                c = b & 0x0F;
                extra = 2;
            }
            else if (b >= 0xF0 && b <= 0xF4)
            {
                c = b & 0x07;
                extra = 3;
            }
            else
            {
                return false;
            }
            if (i + extra >= bytes.size())
                return false;
            for (int k = 1; k <= extra; ++k)
            {
                uint8_t t = static_cast<uint8_t>(bytes[i + k]);
                if ((t & 0xC0) != 0x80)
                    return false;
                c = (c << 6) | (t & 0x3F);
            }
            if ((extra == 2 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF)))
                return false;
            if (c >= 0x10000)
            {
                c -= 0x10000;
                text += static_cast<char16_t>(0xD800 + (c >> 10));
                text += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
            }
            else
            {
                text += static_cast<char16_t>(c);
            }
            i += 1 + extra;
        }
        return true;
    }

    std::string ToCp1252(const std::u16string& text)
    {
        std::string out;
        out.reserve(text.size());
        for (char16_t c : text)
        {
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

    size_t Length(const WCHAR* text)
    {
        size_t n = 0;
        if (text)
        {
            while (text[n])
                ++n;
        }
        return n;
    }
}
