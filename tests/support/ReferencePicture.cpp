/*
 * Chooses where a test's picture is written and compares it with a stored reference.
 * ExpectWindowLikeReference saves the window to PicturePath and hands over to
 * ExpectPictureLikeReference, which finds the same file again by its name.
 */
#include "ReferencePicture.h"

#include "BuildTreePath.h"
#include "Headless.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

std::string PicturePath(const std::string& name)
{
    // Worked out once per process, so a later change of the environment variable has no effect.
    static const std::string s_folder = [] {
        const char* pszKeep = getenv("MORVANE_PICTURE_DIR");
        if (pszKeep != nullptr && *pszKeep != 0)
            return std::string(pszKeep);
        std::error_code error;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
        return std::string(BuildTreePath("pictures")) + "/" + (error ? std::string("tests") : program.filename().string());
    }();
    const std::string path = s_folder + "/" + name + ".png";
    std::error_code error;
    // A name may contain a slash; its subfolder is created too.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    return path;
}

void ExpectPictureLikeReference(const std::string& folder, const std::string& name, int nTolerance, double fMaxDifferent)
{
    const std::string path = PicturePath(name);
    const std::string reference = TestEnvironment::DataDir() + "/" + folder + "/" + name + ".png";
    const char* pszUpdate = getenv("MORVANE_UPDATE_REFERENCES");
    if (pszUpdate != nullptr && std::string(pszUpdate) == "1")
    {
        std::ifstream in(path, std::ios::binary);
        // The temporary stream closes at the end of this statement, so the reference is complete
        // before the comparison reads it.
        std::ofstream(reference, std::ios::binary) << in.rdbuf();
    }
    // Starts at the worst value, so a comparison that never sets it also misses the limit.
    double fDifferent = 1.0;
    EXPECT_EQ(S_OK, HeadlessComparePng(path.c_str(), reference.c_str(), nTolerance, &fDifferent)) << reference;
    EXPECT_LE(fDifferent, fMaxDifferent) << path << " against " << reference;
}

void ExpectWindowLikeReference(HWND hWnd, const std::string& folder, const std::string& name, int nTolerance, double fMaxDifferent)
{
    // ASSERT leaves this function on failure, so an older picture of that name is not compared.
    ASSERT_EQ(S_OK, HeadlessSaveWindowPng(hWnd, PicturePath(name).c_str())) << name;
    ExpectPictureLikeReference(folder, name, nTolerance, fMaxDifferent);
}
