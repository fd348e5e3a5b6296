#pragma once

#include "CString.h"
#include "Com.h"

struct IAudDocument;

// CAudioBlockContext: one audio block of a project being read or written: the project stream,
// the positions the block needs to come back to, its sizes and event count, and the document
// that resolves file names. The block is read and written straight through the project's
// IStream, little-endian; every read is bounded by the stream.
// Strings are ANSI text in the system code page (Windows-1252): a 32-bit byte count including
// the terminating NUL, then the bytes; an empty string is the 32-bit 0 alone. A count over
// 65,534 or past the end of the stream fails with E_AUD_INVALID_WAVE; a text Windows-1252 cannot
// hold is refused when written (E_AUD_WRITE_FAILED), never written with "?".
// Ownership: on the caller's stack; borrows the stream and the document.
// Threads: [ui].
class CAudioBlockContext
{
public:
    CAudioBlockContext(IStream* pStream, IAudDocument* pDocument) : m_pStream(pStream), m_pDocument(pDocument) {}

    IStream* GetStream() const { return m_pStream; }
    IAudDocument* GetDocument() const { return m_pDocument; }
    // The project's path for error reports: the one given, else the stream's name.
    CString GetStreamPath() const;
    void SetStreamPath(LPCWSTR psz) { m_strPath = psz ? psz : u""; }

    // Positioned I/O: E_AUD_WRITE_FAILED, E_AUD_READ_FAILED (short read), E_AUD_SEEK_FAILED.
    HRESULT Write(const void* pData, ULONG cb);
    HRESULT Read(void* pData, ULONG cb);
    HRESULT WriteDword(DWORD dw) { return Write(&dw, 4); }
    HRESULT ReadDword(DWORD* pdw) { return Read(pdw, 4); }
    HRESULT Tell(ULONGLONG* pullPosition);
    HRESULT SeekTo(ULONGLONG ullPosition);
    HRESULT WriteString(LPCWSTR psz);
    HRESULT ReadString(CString* pText);
    // The bytes left to the end of the stream.
    ULONGLONG BytesLeft();

    // The block's bookkeeping (see CAudPersist).
    ULONGLONG m_ullBlockStart = 0;  // just after the tag
    DWORD m_dwSize = 0;              // from the size field
    ULONGLONG m_ullTotal = 0;        // the block after the tag, file list included
    DWORD m_dwEventCount = 0;
    BOOL m_bWriting = FALSE;

private:
    IStream* m_pStream;         // borrowed
    IAudDocument* m_pDocument;  // borrowed, may be null
    CString m_strPath;
};
