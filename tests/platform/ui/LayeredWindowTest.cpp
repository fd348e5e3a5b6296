// Layered windows: the attributes kept on a layered top-level window and refused elsewhere, the
// calls found by name in the system's user library as programs look them up, and the alpha
// carried into the saved picture.

#include "UiTestSupport.h"

#include "LayeredWindowApi.h"
#include "ModuleApi.h"
#include "ReferencePicture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{
class LayeredWindowTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (HWND hWnd : m_windows)
            if (IsWindow(hWnd))
                DestroyWindow(hWnd);
        HeadlessPumpMessages();
    }
    HWND Make(DWORD style, DWORD exStyle, HWND parent = nullptr)
    {
        HWND hWnd = CreateTestWindow(style, 0, 0, 40, 30, parent, parent != nullptr ? 1 : 0, exStyle);
        m_windows.push_back(hWnd);
        return hWnd;
    }
    // The colour type of a PNG file: 2 for RGB, 6 for RGB with alpha.
    static int PngColourType(const std::string& path)
    {
        std::ifstream png(path, std::ios::binary);
        char header[26] = {};
        png.read(header, sizeof(header));
        return png ? header[25] : -1;
    }

    std::vector<HWND> m_windows;
};

TEST_F(LayeredWindowTest, OnlyALayeredTopLevelWindowKeepsItsAttributes)
{
    HWND hLayered = Make(WS_POPUP | WS_VISIBLE, WS_EX_LAYERED);
    HWND hPlain = Make(WS_POPUP | WS_VISIBLE, 0);
    HWND hChild = Make(WS_CHILD | WS_VISIBLE, WS_EX_LAYERED, hLayered);
    HWND hGone = Make(WS_POPUP, WS_EX_LAYERED);
    DestroyWindow(hGone);

    struct Case
    {
        const char* pszWhat;
        HWND hWnd;
        DWORD dwError;
    };
    const Case refusals[] = {
        {"no layered style", hPlain, ERROR_INVALID_PARAMETER},
        {"a child window", hChild, ERROR_INVALID_PARAMETER},
        {"a destroyed window", hGone, ERROR_INVALID_WINDOW_HANDLE},
        {"no window", nullptr, ERROR_INVALID_WINDOW_HANDLE},
    };
    for (const Case& c : refusals)
    {
        SetLastError(0);
        EXPECT_FALSE(SetLayeredWindowAttributes(c.hWnd, 0, 128, LWA_ALPHA)) << c.pszWhat;
        EXPECT_EQ(c.dwError, GetLastError()) << c.pszWhat;
        EXPECT_FALSE(GetLayeredWindowAttributes(c.hWnd, nullptr, nullptr, nullptr)) << c.pszWhat;
    }

    BYTE bAlpha = 0;
    EXPECT_FALSE(GetLayeredWindowAttributes(hLayered, nullptr, &bAlpha, nullptr)) << "nothing set yet";
    ASSERT_TRUE(SetLayeredWindowAttributes(hLayered, RGB(255, 0, 255), 77, LWA_ALPHA | LWA_COLORKEY | 0x100));
    COLORREF key = 0;
    DWORD dwFlags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(hLayered, &key, &bAlpha, &dwFlags));
    EXPECT_EQ(RGB(255, 0, 255), key);
    EXPECT_EQ(77, bAlpha);
    EXPECT_EQ(static_cast<DWORD>(LWA_ALPHA | LWA_COLORKEY), dwFlags) << "unknown flags are dropped";
}

// A program finds the calls by name in "user32", as it would in the system's library; the
// module is part of the program and never unloaded.
TEST_F(LayeredWindowTest, TheCallsAreFoundInTheSystemsUserLibrary)
{
    HMODULE hUser = GetModuleHandle(u"user32");
    ASSERT_NE(nullptr, hUser);
    EXPECT_EQ(hUser, LoadLibrary(u"USER32.DLL"));
    EXPECT_EQ(reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&SetLayeredWindowAttributes)), GetProcAddress(hUser, "SetLayeredWindowAttributes"));
    EXPECT_EQ(reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&GetLayeredWindowAttributes)), GetProcAddress(hUser, "GetLayeredWindowAttributes"));
    SetLastError(0);
    EXPECT_EQ(nullptr, GetProcAddress(hUser, "MessageBoxW")) << "only what the layer provides";
    EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), GetLastError());
    EXPECT_TRUE(FreeLibrary(hUser));
    EXPECT_EQ(hUser, GetModuleHandle(u"user32"));
    WCHAR module[260] = {};
    WCHAR program[260] = {};
    ASSERT_GT(GetModuleFileName(hUser, module, 260), 0u);
    ASSERT_GT(GetModuleFileName(nullptr, program, 260), 0u);
    EXPECT_EQ(std::u16string(program), std::u16string(module));
    EXPECT_EQ(nullptr, GetModuleHandle(u"user33"));
}

// The saved picture of a layered window carries its alpha: opaque it is the plain window's
// picture; below that it has an alpha channel and its colours are weighted by it.
TEST_F(LayeredWindowTest, TheSavedPictureCarriesTheAlpha)
{
    HWND hWnd = Make(WS_POPUP | WS_VISIBLE, WS_EX_LAYERED);
    HDC hdc = GetDC(hWnd);
    RECT rc = {0, 0, 40, 30};
    FillRect(hdc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(hWnd, hdc);
    const std::string plain = PicturePath("layered-window-plain");
    ASSERT_EQ(S_OK, HeadlessSaveWindowPng(hWnd, plain.c_str()));
    EXPECT_EQ(2, PngColourType(plain)) << "no attributes set: opaque";

    struct Case
    {
        BYTE bAlpha;
        DWORD dwFlags;
        int nColourType;
        double fDifferent; // against the plain picture, tolerance 64 per channel
    };
    const Case cases[] = {
        {255, LWA_ALPHA, 2, 0.0},
        {64, LWA_COLORKEY, 2, 0.0},
        {224, LWA_ALPHA, 6, 0.0},
        {64, LWA_ALPHA, 6, 1.0},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(SetLayeredWindowAttributes(hWnd, 0, c.bAlpha, c.dwFlags));
        const std::string path = PicturePath("layered-window-" + std::string(c.dwFlags == LWA_COLORKEY ? "key-" : "alpha-") + std::to_string(c.bAlpha));
        ASSERT_EQ(S_OK, HeadlessSaveWindowPng(hWnd, path.c_str()));
        EXPECT_EQ(c.nColourType, PngColourType(path)) << int(c.bAlpha);
        double fDifferent = -1.0;
        ASSERT_EQ(S_OK, HeadlessComparePng(path.c_str(), plain.c_str(), 64, &fDifferent));
        EXPECT_DOUBLE_EQ(c.fDifferent, fDifferent) << int(c.bAlpha);
    }
    // Without the layered style again the window is opaque.
    SetWindowLongPtr(hWnd, GWL_EXSTYLE, 0);
    const std::string path = PicturePath("layered-window-unlayered");
    ASSERT_EQ(S_OK, HeadlessSaveWindowPng(hWnd, path.c_str()));
    EXPECT_EQ(2, PngColourType(path));
}
} // namespace
