/*
 * Writes each input to one scratch file and imports it by path into a document made for that
 * input. The path is the process's own and its file is overwritten each time.
 */
#include "PatternFileFuzz.h"

#include "FuzzDocument.h"
#include "FuzzScratch.h"
#include "PathApi.h"

#include <cstdio>
#include <string>

namespace
{
    HRESULT g_hrLast = S_OK;

    // The input's file, removed when the process ends.
    struct SInput
    {
        ~SInput() { std::remove(path.c_str()); }
        std::string path = FuzzScratch::Path("pattern-fuzz", ".ptn");
    };
}

long PatternFileFuzzLastResult()
{
    return g_hrLast;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb)
{
    // An input over 1 MB returns here, with g_hrLast still holding the previous result.
    if (cb > (1u << 20))
        return 0;
    static const SInput s_input;
    FuzzScratch::Write(s_input.path, pData, cb);
    CFuzzDocument document;
    if (CMidiDoc* pDoc = document.Get())
    {
        CMidiDoc::SetOpenDocument(pDoc);
        CPattern* pFirst = nullptr;
        g_hrLast = pDoc->ImportPatternFile(nullptr, WindowsPathFromHost(s_input.path.c_str()).c_str(), &pFirst, 0, 0);
    }
    return 0;
}
