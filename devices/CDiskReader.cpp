#include "CDiskReader.h"

#include "AudioFileResults.h"
#include "CCpuDiskMeters.h"
#include "CCritSecLock.h"
#include "CRiffWaveFile.h"
#include "DiskCache.h"
#include "EventObject.h"
#include "CTransport.h"
#include "WaveFileGlobals.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <vector>

namespace
{
    // The pass stamp: one per pass, wrapping from INT_MAX to 0.
    LONG g_lStamp = 0;

    LONG NextStamp()
    {
        g_lStamp = g_lStamp == INT_MAX ? 0 : g_lStamp + 1;
        return g_lStamp;
    }

    // Flushes the recorded halves waiting for the disk, under the flush lock.
    HRESULT FlushPending()
    {
        if (CRiffWaveFile::GetPendingHalfCount() == 0)
            return S_OK;
        CCritSecLock lock(GetFlushLock());
        return CRiffWaveFile::FlushDeferredWrites();
    }
}

CDiskReader::CDiskReader(IDiskReaderHost* pHost) : m_pHost(pHost)
{
    m_lock.Create();
}

CDiskReader::~CDiskReader()
{
    ReleasePassList();
    m_lock.Destroy();
}

CDiskReader::SPlanning::~SPlanning()
{
    for (const SClip& clip : clips)
        clip.file->Release();
}

void CDiskReader::ReleasePassList()
{
    CRiffWaveFile* pFile = m_pPassList;
    m_pPassList = nullptr;
    while (pFile)
    {
        CRiffWaveFile* pNext = pFile->m_pNextInPass;
        pFile->m_pNextInPass = nullptr;
        pFile->Release();
        pFile = pNext;
    }
}

LONG CDiskReader::GetWindowFrames() const
{
    const LONG lBytes = (m_pHost->GetBitDepth() + 7) / 8;
    return lBytes > 0 ? GetDiskCacheColumnSize() / lBytes : 0;
}

void CDiskReader::OnRegion(void* pContext, IStreamingFile* pStreaming, LONG lFirst, LONG lFrames)
{
    auto* self = static_cast<CDiskReader*>(pContext);
    auto* pFile = static_cast<CRiffWaveFile*>(pStreaming);
    const WAVEFORMATEX* pwfx = pFile ? pFile->GetFormat() : nullptr;
    if (!pwfx || lFrames <= 0 || lFirst < 0)
        return;
    if (pFile->m_lLastPass != g_lStamp)
    {
        pFile->m_readPages.SetSize(0);
        pFile->m_lLastPass = g_lStamp;
        // The pass reads the file after the player's lock is let go: it holds the file.
        pFile->AddRef();
        pFile->m_pNextInPass = self->m_pPassList;
        self->m_pPassList = pFile;
    }
    const LONGLONG P = GetDiskCacheAlignment();
    const LONGLONG llFirst = pFile->GetDataOffset() + static_cast<LONGLONG>(lFirst) * pwfx->nBlockAlign;
    const LONGLONG llEnd = pFile->GetDataOffset() + static_cast<LONGLONG>(lFirst + lFrames) * pwfx->nBlockAlign;
    pFile->m_readPages.Add(static_cast<LONG>(llFirst / P), static_cast<LONG>((llEnd + P - 1) / P));
}

