// CFileRef: waveform overviews. Each audio file gets a small wave file of minimum/maximum
// pairs, one per WavePicCacheZoom frames, in the picture cache folder, named after the file and
// its last-write time. A build reads the source 128 KB at a time and writes the pairs through a
// mapping of the overview; it writes under a temporary name renamed when complete, so a crash
// never leaves a half-built overview under the final name. An existing overview is used only
// when it has the expected format and exactly 2P frames. Peaks per drawing column come from the
// overview through a cache of zoom levels when zoomed out, from the audio file when zoomed in.
// The peak fold checks every store against the end of its output, so it cannot fault. A source
// of more than two channels has an overview of its first two.

#include "CFileRef.h"

#include "AudioFileResults.h"
#include "CAppConfig.h"
#include "CAudEnumFiles.h"
#include "CDosFileSys.h"
#include "CFileRef_Renderer.h"
#include "CRiffWaveFile.h"
#include "CTransport.h"
#include "FileApi.h"
#include "FileMapping.h"
#include "IAudioTransport.h"
#include "PlatformClock.h"
#include "SPeakFold.h"
#include "SysTime.h"
#include "Threads.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace
{
    // 128 KB per read, cut down to whole frames: 32768 frames of 16-bit stereo, or 21845 of packed
    // 24-bit stereo (131070 bytes).
    constexpr size_t kScratchBytes = 0x20000;
    // One buffer shared by the build step, BuildColumns and the level fill in GetPeaks; each of
    // them holds GetOverviewLock while it uses the contents.
    BYTE* g_pScratch = nullptr;
    CFileRef::CRenderer g_renderer;
    CString g_strOverviewFolder;

    // The channels an overview keeps: one, or the first two of a source with more.
    WORD OverviewChannels(const WAVEFORMATEX* pwfx)
    {
        return pwfx->nChannels > 1 ? 2 : 1;
    }

    // Has to agree with the sample size chosen in PrepareOverview and StartOverviewBuild: 16 bits
    // for a 16-bit source or more than one channel, else 32. Otherwise the fold would write pairs
    // of another size than the file's frames.
    EPairKind OverviewKind(const WAVEFORMATEX* pwfx)
    {
        if (pwfx->nChannels > 1)
            return kStereo16;
        return pwfx->wBitsPerSample == 16 ? kMono16 : kMono32;
    }

    // Mono columns are 32-bit whatever the source's depth, unlike the overview's own pairs, so a
    // drawing column takes 8 bytes for mono and stereo alike.
    EPairKind ColumnKind(int channels)
    {
        return channels > 1 ? kStereo16 : kMono32;
    }

    LONGLONG NowMs()
    {
        return static_cast<LONGLONG>(GetTickCount64());
    }

    // One 64-bit number, so that ages compare with a plain < in TrimOverviewCache and the name can
    // carry the exact time.
    ULONGLONG FileTimeTicks(const FILETIME& ft)
    {
        return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    }
}

// The build state of an overview.
struct CFileRef::SOverviewBuild
{
    LONG lTotal = 0;
    // Frames folded so far, and so the position of the next read; the build is complete when it
    // reaches lTotal.
    LONG lProgress = 0;
    LONG lBytesPerSample = 0;
    // All the source's channels, not just the two kept, since the fold walks whole source frames.
    LONG lSamplesPerFrame = 0;
    SPeakFold fold;
};

// One zoom level of the peak cache: columns of 8 bytes for the whole file at one zoom.
struct CFileRef::SZoomLevel
{
    // Frames per column. 0 marks a level never used: GetPeaks refuses a zoom below 1, so no
    // request can match it.
    double dZoom = 0;
    std::vector<BYTE> columns;
    LONGLONG llLastUse = 0;
    // Set only after the last pair is folded. A fill that fails midway leaves it false, and the
    // next request at this zoom fills the level again.
    bool bFilled = false;
};

// A second call keeps the existing buffer. The size is a multiple of the alignment (32 x 4096), as
// aligned_alloc requires. If the allocation fails the pointer stays null, which
// StartOverviewBuild, BuildOverviewStep and BuildColumns answer with E_UNEXPECTED.
void AllocatePeakScratch()
{
    std::lock_guard<std::recursive_mutex> lock(GetOverviewLock());
    if (!g_pScratch)
        g_pScratch = static_cast<BYTE*>(std::aligned_alloc(4096, kScratchBytes));
}

// Taking the lock waits for a build step in progress; the null pointer makes a later step fail
// instead of writing into freed memory.
void FreePeakScratch()
{
    std::lock_guard<std::recursive_mutex> lock(GetOverviewLock());
    std::free(g_pScratch);
    g_pScratch = nullptr;
}

// A null or empty folder removes the override, so GetOverviewFolder goes back to the engine's
// folder or the settings.
void SetOverviewFolder(LPCWSTR pszFolder)
{
    g_strOverviewFolder = pszFolder ? pszFolder : u"";
}

