// CTethraDevice: the panel program of a device whose kind word says it is found through the
// registry rather than launched by the library.

#include "CTethraDevice.h"

#include "ProcessApi.h"
#include "RegApi.h"

#include <cstring>
#include <string>
#include <strings.h>

namespace Tethra
{
namespace
{
struct PanelProgram
{
    const char* pszPrefix;    // the start of the device's name, in any letter case
    const char16_t* pszSubkey; // under the ReWire key
    const char16_t* pszPattern; // the program's file, in the device's folder
};

const PanelProgram kPanelPrograms[] = {
    {"ReBirth", u"ReBirth", u"\\ReBirth*.EXE"},
    {"Unity DS", u"UnityDS-1", u"\\Unity DS-1 Editor*.EXE"},
    {"Retro AS", u"RetroAS-1", u"\\Retro AS-1 Editor*.EXE"},
};

const char16_t kReWireKey[] = u"SOFTWARE\\Propellerhead Software\\ReWire\\";
// The registry value holds a path of at most this many characters.
constexpr DWORD kDevicePathChars = 260;

// The device's path from the registry, terminated; empty when there is none.
std::u16string ReadDevicePath(const char16_t* pszSubkey)
{
    HKEY hKey = nullptr;
    const std::u16string key = std::u16string(kReWireKey) + pszSubkey;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return std::u16string();
    WCHAR path[kDevicePathChars + 1] = {};
    DWORD cb = kDevicePathChars * sizeof(WCHAR);
    DWORD type = 0;
    const LSTATUS status = RegQueryValueEx(hKey, u"Device Path", nullptr, &type, reinterpret_cast<BYTE*>(path), &cb);
    RegCloseKey(hKey);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::u16string();
    // Read as text: whatever the value holds ends at its first 0, or at the buffer's end.
    path[std::min<DWORD>(cb / sizeof(WCHAR), kDevicePathChars)] = 0;
    return std::u16string(path);
}
} // namespace

HRESULT CTethraDevice::LaunchRegisteredPanel(const char* pszDeviceName)
{
    const PanelProgram* pProgram = nullptr;
    for (const PanelProgram& program : kPanelPrograms)
    {
        if (strncasecmp(pszDeviceName, program.pszPrefix, std::strlen(program.pszPrefix)) == 0)
        {
            pProgram = &program;
            break;
        }
    }
    if (pProgram == nullptr)
        return S_FALSE;
    const std::u16string devicePath = ReadDevicePath(pProgram->pszSubkey);
    const size_t cut = devicePath.find_last_of(u"\\/");
    if (cut == std::u16string::npos)
        return S_FALSE;
    const std::u16string folder = devicePath.substr(0, cut);
    // Of several matching programs the first in name order starts.
    WIN32_FIND_DATA found{};
    HANDLE hFind = FindFirstFile((folder + pProgram->pszPattern).c_str(), &found);
    if (hFind == INVALID_HANDLE_VALUE)
        return S_FALSE;
    std::u16string name;
    do
    {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const std::u16string candidate(found.cFileName);
        if (name.empty() || candidate < name)
            name = candidate;
    } while (FindNextFile(hFind, &found));
    FindClose(hFind);
    if (name.empty())
        return S_FALSE;
    const std::u16string program = folder + u"\\" + name;
    STARTUPINFO startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = 1; // shown normally
    PROCESS_INFORMATION process{};
    if (!CreateProcess(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &process))
        return S_FALSE;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return S_OK;
}
} // namespace Tethra
