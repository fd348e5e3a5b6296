/*
 * Shares wave files between their users: Acquire finds a reference by full path and image offset
 * in a global list, or opens the file and adds one, and the last Release removes it. MakeResident
 * loads frame ranges into memory and publishes them as a new table through an atomic pointer; the
 * old table goes only after the running passes have ended. A batch gathers such ranges and loads
 * them together. Save writes a name for each reference and Load turns it back into a path, asking
 * a handler about missing files. The list, the batch and the load flags are plain globals without
 * a lock of their own.
 */
#include "CFileRef.h"

#include "AudioFileResults.h"
#include "CAudioBlockContext.h"
#include "CDosFileSys.h"
#include "CRiffWaveFile.h"
#include "CFileRef_Renderer.h"
#include "DiskCache.h"
#include "IAudDocument.h"
#include "IAudMissingFile.h"
#include "MixUtils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>

namespace
{
    constexpr size_t kBlockAlignment = 4096;

    // Newest first, linked through m_pNext. Being in the list does not count as a reference.
    CFileRef* g_pHead = nullptr;
    int g_nLive = 0;
    // Set when the handler answers with choice 2; missing files are then no longer asked about
    // until a Load with bFirst clears it.
    BOOL g_bSkipAll = FALSE;
    // Set once the handler was asked during the current load: only its first question starts a
    // new batch, so that what it remembers of an earlier load is never used for this one.
    BOOL g_bAskedThisLoad = FALSE;
    // The resident-load batch: reference to the ranges still to be made resident.
    std::map<CFileRef*, CRangeSet> g_batch;

    bool StartsWith(LPCWSTR psz, LPCWSTR pszPrefix)
    {
        const size_t n = std::char_traits<WCHAR>::length(pszPrefix);
        return std::char_traits<WCHAR>::length(psz) >= n && std::char_traits<WCHAR>::compare(psz, pszPrefix, n) == 0;
    }

    // Null when memory runs out. The constructor cannot report that, so whoever makes a CFileRef
    // tests m_pszPath afterwards.
    LPWSTR CopyString(LPCWSTR psz)
    {
        const size_t n = std::char_traits<WCHAR>::length(psz);
        auto* p = new (std::nothrow) WCHAR[n + 1];
        if (p)
            std::char_traits<WCHAR>::copy(p, psz, n + 1);
        return p;
    }

    // The folder part of a path with its last backslash, or empty.
    CString FolderOf(LPCWSTR pszPath)
    {
        CString path(pszPath);
        const int slash = path.ReverseFind(u'\\');
        return slash < 0 ? CString() : path.Left(slash + 1);
    }

    CString WithBackslash(const CString& folder)
    {
        // An empty folder stays empty, since a lone backslash would name the root instead of no
        // folder.
        if (folder.IsEmpty() || folder[folder.GetLength() - 1] == u'\\')
            return folder;
        return folder + u"\\";
    }
}

CFileRef::CFileRef(LPCWSTR pszFullPath, IFile* pFile, BOOL bTemporary, LONG lImageOffset)
    : m_pszPath(CopyString(pszFullPath)), m_lImageOffset(lImageOffset), m_pFile(pFile), m_bTemporary(bTemporary)
{
    // The object joins the list even if its path could not be copied, so a failed one has to be
    // deleted, which takes it out again.
    m_pNext = g_pHead;
    g_pHead = this;
    ++g_nLive;
    AllocatePeakScratch();
}

CFileRef::~CFileRef()
{
    // Leave the list.
    for (CFileRef** pp = &g_pHead; *pp; pp = &(*pp)->m_pNext)
    {
        // pp points at the link itself, so the head and a later entry are unhooked in the same
        // way.
        if (*pp == this)
        {
            *pp = m_pNext;
            break;
        }
    }
    --g_nLive;
    // The batch holds bare pointers; an entry left here would make CommitResidentBatch use a freed
    // object.
    g_batch.erase(this);
    // A build of this file's overview ends (its partial file goes) or leaves the queue; a step
    // in flight finishes first.
    ReleaseOverviewFiles();
    DropResident();
    if (m_pFile)
        m_pFile->Release();
    // A file the program made that no project kept goes with its last holder.
    if (!m_bExternal && !m_bSaved && m_bTemporary && m_pszPath && *m_pszPath)
        GetFileSys()->Remove(m_pszPath);
    delete[] m_pszPath;
    // The peak scratch is shared: it goes when the list has become empty.
    if (!g_pHead)
        FreePeakScratch();
}

