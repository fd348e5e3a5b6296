#pragma once

// Where the fuzz targets put the files they read: paths of the process's own in memory
// (/dev/shm), so that a file written through to its disk (wave files are) costs no disk time.
// Threads: the fuzz target's.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

namespace FuzzScratch
{
    // "/dev/shm/morvane-<what>-<pid><suffix>".
    inline std::string Path(const char* pszWhat, const char* pszSuffix = "")
    {
        return std::string("/dev/shm/morvane-") + pszWhat + "-" + std::to_string(getpid()) + pszSuffix;
    }

    // The bytes as the file's whole content.
    inline void Write(const std::string& path, const uint8_t* pData, size_t cb)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(pData), static_cast<std::streamsize>(cb));
    }
}
