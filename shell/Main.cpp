#include "Com.h"
#include "Win32.h"
#include "resource.h"

#include <cstdio>
#include <string>

// Until the application object exists, start-up brings up what the program has (COM, the
// resource library with its strings, the version record) and reports it on one line.
int main()
{
    HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr))
    {
        std::fprintf(stderr, "Morvane 2.0: COM failed to start (0x%08X)\n", static_cast<unsigned>(hr));
        return 1;
    }

    HINSTANCE hResources = LoadLibrary(u"JovResMv2.dll");
    HINSTANCE hStrings = hResources ? hResources : GetModuleHandle(nullptr);
    WCHAR szProduct[64] = {};
    if (LoadString(hStrings, IDS_APP_TITLE, szProduct, 64) == 0)
        std::u16string(u"Morvane").copy(szProduct, 7);

    std::printf("%s 2.0: platform layer and resources initialised (%s); the application shell is not built yet\n",
                ToUtf8(szProduct).c_str(), hResources ? "JovResMv2 loaded" : "JovResMv2 not found, own resources used");

    if (hResources)
        FreeLibrary(hResources);
    CoUninitialize();
    return 0;
}
