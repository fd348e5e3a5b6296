#pragma once

// A scratch tree for the namespace: a home folder with a documents folder, and a drive folder
// holding the drives d and e, pointed at by HOME, XDG_DOCUMENTS_DIR and MORVANE_DRIVES.

#include "PathApi.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class ShellScratch
{
public:
    ShellScratch()
    {
        static int serial = 0;
        m_root = TestEnvironment::ScratchDir() + "/shell" + std::to_string(++serial);
        Folder("");
        Folder("/home");
        Folder("/home/Docs");
        Folder("/drives");
        Folder("/drives/d");
        Folder("/drives/e");
        Folder("/drives/zz");
        File("/drives/f");
        ::setenv("HOME", (m_root + "/home").c_str(), 1);
        ::setenv("XDG_DOCUMENTS_DIR", (m_root + "/home/Docs").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_root + "/home/.config").c_str(), 1);
        ::setenv("MORVANE_DRIVES", (m_root + "/drives").c_str(), 1);
    }

    void Folder(const std::string& relative) const { ::mkdir((m_root + relative).c_str(), 0777); }
    void File(const std::string& relative) const { std::ofstream(m_root + relative) << "x"; }
    void Link(const std::string& target, const std::string& relative) const
    {
        ASSERT_EQ(0, ::symlink(target.c_str(), (m_root + relative).c_str()));
    }
    std::string Host(const std::string& relative) const { return m_root + relative; }
    // The program-form path of a place in the scratch tree.
    std::u16string Path(const std::string& relative) const
    {
        return WindowsPathFromHost((m_root + relative).c_str());
    }

private:
    std::string m_root;
};