CString GetOverviewFolder()
{
    if (!g_strOverviewFolder.IsEmpty())
        return g_strOverviewFolder;
    // The engine's folder (read from the settings at its bring-up), else the settings' own.
    if (CTransport* pTransport = PeekTransport())
    {
        LPCWSTR pszEngine = pTransport->GetPictureCacheFolder();
        if (pszEngine && *pszEngine)
            return CString(pszEngine);
    }
    LPCWSTR psz = GetAppConfig()->GetPictureCacheFolder();
    return CString(psz ? psz : u"");
}

// Takes no lock: a caller that uses the contents, rather than just testing for null, must hold
// GetOverviewLock throughout.
BYTE* GetPeakScratch()
{
    return g_pScratch;
}

// Lock order: DoWork holds the renderer's lock when BuildOverviewStep takes this one. Code holding
// this lock must therefore not ask for the renderer's, or the two threads could wait for each
// other.
std::recursive_mutex& GetOverviewLock()
{
    static std::recursive_mutex s_lock;
    return s_lock;
}

CFileRef::CRenderer* CFileRef::GetRenderer()
{
    return &g_renderer;
}

// Writes an empty column: each minimum starts at the largest value and each maximum at the
// smallest, so the first sample folded in replaces both. Mono with 4-byte values and stereo write
// 8 bytes, other mono writes 4; nBytesPerValue is ignored for stereo.
void CFileRef::PresetExtremes(int nChannels, void* pOutput, int nBytesPerValue)
{
    DWORD words[2];
    if (nChannels == 1 && nBytesPerValue == 4)
    {
        words[0] = 0x7FFFFFFFu;
        words[1] = 0x80000000u;
        std::memcpy(pOutput, words, 8);
    }
    else if (nChannels == 1)
    {
        // Both 16-bit values in one word: the low half, first in memory, is the minimum 0x7FFF,
        // the high half the maximum 0x8000.
        words[0] = 0x80007FFFu;
        std::memcpy(pOutput, words, 4);
    }
    else
    {
        words[0] = 0x7FFF7FFFu;
        words[1] = 0x80008000u;
        std::memcpy(pOutput, words, 8);
    }
}

// Joins the folder, the cleaned file name and the write time in hex. "Kick 01.wav" becomes
// "Kick-01-wav", loses its last three characters and gives "Kick-01-" followed by the stamp and
// ".WOV". A source written again gets another stamp, so its old overview is no longer found under
// the new name.
CString CFileRef::MakeOverviewName(LPCWSTR pszFolder, LPCWSTR pszSource, ULONGLONG ullWriteTime)
{
    CString source(pszSource);
    const int slash = source.ReverseFind(u'\\');
    CString name = slash < 0 ? source : source.Mid(slash + 1);
    CString folder(pszFolder ? pszFolder : u"");
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != u'\\')
        folder += u"\\";
    std::u16string clean;
    for (int i = 0; i < name.GetLength(); ++i)
    {
        const WCHAR ch = name[i];
        const bool alnum = (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z');
        clean.push_back(alnum ? ch : u'-');
    }
    // The comparison keeps the unsigned subtraction from wrapping: a folder of 253 characters or
    // more leaves no room, and the name is then the stamp alone.
    const size_t room = folder.GetLength() < 253 ? 253 - static_cast<size_t>(folder.GetLength()) : 0;
    if (clean.size() > room)
        clean.resize(room);
    CString stamp;
    // The low half is padded to eight digits and the high half is not, so the last eight digits
    // are always the low half and two different times cannot give the same text.
    stamp.Format(u"%x%08x", static_cast<unsigned>(ullWriteTime >> 32), static_cast<unsigned>(ullWriteTime & 0xFFFFFFFF));
    clean.resize(clean.size() >= 3 ? clean.size() - 3 : 0);
    return folder + CString(clean.c_str()) + stamp + u".WOV";
}

// Works out the final and the build name once and keeps them. The write time is thus sampled at
// the first call, and a later change of the source shows in the name only after DeleteOverview has
// emptied the paths. Without a folder it fails and leaves both names empty.
HRESULT CFileRef::BuildOverviewPath()
{
    if (!m_strOverviewPath.IsEmpty())
        return S_OK;
    ULONGLONG ullTime = 0;
    // Write sharing lets the open succeed while another handle has the file open for writing. If
    // it fails all the same, the time stays 0 and a name is still made.
    HANDLE h = CreateFile(m_pszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE)
    {
        FILETIME written{};
        if (GetFileTime(h, nullptr, nullptr, &written))
            ullTime = FileTimeTicks(written);
        CloseHandle(h);
    }
    const CString folder = GetOverviewFolder();
    if (folder.IsEmpty())
        return E_UNEXPECTED;  // no folder to keep overviews in
    // A nested image has an overview of its own, named after the file and the image's offset.
    CString source(m_pszPath);
    if (m_lImageOffset)
    {
        CString tag;
        tag.Format(u"@%d", static_cast<int>(m_lImageOffset));
        const int dot = source.ReverseFind(u'.');
        const int slash = source.ReverseFind(u'\\');
        // A dot before the last backslash belongs to a folder: for C:\v1.2\take the tag goes at
        // the end.
        if (dot > slash)
            source = source.Left(dot) + tag + source.Mid(dot);
        else
            source += tag;
    }
    m_strOverviewPath = MakeOverviewName(folder, source, ullTime);
    const int dot = m_strOverviewPath.ReverseFind(u'.');
    // In the same folder, so the final step is a plain rename. The name also matches *.WOV, so
    // TrimOverviewCache counts and can remove a part file left by a crash.
    m_strBuildPath = m_strOverviewPath.Left(dot) + u"-part.WOV";
    return S_OK;
}

