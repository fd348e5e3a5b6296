#include "PatternFileFuzz.h"

#include "CAudEvent.h"
#include "CGrooveClipManager.h"
#include "CGroovePatternClips.h"
#include "CGroovePersistType.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "IGroovePatternClips.h"
#include "PathApi.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
    HRESULT g_hrLast = S_OK;

    // The input's file (in memory), removed when the process ends.
    struct SInput
    {
        SInput() : path("/dev/shm/morvane-pattern-fuzz-" + std::to_string(getpid()) + ".ptn") {}
        ~SInput() { std::remove(path.c_str()); }
        std::string path;
    };
}

long PatternFileFuzzLastResult()
{
    return g_hrLast;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb)
{
    if (cb > (1u << 20))
        return 0;
    static const SInput s_input;
    {
        std::ofstream out(s_input.path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(pData), static_cast<std::streamsize>(cb));
    }
    // The audio patterns' events, and the groove patterns' clips read into a manager of this
    // input's own (no engine runs): a clip the document's release leaves behind outlives the
    // manager and shows as a leak.
    CAudEvent::RegisterAudioEventHooks();
    CGroovePersistType::InstallProjectFileHook();
    SetGroovePatternClips(&CGroovePatternClips::Get());
    CGrooveClipManager manager;
    CGroovePatternClips::SetDetachedManager(&manager);
    CMidiDoc::ResetIdCounters();
    CMidiDoc* pDoc = nullptr;
    if (SUCCEEDED(CMidiDoc::CreateMidiDoc(&pDoc)))
    {
        CMidiDoc::SetOpenDocument(pDoc);
        CPattern* pFirst = nullptr;
        g_hrLast = pDoc->ImportPatternFile(nullptr, WindowsPathFromHost(s_input.path.c_str()).c_str(), &pFirst, 0, 0);
        CMidiDoc::SetOpenDocument(nullptr);
        CMidiDoc::ReleaseMidiDoc(&pDoc);
    }
    CGroovePatternClips::SetDetachedManager(nullptr);
    return 0;
}
