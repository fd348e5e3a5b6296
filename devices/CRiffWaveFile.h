#pragma once

#include "CBroadcastWave.h"
#include "CRangeSet.h"
#include "CVirtualPages.h"
#include "FileApi.h"
#include "IStreamingFile.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

// CRiffWaveFile: the one reader and writer of RIFF WAVE audio files. It parses an existing
// file's header (format, data, Broadcast Wave and ACID loop chunks), creates files whose
// sample data starts on a page boundary (the header is exactly one page ending with the "data"
// chunk header), appends further wave images to a file as nested "LIST" chunks, writes through
// a page-aligned buffer (at once, or in halves handed to the disk reader), and hands the disk
// streaming pointers into the disk buffer cache.
// Open modes: 1 read, 2 write (with 1: append an image), 4 create, 8 unbuffered (dropped for
// writes when EnableWriteCache is on, for reads when EnableReadCache is on); unbuffered files
// use overlapped (positioned) I/O. Modes used: 9 streaming read, 4 create, 12 create
// unbuffered (recording, export), 11 append unbuffered (list wave file).
// No image grows past what the 32-bit RIFF sizes can describe: such a write fails.
// A seek past the data of an image being written leaves a gap that counts as data: Close
// extends the file over it, the header's sizes cover it, and it reads as silence. An image
// whose size the opener announces gets a write buffer no larger than that size.
// Ownership: COM-counted through both faces (starts at 0; the opener takes the first
// reference); the last Release closes and destroys it.
// Threads: one thread at a time, except: WriteFrames [audio] (recording) meets FlushHalf and
// FlushDeferredWrites [disk] only through the pending-half mark and the counter (interlocked);
// StreamRead [audio] never blocks. Open holds the wave-file open lock; positioned reads hold
// the file I/O lock; the deferred-write set is guarded by the flush lock.
class CRiffWaveFile : public IFile, public IStreamingFile
{
public:
    CRiffWaveFile();
    // Also opens; the result of Open is not returned (test IsOpen).
    CRiffWaveFile(LPCWSTR pszPath, int nMode, int nFrameBytes, LONG lCount);
    virtual ~CRiffWaveFile();
    CRiffWaveFile(const CRiffWaveFile&) = delete;
    CRiffWaveFile& operator=(const CRiffWaveFile&) = delete;

    // IUnknown (both faces).
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IFile.
    HRESULT Open(LPCWSTR pszPath, int nMode, int nFrameBytes, LONG lCount) override;
    HRESULT Close() override;
    BOOL IsOpen() override;
    HANDLE GetHandle() override;
    const WAVEFORMATEX* GetFormat() override;
    HRESULT CopyFormat(void* pDest, int cb) override;
    HRESULT WriteHeader(const WAVEFORMATEX* pwfx) override;
    LONG GetFrameCount() override;
    LONG SeekFrames(LONG lFrames, int nOrigin) override;
    LONG ReadCached(LONG lPosition, int nOrigin, void* pBuffer, LONG lFrames) override;
    LONG Write(const void* pData, LONG lFrames) override;
    BOOL HasAcidInfo() override;
    HRESULT GetAcidHeader(void* pDest, int cb) override;
    int GetAcidHeaderSize() override;
    HRESULT GetAcidStretchHeader(void* pDest, int cb) override;
    int GetAcidStretchHeaderSize() override;

    // IStreamingFile.
    HANDLE DuplicateHandle() override;
    LONG StreamRead(LONG lStart, LONG lReserved, StreamReadRequest* pRequest, PFN_STREAM_PIECE pfnPiece) override;

    // [audio] never blocks. Write for recording: full halves of the buffer are left to the
    // disk reader (FlushDeferredWrites); 0 when a half is still pending where the next must
    // go (a recording overrun).
    LONG WriteFrames(const void* pData, LONG lFrames);
    // [ui] [engine] On: the file joins the deferred-write set; off: it leaves the set. Either
    // way it has no half pending afterwards and the pending counter no longer counts one of
    // its halves (the halves of the other files stay counted).
    void SetCacheLock(BOOL bOn);
    // [disk] may block. Writes the pending half at the position and moves on by half the
    // buffer; E_AUD_WRITE_FAILED.
    HRESULT FlushHalf(BOOL bWait);
    // [disk] may block. Writes every pending half of the deferred-write set (see the .cpp).
    static HRESULT FlushDeferredWrites();
    // [any] never blocks. Halves waiting for the disk reader, over all files.
    static LONG GetPendingHalfCount();

    // ACID loop data for writing (Close writes it): the flags (loop, else stretch, else
    // one-shot; plus root set), the root key, the beats (tempo from them and the frame
    // count), and one slice per start. No slice list drops all ACID data.
    HRESULT SetAcidInfo(BOOL bStretch, BOOL bLoop, BOOL bRootSet, LONG lBeats, int nKey, const LONG* plSliceStarts,
                        int nSlices);
    // ACID data for writing as blocks read from another file (an "acid" body of at least 24
    // bytes, a "strc" body or none); Close writes them as they are.
    HRESULT SetAcidBlocks(const void* pHeader, int cbHeader, const void* pStretch, int cbStretch);
    // A copy of the record (none for null); E_FAIL when the copy cannot be made.
    HRESULT SetBroadcastWave(const CBroadcastWave* pRecord);
    const CBroadcastWave* GetBroadcastWave() const { return m_pBroadcastWave.get(); }

    // Positioned I/O through the file's overlapped record when it has one. ReadAt holds the
    // file I/O lock; the end of the file on a read counts as success. TRUE on success.
    BOOL ReadAt(HANDLE hFile, LONGLONG llOffset, void* pBuffer, DWORD cb, DWORD* pcbDone, BOOL bWait);
    BOOL WriteAt(HANDLE hFile, LONGLONG llOffset, const void* pBuffer, DWORD cb, DWORD* pcbDone, BOOL bWait);

