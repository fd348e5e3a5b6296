// The floating-point control word, the system's version record and the 8-bit module calls.

#include "FloatControl.h"
#include "ModuleApi.h"
#include "OsVersion.h"
#include "PathApi.h"
#include "WinError.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <xmmintrin.h>

namespace
{
    // Puts the thread's control word back as it was when the test began.
    class ControlWordGuard
    {
    public:
        ControlWordGuard() : m_word(_controlfp(0, 0)) {}
        ~ControlWordGuard() { _controlfp(m_word, _MCW_EM | _MCW_RC | _MCW_PC | _MCW_DN); }

    private:
        unsigned int m_word;
    };

    unsigned short X87ControlWord()
    {
        unsigned short cw = 0;
        __asm__ __volatile__("fnstcw %0" : "=m"(cw));
        return cw;
    }
}

TEST(FloatControl, MasksReachBothUnitsAndOnlyTheSelectedBitsChange)
{
    ControlWordGuard guard;
    // Unmask zero divide and invalid on both units, then mask everything again.
    unsigned int word = _controlfp(_EM_INEXACT | _EM_UNDERFLOW | _EM_OVERFLOW | _EM_DENORMAL, _MCW_EM);
    EXPECT_EQ(word & _MCW_EM, unsigned(_EM_INEXACT | _EM_UNDERFLOW | _EM_OVERFLOW | _EM_DENORMAL));
    EXPECT_EQ(_mm_getcsr() & 0x0280u, 0u);   // MXCSR: IM and ZM clear
    EXPECT_EQ(X87ControlWord() & 0x0005u, 0u); // x87: IM and ZM clear

    word = _controlfp(_MCW_EM, _MCW_EM);
    EXPECT_EQ(word & _MCW_EM, unsigned(_MCW_EM));
    EXPECT_EQ(_mm_getcsr() & 0x1F80u, 0x1F80u);
    EXPECT_EQ(X87ControlWord() & 0x003Fu, 0x003Fu);

    // Rounding, precision and denormal handling, each on its own.
    const unsigned int before = _controlfp(0, 0);
    word = _controlfp(_RC_CHOP, _MCW_RC);
    EXPECT_EQ(word & _MCW_RC, unsigned(_RC_CHOP));
    EXPECT_EQ((_mm_getcsr() >> 13) & 3u, 3u);
    EXPECT_EQ(word & ~_MCW_RC, before & ~_MCW_RC);
    word = _controlfp(_PC_53, _MCW_PC);
    EXPECT_EQ(word & _MCW_PC, unsigned(_PC_53));
    EXPECT_EQ((X87ControlWord() >> 8) & 3u, 2u);
    word = _controlfp(_DN_FLUSH, _MCW_DN);
    EXPECT_EQ(word & _MCW_DN, unsigned(_DN_FLUSH));
    EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8040u);
    volatile float tiny = FLT_MIN;
    volatile float flushed = tiny / 4.0f;
    EXPECT_EQ(flushed, 0.0f);
}

TEST(OsVersion, ReportsTheNtPlatformAndChecksTheRecordSize)
{
    OSVERSIONINFO info{};
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(GetVersionEx(&info));
    EXPECT_EQ(DWORD(VER_PLATFORM_WIN32_NT), info.dwPlatformId);
    EXPECT_EQ(5u, info.dwMajorVersion);
    EXPECT_EQ(u'\0', info.szCSDVersion[0]);
    EXPECT_EQ(GetVersion() & 0xFFFFu, info.dwMajorVersion | (info.dwMinorVersion << 8));
    EXPECT_EQ(0u, GetVersion() & 0x80000000u);

    OSVERSIONINFOA infoA{};
    infoA.dwOSVersionInfoSize = sizeof(OSVERSIONINFO);  // the wrong record's size
    EXPECT_FALSE(GetVersionExA(&infoA));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_FALSE(GetVersionEx(nullptr));
}

TEST(ModuleA, LoadsAndNamesModulesInTheSystemCodePage)
{
    HMODULE module = LoadLibraryA("JovResMv2.dll");
    ASSERT_NE(nullptr, module);
    char path[1024];
    DWORD length = GetModuleFileNameA(module, path, sizeof(path));
    ASSERT_GT(length, 3u);
    EXPECT_EQ(std::string("C:\\"), std::string(path, 3));
    WCHAR wide[1024];
    ASSERT_EQ(length, GetModuleFileName(module, wide, 1024));
    EXPECT_EQ(std::u16string(wide).substr(length - 15), u"libJovResMv2.so");

    // A short buffer gets the path cut, as the wide form does.
    char small[8];
    EXPECT_EQ(8u, GetModuleFileNameA(module, small, sizeof(small)));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ(std::string(path, 7), std::string(small));
    EXPECT_TRUE(FreeLibrary(module));

    EXPECT_EQ(nullptr, LoadLibraryA("NoSuchLibrary.dll"));
    EXPECT_EQ(DWORD(ERROR_MOD_NOT_FOUND), GetLastError());
    EXPECT_EQ(nullptr, LoadLibraryA(""));
}
