#pragma once

// The version record (VS_VERSIONINFO, laid out as on Windows) built from a VERSIONINFO block.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct CRcVersionInfo
{
    uint16_t fileVersion[4] = {0, 0, 0, 0};
    uint16_t productVersion[4] = {0, 0, 0, 0};
    uint32_t fileFlagsMask = 0x3F;
    uint32_t fileFlags = 0;
    uint32_t fileOS = 0x00040004;
    uint32_t fileType = 0;
    uint32_t fileSubtype = 0;
    // Blocks of texts ("040904b0" -> key/value pairs, in order).
    std::vector<std::pair<std::u16string, std::vector<std::pair<std::u16string, std::u16string>>>> stringBlocks;
    // Language and code-page pairs.
    std::vector<std::pair<uint16_t, uint16_t>> translations;
};

// The record's bytes; empty when it would exceed 65535 bytes.
std::vector<uint8_t> BuildVersionRecord(const CRcVersionInfo& info);