CRiffWaveFile* CDiskReader::ReadClipRegion(LONGLONG llStart, LONGLONG llLength, LONG lChunk, LONGLONG* pllEnd)
{
    ReleasePassList();
    NextStamp();
    LONGLONG llLoopStart = 0;
    LONGLONG llLoopEnd = 0;
    const bool bLoop = m_pHost->GetLoop(&llLoopStart, &llLoopEnd) != FALSE;
    if (bLoop && llLoopEnd <= llLoopStart)
    {
        *pllEnd = llStart;
        return nullptr;
    }
    const bool bForce = m_lRefresh.load() != 0;
    LONGLONG e = llStart;
    LONGLONG llLeft = llLength;
    m_bWrapped = false;
    const int nTracks = m_pHost->GetAudioTrackCount();
    while (llLeft > 0)
    {
        if (bLoop && e >= llLoopEnd)
        {
            e = llLoopStart;
            m_bWrapped = true;
        }
        LONGLONG n = llLeft;
        if (bLoop && e < llLoopEnd && e + n > llLoopEnd)
            n = llLoopEnd - e;
        for (int t = 0; t < nTracks; ++t)
        {
            CCritSecLock lock(m_lock);
            m_pHost->PrepareTrack(t, e, bForce);
            m_pHost->EnumTrackRegions(t, e, n, lChunk, &CDiskReader::OnRegion, this);
        }
        e += n;
        llLeft -= n;
    }
    *pllEnd = e;
    return m_pPassList;
}

