#pragma once

// FormatMessage: the text of a result code from the system's message table. The table holds
// the codes the program produces (common results, storage and stream errors, file errors);
// any other code gets a generic text naming it. Only FORMAT_MESSAGE_FROM_SYSTEM is served, with
// or without FORMAT_MESSAGE_IGNORE_INSERTS (the texts have no inserts).
// Threads: [any] never blocks, never allocates.

#include "WinTypes.h"

#include <cstdarg>

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

// The text of dwMessageId (a result code, or a Win32 error number) into lpBuffer, at most
// nSize - 1 characters, terminated; the characters written. 0 with ERROR_INVALID_PARAMETER for
// a null buffer, a size of 0 or a source other than the system.
DWORD FormatMessage(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer, DWORD nSize,
                    va_list* Arguments);