LONG CFileRef::AddRef()
{
    return ++m_lRefs;
}

LONG CFileRef::Release()
{
    // The new count is kept in a local, because the object may be gone by the return.
    const LONG l = --m_lRefs;
    if (l <= 0)
        delete this;
    return l;
}

CFileRef* CFileRef::Find(LPCWSTR pszFullPath, LONG lImageOffset)
{
    for (CFileRef* p = g_pHead; p; p = p->m_pNext)
    {
        // Upper and lower case differ here. The lengths are compared first, so that the comparison
        // stays within both strings. The result carries no added reference.
        if (p->m_pszPath && p->m_lImageOffset == lImageOffset && std::char_traits<WCHAR>::length(p->m_pszPath) == std::char_traits<WCHAR>::length(pszFullPath) &&
            std::char_traits<WCHAR>::compare(p->m_pszPath, pszFullPath, std::char_traits<WCHAR>::length(pszFullPath)) == 0)
            return p;
    }
    return nullptr;
}

int CFileRef::GetLiveCount()
{
    return g_nLive;
}

HRESULT CFileRef::CopyFormat()
{
    // A reference without a file is a normal state and no failure.
    if (!m_pFile)
        return S_OK;
    // The format is kept as a copy, so GetFormat can answer while the file is closed.
    const HRESULT hr = m_pFile->CopyFormat(m_format, sizeof(m_format));
    m_bHasFormat = SUCCEEDED(hr);
    return hr;
}

CFileRef* CFileRef::Acquire(IAudDocument* pDocument, LPCWSTR pszPath, BOOL bTemporary)
{
    return AcquireImage(pDocument, pszPath, 0, bTemporary);
}

CFileRef* CFileRef::AcquireImage(IAudDocument* pDocument, LPCWSTR pszPath, LONG lImageOffset, BOOL bTemporary)
{
    (void)pDocument;
    if (!pszPath || lImageOffset < 0)
        return nullptr;
    IFileSys* pFs = GetFileSys();
    WCHAR szFull[MAX_PATH];
    // A path that cannot be expanded is kept as given, and no file is opened for it.
    const bool bExpanded = SUCCEEDED(pFs->GetFullPath(pszPath, szFull, MAX_PATH));
    LPCWSTR pszFull = bExpanded ? szFull : pszPath;
    CFileRef* pRef = Find(pszFull, lImageOffset);
    bool bCreated = false;
    if (!pRef)
    {
        IFile* pFile = nullptr;
        if (!bExpanded || FAILED(pFs->OpenFile(pszFull, 9, 2, lImageOffset, &pFile)))
            pFile = nullptr;
        // A file that did not open still gets a reference, so that its path is remembered. It is
        // not marked temporary, as there is no file of ours to delete. For a reference already in
        // the list bTemporary is ignored.
        pRef = new (std::nothrow) CFileRef(pszFull, pFile, pFile ? bTemporary : FALSE, lImageOffset);
        if (!pRef || !pRef->m_pszPath)
        {
            if (pFile)
                pFile->Release();
            delete pRef;
            SetAudioFileLastError(E_OUTOFMEMORY);
            return nullptr;
        }
        bCreated = true;
    }
    pRef->AddRef();
    // The caller gets a counted reference although the file is missing; only the last error tells
    // it apart from one with a file.
    if (!pRef->m_pFile)
    {
        SetAudioFileLastError(E_AUD_NO_FILEREF);
        return pRef;
    }
    if (bCreated && FAILED(pRef->CopyFormat()))
    {
        pRef->Release();
        return nullptr;
    }
    return pRef;
}

