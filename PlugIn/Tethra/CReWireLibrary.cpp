/*
 * Loads the ReWire mixer library, checks its major version and fills one function pointer per
 * entry point, all or nothing. Load turns each failure into an RWM2 code and undoes what it had
 * done; Unload returns the object to its empty state, so Load can be tried again. The
 * RWM2_ENTRY_POINTS list drives binding and clearing alike, which keeps the two in step.
 */
#include "CReWireLibrary.h"

namespace Tethra
{
namespace
{
// The loader found no library of the name (Windows' code for it).
constexpr DWORD kErrorDllNotFound = 1157;
// A device failed (Windows' code for it).
constexpr DWORD kErrorGenFailure = 31;
} // namespace

int CReWireLibrary::CodeOfLoadError(DWORD dwError)
{
    switch (dwError)
    {
    case kErrorDllNotFound:
        return RWM2_LOAD_NO_LIBRARY;
    case ERROR_BAD_FORMAT:
    case ERROR_READ_FAULT:
    case kErrorGenFailure:
        return RWM2_LOAD_BAD_LIBRARY;
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return RWM2_LOAD_NO_MEMORY;
    default:
        return RWM2_LOAD_FAILED;
    }
}

int CReWireLibrary::MajorVersionOf(HMODULE hModule)
{
    WCHAR path[MAX_PATH * 4] = {};
    const DWORD n = GetModuleFileName(hModule, path, MAX_PATH * 4);
    // A full buffer means the path may be cut short, so it counts as a failure.
    if (n == 0 || n >= MAX_PATH * 4)
        return -1;
    DWORD dwHandle = 0;
    const DWORD size = GetFileVersionInfoSize(path, &dwHandle);
    if (size == 0)
        return -1;
    BYTE* pBlock = new (std::nothrow) BYTE[size];
    if (pBlock == nullptr)
        return -1;
    int major = -1;
    VS_FIXEDFILEINFO* pFixed = nullptr;
    UINT cb = 0;
    // The record lies inside pBlock, so the version is read before the block is freed. The major
    // number is the high word: 0x00010004 gives 1.
    if (GetFileVersionInfo(path, dwHandle, size, pBlock) &&
        VerQueryValue(pBlock, u"\\", reinterpret_cast<LPVOID*>(&pFixed), &cb) && pFixed != nullptr &&
        cb >= sizeof(VS_FIXEDFILEINFO))
        major = static_cast<int>(pFixed->dwFileVersionMS >> 16);
    delete[] pBlock;
    return major;
}

int CReWireLibrary::Load()
{
    if (m_hModule != nullptr)
        return RWM2_OK;
    // The debug library first: with no current-folder search on this system the order
    // opens no way to slip a library in.
    HMODULE hModule = LoadLibrary(u"ReWireDebug.dll");
    if (hModule == nullptr)
        hModule = LoadLibrary(u"ReWire.dll");
    // The error is that of the second name, the last one tried.
    if (hModule == nullptr)
        return CodeOfLoadError(GetLastError());
    // A module without a readable version gives -1 and is refused as well. A debug library of the
    // wrong version ends the load; the other name is not tried then.
    if (MajorVersionOf(hModule) != RWM2_LIBRARY_MAJOR_VERSION)
    {
        FreeLibrary(hModule);
        return RWM2_LOAD_FAILED;
    }
    // Set before binding, because the macro looks names up through it and Unload frees it on
    // failure.
    m_hModule = hModule;
    bool bound = true;
#define TETHRA_BIND(name)                                                               \
    name = reinterpret_cast<name##Fn>(reinterpret_cast<void*>(GetProcAddress(m_hModule, #name))); \
    bound = bound && name != nullptr;
    RWM2_ENTRY_POINTS(TETHRA_BIND)
#undef TETHRA_BIND
    if (!bound)
    {
        // Also clears the pointers that did bind, so none is left pointing into the freed library.
        Unload();
        return RWM2_LOAD_MISSING_ENTRY;
    }
    return RWM2_OK;
}

void CReWireLibrary::Unload()
{
// Works on an object that never loaded, as the destructor calls it regardless.
#define TETHRA_CLEAR(name) name = nullptr;
    RWM2_ENTRY_POINTS(TETHRA_CLEAR)
#undef TETHRA_CLEAR
    if (m_hModule != nullptr)
        FreeLibrary(m_hModule);
    m_hModule = nullptr;
}
} // namespace Tethra