    // Reads the header of the image at llOffset (see the .cpp); the failure is reported.
    HRESULT ParseHeader(LPCWSTR pszPath, LONG lOffset);
    // Reports a failure of ParseHeader to the user through the engine's error report.
    static void ReportError(HRESULT hr, LPCWSTR pszText);

    // The disk reader's planning state of this file (its thread only, under its lock): the
    // page-index ranges to read in the current pass, region key to reference count, the
    // stamp of the last pass that touched the file, and the next file of that pass.
    CRangeSet m_readPages;
    std::map<DWORD, LONG> m_regionRefs;
    LONG m_lLastPass = 0;
    CRiffWaveFile* m_pNextInPass = nullptr;

    // Where the image's data lies (for the list wave file and the import).
    LONGLONG GetDataOffset() const { return m_llDataOffset; }
    DWORD GetDataSize() const { return m_dwDataSize; }
    LONGLONG GetHeaderOffset() const { return m_llHeaderOffset; }
    int GetMode() const { return m_nMode; }
    // Opened in a mode that writes, not only to read.
    bool IsWriteMode() const { return (m_nMode & 6) != 0; }
    // Replaces the image's format and data location (the nested image of a file read by
    // name, found by the import).
    HRESULT SetImage(LONGLONG llHeaderOffset, const WAVEFORMATEX* pwfx, int cbFormat, LONGLONG llDataOffset,
                     DWORD dwDataSize);

private:
    bool IsUnbuffered() const { return (m_nMode & 8) != 0; }
    SIZE_T HalfSize() const { return m_writeBuffer.GetSize() / 2; }
    static HRESULT HeaderSize(LONGLONG* pllHeader);
    HRESULT CreateImage(LPCWSTR pszPath, LONGLONG llPrealloc);
    HRESULT AppendImage(LPCWSTR pszPath, LONGLONG llPrealloc);
    HRESULT WriteTail();
    HRESULT FillGap();
    void NoteDataEnd(LONGLONG llEnd);
    SIZE_T WriteBufferSize(int nChannels) const;
    HRESULT WriteAcidBlock();
    HRESULT FixSizes();
    void ReleaseHandles();
    void DropAcid();
    bool FitsImage(LONGLONG llEnd) const;
    HRESULT CopyAcidBlock(const BYTE* pBlock, int cbBlock, void* pDest, int cb) const;
    // Takes this file's pending half out of the pending counter, once.
    void UncountHalf();
    LONG CopyIntoHalves(const BYTE* pData, LONG lFrames, bool bDeferred);
    bool MayTruncate() const { return (m_nMode & 4) || (m_nMode & 3) == 3; }

    // Marks a write to a wave file's bytes from its start to its end (any file: a reader
    // keeps no bytes across it). The count is odd while a write is under way.
    class CWriteMark
    {
    public:
        CWriteMark() { s_llWrites.fetch_add(1, std::memory_order_seq_cst); }
        ~CWriteMark() { s_llWrites.fetch_add(1, std::memory_order_seq_cst); }
        CWriteMark(const CWriteMark&) = delete;
        CWriteMark& operator=(const CWriteMark&) = delete;
    };
    static inline std::atomic<uint64_t> s_llWrites{0};
    // Numbers every Open, so that what the bounce buffer holds is never taken for the bytes
    // of a file opened later (by this object or one at the same address).
    static inline std::atomic<uint64_t> s_llOpens{0};
    uint64_t m_llOpenSerial = 0;

    std::atomic<LONG> m_lRefs{0};
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
    std::atomic<HANDLE> m_hDuplicate{INVALID_HANDLE_VALUE};
    int m_nMode = 0;
    WCHAR m_szPath[MAX_PATH] = {};
    LONGLONG m_llDataOffset = 0;
    DWORD m_dwDataSize = 0;        // from the header, or the preallocation of a new image
    LONGLONG m_llPosition = 0;
    std::unique_ptr<BYTE[]> m_pFormat;  // at least 20 bytes (40 for extensible), zero-filled
    int m_cbFormat = 0;
    CVirtualPages m_writeBuffer;   // write modes
    SIZE_T m_cbFill = 0;           // bytes in the write buffer not yet written
    SIZE_T m_cbHandedOver = 0;     // of them, the first half handed to the disk reader (0 or half)
    std::unique_ptr<OVERLAPPED> m_pOverlapped;  // unbuffered files
    LONGLONG m_llHeaderOffset = 0;
    std::atomic<LONG> m_lPendingHalf{0};  // 0 none, 1 first half, 2 second half
    std::atomic<bool> m_bHalfCounted{false};  // the pending half is in the pending counter
    // Bytes of sample data in this image: up to the furthest byte written or passed over by a
    // seek (a gap a seek leaves is data that reads as silence).
    LONGLONG m_llDataWritten = 0;
    LONGLONG m_llPrealloc = 0;     // the size the opener announced (0: none)
    BOOL m_bAcid = FALSE;
    BOOL m_bStretch = FALSE;
    std::unique_ptr<BYTE[]> m_pAcidHeader;
    int m_cbAcidHeader = 0;
    std::unique_ptr<BYTE[]> m_pAcidStretch;
    int m_cbAcidStretch = 0;
    std::unique_ptr<CBroadcastWave> m_pBroadcastWave;
    // Close's progress, so that a Close after a failed one goes on where that one stopped.
    bool m_bTailWritten = false;
    bool m_bAcidWritten = false;
};
