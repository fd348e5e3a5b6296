#pragma once

// The LV2 bundles a test may count on, whatever else the machine has installed: a folder of this
// test process's own with links to the LV2 core and extension bundles and the plug-in packages that
// scripts/install-deps installs ("mda-lv2"), made the one folder lilv reads (LV2_PATH) before the
// process reads the LV2 world. Header only.

#include "TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace lv2test
{
// The folder the system's LV2 packages install their bundles into.
inline const char* SystemLv2Folder()
{
    return "/usr/lib/lv2";
}

// Makes the folder (once per process: the bundles of the first call) with links to the system's
// bundles and to the extra bundle folders given, and points LV2_PATH at it; answers its path.
inline std::string UseTestLv2Bundles(std::initializer_list<std::string> extra = {})
{
    static const std::string s_folder = [&extra] {
        namespace fs = std::filesystem;
        const fs::path folder = fs::path(TestEnvironment::ScratchDir()) / "lv2";
        fs::create_directories(folder);
        const char* kBundles[] = {"atom.lv2",    "buf-size.lv2",  "core.lv2",       "data-access.lv2", "event.lv2",
                                  "instance-access.lv2", "log.lv2", "midi.lv2",     "morph.lv2",       "options.lv2",
                                  "parameters.lv2", "patch.lv2",  "port-groups.lv2", "port-props.lv2", "presets.lv2",
                                  "resize-port.lv2", "state.lv2", "time.lv2",       "ui.lv2",          "units.lv2",
                                  "uri-map.lv2", "urid.lv2",      "worker.lv2",     "mda.lv2"};
        for (const char* bundle : kBundles)
        {
            const fs::path target = fs::path(SystemLv2Folder()) / bundle;
            std::error_code ec;
            if (fs::exists(target) && !fs::exists(folder / bundle))
                fs::create_directory_symlink(target, folder / bundle, ec);
        }
        for (const std::string& bundle : extra)
        {
            std::error_code ec;
            fs::create_directory_symlink(bundle, folder / fs::path(bundle).filename(), ec);
        }
        setenv("LV2_PATH", folder.c_str(), 1);
        return folder.string();
    }();
    return s_folder;
}
}  // namespace lv2test
