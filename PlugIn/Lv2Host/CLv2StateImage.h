#pragma once

// CLv2StateImage: what an LV2 plug-in keeps in a project: its URI, the value of every control
// input by port symbol, and the values of its own state (the state extension), each by URI.
// Layout, little-endian: "MLV2", version 1, the byte count of the rest, then the URI, the control
// count and (symbol, float) pairs, the state count and (key, type, flags, bytes) items; a text is
// a 32-bit length and its UTF-8 bytes.
// Ownership: a value. Threads: [ui].

#include "Lv2StateItem.h"
#include "ObjIdl.h"

#include <string>
#include <utility>
#include <vector>

class CLv2StateImage
{
public:
    // The most a stored image may hold (a larger count is a damaged file).
    static constexpr uint32_t kMaxBytes = 64u << 20;

    std::vector<uint8_t> Write() const;
    // VFW_E_INVALID_FILE_FORMAT for what is not an image or is cut short; nothing is kept then.
    HRESULT Read(IStream* pStream);
    HRESULT Parse(const std::vector<uint8_t>& body);

    std::string uri;
    std::vector<std::pair<std::string, float>> controls;
    std::vector<Lv2StateItem> state;
};
