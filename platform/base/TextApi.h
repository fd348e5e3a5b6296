#pragma once

// Text: code-page conversions (the system ANSI code page is Windows-1252; UTF-8), the lstr*
// and Char* calls, and the C runtime wide-string functions on WCHAR (char16_t), declared as
// overloads beside the standard wchar_t ones. Case mapping covers Latin-1, Latin Extended-A,
// Greek and Cyrillic and never depends on the process locale.
// Threads: [any] never blocks; nothing here keeps state.

#include "WinTypes.h"
#include "WinError.h"

#include <cstddef>
#include <string>
#include <type_traits>

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_WINDOWS_1252 1252
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#endif

// [any] never blocks. 1252.
UINT GetACP();

// [any] never blocks. cbMultiByte -1 converts up to and including the terminating NUL;
// cchWideChar 0 asks for the size. Malformed UTF-8 becomes U+FFFD unless MB_ERR_INVALID_CHARS
// (then 0, ERROR_NO_UNICODE_TRANSLATION). A short buffer gives 0, ERROR_INSUFFICIENT_BUFFER.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte,
                        LPWSTR wideChar, int cchWideChar);

// [any] never blocks. For CP_ACP a character outside Windows-1252 becomes the default
// character ('?' or *lpDefaultChar) and sets *lpUsedDefaultChar; no best-fit guessing. For
// CP_UTF8 both must be null; a lone surrogate becomes U+FFFD unless WC_ERR_INVALID_CHARS.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int cchWideChar,
                        LPSTR multiByte, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar);

// Helpers for the rest of the platform layer (host strings are UTF-8).
std::string ToUtf8(const WCHAR* text);
std::string ToUtf8(const WCHAR* text, size_t length);
std::string ToUtf8(const std::u16string& text);
std::u16string FromUtf8(const char* text);
std::u16string FromUtf8(const std::string& text);

// The ANSI C runtime conversions on WCHAR, in the system code page (Windows-1252).
// Return the count without the terminating NUL; a null destination (a WCHAR* or char* null,
// so that the overload is chosen) asks for the count. An unmappable character gives -1.
size_t mbstowcs(WCHAR* dest, const char* src, size_t count);
size_t wcstombs(char* dest, const WCHAR* src, size_t count);

// lstr*: null pointers are treated as empty strings.
int lstrlen(LPCWSTR text);
LPWSTR lstrcpy(LPWSTR dest, LPCWSTR src);
// Copies at most maxLength - 1 characters and always terminates (maxLength > 0).
LPWSTR lstrcpyn(LPWSTR dest, LPCWSTR src, int maxLength);
LPWSTR lstrcat(LPWSTR dest, LPCWSTR src);
// Word order as the user sees it: compared without case first, then lower case before upper.
int lstrcmp(LPCWSTR a, LPCWSTR b);
int lstrcmpi(LPCWSTR a, LPCWSTR b);

// A pointer whose high bits are zero carries a single character (the value is the result).
LPWSTR CharUpper(LPWSTR text);
LPWSTR CharLower(LPWSTR text);
DWORD CharUpperBuff(LPWSTR text, DWORD length);
DWORD CharLowerBuff(LPWSTR text, DWORD length);
LPWSTR CharNext(LPCWSTR text);
LPWSTR CharPrev(LPCWSTR start, LPCWSTR current);
BOOL IsCharAlphaNumeric(WCHAR ch);
BOOL IsCharAlpha(WCHAR ch);
BOOL IsCharUpper(WCHAR ch);
BOOL IsCharLower(WCHAR ch);

// The C runtime wide character classes on WCHAR. They take part only for a char16_t argument,
// so that a call with an int still reaches the standard function without ambiguity.
namespace TextApiDetail
{
    WCHAR ToUpper(WCHAR ch);
    WCHAR ToLower(WCHAR ch);
    int IsDigit(WCHAR ch);
    int IsSpace(WCHAR ch);
    int IsAlpha(WCHAR ch);
    int IsAlnum(WCHAR ch);
    int IsUpper(WCHAR ch);
    int IsLower(WCHAR ch);
    int IsXDigit(WCHAR ch);
    int IsPunct(WCHAR ch);
}
#define MORVANE_WCHAR_CALL(result, name, impl) \
    template <typename T> \
        requires std::is_same_v<T, char16_t> \
    inline result name(T ch) \
    { \
        return TextApiDetail::impl(ch); \
    }
