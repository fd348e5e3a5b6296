#include "HtmlHelp.h"

#include "PathApi.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

HWND HtmlHelp(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR)
{
    if (uCommand != HH_DISPLAY_TOPIC || pszFile == nullptr || *pszFile == 0)
        return nullptr;
    // A topic after "::" names a page inside the file: the file alone is opened.
    std::u16string file(pszFile);
    size_t topic = file.find(u"::");
    if (topic != std::u16string::npos)
        file.resize(topic);
    std::string path = HostPathFromWindows(file.c_str());
    struct stat st{};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    char program[] = "xdg-open";
    char* argv[] = {program, path.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return nullptr;
    // The viewer is reaped when it ends, without holding the caller up.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return hwndCaller != nullptr ? hwndCaller : reinterpret_cast<HWND>(1);
}