CFileRef* CFileRef::CreateForWrite(IFileSys* pFileSys, LPCWSTR pszPath, int nFrameBytes, LONG lCount, BOOL bUnbuffered)
{
    IFile* pFile = nullptr;
    const HRESULT hr = pFileSys->OpenFile(pszPath, bUnbuffered ? 12 : 4, nFrameBytes, lCount, &pFile);
    if (FAILED(hr))
        return nullptr;
    // Temporary from the start: unless it is later marked saved or external, the destructor
    // removes the file.
    auto* pRef = new (std::nothrow) CFileRef(pszPath, pFile, TRUE);
    if (!pRef || !pRef->m_pszPath)
    {
        delete pRef;
        pFile->Release();
        return nullptr;
    }
    pRef->AddRef();
    return pRef;
}

CFileRef* CFileRef::Create(LPCWSTR pszPath, int nFrameBytes, LONG lCount, BOOL bUnbuffered)
{
    IFileSys* pFs = GetFileSys();
    WCHAR szFull[MAX_PATH];
    // A path that already has a reference is refused, so that a file in use is not opened for
    // writing a second time.
    if (!pszPath || FAILED(pFs->GetFullPath(pszPath, szFull, MAX_PATH)) || Find(szFull))
        return nullptr;
    CFileRef* pRef = CreateForWrite(pFs, szFull, nFrameBytes, lCount, bUnbuffered);
    // An overview left by an earlier file at this path would not match the new contents.
    if (pRef)
        pRef->DeleteOverview();
    return pRef;
}

HRESULT CFileRef::EnsureOpen()
{
    // Also succeeds without a file, so a caller that needs one has to test m_pFile itself.
    if (!m_pFile || m_pFile->IsOpen())
        return S_OK;
    // Uses the same mode as AcquireImage, also for a file that CreateForWrite had opened for
    // writing.
    return m_pFile->Open(m_pszPath, 9, 2, m_lImageOffset);
}

void CFileRef::CloseFile()
{
    if (m_pFile && m_pFile->IsOpen())
        m_pFile->Close();
}

HRESULT CFileRef::Reopen()
{
    // The overview files and the resident blocks derive from the old file, so they go before it is
    // released. The object itself stays, so its holders keep a valid pointer; if the opening
    // fails, it is left as a reference without file or format.
    ReleaseOverviewFiles();
    m_strOverviewPath.Empty();
    m_strBuildPath.Empty();
    DropResident();
    if (m_pFile)
        m_pFile->Release();
    m_pFile = nullptr;
    m_bHasFormat = false;
    IFile* pFile = nullptr;
    const HRESULT hr = GetFileSys()->OpenFile(m_pszPath, 9, 2, m_lImageOffset, &pFile);
    if (FAILED(hr))
        return hr;
    m_pFile = pFile;
    return CopyFormat();
}

void CFileRef::CloseAllFileRefs()
{
    for (CFileRef* p = g_pHead; p; p = p->m_pNext)
        p->CloseFile();
}

LONG CFileRef::ReadFramesAt(LONG lPosition, int nOrigin, void* pBuffer, LONG lFrames)
{
    // Zero frames without a file, so a caller sees a missing file as a read that delivered
    // nothing.
    return m_pFile ? m_pFile->ReadCached(lPosition, nOrigin, pBuffer, lFrames) : 0;
}

LONG CFileRef::WriteToFile(const void* pData, LONG lFrames)
{
    return m_pFile ? m_pFile->Write(pData, lFrames) : 0;
}

CRiffWaveFile* CFileRef::GetWaveFile() const
{
    // Null without a file, and also when the file is another kind of IFile.
    return dynamic_cast<CRiffWaveFile*>(m_pFile);
}

const WAVEFORMATEX* CFileRef::GetFormat() const
{
    return m_bHasFormat ? reinterpret_cast<const WAVEFORMATEX*>(m_format) : nullptr;
}

