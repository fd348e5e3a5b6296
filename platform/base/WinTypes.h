/*
 * Defines the integer, text and handle types, result-code tests, packing macros and small
 * structures that Windows-style code expects, with nothing beyond two standard headers.
 * Calling-convention and annotation words expand to nothing, so declarations that carry them
 * compile unchanged. The packing macros build on one another: message parameters are made through
 * MAKELONG and taken apart again with LOWORD and HIWORD. The assertions at the end stop the build
 * when a checked width or structure size differs.
 */
#pragma once

// The Windows data types with their Windows widths. `long` is 64-bit on this machine, so
// LONG, ULONG and DWORD are fixed 32-bit types; pointer-sized types stay pointer-sized.
// Nothing pointer-sized is ever written to a file: records use the fixed-width types.

#include <cstddef>
#include <cstdint>

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
// A 32-bit integer, not a C++ bool: it takes four bytes in a structure, while BOOLEAN below takes
// one.
typedef int32_t BOOL;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef int32_t HRESULT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
// A typedef and not a keyword here, so it cannot be combined with unsigned; ULONGLONG is the
// unsigned counterpart.
typedef int64_t __int64;
typedef uint64_t DWORDLONG;
typedef uint64_t DWORD64;
typedef int64_t INT64;
typedef uint64_t UINT64;
typedef int32_t INT32;
typedef uint32_t UINT32;
typedef int16_t INT16;
typedef uint16_t UINT16;
typedef int8_t INT8;
typedef uint8_t UINT8;
typedef float FLOAT;
typedef double DOUBLE;
typedef BYTE BOOLEAN;
typedef void VOID;

typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef intptr_t SSIZE_T;

typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

typedef DWORD COLORREF;
typedef DWORD LCID;
typedef WORD LANGID;
typedef WORD ATOM;

// Text: WCHAR is UTF-16 everywhere, in memory, in records and in files.
typedef char16_t WCHAR;
// Text is wide in every build; there is no narrow variant to switch to.
typedef WCHAR TCHAR;
typedef WCHAR OLECHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* PWSTR;
typedef const WCHAR* PCWSTR;
typedef TCHAR* LPTSTR;
typedef const TCHAR* LPCTSTR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
// To the compiler this is the same type as LPOLESTR, so it cannot catch a plain string passed as a
// BSTR. The length stored in front of the text exists just for strings made by the SysAlloc
// functions.
typedef OLECHAR* BSTR;

// The prefix is pasted onto the argument before any expansion, so the argument must be a literal
// itself, not a macro that names one.
#define _T(x) u##x
#define TEXT(x) u##x

typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;
typedef BYTE* PBYTE;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef LONG* LPLONG;
typedef LONG* PLONG;
typedef BOOL* LPBOOL;
typedef WORD* LPWORD;
typedef UINT* LPUINT;
typedef int* LPINT;

// Handles are pointer-sized and opaque. Distinct types keep handles of different kinds apart.
#define MORVANE_DECLARE_HANDLE(name) struct name##__ { int unused; }; typedef struct name##__* name
// Being void*, it accepts the distinct handle types without a cast; the way back needs one.
typedef void* HANDLE;
typedef HANDLE* LPHANDLE;
MORVANE_DECLARE_HANDLE(HINSTANCE);
// The same type as HINSTANCE, so the two are interchangeable and cannot be told apart by
// overloads.
typedef HINSTANCE HMODULE;
MORVANE_DECLARE_HANDLE(HKEY);
typedef HKEY* PHKEY;
MORVANE_DECLARE_HANDLE(HWND);
MORVANE_DECLARE_HANDLE(HDC);
MORVANE_DECLARE_HANDLE(HMENU);
MORVANE_DECLARE_HANDLE(HICON);
typedef HICON HCURSOR;
MORVANE_DECLARE_HANDLE(HBITMAP);
MORVANE_DECLARE_HANDLE(HBRUSH);
MORVANE_DECLARE_HANDLE(HPEN);
MORVANE_DECLARE_HANDLE(HFONT);
MORVANE_DECLARE_HANDLE(HRGN);
MORVANE_DECLARE_HANDLE(HPALETTE);
MORVANE_DECLARE_HANDLE(HACCEL);
MORVANE_DECLARE_HANDLE(HRSRC);
MORVANE_DECLARE_HANDLE(HHOOK);
MORVANE_DECLARE_HANDLE(HMONITOR);
MORVANE_DECLARE_HANDLE(HMIDIIN);
MORVANE_DECLARE_HANDLE(HMIDIOUT);
typedef void* HGDIOBJ;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;

// All bits set, not null: a failed CreateFile has to be compared with this value, since a null
// test would miss it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define CALLBACK
#define WINAPI
#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
#define APIENTRY
#define __stdcall
#define __cdecl
#define FAR
#define NEAR
#define IN
#define OUT
#define OPTIONAL
#define CONST const

