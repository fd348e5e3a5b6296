#include "AudioBundle.h"

#include "CString.h"

namespace
{
    CString g_strTarget;
    bool g_bRunning = false;
}

LPCWSTR BundleGetPath()
{
    return g_bRunning ? g_strTarget.GetString() : nullptr;
}
