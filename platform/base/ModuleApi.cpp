#include "ModuleApi.h"
#include "PathApi.h"
#include "ModuleInternal.h"
#include "SystemModuleApi.h"
#include "TextApi.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <unordered_map>

// The handles this layer has given out. LoadLibrary counts its load references here so that
// FreeLibrary can refuse a handle that names nothing (dlclose of a stale handle would crash);
// GetModuleHandle records the modules it found with no reference of its own.
namespace
{
    std::mutex g_lock;
    std::unordered_map<void*, LONG> g_modules;  // guarded by g_lock: handle -> load references

    void* ProgramHandle()
    {
        static void* const s_handle = dlopen(nullptr, RTLD_LAZY);
        return s_handle;
    }

    // Whether the loader's handles are the link maps of their objects, as glibc's are (its dlinfo
    // answers the handle itself for RTLD_DI_LINKMAP).
    bool HandlesAreLinkMaps()
    {
        static const bool s_bSame = [] {
            struct link_map* pMap = nullptr;
            return dlinfo(ProgramHandle(), RTLD_DI_LINKMAP, &pMap) == 0 && static_cast<void*>(pMap) == ProgramHandle();
        }();
        return s_bSame;
    }

    // The modules this layer provides itself in place of the system's libraries. A handle is the
    // module's record, which stays where it is while the program runs (a map's node).
    struct CSystemModule
    {
        std::map<std::string, FARPROC> exports;
    };
    std::mutex g_systemLock;
    std::map<std::string, CSystemModule>& SystemModules()  // guarded by g_systemLock: file name -> module
    {
        static std::map<std::string, CSystemModule> s_modules;
        return s_modules;
    }

    // The key of a module name: its file name by the module-name rule, in lower case.
    std::string SystemModuleKey(LPCWSTR pszName)
    {
        std::string key = MapModuleName(pszName);
        for (char& c : key)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return key;
    }

    CSystemModule* FindSystemModule(LPCWSTR pszName)
    {
        if (!pszName || !pszName[0])
            return nullptr;
        const std::string key = SystemModuleKey(pszName);
        std::lock_guard<std::mutex> lock(g_systemLock);
        auto it = SystemModules().find(key);
        return it != SystemModules().end() ? &it->second : nullptr;
    }

    CSystemModule* AsSystemModule(void* handle)
    {
        std::lock_guard<std::mutex> lock(g_systemLock);
        for (auto& [key, module] : SystemModules())
            if (&module == handle)
                return &module;
        return nullptr;
    }

    bool IsKnown(void* handle)
    {
        if (handle == ProgramHandle() || AsSystemModule(handle) != nullptr)
            return true;
        std::lock_guard<std::mutex> lock(g_lock);
        return g_modules.find(handle) != g_modules.end();
    }

    bool FileExists(const std::string& path)
    {
        return access(path.c_str(), F_OK) == 0;
    }

    std::string ExecutablePath()
    {
        char buffer[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        if (length <= 0)
            return std::string();
        return std::string(buffer, static_cast<size_t>(length));
    }

    // The files LoadLibrary tries, in order. A name with a folder is used as it is; a bare name
    // is tried beside the program first, then through the dynamic loader's own search.
    struct CCandidate
    {
        std::string path;
        bool bSearch;  // handed to dlopen as a bare name
    };

    void Candidates(const WCHAR* pszName, CCandidate (&out)[2], int& count)
    {
        count = 0;
        std::string mapped = MapModuleName(pszName);
        if (mapped.empty())
            return;
        if (mapped.find('/') != std::string::npos)
        {
            out[count++] = {mapped, false};
            return;
        }
        std::string folder = GetProgramFolder();
        if (!folder.empty())
            out[count++] = {folder + "/" + mapped, false};
        out[count++] = {mapped, true};
    }

    void Remember(void* handle, LONG loads)
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_modules[handle] += loads;
    }
}

namespace ModuleInternal
{
    void* FindExport(HMODULE hModule, const char* pszName, DWORD* pdwError)
    {
        void* handle = hModule ? static_cast<void*>(hModule) : ProgramHandle();
        if (!handle || !IsKnown(handle))
        {
            *pdwError = ERROR_INVALID_HANDLE;
            return nullptr;
        }
        if (CSystemModule* pSystem = AsSystemModule(handle))
        {
            std::lock_guard<std::mutex> lock(g_systemLock);
            auto it = pSystem->exports.find(pszName);
            *pdwError = it != pSystem->exports.end() ? ERROR_SUCCESS : ERROR_PROC_NOT_FOUND;
            return it != pSystem->exports.end() ? reinterpret_cast<void*>(it->second) : nullptr;
        }
        dlerror();
        void* symbol = dlsym(handle, pszName);
        if (!symbol)
        {
            *pdwError = ERROR_PROC_NOT_FOUND;
            return nullptr;
        }
        // dlsym also searches the libraries the module depends on; only the module's own
        // exports count, as on Windows.
        struct link_map* pModuleMap = nullptr;
        struct link_map* pSymbolMap = nullptr;
        Dl_info info;
        if (dlinfo(handle, RTLD_DI_LINKMAP, &pModuleMap) != 0 ||
            dladdr1(symbol, &info, reinterpret_cast<void**>(&pSymbolMap), RTLD_DL_LINKMAP) == 0 ||
            pModuleMap != pSymbolMap)
        {
            *pdwError = ERROR_PROC_NOT_FOUND;
            return nullptr;
        }
        *pdwError = ERROR_SUCCESS;
        return symbol;
    }

