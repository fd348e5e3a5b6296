#pragma once

#include "CRangeSet.h"
#include "CString.h"
#include "IFileSys.h"

#include <atomic>
#include <map>
#include <vector>

struct IAudDocument;
class CAudioBlockContext;
class CRiffWaveFile;

// CFileRef: one audio file on disk, shared by every audio segment that plays from it; at most
// one reference per full path (paths compare exactly: this file system tells case apart) and
// wave image (a file may hold a second image nested after the first, a compacted bundle's
// stereo audio: its reference is keyed by the path and the image's header offset). It
// owns the file's streaming IFile (null for a missing file), keeps frame ranges of the file
// resident in memory for loops that are fitted or resampled while playing, decides how the
// file's name is written into a project, finds the file again when a project is loaded (asking
// the missing-file handler) and deletes a temporary file that no project kept when the last
// holder lets go. Only files the program made (import copies, takes, created files, bundle
// targets) are ever temporary.
// Resident data: the ranges and their blocks form one index, published whole through an
// atomic pointer; a merge builds a new index and frees the old blocks only once no render pass
// (CDiskCachePass) can still be reading them. Resident blocks hold the file's own sample form,
// except that packed 24-bit samples are held as floats (scale 1/2^23); a block has room for one
// frame more than its range, which repeats the range's first frame.
// Ownership: counted by its holders (AddRef/Release); the last Release destroys it.
// Threads: made, saved, loaded and destroyed on [ui]; GetResidentBlock [audio] never blocks
// and never allocates (inside a CDiskCachePass); the process-wide list is the UI thread's.
class CFileRef
{
public:
    // [ui] The reference of the path with its count raised (see the .cpp); null only for a
    // file without a format or out of memory.
    static CFileRef* Acquire(IAudDocument* pDocument, LPCWSTR pszPath, BOOL bTemporary);
    // [ui] The same for the wave image whose header starts at the byte offset of the file (0:
    // the file's first image, as Acquire).
    static CFileRef* AcquireImage(IAudDocument* pDocument, LPCWSTR pszPath, LONG lImageOffset, BOOL bTemporary);
    // [ui] A new temporary reference for a file to be written (mode 12 unbuffered, else 4): the
    // full path must not be referenced yet; any overview of the path is deleted. Null on failure.
    static CFileRef* Create(LPCWSTR pszPath, int nFrameBytes, LONG lCount, BOOL bUnbuffered);
    // [ui] The same without the lookup and without the overview deletion.
    static CFileRef* CreateForWrite(IFileSys* pFileSys, LPCWSTR pszPath, int nFrameBytes, LONG lCount, BOOL bUnbuffered);

    LONG AddRef();
    LONG Release();
    LONG GetRefCount() const { return m_lRefs; }

    // Opens the file object (mode 9) when it exists and is closed; its failure, else S_OK.
    HRESULT EnsureOpen();
    void CloseFile();
    // The file was replaced on disk: closes it, drops what is resident and its overview state,
    // reopens it and reads its format again; S_OK, or the open's failure (the reference is
    // then missing).
    HRESULT Reopen();
    static void CloseAllFileRefs();

    // The file's ReadCached; 0 without a file object.
    LONG ReadFramesAt(LONG lPosition, int nOrigin, void* pBuffer, LONG lFrames);
    // The file's Write; 0 without a file object.
    LONG WriteToFile(const void* pData, LONG lFrames);
    IFile* GetFile() const { return m_pFile; }
    CRiffWaveFile* GetWaveFile() const;
    LPCWSTR GetPath() const { return m_pszPath; }
    // The byte offset of the image's header in the file (0 for the first image).
    LONG GetImageOffset() const { return m_lImageOffset; }
    // The file's format (18 bytes at least), null for a missing file.
    const WAVEFORMATEX* GetFormat() const;
    // The file's frames; 0 for a missing file.
    LONG GetFrameCount() const;

    // Resident ranges. [any] IsResident; [audio] GetResidentBlock inside a CDiskCachePass.
    BOOL IsResident(LONG lStart, LONG lEnd) const;
    const BYTE* GetResidentBlock(LONG lPosition, LONG* plStart, LONG* plLength) const;
    // [ui] Loads [start, end) into memory, merging with the ranges it touches; 1 or 0.
    int MakeResident(LONG lStart, LONG lEnd);
    // Bytes per frame of resident data (channels x 4 for 24-bit files, else the block align).
    int GetResidentFrameBytes() const;

    // The resident-load batch (process-wide, [ui]).
    static void BeginResidentBatch();
    void AddToResidentBatch(LONG lStart, LONG lEnd);
    static int CommitResidentBatch();
    static void AbortResidentBatch();

    // [ui] Writes the reference's name into the audio block; E_AUD_WRITE_FAILED, or
    // AUDERR_WRITE_FAILED's code path through the block for a name Windows-1252 cannot hold.
    HRESULT Save(CAudioBlockContext* pBlock);
    // [ui] Reads one "fref" entry and answers its reference (not counted: the table keeps the
    // pointer, the segments take their own counts); null without a document or handler.
    static CFileRef* Load(CAudioBlockContext* pBlock, BOOL bFirst, HRESULT* phrEntry);
    // [ui] Turns a stored name into a path (cch characters); S_OK, or the failure.
    static HRESULT ResolveFileRefPath(CAudioBlockContext* pBlock, LPWSTR pszOut, int cch, LPCWSTR pszStored,
                                      LPCWSTR pszFolder);

