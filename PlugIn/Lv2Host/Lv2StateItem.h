#pragma once

// One value of a plug-in's own state (the LV2 state extension), kept by URI so that it means the
// same in another process: the key, the value's type, its flags and its bytes.

#include <cstdint>
#include <string>
#include <vector>

struct Lv2StateItem
{
    std::string key;
    std::string type;
    uint32_t flags = 0;
    std::vector<uint8_t> value;
};
