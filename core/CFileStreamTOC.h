#pragma once

#include "CFile.h"
#include "CJovPersistTOC.h"
#include "CPersistFileHeader.h"
#include "Com.h"

// The project file's streams. Both classes live in a namespace of their own and are brought
// into the global one by name: the COM layer has an internal file stream class of the same
// name, and the two must not share symbols in one process. (For the same reason this header
// holds the base class too: a "CFileStream.h" would be hidden by the COM layer's.)
namespace JovProjectFile
{
    // CFileStream: an IStream over an open MFC file that it does not own, with 64-bit seeks.
    // Ownership: lives on its user's stack; AddRef returns 1 and Release 0 without counting.
    // Threads: the thread that saves or loads.
    class CFileStream : public IStream
    {
    public:
        explicit CFileStream(CFile* pFile) : m_pFile(pFile) {}
        CFileStream(const CFileStream&) = delete;
        CFileStream& operator=(const CFileStream&) = delete;
        virtual ~CFileStream() = default;

        // IUnknown and IStream give the object; anything else E_NOINTERFACE.
        HRESULT QueryInterface(REFIID riid, void** ppv) override;
        ULONG AddRef() override { return 1; }
        ULONG Release() override { return 0; }

        // [any] may block. A file exception gives E_UNEXPECTED.
        HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
        // [any] may block. A full disk gives STG_E_MEDIUMFULL, any other file error E_FAIL.
        HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
        // [any] may block. Any 64-bit move; a file exception (a position before 0) gives
        // E_UNEXPECTED, an unknown origin STG_E_INVALIDFUNCTION.
        HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
        // [any] never blocks. "FileStream" (task memory) unless STATFLAG_NONAME; the file's length.
        HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;

        HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
        HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
        HRESULT Commit(DWORD) override { return E_NOTIMPL; }
        HRESULT Revert() override { return E_NOTIMPL; }
        HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
        HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
        HRESULT Clone(IStream**) override { return E_NOTIMPL; }

        CFile* GetFile() const { return m_pFile; }

    protected:
        CFile* m_pFile;   // borrowed
    };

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
}

using JovProjectFile::CFileStream;
using JovProjectFile::CFileStreamTOC;
