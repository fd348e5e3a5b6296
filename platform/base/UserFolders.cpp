/*
 * Finds the user's folders by asking the environment first, then for some of them the user-dirs
 * file, and last falls back to a path built on the home folder. HostHomeFolder never returns an
 * empty string, and the other functions rely on that when they look at its last character. A
 * folder named by a user-dirs entry must exist to be accepted; the data and cache folders are
 * returned without that check.
 */
#include "UserFolders.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace
{
bool IsFolderOnDisk(const std::string& host)
{
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An XDG base folder: the variable when it holds an absolute path, else the folder below home.
std::string XdgBaseFolder(const char* pszVariable, const char* pszBelowHome)
{
    const char* pszValue = std::getenv(pszVariable);
    if (pszValue && pszValue[0] == '/')
        return pszValue;
    std::string folder = HostHomeFolder();
    // The home folder may itself end in a slash, as "/" does: "/" and ".cache" give "/.cache", not
    // "//.cache".
    if (folder.back() != '/')
        folder += '/';
    return folder + pszBelowHome;
}
}  // namespace

std::string HostHomeFolder()
{
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

std::string HostXdgUserDir(const char* key)
{
    if (const char* value = std::getenv(key); value && *value && IsFolderOnDisk(value))
        return value;
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        config = xdg;
    else
        config = HostHomeFolder() + "/.config";
    std::ifstream file(config + "/user-dirs.dirs");
    std::string line;
    std::string prefix = std::string(key) + "=\"";
    while (std::getline(file, line))
    {
        // The prefix test comes first, so an empty line is skipped before back() could be called
        // on it.
        if (line.compare(0, prefix.size(), prefix) != 0 || line.back() != '"')
            continue;
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        // With a home of "/home/u", "$HOME/Music" becomes "/home/u/Music": substr(5) drops just
        // the variable's name.
        if (value.compare(0, 5, "$HOME") == 0)
            value = HostHomeFolder() + value.substr(5);
        if (!value.empty() && value[0] == '/' && IsFolderOnDisk(value))
            return value;
    }
    return std::string();
}

std::string HostDocumentsFolder()
{
    std::string folder = HostXdgUserDir("XDG_DOCUMENTS_DIR");
    return folder.empty() ? HostHomeFolder() : folder;
}

std::string HostDesktopFolder()
{
    std::string folder = HostXdgUserDir("XDG_DESKTOP_DIR");
    if (folder.empty())
    {
        folder = HostHomeFolder();
        folder += folder.back() == '/' ? "Desktop" : "/Desktop";
    }
    return folder;
}

std::string HostMusicFolder()
{
    std::string folder = HostXdgUserDir("XDG_MUSIC_DIR");
    return folder.empty() ? HostHomeFolder() : folder;
}

std::string HostDataFolder()
{
    return XdgBaseFolder("XDG_DATA_HOME", ".local/share");
}

std::string HostCacheFolder()
{
    return XdgBaseFolder("XDG_CACHE_HOME", ".cache");
}
