#pragma once

#include "Win32.h"

#include <vector>

class CSMFFile;

// CSMFText: a text of a MIDI file: a variable-length quantity, then that many bytes (system
// code page), kept NUL-terminated.
// Ownership: owns its bytes. Threads: [ui].
class CSMFText
{
public:
    // [ui] may block. *phrError: 1 for a short read or a length past the end of the file,
    // E_OUTOFMEMORY; left alone on success.
    BOOL ReadVarText(CSMFFile* pFile, HRESULT* phrError);

    const char* GetText() const { return m_bytes.empty() ? "" : m_bytes.data(); }
    DWORD GetLength() const { return m_dwLength; }

private:
    std::vector<char> m_bytes;
    DWORD m_dwLength = 0;
};
