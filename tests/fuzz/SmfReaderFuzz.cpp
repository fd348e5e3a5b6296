#include "SmfReaderFuzz.h"

#include "CFile.h"
#include "CPattern.h"
#include "CSMF.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
    HRESULT g_hrLast = S_OK;

    const std::string& InputPath()
    {
        static const std::string path = "/tmp/morvane-smf-fuzz-" + std::to_string(getpid()) + ".mid";
        return path;
    }
}

long SmfReaderFuzzLastResult()
{
    return g_hrLast;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb)
{
    if (cb > (1u << 20))
        return 0;
    {
        std::ofstream out(InputPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(pData), static_cast<std::streamsize>(cb));
    }
    CString path;
    for (char c : InputPath())
        path += static_cast<WCHAR>(static_cast<unsigned char>(c));
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
        return 0;
    CPattern* pPattern = nullptr;
    if (FAILED(CPattern::Create(0, PATTERN_MIDI, &pPattern)))
        return 0;
    {
        CSMF smf(nullptr, file.m_hFile, path);
        smf.SetTargetPattern(pPattern);
        g_hrLast = smf.Read();
    }
    CPattern::Destroy(pPattern);
    file.Close();
    std::remove(InputPath().c_str());
    return 0;
}