LONG CFileRef::GetFrameCount() const
{
    if (!m_pFile || !m_bHasFormat)
        return 0;
    return std::max<LONG>(m_pFile->GetFrameCount(), 0);
}

int CFileRef::GetResidentFrameBytes() const
{
    const WAVEFORMATEX* pwfx = GetFormat();
    if (!pwfx)
        return 0;
    // 24-bit samples are held in memory as 4-byte floats: a stereo frame takes 6 bytes in the file
    // and 8 here. Other formats keep the frame size of the file.
    return pwfx->wBitsPerSample == 24 ? pwfx->nChannels * 4 : pwfx->nBlockAlign;
}

BOOL CFileRef::IsResident(LONG lStart, LONG lEnd) const
{
    // Pairs with the exchange in Publish: whoever sees the pointer also sees the finished ranges
    // and blocks behind it.
    const SResident* p = m_pResident.load(std::memory_order_acquire);
    if (!p)
        return FALSE;
    const int i = p->ranges.FindByStart(lStart);
    // One range has to cover the whole span. That is enough, because MakeResident joins ranges
    // that meet.
    return i >= 0 && p->ranges.GetAt(i).lEnd >= lEnd;
}

const BYTE* CFileRef::GetResidentBlock(LONG lPosition, LONG* plStart, LONG* plLength) const
{
    *plStart = 0;
    *plLength = 0;
    const SResident* p = m_pResident.load(std::memory_order_acquire);
    if (!p)
        return nullptr;
    const int i = p->ranges.FindByStart(lPosition);
    // The end is exclusive: a range 100 to 200 holds frame 199 but not frame 200.
    if (i < 0 || p->ranges.GetAt(i).lEnd <= lPosition)
        return nullptr;
    // Ranges and blocks share their index. The pointer is for the first frame of the block, not
    // for lPosition, and holds only until the passes are waited for after a change of the table.
    const SBlock& block = p->blocks[static_cast<size_t>(i)];
    *plStart = block.lStart;
    *plLength = block.lLength;
    return block.pData;
}

