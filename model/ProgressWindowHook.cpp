/*
 * Holds one pointer to the current progress window factory, never null, because a null hook or one
 * without a function selects the default that makes no window.
 */
#include "ProgressWindowHook.h"

namespace
{
    // (The shell installs the program's progress dialog.)
    IAudioFileProgress* NoProgress()
    {
        return nullptr;
    }

    const ProgressWindowHook kNoProgressHook = {NoProgress};
    const ProgressWindowHook* g_pHook = &kNoProgressHook;   // [ui]
}

void SetProgressWindowHook(const ProgressWindowHook* pHook)
{
    g_pHook = pHook && pHook->pfnCreateProgress ? pHook : &kNoProgressHook;
}

const ProgressWindowHook& GetProgressWindowHook()
{
    return *g_pHook;
}