    // Flags (see the data model). The document's close sets saved and temporary.
    BOOL IsExternal() const { return m_bExternal; }
    void SetExternal(BOOL b) { m_bExternal = b; }
    BOOL IsSaved() const { return m_bSaved; }
    BOOL IsTemporary() const { return m_bTemporary; }
    void SetSavedAndTemporary(BOOL bSaved, BOOL bTemporary)
    {
        m_bSaved = bSaved;
        m_bTemporary = bTemporary;
    }
    BOOL HasPseudoName() const { return m_bPseudoName; }
    void SetPseudoName(BOOL b) { m_bPseudoName = b; }
    LONG GetTableIndex() const { return m_lTableIndex; }
    void SetTableIndex(LONG l) { m_lTableIndex = l; }
    static void ClearAllTableIndices();

    // [ui] The reference of a full path's first image (or of the image at the offset), null
    // when none (tests, the bundle writer).
    static CFileRef* Find(LPCWSTR pszFullPath, LONG lImageOffset = 0);
    // [ui] References alive (tests).
    static int GetLiveCount();

    // Waveform overviews (CFileRef_Overview.cpp). The peak columns of frames [start, end) of
    // the file at x frames per column into n columns of 8 bytes (mono: two 32-bit values;
    // stereo: the 16-bit minima, then the maxima), the output advanced by n columns; the
    // output needs room for one column more, which receives the open column: 0 done, 1 the
    // overview is not ready, a negative code on failure.
    int GetPeaks(LONG lStart, LONG lEnd, double dFramesPerColumn, DWORD** ppOutput, int nColumns);
    HRESULT BuildOverviewPath();
    // 1 ready, 0 being built or not needed, a negative code on failure.
    int PrepareOverview();
    void DeleteOverview();
    // Columns straight from a file (frames [start, end) into n columns; preset: the first
    // column starts empty, else it continues the output's current column).
    HRESULT BuildColumns(IFile* pFile, LONG lStart, LONG lEnd, DWORD** ppOutput, int nColumns, BOOL bPreset);
    HRESULT StartOverviewBuild();
    // 0 a step was made, 1 done, a negative code on failure.
    int BuildOverviewStep();
    void EndOverviewBuild(BOOL bDelete);
    HRESULT TrimOverviewCache();
    LPCWSTR GetOverviewPath() const { return m_strOverviewPath.IsEmpty() ? nullptr : m_strOverviewPath.GetString(); }
    LONG GetOverviewPeakCount() const { return m_lPeaks; }
    BOOL IsOverviewMapped() const { return m_pView != nullptr; }
    static void PresetExtremes(int nChannels, void* pOutput, int nBytesPerValue);
    // The overview's name for a source path and its last-write time.
    static CString MakeOverviewName(LPCWSTR pszFolder, LPCWSTR pszSource, ULONGLONG ullWriteTime);

    class CRenderer;
    // The process-wide overview builder.
    static CRenderer* GetRenderer();

private:
    struct SBlock
    {
        LONG lStart;
        LONG lLength;
        BYTE* pData;
    };
    // One published state of the resident data.
    struct SResident
    {
        CRangeSet ranges;
        std::vector<SBlock> blocks;  // ordered by start, one per range
    };

    CFileRef(LPCWSTR pszFullPath, IFile* pFile, BOOL bTemporary, LONG lImageOffset = 0);
    ~CFileRef();
    CFileRef(const CFileRef&) = delete;
    CFileRef& operator=(const CFileRef&) = delete;

    HRESULT CopyFormat();
    bool ReadResident(BYTE* pDest, LONG lStart, LONG lFrames, BYTE* pRaw);
    void Publish(SResident* pNew, std::vector<BYTE*>* pFreed);
    void DropResident();
    static void FreeBlock(BYTE* p);
    static BYTE* AllocBlock(size_t cb);

    LONG m_lRefs = 0;
    LPWSTR m_pszPath = nullptr;
    LONG m_lImageOffset = 0;   // the image's header in the file
    IFile* m_pFile = nullptr;
    LONG m_lTableIndex = 0;
    CFileRef* m_pNext = nullptr;
    BOOL m_bExternal = FALSE;
    BOOL m_bSaved = FALSE;
    BOOL m_bTemporary = FALSE;
    BOOL m_bPseudoName = FALSE;
    struct SOverviewBuild;
    struct SZoomLevel;
    void ReleaseOverviewFiles();

    CString m_storedName;  // a name read back that no path can hold, written back as it was
    BYTE m_format[18] = {};
    bool m_bHasFormat = false;
    std::atomic<SResident*> m_pResident{nullptr};

    // The overview (see CFileRef_Overview.cpp).
    CString m_strOverviewPath;
    CString m_strBuildPath;  // the name a build writes, renamed when complete
    LONG m_lPeaks = 0;
    SOverviewBuild* m_pBuild = nullptr;
    HANDLE m_hOverview = INVALID_HANDLE_VALUE;
    HANDLE m_hMapping = nullptr;
    BYTE* m_pView = nullptr;
    SIZE_T m_cbView = 0;
    IFile* m_pBuilderSource = nullptr;
    IFile* m_pOverviewReader = nullptr;
    std::vector<SZoomLevel>* m_pLevels = nullptr;
};