BYTE* CFileRef::AllocBlock(size_t cb)
{
    // aligned_alloc wants a size that is a multiple of the alignment: 5000 bytes become 8192,
    // while 4096 stay 4096.
    const size_t rounded = (cb + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
    return static_cast<BYTE*>(std::aligned_alloc(kBlockAlignment, rounded));
}

void CFileRef::FreeBlock(BYTE* p)
{
    std::free(p);
}

// Reads frames of the file into resident form at pDest; 24-bit frames go through pRaw.
bool CFileRef::ReadResident(BYTE* pDest, LONG lStart, LONG lFrames, BYTE* pRaw)
{
    // Gaps between resident blocks can be empty; they need no read and count as done.
    if (lFrames <= 0)
        return true;
    const WAVEFORMATEX* pwfx = GetFormat();
    // These formats are stored as they are in the file, so pRaw may be null for them. A short read
    // counts as a failure.
    if (pwfx->wBitsPerSample != 24)
        return m_pFile->ReadCached(lStart, 0, pDest, lFrames) == lFrames;
    if (m_pFile->ReadCached(lStart, 0, pRaw, lFrames) != lFrames)
        return false;
    // The count is in samples, not frames. The factor is 1 / 2^23, so a sample of 4194304 becomes
    // 0.5.
    Int24ToFloat(reinterpret_cast<float*>(pDest), pRaw, static_cast<UINT>(lFrames) * pwfx->nChannels, 1.0 / 8388608.0);
    return true;
}

void CFileRef::DropResident()
{
    // No render pass may still hold a block when it is freed.
    if (SResident* pResident = m_pResident.exchange(nullptr))
    {
        // The pointer is already null, so a pass that begins now finds no table; the wait is for
        // those that loaded it before.
        DiskCacheWaitForPasses();
        for (const SBlock& block : pResident->blocks)
            FreeBlock(block.pData);
        delete pResident;
    }
}

void CFileRef::Publish(SResident* pNew, std::vector<BYTE*>* pFreed)
{
    // Takes over pNew. The exchange comes before the wait: in the other order a new pass could
    // still pick up the old table and read blocks being freed.
    SResident* pOld = m_pResident.exchange(pNew, std::memory_order_acq_rel);
    DiskCacheWaitForPasses();
    for (BYTE* p : *pFreed)
        FreeBlock(p);
    // Only the table goes, not its blocks: those not listed in pFreed are in use by the new table.
    delete pOld;
}

// Makes the frames from lStart up to, not including, lEnd resident and answers 1, or 0 on failure.
// The new table is built completely aside and published last, so a failure on the way leaves the
// current one in force.
int CFileRef::MakeResident(LONG lStart, LONG lEnd)
{
    const LONG lFrames = GetFrameCount();
    if (!m_pFile || lStart < 0 || lStart >= lFrames || lEnd <= lStart)
        return 0;
    lEnd = std::min(lEnd, lFrames);
    if (FAILED(EnsureOpen()))
        return 0;
    const size_t m = static_cast<size_t>(GetResidentFrameBytes());
    const SResident* pCur = m_pResident.load(std::memory_order_acquire);
    // The merged range: [start, end) with every resident range it touches.
    LONG lMergedStart = lStart;
    LONG lMergedEnd = lEnd;
    std::vector<size_t> touched;
    if (pCur)
    {
        for (size_t i = 0; i < pCur->blocks.size(); ++i)
        {
            const RangeRecord r = pCur->ranges.GetAt(static_cast<int>(i));
            // Ranges that merely meet count as touching: with 0 to 100 resident, a request for 100
            // to 200 gives one range 0 to 200, while 101 to 200 stays separate.
            if (r.lEnd < lStart || r.lStart > lEnd)
                continue;
            if (r.lStart <= lStart && r.lEnd >= lEnd)
                return 1;  // already resident
            // One pass over the blocks is enough. Resident ranges never meet each other, so the
            // widened range cannot reach a further one.
            touched.push_back(i);
            lMergedStart = std::min(lMergedStart, r.lStart);
            lMergedEnd = std::max(lMergedEnd, r.lEnd);
        }
    }
    const LONG lLength = lMergedEnd - lMergedStart;
    // The extra frame is for the copy of the first one, made after the reads.
    BYTE* pBlock = AllocBlock((static_cast<size_t>(lLength) + 1) * m);
    if (!pBlock)
    {
        SetAudioFileLastError(E_OUTOFMEMORY);
        return 0;
    }
    const WAVEFORMATEX* pwfx = GetFormat();
    std::unique_ptr<BYTE, decltype(&std::free)> raw(nullptr, &std::free);
    if (pwfx->wBitsPerSample == 24)
    {
        // As large as the whole merged range, so any gap fits.
        raw.reset(AllocBlock((static_cast<size_t>(lLength) + 1) * pwfx->nBlockAlign));
        if (!raw)
        {
            FreeBlock(pBlock);
            SetAudioFileLastError(E_OUTOFMEMORY);
            return 0;
        }
    }
    // The frames already resident move over; only the gaps between them are read.
    LONG lCursor = lMergedStart;
    std::vector<BYTE*> freed;
    bool bOk = true;
    // Blocks are sorted by start, so the cursor only moves forward. With 0 to 100 and 200 to 250
    // resident and 50 to 300 asked for, 0 to 100 is copied, 100 to 200 read, 200 to 250 copied,
    // and the read after the loop fetches 250 to 300.
    for (size_t i : touched)
    {
        const SBlock& old = pCur->blocks[i];
        bOk = bOk && ReadResident(pBlock + static_cast<size_t>(lCursor - lMergedStart) * m, lCursor, old.lStart - lCursor, raw.get());
        std::memcpy(pBlock + static_cast<size_t>(old.lStart - lMergedStart) * m, old.pData, static_cast<size_t>(old.lLength) * m);
        lCursor = old.lStart + old.lLength;
        // Only noted here; passes may still be reading the old block until Publish has waited for
        // them.
        freed.push_back(old.pData);
    }
    bOk = bOk && ReadResident(pBlock + static_cast<size_t>(lCursor - lMergedStart) * m, lCursor, lMergedEnd - lCursor, raw.get());
    if (!bOk)
    {
        FreeBlock(pBlock);
        SetAudioFileLastError(E_AUD_READ_FAILED);
        return 0;
    }
    // One frame past the range repeats its first, so that interpolation at a loop's end reads
    // the loop's start.
    std::memcpy(pBlock + static_cast<size_t>(lLength) * m, pBlock, m);

    std::unique_ptr<SResident> pNew(new (std::nothrow) SResident);
    if (!pNew)
    {
        FreeBlock(pBlock);
        return 0;
    }
    try
    {
        if (pCur)
        {
            // Untouched blocks are taken over by pointer, so the old and the new table share them
            // until the old one is deleted.
            for (size_t i = 0; i < pCur->blocks.size(); ++i)
            {
                if (std::find(touched.begin(), touched.end(), i) == touched.end())
                    pNew->blocks.push_back(pCur->blocks[i]);
            }
        }
        const SBlock merged{lMergedStart, lLength, pBlock};
        // Inserted by start, which keeps the order that the merging loop and the shared index rely
        // on.
        pNew->blocks.insert(std::lower_bound(pNew->blocks.begin(), pNew->blocks.end(), merged,
                                             [](const SBlock& a, const SBlock& b) { return a.lStart < b.lStart; }),
                            merged);
    }
    catch (const std::bad_alloc&)
    {
        FreeBlock(pBlock);
        return 0;
    }
    for (const SBlock& block : pNew->blocks)
    {
        // The ranges are added in block order and do not meet, so range i belongs to block i. On
        // failure only the new block is freed; the others still belong to the current table.
        if (!pNew->ranges.Add(block.lStart, block.lStart + block.lLength))
        {
            FreeBlock(pBlock);
            return 0;
        }
    }
    Publish(pNew.release(), &freed);
    return 1;
}

// A batch begins here, takes ranges through AddToResidentBatch, and ends with a commit or an
// abort. There is one batch for the program, so beginning again discards what was gathered.
void CFileRef::BeginResidentBatch()
{
    g_batch.clear();
}

void CFileRef::AddToResidentBatch(LONG lStart, LONG lEnd)
{
    // Only notes the range; nothing is read before the commit.
    g_batch[this].Add(lStart, lEnd);
}

int CFileRef::CommitResidentBatch()
{
    for (auto& [pRef, ranges] : g_batch)
    {
        // A missing file is passed over and does not fail the batch.
        if (!pRef->m_pFile)
            continue;
        if (FAILED(pRef->EnsureOpen()))
        {
            // The first failure drops the rest of the batch. Ranges loaded before it stay
            // resident.
            g_batch.clear();
            return 0;
        }
        for (int i = 0; i < ranges.GetCount(); ++i)
        {
            const RangeRecord r = ranges.GetAt(i);
            // A range running past the end of the file is never resident as asked; MakeResident
            // clips it and answers 1 at once if the rest is there. One that starts at or past the
            // end fails the batch.
            if (!pRef->IsResident(r.lStart, r.lEnd) && !pRef->MakeResident(r.lStart, r.lEnd))
            {
                g_batch.clear();
                return 0;
            }
        }
    }
    g_batch.clear();
    return 1;
}

void CFileRef::AbortResidentBatch()
{
    g_batch.clear();
}

void CFileRef::ClearAllTableIndices()
{
    for (CFileRef* p = g_pHead; p; p = p->m_pNext)
        p->m_lTableIndex = 0;
}

HRESULT CFileRef::Save(CAudioBlockContext* pBlock)
{
    // The order of the cases matters: a name kept from loading goes out unchanged, an external
    // file as "*" with its full path, and an ordinary file by name alone, "C:\a\b.wav" as "b.wav",
    // to be looked up in the audio folder on loading.
    CString name;
    if (!m_storedName.IsEmpty())
        name = m_storedName;
    else if (m_bExternal)
        name = CString(u"*") + m_pszPath;
    else if (m_bPseudoName)
        name = u"**";
    else
    {
        WCHAR szFolder[MAX_PATH];
        WCHAR szName[MAX_PATH];
        if (FAILED(GetFileSys()->SplitPath(m_pszPath, szFolder, MAX_PATH, szName, MAX_PATH)))
            return E_AUD_WRITE_FAILED;
        name = szName;
    }
    HRESULT hr = pBlock->WriteString(name);
    // Load reads two strings for each entry, so the empty second one has to be written.
    if (SUCCEEDED(hr))
        hr = pBlock->WriteString(u"");
    return hr;
}

HRESULT CFileRef::ResolveFileRefPath(CAudioBlockContext* pBlock, LPWSTR pszOut, int cch, LPCWSTR pszStored,
                                     LPCWSTR pszFolder)
{
    CString result;
    // Tested before the single star, which would match these names as well. "*D:\x.wav" yields
    // "D:\x.wav"; a name without a star goes to the last branch.
    if (StartsWith(pszStored, u"**"))
    {
        // The built-in data paths are never filled: such a name resolves to nothing.
        result.Empty();
    }
    else if (pszStored[0] == u'*')
        result = pszStored + 1;
    else
    {
        WCHAR szFolder[520];
        WCHAR szName[520];
        if (FAILED(GetFileSys()->SplitPath(pszStored, szFolder, 520, szName, 520)))
            return E_AUD_INVALID_WAVE;
        // The folder given by the caller wins, then the document's audio folder, then the
        // program's. A folder within the stored name is dropped: "old\b.wav" becomes the chosen
        // folder plus "b.wav".
        CString folder;
        if (pszFolder && *pszFolder)
            folder = pszFolder;
        else if (pBlock && pBlock->GetDocument() && pBlock->GetDocument()->GetAudioFolder() &&
                 *pBlock->GetDocument()->GetAudioFolder())
            folder = pBlock->GetDocument()->GetAudioFolder();
        else
        {
            WCHAR szAudio[MAX_PATH] = {};
            GetFileSys()->GetAudioFolder(szAudio, MAX_PATH);
            folder = szAudio;
        }
        result = WithBackslash(folder) + szName;
    }
    if (result.GetLength() + 1 > cch)
        return E_INVALIDARG;
    std::char_traits<WCHAR>::copy(pszOut, result.GetString(), static_cast<size_t>(result.GetLength()) + 1);
    return S_OK;
}

CFileRef* CFileRef::Load(CAudioBlockContext* pBlock, BOOL bFirst, HRESULT* phrEntry)
{
    *phrEntry = S_OK;
    if (bFirst)
    {
        g_bSkipAll = FALSE;
        g_bAskedThisLoad = FALSE;
    }
    IAudDocument* pDocument = pBlock->GetDocument();
    CString stored;
    CString second;
    HRESULT hr = pBlock->ReadString(&stored);
    // The second string is not used, but reading it moves the block on to the next entry.
    if (SUCCEEDED(hr))
        hr = pBlock->ReadString(&second);
    if (FAILED(hr))
    {
        *phrEntry = hr;
        return nullptr;
    }
    // Null with *phrEntry still S_OK: the entry was read, but there is no document to resolve it
    // for.
    if (!pDocument)
        return nullptr;
    // Resolved in a working buffer of twice the longest path: a longer result keeps the stored
    // name as its path and loads as missing.
    WCHAR szPath[2 * MAX_PATH] = {};
    hr = ResolveFileRefPath(pBlock, szPath, 2 * MAX_PATH, stored, nullptr);
    if (FAILED(hr))
    {
        *phrEntry = hr;
        return nullptr;
    }
    const bool bPseudo = StartsWith(stored, u"**");
    // Such a path would not fit the MAX_PATH buffer handed to the handler below, so it is never
    // asked about.
    const bool bTooLong = std::char_traits<WCHAR>::length(szPath) >= MAX_PATH;
    BOOL bExternal = FALSE;
    // A file not found is asked about. Without a handler to ask it is never opened, as one too
    // long: it loads as missing and its stored name is saved again as it was read.
    IAudMissingFile* pHandler = GetMissingFileHandler();
    // After skip-all this is false too, so the path goes on to Acquire, which makes a reference
    // without a file if it cannot be opened.
    const bool bNotFound = !bPseudo && !bTooLong && !GetFileSys()->Exists(szPath) && !g_bSkipAll;
    const bool bUnasked = bNotFound && !pHandler;
    if (bNotFound && pHandler)
    {
        // The handler works on a copy, so that an answer other than S_OK or E_FAIL leaves the
        // resolved path untouched.
        WCHAR szAsked[MAX_PATH];
        std::char_traits<WCHAR>::copy(szAsked, szPath, std::char_traits<WCHAR>::length(szPath) + 1);
        int nChoice = 0;
        hr = pHandler->Resolve(pDocument, szAsked, &nChoice, !g_bAskedThisLoad);
        g_bAskedThisLoad = TRUE;
        // The file stays missing under its old path; choice 2 also silences the questions that
        // would follow.
        if (hr == S_FALSE)
        {
            if (nChoice == 2)
                g_bSkipAll = TRUE;
        }
        else if (hr == S_OK || hr == E_FAIL)
        {
            // Ends the text in case the handler filled the whole buffer.
            szAsked[MAX_PATH - 1] = 0;
            std::char_traits<WCHAR>::copy(szPath, szAsked, std::char_traits<WCHAR>::length(szAsked) + 1);
            // Choice 3 marks the file external, so Save writes its full path instead of the bare
            // name.
            if (nChoice == 3)
                bExternal = TRUE;
        }
    }
    CFileRef* pRef = nullptr;
    if (bTooLong || bUnasked)
    {
        // Never opened: the stored name is kept and written back as it was read.
        pRef = Find(szPath);
        // A reference already in the list for this path is shared rather than doubled.
        if (!pRef)
            pRef = new (std::nothrow) CFileRef(szPath, nullptr, FALSE);
        if (!pRef || !pRef->m_pszPath)
        {
            delete pRef;
            *phrEntry = E_OUTOFMEMORY;
            return nullptr;
        }
        // Save prefers this name to all others.
        pRef->m_storedName = stored;
        pRef->AddRef();
    }
    else
        pRef = Acquire(pDocument, szPath, FALSE);
    if (!pRef)
    {
        *phrEntry = GetAudioFileLastError();
        return nullptr;
    }
    // A missing file gives both an error code and a usable reference, so the caller must not take
    // the code alone for a lost entry.
    if (!pRef->m_pFile)
        *phrEntry = E_AUD_NO_FILEREF;
    // A project names this file, so the destructor will not delete it.
    pRef->m_bSaved = TRUE;
    if (bExternal)
        pRef->m_bExternal = TRUE;
    if (bPseudo)
    {
        pRef->m_bTemporary = TRUE;
        pRef->m_bSaved = FALSE;
    }
    else if (stored[0] == u'*')
    {
        // A full path directly inside the audio folder is treated as an ordinary file: with the
        // folder "D:\Audio", "*D:\Audio\a.wav" is not made external here, while "*E:\a.wav" and a
        // file in a subfolder are. Without an audio folder each starred name is external.
        const CString audio = WithBackslash(CString(pDocument->GetAudioFolder() ? pDocument->GetAudioFolder() : u""));
        if (audio.IsEmpty() || FolderOf(stored.GetString() + 1) != audio)
            pRef->m_bExternal = TRUE;
    }
    // The table keeps the pointer without a count; the segments take their own.
    --pRef->m_lRefs;
    // The count was lowered directly because Release would delete the object on reaching zero.
    return pRef;
}
