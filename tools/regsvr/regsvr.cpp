// regsvr: loads an in-process COM server library and calls its DllRegisterServer, or its
// DllUnregisterServer with /u. /s keeps quiet on success.
// Exit codes: 0 success, 1 usage, 2 library not loaded, 3 entry point missing, 4 the entry
// point failed.

#include "Com.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
    int Usage()
    {
        std::fprintf(stderr, "usage: regsvr [/u] [/s] <library>\n");
        return 1;
    }

    bool IsOption(const char* arg, char letter)
    {
        return (arg[0] == '/' || arg[0] == '-') && (arg[1] == letter || arg[1] == letter - 'a' + 'A') && arg[2] == 0;
    }
}

int main(int argc, char** argv)
{
    bool unregister = false;
    bool silent = false;
    const char* library = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        if (IsOption(argv[i], 'u'))
            unregister = true;
        else if (IsOption(argv[i], 's'))
            silent = true;
        else if (!library)
            library = argv[i];
        else
            return Usage();
    }
    if (!library)
        return Usage();

    // The server registers the path it was loaded from: make it absolute.
    std::string path = library;
    if (char* full = realpath(library, nullptr))
    {
        path = full;
        std::free(full);
    }

    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    HMODULE module = LoadLibrary(FromUtf8(path).c_str());
    if (!module)
    {
        std::fprintf(stderr, "regsvr: cannot load %s (error %u)\n", path.c_str(), static_cast<unsigned>(GetLastError()));
        return 2;
    }
    auto function = reinterpret_cast<LPFNREGISTERSERVER>(reinterpret_cast<void*>(GetProcAddress(module, entry)));
    if (!function)
    {
        std::fprintf(stderr, "regsvr: %s has no %s\n", path.c_str(), entry);
        FreeLibrary(module);
        return 3;
    }
    HRESULT init = CoInitialize(nullptr);
    HRESULT hr = function();
    if (SUCCEEDED(init))
        CoUninitialize();
    FreeLibrary(module);
    if (FAILED(hr))
    {
        std::fprintf(stderr, "regsvr: %s in %s failed: 0x%08X\n", entry, path.c_str(), static_cast<unsigned>(hr));
        return 4;
    }
    if (!silent)
        std::printf("regsvr: %s in %s succeeded.\n", entry, path.c_str());
    return 0;
}