#define MAX_PATH 260

// Result codes.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
// The parts are not masked, so a code above 0xFFFF would run into the facility. Severity 1,
// facility 7 and code 5 give 0x80070005.
#define MAKE_HRESULT(sev, fac, code) \
    static_cast<HRESULT>((static_cast<uint32_t>(sev) << 31) | (static_cast<uint32_t>(fac) << 16) | static_cast<uint32_t>(code))
#define HRESULT_CODE(hr) ((hr) & 0xFFFF)
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1FFF)
#define SEVERITY_SUCCESS 0
#define SEVERITY_ERROR 1
#define FACILITY_WIN32 7
#define FACILITY_ITF 4
#define FACILITY_STORAGE 3
// Zero and values that are already negative results pass through unchanged; error 112 (0x70)
// becomes 0x80070070. The argument is evaluated twice, so pass a stored value, not a call.
#define HRESULT_FROM_WIN32(x) \
    (static_cast<HRESULT>(x) <= 0 ? static_cast<HRESULT>(x) \
                                  : static_cast<HRESULT>((static_cast<uint32_t>(x) & 0x0000FFFF) | (FACILITY_WIN32 << 16) | 0x80000000))

// Word and byte packing.
#define MAKEWORD(a, b) (static_cast<WORD>((static_cast<BYTE>((a) & 0xff)) | (static_cast<WORD>(static_cast<BYTE>((b) & 0xff))) << 8))
// The first argument is the low half: MAKELONG(1, 2) is 0x00020001.
#define MAKELONG(a, b) (static_cast<LONG>((static_cast<WORD>((a) & 0xffff)) | (static_cast<DWORD>(static_cast<WORD>((b) & 0xffff))) << 16))
// The step through DWORD prevents sign extension. MAKELONG(0, 0x8000) is a negative LONG, and
// widening it directly to 64 bits would fill the upper half with ones.
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKELRESULT(l, h) (static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(l, h))))
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff))
#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xff))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xff))
// The cast to short restores the sign of a coordinate: a low word of 0xFFFB gives -5, where LOWORD
// alone gives 65531.
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<short>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<short>(HIWORD(lp))))
// Carries a 16-bit number in a pointer, which must not be dereferenced. IS_INTRESOURCE recognises
// it by the zero bits above the low 16, and so is true for a null pointer too.
#define MAKEINTRESOURCE(i) (reinterpret_cast<LPTSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(r) ((static_cast<ULONG_PTR>(reinterpret_cast<uintptr_t>(r)) >> 16) == 0)

// Red is in the lowest byte: RGB(1, 2, 3) is 0x00030201.
#define RGB(r, g, b) (static_cast<COLORREF>((static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(static_cast<WORD>(rgb) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

#define UNREFERENCED_PARAMETER(p) (void)(p)

// 64-bit values that the Windows calls pass as unions.
union LARGE_INTEGER
{
    // The low half comes first, which matches QuadPart on a little-endian machine: a QuadPart of
    // 0x100000002 reads as LowPart 2 and HighPart 1.
    struct
    {
        DWORD LowPart;
        LONG HighPart;
    };
    // The same two halves again, for code that spells them through u.
    struct
    {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
typedef LARGE_INTEGER* PLARGE_INTEGER;

union ULARGE_INTEGER
{
    struct
    {
        DWORD LowPart;
        DWORD HighPart;
    };
    struct
    {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};
typedef ULARGE_INTEGER* PULARGE_INTEGER;

// Two 32-bit halves, so its alignment may be less than that of a 64-bit integer; combine them
// through ULARGE_INTEGER rather than casting the pointer.
struct FILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
typedef FILETIME* LPFILETIME;

// The day of the week stands between month and day, so a positional initializer must supply it
// third.
struct SYSTEMTIME
{
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
typedef SYSTEMTIME* LPSYSTEMTIME;

struct POINT
{
    LONG x;
    LONG y;
};
typedef POINT* LPPOINT;

struct SIZE
{
    LONG cx;
    LONG cy;
};
typedef SIZE* LPSIZE;

// Holds four edges, not a position and a size: the width is right minus left.
struct RECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;

static_assert(sizeof(BYTE) == 1 && sizeof(WORD) == 2 && sizeof(DWORD) == 4 && sizeof(LONG) == 4);
static_assert(sizeof(BOOL) == 4 && sizeof(HRESULT) == 4 && sizeof(WCHAR) == 2);
static_assert(sizeof(WPARAM) == sizeof(void*) && sizeof(LPARAM) == sizeof(void*));
static_assert(sizeof(LARGE_INTEGER) == 8 && sizeof(FILETIME) == 8 && sizeof(SYSTEMTIME) == 16);
static_assert(sizeof(RECT) == 16 && sizeof(POINT) == 8);
