#include "CAudioTimelinePlayer.h"

#include "AudioEventHooks.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CTimeline.h"
#include "DShow.h"
#include "IAudioTransport.h"
#include "MmReg.h"
#include "RenderCheck.h"

#include <algorithm>

CAudioTimelinePlayer::CAudioTimelinePlayer()
{
    m_render.pPlayer = this;
    m_read.pPlayer = this;
    m_render.active.reserve(kMaxActive);
    m_read.active.reserve(kMaxActive);
    m_spare.reserve(kMaxActive);
    m_renderList.reserve(kMaxActive);
    m_readList.reserve(kMaxActive);
}

namespace
{
    std::atomic<CAudioTimelinePlayer::PFN_PLAYER_GONE> g_pfnGone{nullptr};
}

CAudioTimelinePlayer::~CAudioTimelinePlayer()
{
    NotifyGone();
}

void CAudioTimelinePlayer::SetGoneHandler(PFN_PLAYER_GONE pfnGone)
{
    g_pfnGone.store(pfnGone, std::memory_order_release);
}

void CAudioTimelinePlayer::NotifyGone()
{
    if (PFN_PLAYER_GONE pfn = g_pfnGone.load(std::memory_order_acquire))
        pfn(this);
}

BOOL CAudioTimelinePlayer::Range(CPatternInstance& instance, LONGLONG* pllStart, LONGLONG* pllEnd)
{
    *pllStart = 0;
    *pllEnd = 0;
    const CPattern* pPattern = instance.GetPattern();
    if (!pPattern || !pPattern->HasAudioEvent())
        return FALSE;
    return SUCCEEDED(instance.GetAudioSampleRange(pllStart, pllEnd)) ? TRUE : FALSE;
}

BOOL CAudioTimelinePlayer::NextSoundingStart(CTimeline* pList, int nFrom, LONGLONG* pllStart)
{
    const int n = static_cast<int>(pList->size());
    for (int i = nFrom; i < n; ++i)
    {
        LONGLONG s = 0;
        LONGLONG e = 0;
        if (Range((*pList)[static_cast<size_t>(i)], &s, &e) && e > s)
        {
            *pllStart = s;
            return TRUE;
        }
    }
    return FALSE;
}