// Decides once per reference whether a usable overview exists, must be built or isn't needed. It
// sets m_lPeaks, which StartOverviewBuild and GetPeaks rely on, and leaves the building itself to
// the renderer's queue.
int CFileRef::PrepareOverview()
{
    const LONG N = GetFrameCount();
    if (!m_pFile || N == 0)
        return 0;
    // The renderer's thread forgets a build that failed (EndOverviewBuild) under this lock.
    std::lock_guard<std::recursive_mutex> lock(GetRenderer()->GetLock());
    // m_pBuild also serves as the mark that the decision was made, and stays after a successful
    // build. The 1 is returned even while the build is still queued, which is why GetPeaks asks
    // IsQueued as well.
    if (m_pBuild)
        return 1;
    m_pBuild = new (std::nothrow) SOverviewBuild;
    if (!m_pBuild)
        return E_OUTOFMEMORY;
    if (FAILED(BuildOverviewPath()))
    {
        delete m_pBuild;
        m_pBuild = nullptr;
        return 0;  // nowhere to keep an overview: none is built
    }
    const LONG zoom = std::max<LONG>(GetAppConfig()->GetWavePicCacheZoom(), 1);
    // One pair per zoom frames, rounded down, and at least one: with a zoom of 128, 1000 frames
    // give 7 pairs and 100 frames give 1.
    const LONG P = N / zoom >= 2 ? N / zoom : 1;
    IFileSys* pFs = GetFileSys();
    if (pFs->Exists(m_strOverviewPath))
    {
        // Used only with the format this source gives and exactly 2P frames; else rebuilt.
        IFile* pOverview = nullptr;
        bool bGood = false;
        if (SUCCEEDED(pFs->OpenFile(m_strOverviewPath, 1, 2, 0, &pOverview)))
        {
            const WAVEFORMATEX* pwfx = pOverview->GetFormat();
            const WAVEFORMATEX* src = GetFormat();
            const WORD bits = (src->wBitsPerSample == 16 || src->nChannels > 1) ? 16 : 32;
            // Each pair takes two frames, the minimum and then the maximum. A changed zoom setting
            // shows here: 1000 frames at zoom 100 left 20 frames, at zoom 50 there must be 40, so
            // the old overview is rebuilt.
            bGood = pwfx && pwfx->wFormatTag == WAVE_FORMAT_PCM && pwfx->nChannels == OverviewChannels(src) &&
                    pwfx->wBitsPerSample == bits && pOverview->GetFrameCount() == 2 * P;
            pOverview->Release();
        }
        if (bGood)
        {
            m_lPeaks = P;
            // Touched, so that trimming keeps it.
            HANDLE h = CreateFile(m_strOverviewPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
            if (h != INVALID_HANDLE_VALUE)
            {
                SYSTEMTIME st{};
                GetSystemTime(&st);
                FILETIME now{};
                SystemTimeToFileTime(&st, &now);
                // TrimOverviewCache removes files by oldest write time, so this makes the order
                // one of last use. A touch that fails is ignored; the overview is used anyway.
                SetFileTime(h, &now, &now, &now);
                CloseHandle(h);
            }
            return 1;
        }
        pFs->Remove(m_strOverviewPath);
    }
    m_lPeaks = P;
    // Also true for any length when the zoom is 1, where a pair would stand for a single frame.
    // GetPeaks then sees m_lPeaks equal to N and reads the audio file.
    if (P >= N)
        return 0;  // a file of one frame gets no overview
    if (FAILED(EnsureOpen()))
        return E_AUD_OPEN_FAILED;
    const HRESULT hr = GetRenderer()->Queue(this);
    return FAILED(hr) ? hr : 0;
}

// The first step of a build, run by DoWork under the renderer's lock; PrepareOverview must have
// set m_pBuild, m_lPeaks and the build path. On success m_pView is set, which tells DoWork to go
// on with BuildOverviewStep. No audio is read here.
HRESULT CFileRef::StartOverviewBuild()
{
    IFileSys* pFs = GetFileSys();
    // A file object of the builder's own, kept open after the build: GetPeaks reads its zoomed-in
    // columns through it.
    if (!m_pBuilderSource && FAILED(pFs->OpenFile(m_pszPath, 9, 2, m_lImageOffset, &m_pBuilderSource)))
    {
        m_pBuilderSource = nullptr;
        return E_AUD_OPEN_FAILED;
    }
    if (!GetPeakScratch())
        return E_UNEXPECTED;
    const LONG N = m_pBuilderSource->GetFrameCount();
    const LONG P = m_lPeaks;
    if (N <= 0 || P <= 0)
        return E_UNEXPECTED;
    // Before the new file is created, so that its expected size, taken from m_lPeaks, is counted
    // and room is made for it.
    TrimOverviewCache();
    WAVEFORMATEX src{};
    if (FAILED(m_pBuilderSource->CopyFormat(&src, 18)))
        return E_AUD_INVALID_WAVE;
    WAVEFORMATEX fmt{};
    fmt.wFormatTag = WAVE_FORMAT_PCM;
    fmt.nChannels = OverviewChannels(&src);
    fmt.nSamplesPerSec = src.nSamplesPerSec;
    // Mono 16-bit gives frames of 2 bytes and pairs of 4. Mono 24-bit and any stereo source give
    // frames of 4 bytes and pairs of 8.
    fmt.wBitsPerSample = (src.wBitsPerSample == 16 || src.nChannels > 1) ? 16 : 32;
    fmt.nBlockAlign = static_cast<WORD>(fmt.nChannels * fmt.wBitsPerSample / 8);
    fmt.nAvgBytesPerSec = fmt.nBlockAlign * fmt.nSamplesPerSec;
    // The overview is made under its build name with room for P + 1 pairs, its data extended
    // to 2P frames by a seek (a gap that reads as zeros; closing fixes the sizes); its pairs
    // then go in through a mapping.
    LONGLONG llDataOffset = 0;
    {
        IFile* pOverview = nullptr;
        HRESULT hr = pFs->OpenFile(m_strBuildPath, 4, fmt.nBlockAlign, 2 * P + 2, &pOverview);
        if (FAILED(hr))
            return E_AUD_OPEN_FAILED;
        hr = pOverview->WriteHeader(&fmt);
        if (SUCCEEDED(hr) && pOverview->SeekFrames(2 * P, 1) != 2 * P)
            hr = E_AUD_SEEK_FAILED;
        auto* pWave = dynamic_cast<CRiffWaveFile*>(pOverview);
        // Read before the Release below; after it pWave may only be compared with null.
        llDataOffset = pWave ? pWave->GetDataOffset() : 0;
        const HRESULT hrClose = pOverview->Close();
        pOverview->Release();
        if (SUCCEEDED(hr) && !pWave)
            hr = E_UNEXPECTED;
        if (FAILED(hr) || FAILED(hrClose))
        {
            pFs->Remove(m_strBuildPath);
            return FAILED(hr) ? hr : hrClose;
        }
    }
    // Others may read the file during the build but not write it. This handle also blocks a
    // rename, so EndOverviewBuild closes it first.
    m_hOverview = CreateFile(m_strBuildPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (m_hOverview == INVALID_HANDLE_VALUE)
    {
        pFs->Remove(m_strBuildPath);
        return E_AUD_OPEN_FAILED;
    }
    m_hMapping = CreateFileMapping(m_hOverview, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    if (!m_hMapping)
    {
        EndOverviewBuild(TRUE);
        return E_AUD_OPEN_FAILED;
    }
    LARGE_INTEGER size{};
    const LONGLONG llDataEnd = llDataOffset + static_cast<LONGLONG>(2 * P) * fmt.nBlockAlign;
    // The fold writes through memory, so the file must really reach the end of the pairs. For 1000
    // stereo pairs that is 2000 frames x 4 = 8000 bytes past the data offset.
    if (!GetFileSizeEx(m_hOverview, &size) || size.QuadPart < llDataEnd)
    {
        EndOverviewBuild(TRUE);
        return E_AUD_INVALID_WAVE;
    }
    m_pView = static_cast<BYTE*>(MapViewOfFile(m_hMapping, FILE_MAP_WRITE, 0, 0, 0));
    if (!m_pView)
    {
        EndOverviewBuild(TRUE);
        return E_OUTOFMEMORY;
    }
    m_cbView = static_cast<SIZE_T>(size.QuadPart);
    BYTE* pData = m_pView + llDataOffset;
    // The end of the pairs, not of the mapping: the fold checks its stores against it, so nothing
    // after the data is touched.
    BYTE* pEnd = pData + static_cast<size_t>(2 * P) * fmt.nBlockAlign;
    m_pBuild->lTotal = N;
    m_pBuild->lProgress = 0;
    // Bytes a sample occupies in the file: packed 24-bit stereo gives 6 / 2 = 3.
    m_pBuild->lBytesPerSample = src.nBlockAlign / std::max<WORD>(src.nChannels, 1);
    m_pBuild->lSamplesPerFrame = src.nChannels;
    m_pBuild->fold.Start(N, P, OverviewChannels(&src), OverviewKind(&src), pData, pEnd);
    return S_OK;
}

// Folds one buffer of source frames into the mapped overview. DoWork calls it with the renderer's
// lock held; the overview lock is added for the shared buffer.
int CFileRef::BuildOverviewStep()
{
    std::lock_guard<std::recursive_mutex> lock(GetOverviewLock());
    BYTE* pScratch = GetPeakScratch();
    if (!pScratch || !m_pBuild || !m_pBuilderSource)
        return E_UNEXPECTED;
    SOverviewBuild& b = *m_pBuild;
    // Completion is reported by the call after the last read: the step that folds the final frames
    // still returns 0.
    if (b.lProgress >= b.lTotal)
        return b.fold.overflow ? E_UNEXPECTED : 1;
    const WAVEFORMATEX* pwfx = m_pBuilderSource->GetFormat();
    const LONG k = std::min<LONG>(static_cast<LONG>(kScratchBytes / pwfx->nBlockAlign), b.lTotal - b.lProgress);
    const LONG lRead = m_pBuilderSource->ReadCached(b.lProgress, 0, pScratch, k);
    // Reading nothing before the total is reached counts as a failure; otherwise the same step
    // would repeat without end.
    if (lRead <= 0)
        return E_AUD_READ_FAILED;
    b.fold.Frames(pScratch, lRead, b.lBytesPerSample, b.lSamplesPerFrame);
    if (b.fold.overflow)
        return E_UNEXPECTED;
    // Advances by what was read, not by what was asked for, so a short read is simply continued by
    // the next step.
    b.lProgress += lRead;
    return 0;
}

// Ends a build either way and closes its files. A completed build is renamed to its final name and
// keeps m_pBuild; any other is removed and forgotten, even with bDelete FALSE. Its callers here
// hold the renderer's lock, so no step is running on the mapping.
void CFileRef::EndOverviewBuild(BOOL bDelete)
{
    GetRenderer()->Cancel(this);
    // Must be worked out before the view is cleared below.
    const bool bComplete = !bDelete && m_pBuild && m_pBuild->lProgress >= m_pBuild->lTotal && m_pView;
    // View, mapping and file handle go in this order before the rename or removal, which Windows
    // refuses while they hold the file.
    if (m_pView)
        UnmapViewOfFile(m_pView);
    m_pView = nullptr;
    m_cbView = 0;
    if (m_hMapping)
        CloseHandle(m_hMapping);
    m_hMapping = nullptr;
    if (m_hOverview != INVALID_HANDLE_VALUE)
        CloseHandle(m_hOverview);
    m_hOverview = INVALID_HANDLE_VALUE;
    if (m_strBuildPath.IsEmpty())
        return;
    IFileSys* pFs = GetFileSys();
    if (bComplete)
    {
        // An overview already under the final name would stand in the way of the rename.
        pFs->Remove(m_strOverviewPath);
        if (FAILED(pFs->Rename(m_strBuildPath, m_strOverviewPath)))
            pFs->Remove(m_strBuildPath);
    }
    else
    {
        // A build that failed (a full disk) leaves no overview: the next request builds anew
        // rather than reading a file that is not there.
        pFs->Remove(m_strBuildPath);
        delete m_pBuild;
        m_pBuild = nullptr;
    }
}

// Drops a build in progress, but leaves a finished overview on disk. DoWork takes its reference
// from the queue under the same lock, so once the reference is cancelled the worker cannot reach
// it and the rest can be freed outside the lock.
void CFileRef::ReleaseOverviewFiles()
{
    {
        std::lock_guard<std::recursive_mutex> lock(GetRenderer()->GetLock());
        // A mapped view means a build is halfway and has a part file to remove; without one,
        // leaving the queue is enough.
        if (m_pView)
            EndOverviewBuild(TRUE);
        else
            GetRenderer()->Cancel(this);
    }
    if (m_pBuilderSource)
        m_pBuilderSource->Release();
    m_pBuilderSource = nullptr;
    if (m_pOverviewReader)
        m_pOverviewReader->Release();
    m_pOverviewReader = nullptr;
    delete m_pBuild;
    m_pBuild = nullptr;
    delete m_pLevels;
    m_pLevels = nullptr;
}

// Removes the overview from disk and resets the names, so that the next request stamps the
// source's current write time.
void CFileRef::DeleteOverview()
{
    {
        std::lock_guard<std::recursive_mutex> lock(GetRenderer()->GetLock());
        if (m_pView)
            EndOverviewBuild(TRUE);
        else
            GetRenderer()->Cancel(this);
    }
    delete m_pBuild;
    m_pBuild = nullptr;
    // The reader holds the overview open, which could keep the file from being removed.
    if (m_pOverviewReader)
        m_pOverviewReader->Release();
    m_pOverviewReader = nullptr;
    // Works out the name if there is none yet, so an overview left by an earlier run is found and
    // deleted too.
    if (FAILED(BuildOverviewPath()))
        return;
    if (GetFileSys()->Exists(m_strOverviewPath))
        GetFileSys()->Remove(m_strOverviewPath);
    m_strOverviewPath.Empty();
    m_strBuildPath.Empty();
}

// Reads the range in buffer-sized pieces and folds it into columns, holding the overview lock for
// the whole range because the buffer is shared. A failed read returns with *ppOutput unmoved,
// though columns may already have been written.
HRESULT CFileRef::BuildColumns(IFile* pFile, LONG lStart, LONG lEnd, DWORD** ppOutput, int nColumns, BOOL bPreset)
{
    std::lock_guard<std::recursive_mutex> lock(GetOverviewLock());
    BYTE* pScratch = GetPeakScratch();
    const WAVEFORMATEX* pwfx = pFile ? pFile->GetFormat() : nullptr;
    if (!pScratch || !pwfx || pwfx->nBlockAlign == 0)
        return E_UNEXPECTED;
    const int channels = std::min<int>(pwfx->nChannels, 2);
    SPeakFold fold;
    auto* pOut = reinterpret_cast<BYTE*>(*ppOutput);
    // Room for the columns and the open one after them.
    fold.Start(lEnd - lStart, nColumns, channels, ColumnKind(channels), pOut, pOut + (static_cast<size_t>(nColumns) + 1) * 8);
    if (!bPreset)
        fold.Continue();
    const LONG k = static_cast<LONG>(kScratchBytes / pwfx->nBlockAlign);
    for (LONG pos = lStart; pos < lEnd;)
    {
        const LONG lRead = pFile->ReadCached(pos, 0, pScratch, std::min(k, lEnd - pos));
        if (lRead <= 0)
            return E_AUD_READ_FAILED;
        // The sample size comes from the whole frame: six packed 24-bit channels give 18 / 6 = 3
        // bytes, and only the first two channels are folded.
        fold.Frames(pScratch, lRead, pwfx->nBlockAlign / pwfx->nChannels, pwfx->nChannels);
        pos += lRead;
    }
    fold.Store(false);
    *ppOutput = reinterpret_cast<DWORD*>(fold.out);
    return fold.overflow ? E_UNEXPECTED : S_OK;
}

// Serves a drawing request from one of three sources: zeros for a missing file, a cached zoom
// level when a column covers more frames than an overview pair, else the audio file. While the
// build is queued it returns 1 and writes nothing, so the caller has to ask again.
int CFileRef::GetPeaks(LONG lStart, LONG lEnd, double dFramesPerColumn, DWORD** ppOutput, int nColumns)
{
    const int channels = m_pFile && GetFormat() ? std::min<int>(GetFormat()->nChannels, 2) : 1;
    if (!m_pFile)
    {
        // Silence for a missing file; a column is 8 bytes, so the DWORD pointer moves by two for
        // each.
        std::memset(*ppOutput, 0, static_cast<size_t>(std::max(nColumns, 0)) * 8);
        *ppOutput += static_cast<size_t>(std::max(nColumns, 0)) * 2;
        return 0;
    }
    const LONG N = GetFrameCount();
    if (!m_pLevels)
    {
        const LONG levels = GetAppConfig()->GetWavePicCacheLevels();
        m_pLevels = new (std::nothrow) std::vector<SZoomLevel>(static_cast<size_t>(levels >= 3 ? levels : 2));
        if (!m_pLevels)
            return SetAudioFileLastError(E_OUTOFMEMORY), E_OUTOFMEMORY;
    }
    // A range wholly past the end shrinks to nothing and returns 0 below with the output
    // untouched.
    lStart = std::min(lStart, N);
    lEnd = std::min(lEnd, N);
    if (dFramesPerColumn < 1 || lEnd < lStart || lStart < 0 || nColumns < 0)
    {
        SetAudioFileLastError(E_INVALIDARG);
        return E_INVALIDARG;
    }
    if (N == 0 || lStart == lEnd)
        return 0;
    if (nColumns == 0)
        nColumns = 1;
    const int prepared = PrepareOverview();
    if (prepared < 0)
    {
        SetAudioFileLastError(prepared);
        return prepared;
    }
    if (GetRenderer()->IsQueued(this) || m_lPeaks < 1)
        return 1;
    const LONG zoom = std::max<LONG>(GetAppConfig()->GetWavePicCacheZoom(), 1);
    if (dFramesPerColumn > zoom && m_lPeaks < N)
    {
        const LONG P = m_lPeaks;
        // The level of this zoom, else the one used least recently is taken over.
        SZoomLevel* pLevel = nullptr;
        for (SZoomLevel& level : *m_pLevels)
        {
            // Compared exactly: a caller has to pass the same double again to find its level.
            if (level.dZoom == dFramesPerColumn)
                pLevel = &level;
        }
        if (!pLevel)
        {
            pLevel = &(*m_pLevels)[0];
            for (SZoomLevel& level : *m_pLevels)
            {
                // A level never used has the time 0 and is taken before one that holds columns.
                if (level.llLastUse < pLevel->llLastUse)
                    pLevel = &level;
            }
            pLevel->dZoom = dFramesPerColumn;
            pLevel->bFilled = false;
        }
        pLevel->llLastUse = NowMs();
        // Columns for the whole file, whatever range was asked, so scrolling at this zoom needs no
        // new fill. 1000000 frames at 300 per column give 3333 + 1 = 3334.
        const LONG S = static_cast<LONG>(N / dFramesPerColumn) + 1;
        if (!pLevel->bFilled)
        {
            try
            {
                // One column beyond S, as room for the open column after the last.
                pLevel->columns.assign((static_cast<size_t>(S) + 1) * 8, 0);
            }
            catch (const std::bad_alloc&)
            {
                SetAudioFileLastError(E_OUTOFMEMORY);
                return E_OUTOFMEMORY;
            }
            std::lock_guard<std::recursive_mutex> lock(GetOverviewLock());
            if (!m_pOverviewReader && FAILED(GetFileSys()->OpenFile(m_strOverviewPath, 1, 2, 0, &m_pOverviewReader)))
            {
                m_pOverviewReader = nullptr;
                SetAudioFileLastError(E_AUD_OPEN_FAILED);
                return E_AUD_OPEN_FAILED;
            }
            const WAVEFORMATEX* pOv = m_pOverviewReader->GetFormat();
            const EPairKind kind = OverviewKind(GetFormat());
            const int cbPair = PairBytes(kind);
            if (!pOv || m_pOverviewReader->GetFrameCount() < 2 * P || pOv->nBlockAlign * 2 != cbPair)
            {
                SetAudioFileLastError(E_AUD_INVALID_WAVE);
                return E_AUD_INVALID_WAVE;
            }
            SPeakFold fold;
            fold.Start(P, S, channels, ColumnKind(channels), pLevel->columns.data(), pLevel->columns.data() + pLevel->columns.size());
            BYTE* pScratch = GetPeakScratch();
            const LONG perRead = static_cast<LONG>(kScratchBytes / cbPair);
            for (LONG done = 0; done < P;)
            {
                const LONG k = std::min(perRead, P - done);
                // Positions and counts are in frames, two to a pair, so pair 100 starts at frame
                // 200. A short read fails the fill.
                if (m_pOverviewReader->ReadCached(2 * done, 0, pScratch, 2 * k) != 2 * k)
                {
                    SetAudioFileLastError(E_AUD_READ_FAILED);
                    return E_AUD_READ_FAILED;
                }
                fold.Pairs(pScratch, k, kind);
                done += k;
            }
            pLevel->bFilled = true;
        }
        // The level's columns u..v, at least n of them where the level has them, reduced to the
        // n output columns.
        const LONG u = static_cast<LONG>(static_cast<LONGLONG>(lStart) * S / N);
        const LONG v = std::max<LONG>(static_cast<LONG>(static_cast<LONGLONG>(lEnd) * S / N), u + nColumns);
        auto* pOut = reinterpret_cast<BYTE*>(*ppOutput);
        SPeakFold fold;
        // Near the end fewer than n columns may remain: with u 3330, n 10 and S 3334, four columns
        // are spread over ten.
        fold.Start(std::min<LONG>(v, S) - u, nColumns, channels, ColumnKind(channels), pOut, pOut + (static_cast<size_t>(nColumns) + 1) * 8);
        // The first output column continues what the buffer already holds, here as in the
        // zoomed-in path (bPreset FALSE). The caller must have filled it, with PresetExtremes or
        // by an earlier call.
        fold.Continue();
        fold.Pairs(pLevel->columns.data() + static_cast<size_t>(u) * 8, std::min<LONG>(v, S) - u, ColumnKind(channels));
        fold.Store(false);
        *ppOutput = reinterpret_cast<DWORD*>(fold.out);
        return 0;
    }
    // Zoomed in: from the audio file itself.
    if (FAILED(EnsureOpen()))
        return E_AUD_OPEN_FAILED;
    if (!m_pBuilderSource && FAILED(GetFileSys()->OpenFile(m_pszPath, 1, 2, m_lImageOffset, &m_pBuilderSource)))
    {
        m_pBuilderSource = nullptr;
        SetAudioFileLastError(E_AUD_OPEN_FAILED);
        return E_AUD_OPEN_FAILED;
    }
    const HRESULT hr = BuildColumns(m_pBuilderSource, lStart, lEnd, ppOutput, nColumns, FALSE);
    if (FAILED(hr))
    {
        SetAudioFileLastError(hr);
        return hr;
    }
    return 0;
}

// Deletes the overviews written longest ago until the folder, with the one about to be built, fits
// the limit in the settings. A limit of 0 tries to remove them all.
HRESULT CFileRef::TrimOverviewCache()
{
    CString folder = GetOverviewFolder();
    if (folder.IsEmpty())
        return S_FALSE;
    if (folder[folder.GetLength() - 1] != u'\\')
        folder += u"\\";
    struct SEntry
    {
        CString path;
        ULONGLONG written;
        ULONGLONG size;
    };
    std::vector<SEntry> entries;
    WIN32_FIND_DATA data;
    HANDLE hFind = FindFirstFile(folder + u"*.WOV", &data);
    if (hFind != INVALID_HANDLE_VALUE)
    {
        do
        {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                entries.push_back({folder + data.cFileName, FileTimeTicks(data.ftLastWriteTime), data.nFileSizeLow});
        } while (FindNextFile(hFind, &data));
        FindClose(hFind);
    }
    const ULONGLONG limit = static_cast<ULONGLONG>(std::max<LONG>(GetAppConfig()->GetWavePicCacheMB(), 0)) * 1048576;
    // An estimate for the coming overview: 10000 pairs count as 4096 + 40000 + 4 = 44100 bytes.
    ULONGLONG total = 4096 + 4ULL * m_lPeaks + 4;
    for (const SEntry& e : entries)
        total += e.size;
    if (total <= limit)
        return S_OK;
    std::stable_sort(entries.begin(), entries.end(), [](const SEntry& a, const SEntry& b) { return a.written < b.written; });
    for (const SEntry& e : entries)
    {
        if (total <= limit)
            break;
        // A file that can't be removed keeps its share of the total, so the loop goes on to the
        // next oldest.
        if (SUCCEEDED(GetFileSys()->Remove(e.path)))
            total -= e.size;
    }
    return S_OK;
}

CFileRef::CRenderer::~CRenderer()
{
    StopWorker();
}

// Keeps a plain pointer without raising the count, so a reference must be cancelled before it is
// destroyed, as ReleaseOverviewFiles does. A reference already queued gives S_FALSE, which callers
// testing FAILED take as success.
HRESULT CFileRef::CRenderer::Queue(CFileRef* pRef)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (std::find(m_queue.begin(), m_queue.end(), pRef) != m_queue.end())
        return S_FALSE;
    try
    {
        m_queue.push_back(pRef);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return StartWorker();
}

// DoWork holds the lock for a whole step, so from another thread this returns only between steps.
// It pauses rather than stops the worker because DoWork gets here on the worker's own thread,
// through EndOverviewBuild, and a thread can't join itself.
void CFileRef::CRenderer::Cancel(CFileRef* pRef)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), pRef), m_queue.end());
    if (m_queue.empty())
        m_worker.Pause();
}

