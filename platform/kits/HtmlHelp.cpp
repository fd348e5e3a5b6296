/*
 * Reduces a help request to a host path and hands an existing regular file to the desktop's
 * default handler.
 */
#include "HtmlHelp.h"

#include "PathApi.h"
#include "ShellApi.h"

#include <sys/stat.h>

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
    if (!LaunchDefaultHandler(path.c_str()))
        return nullptr;
    // Null means failure, so without a caller window a non-null marker is returned; it is not a
    // usable window handle.
    return hwndCaller != nullptr ? hwndCaller : reinterpret_cast<HWND>(1);
}
