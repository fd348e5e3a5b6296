/*
 * Turns an error code into a short English text from a fixed table, copied as wide characters into
 * the caller's buffer. Only the system-message form with a caller-supplied buffer is served; other
 * forms fail with ERROR_INVALID_PARAMETER. A code without a row still gets a text that shows its
 * number.
 */
#include "FormatMessageApi.h"

#include "WinError.h"

#include <cstdio>

namespace
{
// One row of the table, matched on the whole code. An HRESULT and the plain Win32 code inside it
// therefore need separate rows, as 0x80070005 and 0x00000005 have; 0x80070006 has a row but
// 0x00000006 has none and gets the generic text.
struct SystemMessage
{
    DWORD dwCode;
    const char* pszText;
};

// The codes the program produces, with a text of this program's own wording.
const SystemMessage kMessages[] = {
    {0x00000000, "The operation completed."},
    {0x80004001, "The operation is not available."},
    {0x80004002, "The object does not offer the requested interface."},
    {0x80004003, "A required pointer was missing."},
    {0x80004004, "The operation was cancelled."},
    {0x80004005, "The operation failed."},
    {0x8000FFFF, "The operation could not run in the current state."},
    {0x80070005, "Access was denied."},
    {0x80070006, "The handle is not valid."},
    {0x8007000E, "There is not enough memory to complete the operation."},
    {0x80070057, "A value given to the operation is not valid."},
    {0x80070002, "The file could not be found."},
    {0x80070003, "The folder could not be found."},
    {0x80070070, "There is not enough space on the disk."},
    {0x80070020, "The file is in use by another operation."},
    {0x80070035, "The network path could not be found."},
    {0x800700CE, "The file name or path is too long."},
    {0x80070050, "A file of that name already exists."},
    {0x800700B7, "A file of that name already exists."},
    {0x80040154, "The component is not registered on this computer."},
    {0x80030002, "The file could not be found."},
    {0x80030005, "Access to the storage was denied."},
    {0x8003001D, "Writing to the storage failed."},
    {0x8003001E, "Reading from the storage failed."},
    {0x80030070, "The storage is full."},
    {0x800300FB, "The file is damaged: a header is not valid."},
    {0x80030109, "The file is damaged."},
    {0x80040209, "The audio connection is not made."},
    {0x80040217, "No audio format could be agreed for the connection."},
    {0x80040224, "The audio component must be stopped first."},
    {0x80040227, "The audio component is in the wrong state."},
    {0x8004022A, "The audio format was not accepted."},
    {0x00000002, "The file could not be found."},
    {0x00000003, "The folder could not be found."},
    {0x00000005, "Access was denied."},
    {0x00000008, "There is not enough memory to complete the operation."},
    {0x00000057, "A value given to the operation is not valid."},
    {0x00000070, "There is not enough space on the disk."},
    {0x00000050, "A file of that name already exists."},
    {0x000000B7, "A file of that name already exists."},
};
} // namespace

DWORD FormatMessage(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD, LPWSTR lpBuffer, DWORD nSize, va_list*)
{
    // Refusing nSize 0 here guarantees room for the terminator written at the end.
    if (lpBuffer == nullptr || nSize == 0 || (dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 ||
        (dwFlags & (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)) != 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Declared outside the fallback block because pszText may point into it until the copy is
    // done. The generic text takes 26 bytes with its terminator.
    char szGeneric[64];
    const char* pszText = nullptr;
    for (const SystemMessage& m : kMessages)
    {
        if (m.dwCode == dwMessageId)
        {
            pszText = m.pszText;
            break;
        }
    }
    if (pszText == nullptr)
    {
        std::snprintf(szGeneric, sizeof(szGeneric), "Unknown error 0x%08X.", static_cast<unsigned int>(dwMessageId));
        pszText = szGeneric;
    }
    DWORD n = 0;
    // Stops one short of nSize to leave room for the terminator, cutting a longer text: with nSize
    // 5, "Access was denied." becomes "Acce" and 4 is returned. Each byte is widened to one WCHAR,
    // which is right only for ASCII, so table texts must stay ASCII.
    for (; pszText[n] != 0 && n + 1 < nSize; ++n)
        lpBuffer[n] = static_cast<WCHAR>(static_cast<unsigned char>(pszText[n]));
    lpBuffer[n] = 0;
    return n;
}
