/*
 * Hands a web address or an existing file to a launcher callback. ShellExecute checks its
 * arguments, turns the name into one UTF-8 string and calls the launcher set by SetShellLauncher,
 * or LaunchDefaultHandler when none is set. The launcher pointer is the one piece of shared state
 * and has no lock.
 */
#include "ShellApi.h"

#include "PathApi.h"
#include "TextApi.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace
{
PFN_SHELL_LAUNCHER g_pfnLauncher = nullptr;

// Needs at least one character after the scheme and matches case exactly: "mailto:a" passes, a
// bare "mailto:" does not.
bool HasScheme(const std::u16string& text)
{
    for (const char16_t* scheme : {u"https:", u"http:", u"mailto:"})
    {
        std::u16string s(scheme);
        if (text.size() > s.size() && text.compare(0, s.size(), s) == 0)
            return true;
    }
    return false;
}
} // namespace

BOOL LaunchDefaultHandler(const char* pszTarget)
{
    if (pszTarget == nullptr || *pszTarget == 0)
        return FALSE;
    char program[] = "xdg-open";
    std::string target(pszTarget);
    char* argv[] = {program, target.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return FALSE;
    // The handler is reaped when it ends, without holding the caller up.
    std::thread([pid] {
        // pid is captured by copy because this thread outlives the call; without waitpid the ended
        // child would stay a zombie.
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return TRUE;
}

PFN_SHELL_LAUNCHER SetShellLauncher(PFN_SHELL_LAUNCHER pfnLauncher)
{
    PFN_SHELL_LAUNCHER pfnOld = g_pfnLauncher;
    g_pfnLauncher = pfnLauncher;
    return pfnOld;
}

HINSTANCE ShellExecute(HWND, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters, LPCWSTR, INT)
{
    if (lpFile == nullptr || *lpFile == 0)
        return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_FNF));
    if ((lpOperation != nullptr && std::u16string(lpOperation) != u"open") || (lpParameters != nullptr && *lpParameters != 0))
        return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_NOASSOC));
    std::u16string file(lpFile);
    std::string target;
    if (HasScheme(file))
        target = ToUtf8(file.c_str(), file.size());
    else
    {
        target = HostPathFromWindows(lpFile);
        // stat only proves that the path exists, so a directory passes too.
        struct stat st{};
        if (target.empty() || stat(target.c_str(), &st) != 0)
            return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_FNF));
    }
    PFN_SHELL_LAUNCHER pfnLaunch = g_pfnLauncher != nullptr ? g_pfnLauncher : &LaunchDefaultHandler;
    if (!pfnLaunch(target.c_str()))
        return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_NOASSOC));
    // 33 is the smallest value that callers read as success.
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(33));
}