    std::string ResolveModuleFile(const WCHAR* pszName)
    {
        std::string given = ToUtf8(pszName);
        if (given.empty())
            return std::string();
        if (given.find('/') != std::string::npos && FileExists(given))
            return given;
        // A path names a file as every file path does, whatever its extension.
        if (given.find('\\') != std::string::npos || given.find('/') != std::string::npos)
        {
            std::string host = HostPathFromWindows(pszName);
            if (!host.empty() && FileExists(host))
                return host;
        }
        CCandidate candidates[2];
        int count = 0;
        Candidates(pszName, candidates, count);
        for (int i = 0; i < count; ++i)
        {
            if (!candidates[i].bSearch && FileExists(candidates[i].path))
                return candidates[i].path;
        }
        std::string folder = GetProgramFolder();
        if (given.find('/') == std::string::npos && given.find('\\') == std::string::npos)
        {
            if (!folder.empty() && FileExists(folder + "/" + given))
                return folder + "/" + given;
            if (FileExists(given))
                return given;
        }
        return std::string();
    }
}

std::string MapModuleName(LPCWSTR lpModuleName)
{
    std::string name = ToUtf8(lpModuleName);
    for (char& c : name)
    {
        if (c == '\\')
            c = '/';
    }
    size_t slash = name.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    if (file.empty())
        return name;
    size_t dot = file.rfind('.');
    if (dot == std::string::npos)
        file = "lib" + file + ".so";
    std::string extension = dot == std::string::npos ? std::string() : file.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (extension == "dll" && dot > 0)
        file = "lib" + file.substr(0, dot) + ".so";
    if (folder.empty())
        return file;
    // A name with a folder is a path: it maps onto this machine as every file path does.
    return HostPathFromWindows(FromUtf8(folder + file).c_str());
}

std::string GetProgramFolder()
{
    std::string path = ExecutablePath();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return path.substr(0, slash == 0 ? 1 : slash);
}

HMODULE LoadLibrary(LPCWSTR lpLibFileName)
{
    return LoadLibraryEx(lpLibFileName, nullptr, 0);
}

HMODULE LoadLibraryEx(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags)
{
    UNREFERENCED_PARAMETER(hFile);
    UNREFERENCED_PARAMETER(dwFlags);
    if (!lpLibFileName || !lpLibFileName[0])
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (CSystemModule* pSystem = FindSystemModule(lpLibFileName))
        return static_cast<HMODULE>(static_cast<void*>(pSystem));
    CCandidate candidates[2];
    int count = 0;
    Candidates(lpLibFileName, candidates, count);
    DWORD error = ERROR_MOD_NOT_FOUND;
    for (int i = 0; i < count; ++i)
    {
        const CCandidate& candidate = candidates[i];
        if (!candidate.bSearch && !FileExists(candidate.path))
            continue;
        void* handle = dlopen(candidate.path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle)
        {
            Remember(handle, 1);
            return static_cast<HMODULE>(handle);
        }
        if (!candidate.bSearch)
        {
            // The file is there but does not load (not a library, missing dependencies).
            error = ERROR_BAD_FORMAT;
            break;
        }
    }
    SetLastError(error);
    return nullptr;
}

