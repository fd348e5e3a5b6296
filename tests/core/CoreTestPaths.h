#pragma once

// Folders and registry state for the settings, folders and recent-list tests: a fresh program
// folder under the test's scratch folder, and no keys of the maker left from an earlier test.

#include "TestEnvironment.h"
#include "Win32.h"
#include "WinReg.h"
#include "CString.h"

#include <filesystem>
#include <string>

namespace CoreTestPaths
{
// The program's form of a host path.
inline CString Win(const std::string& hostPath)
{
    return CString(WindowsPathFromHost(hostPath.c_str()));
}

// A new, empty host folder below the scratch folder.
inline std::string FreshFolder(const std::string& name)
{
    std::string path = TestEnvironment::ScratchDir() + "/" + name;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    std::filesystem::create_directories(path);
    return path;
}

inline void ClearMakerKeys()
{
    SHDeleteKey(HKEY_CURRENT_USER, u"Software\\Quillane Music Software");
    SHDeleteKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quillane Music Software");
}
}  // namespace CoreTestPaths
