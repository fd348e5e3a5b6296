/*
 * Checks how Windows module names and calls land on shared libraries: the name mapping alone, a
 * real load beside the program, failing loads and the program's own file name. Module paths come
 * back in Windows form and are turned into host paths before they are compared. The load test
 * depends on the order of its calls, since it counts the references taken and frees them at its
 * end.
 */
#include "ModuleApi.h"
#include "PathApi.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
    // Narrows unit by unit, so only ASCII text comes through intact.
    std::string NarrowName(const std::u16string& text)
    {
        return std::string(text.begin(), text.end());
    }

    std::string ModulePath(HMODULE module)
    {
        WCHAR buffer[1024];
        DWORD length = GetModuleFileName(module, buffer, 1024);
        // The program sees Windows-style paths: "C:\\folder\\file" for the host's "/folder/file".
        EXPECT_EQ(u"C:\\", std::u16string(buffer, length).substr(0, 3));
        return HostPathFromWindowsNoResolve(std::u16string(buffer, length).c_str());
    }
}

TEST(Module, MapsWindowsNamesToSharedLibraries)
{
    // A name ending in .dll or .DLL, or without an ending, gets the lib prefix and .so in the same
    // folder; the dot in the folder Plug.Ins doesn't count as an ending. Shared library names,
    // other endings and the empty name pass unchanged.
    struct
    {
        const WCHAR* name;
        const char* expected;
    } cases[] = {
        {u"ReWire.dll", "libReWire.so"},
        {u"JovResMv2.dll", "libJovResMv2.so"},
        {u"ReWireDebug.DLL", "libReWireDebug.so"},
        {u"JovResMv2", "libJovResMv2.so"},
        {u"Plug.Ins\\Panmix.dll", "Plug.Ins/libPanmix.so"},
        {u"/opt/morvane/libTethra.so", "/opt/morvane/libTethra.so"},
        {u"libm.so.6", "libm.so.6"},
        {u"Filter.ax", "Filter.ax"},
        {u"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, MapModuleName(c.name)) << NarrowName(c.name);
}

TEST(Module, LoadsTheResourceLibraryBesideTheProgramByItsWindowsName)
{
    HMODULE module = LoadLibrary(u"JovResMv2.dll");
    ASSERT_NE(nullptr, module);
    EXPECT_NE(GetModuleHandle(nullptr), module);
    EXPECT_EQ(module, GetModuleHandle(u"JovResMv2.dll"));
    EXPECT_EQ(GetProgramFolder() + "/libJovResMv2.so", ModulePath(module));

    EXPECT_NE(nullptr, GetProcAddress(module, "MorvaneResources"));
    SetLastError(0);
    EXPECT_EQ(nullptr, GetProcAddress(module, "NoSuchExport"));
    EXPECT_EQ(DWORD(ERROR_PROC_NOT_FOUND), GetLastError());
    // A symbol of a library the module depends on is not the module's own export.
    EXPECT_EQ(nullptr, GetProcAddress(module, "malloc"));
    EXPECT_EQ(DWORD(ERROR_PROC_NOT_FOUND), GetLastError());

    // The module that holds an address; without UNCHANGED_REFCOUNT a load reference is taken.
    HMODULE found = nullptr;
    // With the FROM_ADDRESS flag the name parameter carries an address, hence the cast of a
    // function pointer to a string pointer.
    auto pSymbol = reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(GetProcAddress(module, "MorvaneResources")));
    EXPECT_TRUE(GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, pSymbol, &found));
    EXPECT_EQ(module, found);
    // With it, the same handle and no reference (the frees below count them).
    found = nullptr;
    EXPECT_TRUE(GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, pSymbol, &found));
    EXPECT_EQ(module, found);
    // A function compiled into this program gives an address inside the program's own module.
    auto pProgramCode = reinterpret_cast<LPCWSTR>(&ModulePath);
    EXPECT_TRUE(GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                  pProgramCode, &found));
    EXPECT_EQ(GetModuleHandle(nullptr), found);

    // Two references are held: one from LoadLibrary, one from the first GetModuleHandleEx. The
    // third free fails, which shows that GetModuleHandle and the call with UNCHANGED_REFCOUNT took
    // none.
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
}

TEST(Module, LoadFailuresAreReportedNotFatal)
{
    EXPECT_EQ(nullptr, LoadLibrary(u"NoSuchModule.dll"));
    EXPECT_EQ(DWORD(ERROR_MOD_NOT_FOUND), GetLastError());
    EXPECT_EQ(nullptr, GetModuleHandle(u"NoSuchModule.dll"));
    EXPECT_EQ(DWORD(ERROR_MOD_NOT_FOUND), GetLastError());

    // A file that is there but is no library.
    std::string folder = TestEnvironment::ScratchDir();
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the load.
    std::ofstream(folder + "/libBroken.so") << "not a library";
    std::u16string path(folder.begin(), folder.end());
    // Broken.dll maps to libBroken.so in this folder, the file just written.
    path += u"/Broken.dll";
    EXPECT_EQ(nullptr, LoadLibrary(path.c_str()));
    EXPECT_EQ(DWORD(ERROR_BAD_FORMAT), GetLastError());

    EXPECT_EQ(nullptr, LoadLibrary(nullptr));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST(Module, FileNameOfTheProgramAndShortBuffers)
{
    char link[1024];
    ssize_t length = readlink("/proc/self/exe", link, sizeof(link));
    ASSERT_GT(length, 0);
    // readlink adds no terminator, so the string is built from the returned length.
    std::string exe(link, static_cast<size_t>(length));
    EXPECT_EQ(exe, ModulePath(nullptr));
    EXPECT_EQ(exe, ModulePath(GetModuleHandle(nullptr)));
    EXPECT_EQ(exe.substr(0, exe.rfind('/')), GetProgramFolder());

    WCHAR shortBuffer[5];
    EXPECT_EQ(5u, GetModuleFileName(nullptr, shortBuffer, 5));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ("C:\\" + exe.substr(1, 1), NarrowName(shortBuffer));
}