// Not a pure query: finding the queue empty, it also ends the worker thread. It must therefore not
// be called with the renderer's lock held or from the worker.
BOOL CFileRef::CRenderer::IsQueued(CFileRef* pRef)
{
    bool bEmpty = false;
    bool bFound = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        bEmpty = m_queue.empty();
        bFound = std::find(m_queue.begin(), m_queue.end(), pRef) != m_queue.end();
    }
    // The worker is stopped outside the lock, which its step may be waiting for.
    if (bEmpty)
        StopWorker();
    return bFound ? TRUE : FALSE;
}

int CFileRef::CRenderer::GetQueueLength()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return static_cast<int>(m_queue.size());
}

HRESULT CFileRef::CRenderer::StartWorker()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // In manual mode no thread is made, and the queue moves only when DoWork is called.
    if (m_bManual)
        return S_OK;
    if (!m_worker.GetThread())
    {
        if (!m_worker.Start())
            return E_FAIL;
        // Below the engine's threads only while the process runs in the realtime class.
        if (GetPriorityClass(GetCurrentProcess()) != REALTIME_PRIORITY_CLASS)
            SetThreadPriority(m_worker.GetThread(), THREAD_PRIORITY_NORMAL);
    }
    // Needed for a thread that already exists too, since Cancel pauses it when the queue runs
    // empty.
    m_worker.Resume();
    return S_OK;
}