void CAudioTimelinePlayer::Push(Cursor* pCursor, int nEvent)
{
    if (pCursor->active.size() >= kMaxActive)
    {
        m_lDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    pCursor->active.push_back(nEvent);
}

void CAudioTimelinePlayer::PopEndingBy(Cursor* pCursor, LONGLONG llSample, CTimeline* pList)
{
    auto& active = pCursor->active;
    active.erase(std::remove_if(active.begin(), active.end(),
                                [&](int nEvent) {
                                    LONGLONG s = 0;
                                    LONGLONG e = 0;
                                    Range((*pList)[static_cast<size_t>(nEvent)], &s, &e);
                                    return e <= llSample;
                                }),
                 active.end());
}

HRESULT CAudioTimelinePlayer::MergeRange(std::vector<Entry>* pList, int nEvent, LONGLONG llFirst, LONGLONG llEnd)
{
    // An entry of the same event whose range touches or overlaps widens instead.
    for (Entry& entry : *pList)
    {
        if (entry.nEvent == nEvent && entry.llFirst <= llEnd && entry.llEnd >= llFirst)
        {
            entry.llFirst = std::min(entry.llFirst, llFirst);
            entry.llEnd = std::max(entry.llEnd, llEnd);
            return S_FALSE;
        }
    }
    if (pList->size() >= pList->capacity())
    {
        m_lDropped.fetch_add(1, std::memory_order_relaxed);
        return S_FALSE;
    }
    pList->push_back(Entry{nEvent, llFirst, llEnd});
    return S_FALSE;
}

LONG CAudioTimelinePlayer::GetEventCount()
{
    CTimeline* pList = GetEventList();
    return pList ? static_cast<LONG>(pList->size()) : 0;
}

LONG CAudioTimelinePlayer::GetEventCountLocked()
{
    CTimeline* pList = GetEventList();
    if (!pList)
        return 0;
    pList->GetLock().LockRead();
    const LONG lCount = static_cast<LONG>(pList->size());
    pList->GetLock().UnlockRead();
    return lCount;
}

HRESULT CAudioTimelinePlayer::ForEachEvent(IEventVisitor* pVisitor)
{
    CTimeline* pList = GetEventList();
    if (!pVisitor || !pList)
        return E_POINTER;
    HRESULT hrLast = S_OK;
    pList->GetLock().LockRead();
    for (CPatternInstance& instance : *pList)
    {
        HRESULT hr = pVisitor->Visit(&instance);
        if (FAILED(hr))
            hrLast = hr;
    }
    pList->GetLock().UnlockRead();
    return hrLast;
}

void CAudioTimelinePlayer::Seek(LONGLONG llSample, Cursor* pCursor)
{
    // Only the render cursor's seek clears its mark: a read-ahead seek after an edit leaves the
    // render cursor marked, so the render thread still seeks it before it plays again.
    if (pCursor == &m_render)
        CAudioTimelinePlayer::ClearRenderCursorChanged();
    pCursor->active.clear();
    CTimeline* pList = GetEventList();
    const int n = pList ? static_cast<int>(pList->size()) : 0;
    if (n == 0)
    {
        pCursor->nNext = 1;
        return;
    }
    LONGLONG s = 0;
    LONGLONG e = 0;
    if (n == 1)
    {
        Range((*pList)[0], &s, &e);
        pCursor->nNext = llSample >= e ? 1 : 0;
        return;
    }
    // Sweep from the second event; a predecessor with an empty range, and an instance without
    // samples, are passed over. j is the last event with samples that has begun by the sample.
    int nBreak = n;
    int j = 0;
    for (int i = 1; i < n; ++i)
    {
        LONGLONG si = 0;
        LONGLONG ei = 0;
        if (!Range((*pList)[static_cast<size_t>(i)], &si, &ei))
            continue;   // no samples: nothing to reach or to keep sounding
        if (llSample < si)
        {
            nBreak = i;
            break;
        }
        LONGLONG sj = 0;
        LONGLONG ej = 0;
        Range((*pList)[static_cast<size_t>(j)], &sj, &ej);
        if (si < ej)
            Push(pCursor, j);   // j still sounds when i begins
        else
            PopEndingBy(pCursor, ej, pList);
        if (ei > si)
            j = i;
    }
    // Events on the stack that end at or before the sample are gone.
    auto& active = pCursor->active;
    active.erase(std::remove_if(active.begin(), active.end(),
                                [&](int nEvent) {
                                    LONGLONG sa = 0;
                                    LONGLONG ea = 0;
                                    Range((*pList)[static_cast<size_t>(nEvent)], &sa, &ea);
                                    return ea <= llSample;
                                }),
                 active.end());
    // The cursor: j while it sounds at the sample (or has yet to begin), else the first event
    // with samples that begins after it.
    const BOOL bJ = Range((*pList)[static_cast<size_t>(j)], &s, &e);
    pCursor->nNext = bJ && llSample < e ? j : nBreak;
    // The event the cursor points at must not also be on the stack.
    active.erase(std::remove(active.begin(), active.end(), pCursor->nNext), active.end());
}

HRESULT CAudioTimelinePlayer::CollectWindow(LONGLONG llFirst, LONGLONG llEnd, Cursor* pCursor, std::vector<Entry>* pList,
                                            BOOL bClear)
{
    CTimeline* pEvents = GetEventList();
    if (!pEvents || !pList)
        return E_FAIL;
    if (bClear)
        pList->clear();
    PopEndingBy(pCursor, llFirst, pEvents);
    // The events that still sound.
    for (int nEvent : pCursor->active)
    {
        LONGLONG s = 0;
        LONGLONG e = 0;
        Range((*pEvents)[static_cast<size_t>(nEvent)], &s, &e);
        const LONGLONG a = std::max(s, llFirst);
        const LONGLONG b = std::min(e, llEnd);
        if (a < b)
            MergeRange(pList, nEvent, a, b);
    }
    // The events from the next one on.
    const int n = static_cast<int>(pEvents->size());
    LONGLONG llFrom = llFirst;
    while (pCursor->nNext >= 0 && pCursor->nNext < n && llFrom < llEnd)
    {
        const int i = pCursor->nNext;
        LONGLONG s = 0;
        LONGLONG e = 0;
        Range((*pEvents)[static_cast<size_t>(i)], &s, &e);
        if (e <= s)
        {
            ++pCursor->nNext;   // an empty range is skipped
            continue;
        }
        if (s >= llEnd || e <= llFrom)
            break;
        const LONGLONG a = std::max(s, llFrom);
        const LONGLONG b = std::min(e, llEnd);
        // The event goes on the stack when it sounds on: the next event with samples starts
        // before its clipped end, or it lasts past the window.
        LONGLONG sn = 0;
        const BOOL bNextOverlaps = NextSoundingStart(pEvents, i + 1, &sn) && sn < b;
        MergeRange(pList, i, a, b);
        if (bNextOverlaps || e > llEnd)
        {
            Push(pCursor, i);
        }
        else
        {
            llFrom = b;
            PopEndingBy(pCursor, llFrom, pEvents);
        }
        ++pCursor->nNext;
    }
    return S_OK;
}

HRESULT CAudioTimelinePlayer::MixEvent(CPatternInstance* pInstance, LONGLONG llFirst, LONGLONG llEnd, float* pDestination,
                                       int nMixMode, float fGain, int nDestChannels)
{
    UNREFERENCED_PARAMETER(nMixMode);   // the render path adds (mode 1); the event's reader mixes
    CPattern* pPattern = pInstance ? pInstance->GetPattern() : nullptr;
    CAudEvent* pEvent = pPattern ? pPattern->GetAudioEvent() : nullptr;
    if (!pEvent)
        return S_FALSE;
    HRESULT hr = GetAudioEventHooks().pfnMixInto(pEvent, llFirst, llEnd, pDestination, nDestChannels, fGain, GetMixValue());
    return FAILED(hr) ? E_FAIL : S_OK;
}

HRESULT CAudioTimelinePlayer::LockAndSeek(LONGLONG llSample)
{
    CTimeline* pList = GetEventList();
    if (!pList)
        return E_UNEXPECTED;
    pList->GetLock().LockRead();
    Seek(llSample, &m_read);
    pList->GetLock().UnlockRead();
    return S_OK;
}

HRESULT CAudioTimelinePlayer::TrySeek(LONGLONG llSample)
{
    CTimeline* pList = GetEventList();
    if (!pList)
        return E_UNEXPECTED;
    if (!pList->GetLock().TryLockRead())
    {
        MarkRenderCursorChanged();
        return S_FALSE;
    }
    Seek(llSample, &m_render);
    pList->GetLock().UnlockRead();
    return S_OK;
}

HRESULT CAudioTimelinePlayer::Render(IMediaSample* pSample, const WAVEFORMATEX* pFormat)
{
    CRenderScope render;
    IAudioTransport* pTransport = GetAudioTransport();
    // The song plays (or renders offline) without a count-in, at the document's rate.
    const BOOL bRuns = pTransport->IsSongPlay() && (pTransport->IsPlaying() || pTransport->IsOffline());
    if (!bRuns || pTransport->IsCountInPending() || !pTransport->IsDocumentRateCurrent())
        return S_FALSE;
    if (!pSample || !pFormat || pFormat->nChannels == 0 || pFormat->nSamplesPerSec == 0)
        return E_POINTER;
    CTimeline* pList = GetEventList();
    if (!pList)
        return S_FALSE;
    // The sample's frames and first sample.
    const int nChannels = pFormat->nChannels;
    const LONG lFrames = pSample->GetActualDataLength() / (nChannels * 4);
    REFERENCE_TIME rtStart = 0;
    REFERENCE_TIME rtStop = 0;
    pSample->GetTime(&rtStart, &rtStop);
    const LONGLONG llRate = pFormat->nSamplesPerSec;
    const LONGLONG llFirst = (rtStart * llRate + 5000000) / 10000000;
    // The loop.
    LONGLONG llLoopStart = 0;
    LONGLONG llLoopEnd = 0;
    const BOOL bLoop = pTransport->IsLoopOn(FALSE) && SUCCEEDED(pTransport->GetLoopSamples(&llLoopStart, &llLoopEnd));
    // The reader lock, tried once; a changed cursor needs a seek first.
    if (!pList->GetLock().TryLockRead())
        return S_OK;
    if (IsRenderCursorChanged())
    {
        pList->GetLock().UnlockRead();
        return S_OK;
    }
    // The pieces, cut at the loop end.
    HRESULT hr = S_OK;
    LONGLONG llPiece = llFirst;
    LONG lWritten = 0;
    while (lWritten < lFrames)
    {
        LONGLONG llPieceEnd = llFirst + lFrames;
        const BOOL bCut = bLoop && llLoopEnd > llPiece && llLoopEnd < llPieceEnd;
        if (bCut)
            llPieceEnd = llLoopEnd;
        if (FAILED(CollectWindow(llPiece, llPieceEnd, &m_render, &m_renderList, TRUE)))
        {
            hr = E_FAIL;
            break;
        }
        if (!m_renderList.empty())
        {
            BYTE* pData = nullptr;
            if (SUCCEEDED(pSample->GetPointer(&pData)) && pData)
            {
                float* pOut = reinterpret_cast<float*>(pData);
                for (const Entry& entry : m_renderList)
                {
                    // Only the groove pane plays: the timeline's clips are left out.
                    if (IsGroovePaneOnly())
                        continue;
                    CPatternInstance& instance = (*pList)[static_cast<size_t>(entry.nEvent)];
                    const LONGLONG llOffset = instance.GetNextLoopStartSample();
                    const LONGLONG llFrame = entry.llFirst - llPiece + lWritten;
                    MixEvent(&instance, entry.llFirst - llOffset, entry.llEnd - llOffset,
                             pOut + static_cast<size_t>(llFrame) * nChannels, 1, 1.0f, nChannels);
                }
            }
        }
        lWritten += static_cast<LONG>(llPieceEnd - llPiece);
        llPiece = llPieceEnd;
        // The engine cuts its windows at the loop end: frames after it are not this call's.
        if (bCut && lWritten < lFrames)
        {
            hr = E_UNEXPECTED;
            break;
        }
    }
    pList->GetLock().UnlockRead();
    return hr;
}

HRESULT CAudioTimelinePlayer::VisitReadSegments(LONGLONG llFirst, LONGLONG llEnd, LONGLONG llLength,
                                                PFN_READ_SEGMENT pfnCallback, void* pContext)
{
    const LONGLONG llSplit = llEnd - llLength;
    if (llSplit < llFirst || llSplit > llEnd)
        return S_OK;
    CTimeline* pList = GetEventList();
    if (!pList)
        return S_OK;
    pList->GetLock().LockRead();
    if (!IsReadCursorChanged())
    {
        CollectWindow(llFirst, llSplit, &m_read, &m_readList, TRUE);
        m_spare.assign(m_read.active.begin(), m_read.active.end());
        const int nNext = m_read.nNext;
        CollectWindow(llSplit, llEnd, &m_read, &m_readList, FALSE);
        // The read cursor stays at the split point.
        m_read.active.assign(m_spare.begin(), m_spare.end());
        m_read.nNext = nNext;
        for (const Entry& entry : m_readList)
        {
            CPatternInstance& instance = (*pList)[static_cast<size_t>(entry.nEvent)];
            CPattern* pPattern = instance.GetPattern();
            CAudEvent* pEvent = pPattern ? pPattern->GetAudioEvent() : nullptr;
            if (!pEvent || !pfnCallback)
                continue;
            const LONGLONG llOffset = instance.GetNextLoopStartSample();
            pfnCallback(pContext, pEvent, entry.llFirst - llOffset, entry.llEnd - llOffset);
        }
    }
    pList->GetLock().UnlockRead();
    return S_FALSE;
}