BOOL FreeLibrary(HMODULE hLibModule)
{
    void* handle = static_cast<void*>(hLibModule);
    if (handle && (handle == ProgramHandle() || AsSystemModule(handle) != nullptr))
        return TRUE;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        auto it = handle ? g_modules.find(handle) : g_modules.end();
        if (it == g_modules.end())
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (--it->second <= 0)
            g_modules.erase(it);
    }
    dlclose(handle);
    return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    if (!lpProcName || IS_INTRESOURCE(lpProcName))
    {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    if (!hModule)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    DWORD error = ERROR_SUCCESS;
    void* symbol = ModuleInternal::FindExport(hModule, lpProcName, &error);
    if (!symbol)
    {
        SetLastError(error);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleHandle(LPCWSTR lpModuleName)
{
    if (!lpModuleName)
        return static_cast<HMODULE>(ProgramHandle());
    if (CSystemModule* pSystem = FindSystemModule(lpModuleName))
        return static_cast<HMODULE>(static_cast<void*>(pSystem));
    CCandidate candidates[2];
    int count = 0;
    Candidates(lpModuleName, candidates, count);
    for (int i = 0; i < count; ++i)
    {
        if (!candidates[i].bSearch && !FileExists(candidates[i].path))
            continue;
        void* handle = dlopen(candidates[i].path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (handle)
        {
            Remember(handle, 0);
            dlclose(handle);  // NOLOAD took a reference of its own
            return static_cast<HMODULE>(handle);
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

BOOL GetModuleHandleEx(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule)
{
    if (!phModule)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *phModule = nullptr;
    const bool bKeepCount = (dwFlags & (GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT | GET_MODULE_HANDLE_EX_FLAG_PIN)) != 0;
    void* handle = nullptr;
    if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS))
    {
        handle = GetModuleHandle(lpModuleName);
        if (!handle)
            return FALSE;
    }
    else
    {
        Dl_info info;
        struct link_map* pMap = nullptr;
        struct link_map* pProgramMap = nullptr;
        if (!lpModuleName || dladdr1(lpModuleName, &info, reinterpret_cast<void**>(&pMap), RTLD_DL_LINKMAP) == 0 || !pMap)
        {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return FALSE;
        }
        if (dlinfo(ProgramHandle(), RTLD_DI_LINKMAP, &pProgramMap) == 0 && pMap == pProgramMap)
        {
            handle = ProgramHandle();
        }
        else if (HandlesAreLinkMaps() && pMap->l_name && pMap->l_name[0])
        {
            // No reference to take: the object's link map is its handle. Opening it again would
            // cost as much as a load under the sanitizers, which list every loaded object anew
            // at each dlopen and dlclose; COM objects ask for their module on every lock.
            handle = static_cast<void*>(pMap);
            Remember(handle, 0);
        }
        else
        {
            // The loader's own name for the object finds the handle it is already loaded under.
            handle = pMap->l_name && pMap->l_name[0] ? dlopen(pMap->l_name, RTLD_LAZY | RTLD_NOLOAD) : nullptr;
            if (!handle)
            {
                SetLastError(ERROR_MOD_NOT_FOUND);
                return FALSE;
            }
            Remember(handle, 0);
            dlclose(handle);
        }
    }
    if (!bKeepCount && handle != ProgramHandle() && AsSystemModule(handle) == nullptr)
    {
        // One more load reference, as LoadLibrary would take.
        struct link_map* pMap = nullptr;
        void* again = dlinfo(handle, RTLD_DI_LINKMAP, &pMap) == 0 && pMap->l_name ? dlopen(pMap->l_name, RTLD_LAZY | RTLD_NOLOAD) : nullptr;
        if (again)
            Remember(again, 1);
    }
    *phModule = static_cast<HMODULE>(handle);
    return TRUE;
}

DWORD GetModuleFileName(HMODULE hModule, LPWSTR lpFilename, DWORD nSize)
{
    if (!lpFilename && nSize > 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    void* handle = hModule ? static_cast<void*>(hModule) : ProgramHandle();
    if (!handle || !IsKnown(handle))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    std::string path;
    // A module of the layer's own is part of the program.
    if (handle == ProgramHandle() || AsSystemModule(handle) != nullptr)
    {
        path = ExecutablePath();
    }
    else
    {
        struct link_map* pMap = nullptr;
        if (dlinfo(handle, RTLD_DI_LINKMAP, &pMap) == 0 && pMap && pMap->l_name)
        {
            path = pMap->l_name;
            if (!path.empty() && path[0] != '/')
            {
                char resolved[PATH_MAX];
                if (realpath(path.c_str(), resolved))
                    path = resolved;
            }
        }
    }
    if (path.empty())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // The program sees Windows-style paths, as it does everywhere else.
    std::u16string wide = WindowsPathFromHost(path.c_str());
    if (nSize == 0)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (wide.size() >= nSize)
    {
        wide.copy(lpFilename, nSize - 1);
        lpFilename[nSize - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    wide.copy(lpFilename, wide.size());
    lpFilename[wide.size()] = 0;
    return static_cast<DWORD>(wide.size());
}

void RegisterSystemModuleExport(LPCWSTR lpModuleName, LPCSTR lpProcName, FARPROC pfn)
{
    if (!lpModuleName || !lpModuleName[0] || !lpProcName || !pfn)
        return;
    const std::string key = SystemModuleKey(lpModuleName);
    std::lock_guard<std::mutex> lock(g_systemLock);
    SystemModules()[key].exports[lpProcName] = pfn;
}
