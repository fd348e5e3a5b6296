/*
 * Turns a plug-in's URI into a fixed 16-byte class id by hashing it with a built-in SHA-1.
 * Lv2ClassIdOfUri puts the name space bytes before the URI, hands both to Sha1, marks version and
 * variant in the first 16 hash bytes and packs them into the CLSID; the last 4 are dropped. The
 * URI is hashed byte for byte, so a different case or a trailing slash gives another id.
 */
#include "Lv2ClassId.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// n must be 1 to 31: with 0 the right shift would be by 32, which is undefined.
uint32_t Rotate(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

std::array<uint8_t, 20> Sha1(const std::vector<uint8_t>& message)
{
    uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    std::vector<uint8_t> data = message;
    const uint64_t bits = static_cast<uint64_t>(message.size()) * 8;
    data.push_back(0x80);
    // The padding leaves 8 bytes for the bit length: a 56-byte message grows to 57 with the 0x80,
    // takes 63 zeros to reach 120, and ends at 128, two chunks.
    while (data.size() % 64 != 56)
        data.push_back(0);
    for (int i = 7; i >= 0; --i)
        data.push_back(static_cast<uint8_t>(bits >> (i * 8)));
    for (size_t chunk = 0; chunk < data.size(); chunk += 64)
    {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i)
            w[i] = (uint32_t(data[chunk + 4 * i]) << 24) | (uint32_t(data[chunk + 4 * i + 1]) << 16) |
                   (uint32_t(data[chunk + 4 * i + 2]) << 8) | uint32_t(data[chunk + 4 * i + 3]);
        for (int i = 16; i < 80; ++i)
            w[i] = Rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i)
        {
            uint32_t f = 0, k = 0;
            if (i < 20)
                f = (b & c) | (~b & d), k = 0x5A827999u;
            else if (i < 40)
                f = b ^ c ^ d, k = 0x6ED9EBA1u;
            else if (i < 60)
                f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDCu;
            else
                f = b ^ c ^ d, k = 0xCA62C1D6u;
            // Worked out before the shuffle below overwrites a to e.
            const uint32_t t = Rotate(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = Rotate(b, 30);
            b = a;
            a = t;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
    std::array<uint8_t, 20> out{};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = static_cast<uint8_t>(h[i] >> (24 - 8 * j));
    return out;
}
} // namespace

CLSID Lv2ClassIdOfUri(const std::string& uri)
{
    // The URL name space 6ba7b811-9dad-11d1-80b4-00c04fd430c8, in network order.
    static const uint8_t kUrlSpace[16] = {0x6b, 0xa7, 0xb8, 0x11, 0x9d, 0xad, 0x11, 0xd1,
                                          0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
    std::vector<uint8_t> message(kUrlSpace, kUrlSpace + 16);
    message.insert(message.end(), uri.begin(), uri.end());
    std::array<uint8_t, 20> hash = Sha1(message);
    // The high bits are replaced, the low ones kept: 0xA7 becomes 0x57 here, and 0xFF becomes 0xBF
    // in hash[8].
    hash[6] = static_cast<uint8_t>((hash[6] & 0x0F) | 0x50);
    hash[8] = static_cast<uint8_t>((hash[8] & 0x3F) | 0x80);
    CLSID clsid{};
    clsid.Data1 = (uint32_t(hash[0]) << 24) | (uint32_t(hash[1]) << 16) | (uint32_t(hash[2]) << 8) | hash[3];
    clsid.Data2 = static_cast<uint16_t>((hash[4] << 8) | hash[5]);
    clsid.Data3 = static_cast<uint16_t>((hash[6] << 8) | hash[7]);
    std::memcpy(clsid.Data4, &hash[8], 8);
    return clsid;
}
