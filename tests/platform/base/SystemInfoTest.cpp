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

// Every request changes exactly the bits its mask selects, on both units, whether or not they
// held them already; a unit changed behind _controlfp's back (a plug-in's own instructions) is
// seen and set again.
TEST(FloatControl, EachRequestReachesBothUnitsFromAnyStartingWord)
{
    ControlWordGuard guard;
    const unsigned int kAll = _MCW_EM | _MCW_RC | _MCW_PC | _MCW_DN;
    const unsigned int starts[] = {
        _MCW_EM | _RC_NEAR | _PC_64 | _DN_SAVE,
        _EM_INEXACT | _EM_DENORMAL | _RC_CHOP | _PC_53 | _DN_FLUSH,
        _EM_INVALID | _EM_OVERFLOW | _RC_DOWN | _PC_24 | _DN_FLUSH_OPERANDS_SAVE_RESULTS,
        _MCW_EM | _RC_UP | _PC_64 | _DN_SAVE_OPERANDS_FLUSH_RESULTS,
    };
    struct Request
    {
        unsigned int value, mask;
    };
    const Request requests[] = {
        {_MCW_EM | _RC_NEAR, _MCW_EM | _MCW_RC}, // the renderer's word
        {_EM_ZERODIVIDE, _EM_ZERODIVIDE | _EM_INVALID},
        {_RC_UP, 0x100},                          // one bit of the rounding field
        {_RC_DOWN, _MCW_RC},
        {_PC_53, _MCW_PC},
        {_PC_24 | _DN_FLUSH, _MCW_PC | _MCW_DN},
        {_DN_SAVE_OPERANDS_FLUSH_RESULTS, 0x01000000}, // one bit of the denormal field
        {_DN_SAVE, _MCW_DN},
        {_EM_DENORMAL | _EM_INEXACT | _RC_CHOP, _MCW_EM | _MCW_RC},
    };
    for (const unsigned int start : starts)
        for (const Request& request : requests)
        {
            SCOPED_TRACE(testing::Message() << std::hex << "start " << start << " value " << request.value << " mask "
                                            << request.mask);
            ASSERT_EQ(start, _controlfp(start, kAll));
            const unsigned int expected = (start & ~request.mask) | (request.value & request.mask);
            for (int pass = 0; pass < 2; ++pass) // the second finds the word in place
            {
                EXPECT_EQ(expected, _controlfp(request.value, request.mask));
                EXPECT_EQ(expected, _controlfp(0, 0));
                const unsigned int csr = _mm_getcsr();
                const unsigned short x87 = X87ControlWord();
                EXPECT_EQ((csr >> 7) & 0x3Fu, x87 & 0x3Fu);           // the same masks on both units
                EXPECT_EQ((csr >> 13) & 3u, (x87 >> 10) & 3u);        // the same rounding
            }
        }

    // One unit changed directly: the request finds the difference and sets it again.
    _controlfp(_MCW_EM | _RC_NEAR, _MCW_EM | _MCW_RC);
    _mm_setcsr(_mm_getcsr() & ~0x0200u); // SSE zero divide unmasked
    EXPECT_EQ(unsigned(_MCW_EM), _controlfp(_MCW_EM | _RC_NEAR, _MCW_EM | _MCW_RC) & _MCW_EM);
    EXPECT_EQ(0x0200u, _mm_getcsr() & 0x0200u);
    const unsigned short x87Chop = static_cast<unsigned short>(X87ControlWord() | 0x0C00u); // x87 rounding: chop
    __asm__ __volatile__("fldcw %0" : : "m"(x87Chop));
    EXPECT_EQ(unsigned(_RC_NEAR), _controlfp(_MCW_EM | _RC_NEAR, _MCW_EM | _MCW_RC) & _MCW_RC);
    EXPECT_EQ(0u, X87ControlWord() & 0x0C00u);
    // A request for the rounding alone also brings the x87 masks back in line with the SSE unit's.
    const unsigned short x87Unmasked = static_cast<unsigned short>(X87ControlWord() & ~0x0004u); // x87 zero divide
    __asm__ __volatile__("fldcw %0" : : "m"(x87Unmasked));
    _controlfp(_RC_NEAR, _MCW_RC);
    EXPECT_EQ(0x3Fu, X87ControlWord() & 0x3Fu);
}

// The renderer's short form leaves both units exactly as the full request does, from any
// starting word and from units changed behind its back; the status flags are kept.
TEST(FloatControl, RendererMaskMatchesTheFullRequestFromAnyStartingUnits)
{
    ControlWordGuard guard;
    const unsigned int kAll = _MCW_EM | _MCW_RC | _MCW_PC | _MCW_DN;
    const unsigned int starts[] = {
        _MCW_EM | _RC_NEAR | _PC_64 | _DN_SAVE, // already in place
        _MCW_EM | _RC_NEAR | _PC_24 | _DN_FLUSH,
        _EM_INEXACT | _EM_DENORMAL | _RC_CHOP | _PC_53 | _DN_FLUSH,
        (_MCW_EM & ~_EM_DENORMAL) | _RC_NEAR | _PC_64 | _DN_SAVE,
        _MCW_EM | _RC_UP | _PC_64 | _DN_SAVE_OPERANDS_FLUSH_RESULTS,
    };
    struct Change
    {
        const char* what;
        unsigned int csrClear;   // MXCSR bits cleared
        unsigned int csrSet;     // MXCSR bits set (status flags included)
        unsigned short x87Clear; // x87 control bits cleared
        unsigned short x87Set;   // x87 control bits set
    };
    const Change changes[] = {
        {"none", 0, 0, 0, 0},
        {"SSE zero divide unmasked", 0x0200u, 0, 0, 0},
        {"SSE rounding down", 0, 0x2000u, 0, 0},
        {"SSE inexact flag raised", 0, 0x0020u, 0, 0},
        {"x87 invalid unmasked", 0, 0, 0x0001u, 0},
        {"x87 rounding chop", 0, 0, 0, 0x0C00u},
        {"x87 reserved precision", 0, 0, 0x0300u, 0x0100u},
    };
    for (const unsigned int start : starts)
        for (const Change& change : changes)
        {
            SCOPED_TRACE(testing::Message() << std::hex << "start " << start << ", " << change.what);
            auto setUp = [&] {
                _controlfp(start, kAll);
                _mm_setcsr((_mm_getcsr() & ~change.csrClear) | change.csrSet);
                const unsigned short x87 = static_cast<unsigned short>((X87ControlWord() & ~change.x87Clear) | change.x87Set);
                __asm__ __volatile__("fldcw %0" : : "m"(x87));
            };
            setUp();
            _controlfp(_MCW_EM | _RC_NEAR, _MCW_EM | _MCW_RC);
            const unsigned int csrFull = _mm_getcsr();
            const unsigned short x87Full = X87ControlWord();
            setUp();
            MaskFloatUnitRoundNearest();
            EXPECT_EQ(csrFull, _mm_getcsr());
            EXPECT_EQ(x87Full, X87ControlWord());
            EXPECT_EQ(unsigned(_MCW_EM | _RC_NEAR), _controlfp(0, 0) & (_MCW_EM | _MCW_RC));
        }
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
