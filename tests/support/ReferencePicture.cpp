#include "ReferencePicture.h"

#include "Headless.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

std::string PicturePath(const std::string& name)
{
    const char* pszKeep = getenv("MORVANE_PICTURE_DIR");
    return std::string(pszKeep != nullptr ? pszKeep : TestEnvironment::ScratchDir().c_str()) + "/" + name + ".png";
}

void ExpectPictureLikeReference(const std::string& folder, const std::string& name, int nTolerance, double fMaxDifferent)
{
    const std::string path = PicturePath(name);
    const std::string reference = TestEnvironment::DataDir() + "/" + folder + "/" + name + ".png";
    const char* pszUpdate = getenv("MORVANE_UPDATE_REFERENCES");
    if (pszUpdate != nullptr && std::string(pszUpdate) == "1")
    {
        std::ifstream in(path, std::ios::binary);
        std::ofstream(reference, std::ios::binary) << in.rdbuf();
    }
    double fDifferent = 1.0;
    EXPECT_EQ(S_OK, HeadlessComparePng(path.c_str(), reference.c_str(), nTolerance, &fDifferent)) << reference;
    EXPECT_LE(fDifferent, fMaxDifferent) << path << " against " << reference;
}

void ExpectWindowLikeReference(HWND hWnd, const std::string& folder, const std::string& name, int nTolerance, double fMaxDifferent)
{
    ASSERT_EQ(S_OK, HeadlessSaveWindowPng(hWnd, PicturePath(name).c_str())) << name;
    ExpectPictureLikeReference(folder, name, nTolerance, fMaxDifferent);
}