HRESULT CDiskReader::ServeQueues(BOOL bFirst, BOOL bAfterRefresh)
{
    CLoadTimerScope timing(GetLoadTimer(0));
    const LONG C = GetDiskCacheColumnSize();
    const LONG P = static_cast<LONG>(GetDiskCacheAlignment());
    if (C <= 0 || P <= 0)
        return S_OK;
    const LONG R = (C + P) / P;
    if (GetTransport()->GetFlushWriteBeforeRead())
        FlushPending();
    m_lPassRunning.store(1);
    // The pass that follows a refresh leaves a refresh asked for meanwhile to the next round
    // of ServeReads, which serves it with its own following pass.
    const bool bRefresh = !bAfterRefresh && m_lRefresh.exchange(0) != 0;
    // A refresh that is no locate, and the pass that follows it, read the window being filled
    // again (its clips may have moved or changed) and leave the window starts where they are:
    // playback goes on in the window it is in, and the next owed pass reads the window after.
    const bool bRebuild = (bRefresh && m_lExplicit.load() == 0) || (bAfterRefresh && !m_bLastRefreshExplicit);
    if (bRefresh)
        m_bLastRefreshExplicit = m_lExplicit.load() != 0;
    const LONGLONG W = GetWindowFrames();
    const LONGLONG buffer = m_pHost->GetBufferFrames();
    if (bFirst && !bRefresh)
    {
        if (m_lOwed.load() > 0)
            m_lOwed.fetch_sub(1);
        m_llThreshold.store(m_llAccount.load());
        m_llAccount.fetch_add(W - buffer);
    }
    if (bRefresh)
        m_lPassAtRefresh = m_lPassCount;
    const LONGLONG llBefore = bRebuild ? m_llPrevious.load() : m_llNext.load();
    LONGLONG llStart = llBefore - buffer;
    LONGLONG llLoopStart = 0;
    LONGLONG llLoopEnd = 0;
    if (m_bWrapped && m_pHost->GetLoop(&llLoopStart, &llLoopEnd) && llStart < llLoopStart)
        llStart += llLoopEnd - llLoopStart;
    llStart = std::max<LONGLONG>(llStart, 0);
    LONGLONG llEnd = llStart;
    CRiffWaveFile* pFile = ReadClipRegion(llStart, W, static_cast<LONG>(buffer), &llEnd);

    HRESULT hr = S_OK;
    int k = 1;
    const int nColumns = GetDiskCacheColumnCount();
    for (; pFile && SUCCEEDED(hr); pFile = pFile->m_pNextInPass)
    {
        const WAVEFORMATEX* pwfx = pFile->GetFormat();
        CRangeSet& pages = pFile->m_readPages;
        // Ranges closer than one read join.
        for (int i = pages.GetCount() - 2; i >= 0; --i)
        {
            const RangeRecord r = pages.GetAt(i);
            if (r.lStart + R >= pages.GetAt(i + 1).lStart)
                pages.Add(r.lStart, std::max(r.lEnd, r.lStart + R));
        }
        const HANDLE hDup = pFile->DuplicateHandle();
        for (int i = 0; i < pages.GetCount() && SUCCEEDED(hr); ++i)
        {
            const RangeRecord r = pages.GetAt(i);
            for (LONG pg = r.lStart; pg < r.lEnd && SUCCEEDED(hr);)
            {
                if (k >= nColumns)
                {
                    // More regions than columns: the rest is left for the render side to miss.
                    pg = r.lEnd;
                    break;
                }
                LONG n = std::min(R, r.lEnd - pg);
                const LONGLONG B = static_cast<LONGLONG>(pg) * P;
                auto complete = [&](LONG pagesRead) {
                    return (B + static_cast<LONGLONG>(pagesRead) * P - pFile->GetDataOffset()) % pwfx->nBlockAlign == 0;
                };
                // A chunk ending inside a frame reads one page more, which must fit the column.
                if (!complete(n) && static_cast<LONGLONG>(n) * P > C && n > 1)
                    --n;
                const bool bComplete = complete(n);
                const DWORD L = static_cast<DWORD>(n) * P;
                const DWORD cbRead = L + (bComplete ? 0 : P);
                // A refresh, and the pass that rebuilds the filling generation after it, take
                // what is cached already instead of reading it again.
                if (!((bRefresh || bRebuild) && DiskCacheKeepSlot(k, pFile, B, static_cast<LONG>(L), bRefresh)))
                {
                    auto* pColumn = static_cast<BYTE*>(DiskCacheGetColumn(k, bRefresh));
                    DWORD done = 0;
                    if (!pColumn || !pFile->ReadAt(hDup, B, pColumn, cbRead, &done, TRUE))
                        hr = E_AUD_READ_FAILED;
                    else
                    {
                        if (done < cbRead)
                        {
                            // Short of the data the header promised when the file was opened:
                            // the file was cut since. The rest plays silent and is reported.
                            const LONGLONG llDataEnd = pFile->GetDataOffset() + pFile->GetDataSize();
                            if (!pFile->IsWriteMode() && B + done < std::min<LONGLONG>(B + cbRead, llDataEnd))
                                m_pHost->SetDiskReadError();
                            std::memset(pColumn + done, 0, cbRead - done);
                        }
                        DiskCacheFillSlot(k, pFile, B, static_cast<LONG>(L), bComplete, bRefresh);
                        ++m_llReads;
                        m_llReadBytes += cbRead;
                    }
                }
                ++k;
                pg += n;
                FlushPending();
            }
        }
    }
    ReleasePassList();
    if (!bRebuild)
    {
        m_llBeforePrevious = m_llPrevious.load();
        m_llPrevious.store(llBefore);
        m_llNext.store(llEnd);
    }
    m_lPassRunning.store(0);
    if (m_lFlipAfterPass.exchange(0))
    {
        DiskCacheFlipGeneration();
        m_lOwed.fetch_add(1);
    }
    if (bRefresh)
    {
        const LONGLONG reported = m_llReported.exchange(0);
        if (m_lExplicit.exchange(0))
            m_llNext.store(buffer + m_llLocateTarget.load() - reported);
        else if (reported != 0)
        {
            m_llPrevious.fetch_sub(reported);
            m_llNext.fetch_sub(reported);
        }
        if (HANDLE hEvent = m_pHost->GetDiskEvent())
            SetEvent(hEvent);
    }
    ++m_lPassCount;
    if (bRefresh)
        ++m_lRefreshPasses;
    return hr;
}

void CDiskReader::Seek(LONGLONG llSamples, LONGLONG llTarget)
{
    m_lRefresh.store(1);
    if (llTarget != kNoTarget)
    {
        m_lExplicit.store(1);
        m_llLocateTarget.store(llTarget);
    }
    if (m_lPassRunning.load())
    {
        m_llReported.fetch_add(llSamples);
        return;
    }
    const LONGLONG buffer = m_pHost->GetBufferFrames();
    if (llTarget != kNoTarget)
    {
        // A locate: the windows count again from what has been rendered.
        m_llNext.store(buffer + llTarget - llSamples);
        m_llAccount.store(m_llRendered.load());
    }
    else if (llSamples != 0)
    {
        // A refresh reads the window being filled again and keeps the windows' account:
        // playback goes on in the window it is in. The samples move the windows back.
        m_llPrevious.fetch_sub(llSamples);
        m_llNext.fetch_sub(llSamples);
    }
    if (HANDLE hEvent = m_pHost->GetDiskEvent())
        SetEvent(hEvent);
}

