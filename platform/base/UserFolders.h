#pragma once

// The user's own folders on this machine, as host paths: the home folder and the XDG user
// folders (documents, desktop, music, data, cache). The shell namespace and the file dialog
// place them; the program keeps what a user makes and opens in them.
// Threads: [any] may block (they read the environment and the user-dirs file).

#include <string>

// HOME, else "/".
std::string HostHomeFolder();
// The folder an XDG user-dirs entry names ("XDG_DOCUMENTS_DIR", ...): the environment, then
// the user-dirs file of the configuration folder; empty when neither names an existing folder.
std::string HostXdgUserDir(const char* key);
// The documents folder: the XDG one, else the home folder.
std::string HostDocumentsFolder();
// The desktop folder: the XDG one, else "Desktop" in the home folder.
std::string HostDesktopFolder();
// The music folder: the XDG one, else the home folder.
std::string HostMusicFolder();
// The data folder (a program's own files of the user): XDG_DATA_HOME when it is an absolute
// path, else ".local/share" in the home folder. It need not exist yet.
std::string HostDataFolder();
// The cache folder: XDG_CACHE_HOME when it is an absolute path, else ".cache" in the home
// folder (the user's cache, where downloaded copies of web pages and the like are kept).
std::string HostCacheFolder();