void CFileRef::CRenderer::StopWorker()
{
    // Joined outside the lock, which a step in flight may be waiting for.
    m_worker.Stop();
}

// Makes one step for the reference at the front: 0 means call again, 1 that the queue is empty or
// an overview is finished, a negative code that a build failed. The lock is held throughout, so no
// other thread can cancel or free the reference during its step.
int CFileRef::CRenderer::DoWork()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_queue.empty())
        return 1;
    IAudioTransport* pTransport = GetAudioTransport();
    // Builds stand still during playback and offline work. The queue is kept, so GetPeaks goes on
    // answering 1 for the references in it.
    if (pTransport->IsPlaying() || pTransport->IsOffline())
        return 0;
    // Not taken out yet: it stays at the front, and IsQueued stays true, until EndOverviewBuild
    // cancels it.
    CFileRef* pRef = m_queue.front();
    int result = 0;
    if (pRef->m_pView)
        result = pRef->BuildOverviewStep();
    else
    {
        const HRESULT hr = pRef->StartOverviewBuild();
        result = FAILED(hr) ? hr : 0;
    }
    // Finished (1) keeps the overview, a negative result deletes it; either way the next reference
    // moves up.
    if (result != 0)
        pRef->EndOverviewBuild(result < 0);
    return result;
}