void CDiskReader::Flip()
{
    DiskCacheFlipGeneration();
}

HRESULT CDiskReader::Prefetch(LONGLONG llStart)
{
    m_lRefresh.store(0);
    ResizeDiskCache(PlanReads());
    const LONGLONG buffer = m_pHost->GetBufferFrames();
    m_llNext.store(buffer + llStart);
    m_llAccount.store(0);
    m_llThreshold.store(0);
    {
        CCritSecLock lock(m_lock);
        m_pHost->ResetTrackPlayers();
    }
    m_llRendered.store(0);
    m_lExplicit.store(0);
    m_lFlipAfterPass.store(0);
    m_llReported.store(0);
    m_bWrapped = false;
    DiskCacheReset();
    m_lOwed.store(1);
    HRESULT hr = ServeQueues(TRUE);
    Flip();
    m_lOwed.fetch_add(1);
    if (SUCCEEDED(hr))
        hr = ServeQueues(TRUE);
    return hr;
}

void CDiskReader::OnRenderWindow(LONGLONG llSamples)
{
    const LONGLONG rendered = m_llRendered.fetch_add(llSamples) + llSamples;
    if (rendered < m_llThreshold.load())
        return;
    if (m_lPassRunning.load())
    {
        m_lFlipAfterPass.store(1);
        return;
    }
    if (m_lOwed.load() == 0)
    {
        Flip();
        m_lOwed.fetch_add(1);
        if (HANDLE hEvent = m_pHost->GetDiskEvent())
            SetEvent(hEvent);
    }
}

HRESULT CDiskReader::ServeReads()
{
    while (m_pHost->IsRunning() && m_pHost->IsDocumentRateCurrent())
    {
        const bool bOwed = m_lOwed.load() > 0;
        const bool bRefresh = m_lRefresh.load() != 0;
        const bool bHalves = CRiffWaveFile::GetPendingHalfCount() > 0;
        if (!bOwed && !bRefresh && !bHalves)
            break;
        if (bOwed || bRefresh)
        {
            const LONG lAtStart = m_lPassCount;
            if (FAILED(ServeQueues(m_lExplicit.load() || !bRefresh)))
                m_pHost->SetDiskReadError();
            // Whether that pass was a refresh: also one asked for after the look above.
            if (m_lPassAtRefresh == lAtStart && m_lPassCount > lAtStart)
            {
                // The rebuilt window plays once two passes completed since the refresh began:
                // never right after the refresh pass itself, so the generation playback reads
                // from stays current (while the timer is fast it asks for a refresh every
                // millisecond). The pass that follows fills the filling generation again.
                if (m_lPassCount - m_lPassAtRefresh >= 2)
                    Flip();
                if (FAILED(ServeQueues(FALSE, TRUE)))
                {
                    m_pHost->SetDiskReadError();
                    return E_FAIL;
                }
            }
        }
        if (CRiffWaveFile::GetPendingHalfCount() > 0)
        {
            CLoadTimerScope timing(GetLoadTimer(0));
            if (FAILED(FlushPending()))
            {
                if (IAudErrorUI* pReport = GetTransport())
                    pReport->AddError(AUDERR_DISK_OVERRUN, nullptr, nullptr);
                m_pHost->SetDiskWriteError();
            }
        }
    }
    return S_OK;
}

