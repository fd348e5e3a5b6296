#include "BuildTreePath.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

const char* BuildTreePath(const char* pszRelative)
{
    static const std::string s_tree = [] {
        std::error_code error;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
        return error ? std::string(".") : program.parent_path().parent_path().string();
    }();
    static std::mutex s_lock;
    // Never freed: a path handed out may still be read by a static object's destructor.
    static auto* s_paths = new std::set<std::string>();
    std::lock_guard<std::mutex> guard(s_lock);
    return s_paths->insert(s_tree + "/" + pszRelative).first->c_str();
}
