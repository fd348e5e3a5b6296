#pragma once

#include "Win32.h"

#include <cstddef>
#include <vector>

// CGrvFile: an open groove file as the groove library reads and writes it: a file read whole
// into memory (or a memory image handed in), or a file written through a buffer. Reads never
// go past the end: a short read answers the bytes there were.
// Ownership: owned by the function that opened it; closes its handle when destroyed.
// Threads: [ui] may block (disk). No locks.
class CGrvFile
{
public:
    // The largest groove file read (a bigger one is refused as unreadable).
    static constexpr size_t kMaxReadBytes = 64u << 20;

    CGrvFile() = default;
    ~CGrvFile();
    CGrvFile(const CGrvFile&) = delete;
    CGrvFile& operator=(const CGrvFile&) = delete;

    // [ui] may block. Reads the whole file; FALSE when it cannot be opened or read.
    BOOL OpenRead(LPCWSTR pszPath);
    // [ui] may block. Creates (or empties) the file for writing; FALSE when it cannot.
    BOOL OpenWrite(LPCWSTR pszPath);
    // [any] never blocks. Reads from the bytes given (borrowed; they must outlive the reads).
    void OpenMemory(const BYTE* pData, size_t cb);
    // [any] never blocks. Writes into memory (GetWrittenBytes) instead of a file.
    void OpenMemoryWrite();
    const std::vector<BYTE>& GetWrittenBytes() const { return m_buffer; }

    // [ui] The bytes read (fewer at the end of the file).
    DWORD Read(void* pBuffer, DWORD cb);
    // [ui] may block. FALSE when the file is not open for writing or a write failed.
    BOOL Write(const void* pBuffer, DWORD cb);
    size_t GetPosition() const { return m_nPos; }
    void SetPosition(size_t nPos) { m_nPos = nPos < m_cbData ? nPos : m_cbData; }
    size_t GetRemaining() const { return m_cbData - m_nPos; }

    // [ui] may block. Writes what is buffered and closes; FALSE when any write failed.
    BOOL Close();

private:
    BOOL Flush();

    HANDLE m_hFile = INVALID_HANDLE_VALUE;
    std::vector<BYTE> m_buffer;     // read: the whole file; write: bytes not yet written
    const BYTE* m_pData = nullptr;  // the bytes read from
    size_t m_cbData = 0;
    size_t m_nPos = 0;
    BOOL m_bWrite = FALSE;
    BOOL m_bFailed = FALSE;
    BOOL m_bMemoryWrite = FALSE;   // written bytes stay in m_buffer
};