void CDiskReader::addToQueues(void* pContext, CRiffWaveFile* pFile, LONG lOffset, LONGLONG llStart, LONG lFrames)
{
    auto* c = static_cast<SPlanning*>(pContext);
    if (!pFile || lFrames <= 0)
        return;
    const DWORD key = static_cast<DWORD>(pFile->GetDataOffset() + lOffset + llStart);
    pFile->m_regionRefs.clear();
    // Counted after the player's lock is let go: the planning holds the file.
    c->clips.push_back({pFile, lOffset, llStart, lFrames});
    pFile->AddRef();
    c->edges.push_back({llStart - c->half, true, pFile, key});
    c->edges.push_back({llStart + lFrames + c->half, false, pFile, key});
}

int CDiskReader::CountChunks(const SPlanning& planning, LONGLONG llStart, LONGLONG llEnd, LONG lPage, LONG lPagesPerRead)
{
    int chunks = 0;
    for (const SPlanning::SClip& clip : planning.clips)
    {
        const LONGLONG a = std::max(llStart, clip.start);
        const LONGLONG b = std::min(llEnd, clip.start + clip.frames);
        const WAVEFORMATEX* pFormat = clip.file->GetFormat();
        if (a >= b || !pFormat || pFormat->nBlockAlign == 0)
            continue;
        const LONGLONG align = pFormat->nBlockAlign;
        const LONGLONG first = clip.file->GetDataOffset() + (clip.offset + (a - clip.start)) * align;
        const LONGLONG end = clip.file->GetDataOffset() + (clip.offset + (b - clip.start)) * align;
        const LONGLONG pages = (end + lPage - 1) / lPage - first / lPage;
        chunks += static_cast<int>((pages + lPagesPerRead - 1) / lPagesPerRead);
    }
    return chunks;
}

int CDiskReader::PlanReads()
{
    // The timer's refresh and a prefetch may plan at once: the files' region maps are one
    // planner's at a time.
    std::lock_guard<std::mutex> planning(m_planLock);
    SPlanning collect{{}, GetWindowFrames() / 2, {}};
    const int nTracks = m_pHost->GetAudioTrackCount();
    for (int t = 0; t < nTracks; ++t)
    {
        CCritSecLock lock(m_lock);
        m_pHost->EnumTrackClips(t, &CDiskReader::addToQueues, &collect);
    }
    // Starts before ends at the same time, so regions that meet count together.
    std::sort(collect.edges.begin(), collect.edges.end(), [](const SPlanning::SEdge& a, const SPlanning::SEdge& b) {
        return a.time != b.time ? a.time < b.time : a.start > b.start;
    });
    int total = 0;
    int largest = 0;
    for (const SPlanning::SEdge& e : collect.edges)
    {
        const int channels = e.file->GetFormat() ? e.file->GetFormat()->nChannels : 1;
        if (e.start)
        {
            if (e.file->m_regionRefs[e.key]++ == 0)
                total += channels;
            largest = std::max(largest, total);
        }
        else if (--e.file->m_regionRefs[e.key] == 0)
        {
            e.file->m_regionRefs.erase(e.key);
            total -= channels;
        }
    }
    // While looping, a pass at the wrap reads the loop's last window and its first together.
    LONGLONG llLoopStart = 0;
    LONGLONG llLoopEnd = 0;
    const LONG C = GetDiskCacheColumnSize();
    const LONG P = static_cast<LONG>(GetDiskCacheAlignment());
    if (m_pHost->GetLoop(&llLoopStart, &llLoopEnd) && llLoopEnd > llLoopStart && C > 0 && P > 0)
    {
        const LONG R = (C + P) / P;
        const LONGLONG W = GetWindowFrames();
        const int wrap = CountChunks(collect, std::max(llLoopStart, llLoopEnd - W), llLoopEnd, P, R) +
                         CountChunks(collect, llLoopStart, std::min(llLoopEnd, llLoopStart + W), P, R);
        largest = std::max(largest, wrap);
    }
    return static_cast<int>(GetTransport()->GetExtraDiskBuffers()) + largest;
}
