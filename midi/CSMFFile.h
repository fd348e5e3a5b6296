#pragma once

#include "Afx.h"

#include <vector>

// CSMFFile: the MIDI file the reader works on: a CFile on the handle of the caller's open file,
// keeping that file's path, with a read buffer so that the reader may take the file byte by
// byte. Reads and seeks never throw: a failure reads nothing or answers FALSE.
// Ownership: the handle stays the caller's. Threads: [ui], one thread at a time.
class CSMFFile : public CFile
{
public:
    CSMFFile(HANDLE hFile, LPCTSTR pszPath);
    ~CSMFFile() override;

    // [ui] may block. The bytes read (fewer at the end of the file).
    UINT Read(void* lpBuf, UINT nCount) override;
    // [ui] may block. Moves the position; a position outside the file leaves it and answers
    // (ULONGLONG)-1.
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    ULONGLONG GetPosition() const override { return m_ullBufStart + m_nBufPos; }
    ULONGLONG GetLength() const override { return m_ullLength; }

    // [ui] may block. One byte; FALSE at the end of the file.
    BOOL ReadByte(BYTE* pb)
    {
        if (m_nBufPos == m_nBufLen && !Fill())
            return FALSE;
        *pb = m_buffer[m_nBufPos++];
        return TRUE;
    }
    // [ui] may block. A variable-length quantity (7 bits a byte, most significant first, 0x80
    // continues) of at most 4 bytes; FALSE for a short read or a longer quantity.
    BOOL ReadVarLen(DWORD* pdwValue);
    // [ui] never blocks. The bytes between the position and the end of the file.
    ULONGLONG GetRemaining() const { return m_ullLength - GetPosition(); }

private:
    BOOL Fill();

    std::vector<BYTE> m_buffer;
    ULONGLONG m_ullBufStart = 0;   // file offset of m_buffer[0]
    UINT m_nBufLen = 0;
    UINT m_nBufPos = 0;
    ULONGLONG m_ullLength = 0;
};
