#include "ProgressWindowHook.h"

namespace
{
    // (The shell installs the program's progress dialog.)
    IAudioFileProgress* NoProgress()
    {
        return nullptr;
    }

    const ProgressWindowHook kNone = {NoProgress};
    const ProgressWindowHook* g_pHook = &kNone;   // [ui]
}

void SetProgressWindowHook(const ProgressWindowHook* pHook)
{
    g_pHook = pHook && pHook->pfnCreateProgress ? pHook : &kNone;
}

const ProgressWindowHook& GetProgressWindowHook()
{
    return *g_pHook;
}
