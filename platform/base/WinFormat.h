#pragma once

// printf-style formatting of UTF-16 text with the Windows rules: in a wide format %s and %ls
// are wide text, %S and %hs narrow (ANSI code page) text, %c a wide character, %C and %hc a
// narrow one; %d/%i/%u/%x/%X/%o and %ld/%lu/%lx take 32-bit values, %I64d/%lld 64-bit ones,
// %Id pointer-sized ones; %p prints all pointer digits in upper case; a null string prints
// "(null)"; a '0' flag pads text with zeros too. Floating point prints as the current Windows
// runtime does (two-digit exponents, "inf", "nan"). %n is not supported: its argument is
// consumed and nothing is stored. An unknown conversion is copied as written.
// Threads: [any]. The functions allocate; none of them may run on the audio thread.

#include "WinTypes.h"
#include "WinError.h"

#include <cstdarg>
#include <concepts>
#include <cstddef>
#include <string>
#include <type_traits>

// Options of WinFormatAppendV.
#define WINFORMAT_NO_FLOAT 0x0001  // %e/%f/%g print their letter and take no argument (wsprintf)

// [any] never blocks. Appends the formatted text to out; returns the number of characters added.
size_t WinFormatAppendV(std::u16string& out, LPCWSTR format, va_list args, DWORD options = 0);

// [any] never blocks. The formatted text as a string.
std::u16string WinFormatV(LPCWSTR format, va_list args);

// The variadic functions below are templates that hand each argument to the C variadic
// implementation: an object with a GetString() member (CString) is passed as its text, as MFC
// code expects; an array as a pointer; an enumeration as its value. Any other class object is
// refused at compile time instead of being passed as garbage.
namespace WinFormatDetail
{
template <typename T>
concept HasGetString = requires(const T& value) {
    { value.GetString() } -> std::convertible_to<const WCHAR*>;
};

template <typename T>
decltype(auto) Pass(const T& value)
{
    if constexpr (HasGetString<T>)
        return static_cast<const WCHAR*>(value.GetString());
    else if constexpr (std::is_array_v<T>)
        return static_cast<const std::remove_extent_t<T>*>(value);
    else if constexpr (std::is_enum_v<T>)
        return static_cast<std::underlying_type_t<T>>(value);
    else
    {
        static_assert(std::is_scalar_v<T> || std::is_null_pointer_v<T>,
                      "printf-style arguments are numbers, pointers or text: pass a class object's text");
        return (value);
    }
}

std::u16string Format(LPCWSTR format, ...);
int Swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
int SwprintfUnsized(WCHAR* buffer, const WCHAR* format, ...);
int Snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
int Scwprintf(const WCHAR* format, ...);
int Wsprintf(LPWSTR buffer, LPCWSTR format, ...);
}  // namespace WinFormatDetail

// [any] never blocks. The formatted text as a string.
template <typename... Args>
std::u16string WinFormat(LPCWSTR format, const Args&... args)
{
    return WinFormatDetail::Format(format, WinFormatDetail::Pass(args)...);
}

// The C runtime's wide formatting functions on WCHAR, beside the standard wchar_t ones.

// [any] never blocks. Writes at most count characters including the terminator; returns the
// length written, or -1 (with the buffer terminated) when the text did not fit.
template <typename... Args>
int swprintf(WCHAR* buffer, size_t count, const WCHAR* format, const Args&... args)
{
    return WinFormatDetail::Swprintf(buffer, count, format, WinFormatDetail::Pass(args)...);
}
int vswprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);

// [any] never blocks. The old form without a size: the caller's buffer must be large enough.
template <typename... Args>
int swprintf(WCHAR* buffer, const WCHAR* format, const Args&... args)
{
    return WinFormatDetail::SwprintfUnsized(buffer, format, WinFormatDetail::Pass(args)...);
}
template <typename... Args>
int _swprintf(WCHAR* buffer, const WCHAR* format, const Args&... args)
{
    return WinFormatDetail::SwprintfUnsized(buffer, format, WinFormatDetail::Pass(args)...);
}
int _vswprintf(WCHAR* buffer, const WCHAR* format, va_list args);

// [any] never blocks. Writes at most count characters. Returns the length when it fits (the
// terminator is written only when there is room for it), -1 when the text was cut.
template <typename... Args>
int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, const Args&... args)
{
    return WinFormatDetail::Snwprintf(buffer, count, format, WinFormatDetail::Pass(args)...);
}
int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);

// [any] never blocks. The length the text would have, without its terminator.
template <typename... Args>
int _scwprintf(const WCHAR* format, const Args&... args)
{
    return WinFormatDetail::Scwprintf(format, WinFormatDetail::Pass(args)...);
}
int _vscwprintf(const WCHAR* format, va_list args);

// [any] never blocks. As on Windows: at most 1024 characters including the terminator, no
// floating point. Returns the length written.
template <typename... Args>
int wsprintf(LPWSTR buffer, LPCWSTR format, const Args&... args)
{
    return WinFormatDetail::Wsprintf(buffer, format, WinFormatDetail::Pass(args)...);
}
int wvsprintf(LPWSTR buffer, LPCWSTR format, va_list args);
#define wsprintfW wsprintf
#define wvsprintfW wvsprintf

#define _stprintf _swprintf
#define _vstprintf _vswprintf
#define _sntprintf _snwprintf
#define _vsntprintf _vsnwprintf
#define _sctprintf _scwprintf
#define _vsctprintf _vscwprintf
