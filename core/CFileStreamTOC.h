#pragma once

#include "CFileStream.h"
#include "CJovPersistTOC.h"
#include "CPersistFileHeader.h"

// CFileStreamTOC: the project file stream with its header and table of contents. Saving
// writes the header first (table position 0) and, at the end, the table and the header
// again; loading reads the header and the table before the project's data. Asked for
// IPersistTOC, it answers with its table, through which TOC-indexed objects register
// (saving) and are found (loading).
// Ownership: lives on its user's stack for one save or load; borrows the file.
// Threads: the thread that saves or loads.
class CFileStreamTOC : public CFileStream
{
public:
    // [any] may block. Saving: nothing is read or written. Loading: walks the top-level
    // chunks from the current position to a table-of-contents chunk, loads it and comes
    // back (S_OK); when there is none, comes back and answers S_FALSE (or the seek's
    // error). *phr may be null.
    CFileStreamTOC(CFile* pFile, BOOL bSaving, WORD wExpectedFirstClassId, HRESULT* phr);
    // [any] may block. FlushTOC.
    ~CFileStreamTOC() override;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;

    // [any] may block. Notes the current position as the header's and writes a header
    // with table position 0.
    HRESULT WriteHeader();
    // [any] may block. Reads the header at the current position and the table it names,
    // and comes back to the end of the header. A header that cannot be read is an error
    // (the stream stays where the read stopped); a table that cannot be read leaves the
    // table empty, comes back and answers S_FALSE (objects are then read in place).
    HRESULT ReadHeaderAndTOC();
    // [any] may block. Saving, once: writes the table at the current position and the
    // header again with its position; the stream is left after the header.
    HRESULT WriteTOCAndHeader();
    // [any] may block. Saving, when the table is not written yet: writes it here.
    HRESULT FlushTOC();
    // [any] may block. Walks top-level chunks to the table of contents (see the constructor).
    HRESULT FindTOCChunk(WORD wExpectedClassId);

    CJovPersistTOC& GetTOC() { return m_toc; }
    const CPersistFileHeader& GetHeader() const { return m_header; }

private:
    HRESULT Tell(ULONGLONG* pullPos);
    HRESULT SeekTo(ULONGLONG ullPos);

    ULONGLONG m_ullHeaderPosition = 0;
    CJovPersistTOC m_toc;
    BOOL m_bSaving;
    BOOL m_bWritten = FALSE;
    CPersistFileHeader m_header;
};
