/*
 * Converts GUIDs to and from their braced text form and makes random ones. Formatting and parsing
 * both walk a cursor through the text: PutHex returns the advanced position, while GetHex and
 * Expect move the caller's pointer only when they succeed. The file keeps no shared state apart
 * from one random generator per thread.
 */
#include "Guid.h"

#include "WinError.h"

#include <random>

namespace
{
    const char kHexDigits[] = "0123456789ABCDEF";

    // Fills from the last digit backwards, so leading zeros are kept: 0x2F with 2 digits stores F
    // at out[1], then 2 at out[0].
    WCHAR* PutHex(WCHAR* out, uint64_t value, int digits)
    {
        for (int i = digits - 1; i >= 0; --i)
        {
            out[i] = static_cast<WCHAR>(kHexDigits[value & 0xF]);
            value >>= 4;
        }
        return out + digits;
    }

    // Stops at the first character that is not a hex digit, the terminator included, so short text
    // is not read past its end.
    bool GetHex(const WCHAR*& in, int digits, uint64_t* value)
    {
        uint64_t result = 0;
        for (int i = 0; i < digits; ++i)
        {
            WCHAR c = in[i];
            int nibble;
            if (c >= u'0' && c <= u'9')
                nibble = c - u'0';
            else if (c >= u'a' && c <= u'f')
                nibble = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                nibble = c - u'A' + 10;
            else
                return false;
            result = (result << 4) | static_cast<uint64_t>(nibble);
        }
        in += digits;
        *value = result;
        return true;
    }

    bool Expect(const WCHAR*& in, WCHAR c)
    {
        if (*in != c)
            return false;
        ++in;
        return true;
    }
}

int GuidToString(REFGUID guid, WCHAR* text, int cchMax)
{
    // 39 is 32 hex digits, 4 hyphens, 2 braces and the terminator.
    if (!text || cchMax < 39)
        return 0;
    WCHAR* out = text;
    *out++ = u'{';
    out = PutHex(out, guid.Data1, 8);
    *out++ = u'-';
    out = PutHex(out, guid.Data2, 4);
    *out++ = u'-';
    out = PutHex(out, guid.Data3, 4);
    *out++ = u'-';
    out = PutHex(out, guid.Data4[0], 2);
    out = PutHex(out, guid.Data4[1], 2);
    *out++ = u'-';
    for (int i = 2; i < 8; ++i)
        out = PutHex(out, guid.Data4[i], 2);
    *out++ = u'}';
    *out = 0;
    return 39;
}

BOOL GuidFromString(const WCHAR* text, GUID* guid)
{
    if (!text || !guid)
        return FALSE;
    const WCHAR* in = text;
    uint64_t value = 0;
    // Parsed into a local so that the caller's GUID stays untouched when the text turns out
    // malformed.
    GUID result{};
    if (!Expect(in, u'{') || !GetHex(in, 8, &value))
        return FALSE;
    result.Data1 = static_cast<DWORD>(value);
    if (!Expect(in, u'-') || !GetHex(in, 4, &value))
        return FALSE;
    result.Data2 = static_cast<WORD>(value);
    if (!Expect(in, u'-') || !GetHex(in, 4, &value))
        return FALSE;
    result.Data3 = static_cast<WORD>(value);
    if (!Expect(in, u'-'))
        return FALSE;
    for (int i = 0; i < 8; ++i)
    {
        if (i == 2 && !Expect(in, u'-'))
            return FALSE;
        if (!GetHex(in, 2, &value))
            return FALSE;
        result.Data4[i] = static_cast<BYTE>(value);
    }
    if (!Expect(in, u'}') || *in != 0)
        return FALSE;
    *guid = result;
    return TRUE;
}

HRESULT CoCreateGuid(GUID* guid)
{
    if (!guid)
        return E_POINTER;
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    uint64_t a = generator();
    uint64_t b = generator();
    std::memcpy(guid, &a, 8);
    std::memcpy(reinterpret_cast<BYTE*>(guid) + 8, &b, 8);
    // Puts 4 in the top four bits, the version: 0xABCD becomes 0x4BCD.
    guid->Data3 = static_cast<WORD>((guid->Data3 & 0x0FFF) | 0x4000);
    // Sets the top two bits to binary 10, the variant: 0xFF becomes 0xBF.
    guid->Data4[0] = static_cast<BYTE>((guid->Data4[0] & 0x3F) | 0x80);
    return S_OK;
}