MORVANE_WCHAR_CALL(WCHAR, towupper, ToUpper)
MORVANE_WCHAR_CALL(WCHAR, towlower, ToLower)
MORVANE_WCHAR_CALL(int, iswdigit, IsDigit)
MORVANE_WCHAR_CALL(int, iswspace, IsSpace)
MORVANE_WCHAR_CALL(int, iswalpha, IsAlpha)
MORVANE_WCHAR_CALL(int, iswalnum, IsAlnum)
MORVANE_WCHAR_CALL(int, iswupper, IsUpper)
MORVANE_WCHAR_CALL(int, iswlower, IsLower)
MORVANE_WCHAR_CALL(int, iswxdigit, IsXDigit)
MORVANE_WCHAR_CALL(int, iswpunct, IsPunct)
#undef MORVANE_WCHAR_CALL

size_t wcslen(const WCHAR* text);
size_t wcsnlen(const WCHAR* text, size_t max);
WCHAR* wcscpy(WCHAR* dest, const WCHAR* src);
WCHAR* wcsncpy(WCHAR* dest, const WCHAR* src, size_t count);
WCHAR* wcscat(WCHAR* dest, const WCHAR* src);
WCHAR* wcsncat(WCHAR* dest, const WCHAR* src, size_t count);
int wcscmp(const WCHAR* a, const WCHAR* b);
int wcsncmp(const WCHAR* a, const WCHAR* b, size_t count);
int _wcsicmp(const WCHAR* a, const WCHAR* b);
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count);
const WCHAR* wcschr(const WCHAR* text, WCHAR ch);
WCHAR* wcschr(WCHAR* text, WCHAR ch);
const WCHAR* wcsrchr(const WCHAR* text, WCHAR ch);
WCHAR* wcsrchr(WCHAR* text, WCHAR ch);
const WCHAR* wcsstr(const WCHAR* text, const WCHAR* find);
WCHAR* wcsstr(WCHAR* text, const WCHAR* find);
WCHAR* _wcslwr(WCHAR* text);
WCHAR* _wcsupr(WCHAR* text);
WCHAR* _wcsdup(const WCHAR* text);  // free() the result

// Numbers: the Windows widths (long is 32-bit there), clamped on overflow as the Microsoft
// runtime does.
int _wtoi(const WCHAR* text);
long _wtol(const WCHAR* text);
__int64 _wtoi64(const WCHAR* text);
double _wtof(const WCHAR* text);
long wcstol(const WCHAR* text, WCHAR** end, int base);
unsigned long wcstoul(const WCHAR* text, WCHAR** end, int base);
double wcstod(const WCHAR* text, WCHAR** end);

// Scanning, as the C runtime does, for the conversions d i u x o f e g (with h, l, ll and L
// sizes), s, c, [ is not supported, n and %%; a width limits a field; '*' skips an assignment.
// Returns the number of fields assigned, or EOF (-1) when the input ends before the first.
int swscanf(const WCHAR* text, const WCHAR* format, ...);
#define _stscanf swscanf

// The TCHAR names (TCHAR is WCHAR).
#define _tcslen wcslen
#define _tcsnlen wcsnlen
#define _tcscpy wcscpy
#define _tcsncpy wcsncpy
#define _tcscat wcscat
#define _tcsncat wcsncat
#define _tcscmp wcscmp
#define _tcsncmp wcsncmp
#define _tcsicmp _wcsicmp
#define _tcsnicmp _wcsnicmp
#define _tcschr wcschr
#define _tcsrchr wcsrchr
#define _tcsstr wcsstr
#define _tcslwr _wcslwr
#define _tcsupr _wcsupr
#define _tcsdup _wcsdup
#define _ttoi _wtoi
#define _ttol _wtol
#define _ttoi64 _wtoi64
#define _tstof _wtof
#define _tcstol wcstol
#define _tcstoul wcstoul
#define _tcstod wcstod
#define _totupper towupper
#define _totlower towlower
#define _istdigit iswdigit
#define _istspace iswspace
#define _istalpha iswalpha
#define _istalnum iswalnum
#define _istupper iswupper
#define _istlower iswlower
#define _istxdigit iswxdigit
#define _istpunct iswpunct
