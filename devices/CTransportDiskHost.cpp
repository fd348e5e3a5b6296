/*
 * Turns positions on the timeline into ranges of audio files for the disk reader. CollectTracks
 * flattens the document into a list of players, which the reader then addresses by index:
 * PrepareTrack seeks one, EnumTrackRegions passes on what a window plays, and EnumTrackClips lists
 * whole clips. Each entry remembers where its last window ended, so consecutive windows need no
 * new seek. The other queries look up the transport on each call and have a fixed answer when
 * there is none. A player going away is removed from the lists of all hosts through g_hosts.
 */
#include "CTransportDiskHost.h"

#include "CAudEvent.h"
#include "CCritSecLock.h"
#include "CFileRef.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CRiffWaveFile.h"
#include "CTrack.h"
#include "IOutputBranch.h"
#include "CTransport.h"

#include <algorithm>
#include <mutex>

namespace
{
    // The hosts alive, which a player going away is told to (one per engine, tests make more).
    std::mutex g_hostsMutex;
    std::vector<CTransportDiskHost*> g_hosts;

    // What VisitReadSegments hands on: the events' frames become their files' regions.
    struct SRegionForward
    {
        PFN_DISK_REGION pfn;
        void* pContext;
    };

    // Cuts the frames to the event's own length before asking for regions. With a length of 1000,
    // frames -200..300 become 0..300, 900..1200 become 900..1000, and 1000..1100 give nothing, in
    // which case the event's data is not touched.
    HRESULT ForwardRegions(void* pContext, CAudEvent* pEvent, LONGLONG llFirst, LONGLONG llEnd)
    {
        auto* f = static_cast<SRegionForward*>(pContext);
        const LONGLONG llLength = pEvent->GetLength();
        llFirst = std::max<LONGLONG>(llFirst, 0);
        llEnd = std::min(llEnd, llLength);
        if (llFirst < llEnd)
            pEvent->GetData()->ForEachRegion(static_cast<LONG>(llFirst), static_cast<LONG>(llEnd),
                                             static_cast<LONG>(llLength), f->pfn, f->pContext);
        return S_OK;
    }

    // Planning: every segment of every audio clip, cut to the clip's sample range.
    class CClipVisitor : public CAudioTimelinePlayer::IEventVisitor
    {
    public:
        CClipVisitor(PFN_DISK_CLIP pfn, void* pContext) : m_pfn(pfn), m_pContext(pContext) {}

        HRESULT Visit(CPatternInstance* pInstance) override
        {
            CPattern* pPattern = pInstance ? pInstance->GetPattern() : nullptr;
            CAudEvent* pEvent = pPattern ? pPattern->GetAudioEvent() : nullptr;
            LONGLONG llStart = 0;
            LONGLONG llEnd = 0;
            // A clip without audio or with an empty range is passed over with S_OK, not reported
            // as an error.
            if (!pEvent || FAILED(pInstance->GetAudioSampleRange(&llStart, &llEnd)) || llEnd <= llStart)
                return S_OK;
            const LONGLONG llOffset = pInstance->GetNextLoopStartSample();
            for (int i = 0; i < pEvent->GetSegmentCount(); ++i)
            {
                const CAudSegment* pSegment = pEvent->GetSegment(i);
                CRiffWaveFile* pFile = pSegment && pSegment->pFile ? pSegment->pFile->GetWaveFile() : nullptr;
                if (!pFile)
                    continue;
                // From here positions are timeline samples. With llOffset 1000, lStart 500,
                // lLength 2000 and lOffset 300, the segment lies at 1500..3500. A clip range of
                // 2000..3000 leaves a = 2000 and b = 3000, so the file is read from 300 + 500 =
                // 800 for 1000 frames.
                const LONGLONG llAt = llOffset + pSegment->lStart;
                const LONGLONG a = std::max(llAt, llStart);
                const LONGLONG b = std::min(llAt + pSegment->lLength, llEnd);
                if (a < b)
                    m_pfn(m_pContext, pFile, static_cast<LONG>(pSegment->lOffset + (a - llAt)), a, static_cast<LONG>(b - a));
            }
            return S_OK;
        }

    private:
        PFN_DISK_CLIP m_pfn;
        void* m_pContext;
    };
}

CTransportDiskHost::CTransportDiskHost()
{
    // The lock must exist before the host enters g_hosts, since OnPlayerGone may call Forget on it
    // from then on.
    m_lock.Create();
    std::lock_guard<std::mutex> hosts(g_hostsMutex);
    g_hosts.push_back(this);
    // The handler is static and the same for each host, so setting it again changes nothing; it
    // finds the hosts through g_hosts.
    CAudioTimelinePlayer::SetGoneHandler(&CTransportDiskHost::OnPlayerGone);
}

// Leaving g_hosts comes first: OnPlayerGone holds the mutex for its whole walk, so once the entry
// is erased no Forget can still be using m_lock when it is destroyed.
CTransportDiskHost::~CTransportDiskHost()
{
    {
        std::lock_guard<std::mutex> hosts(g_hostsMutex);
        g_hosts.erase(std::remove(g_hosts.begin(), g_hosts.end(), this), g_hosts.end());
    }
    m_lock.Destroy();
}

void CTransportDiskHost::SetDocument(CMidiDoc* pDocument)
{
    // The pointer is stored before the list is emptied, so a CollectTracks starting after the
    // clearing reads the new document.
    m_pDocument.store(pDocument, std::memory_order_release);
    CCritSecLock lock(m_lock);
    m_tracks.clear();
}

void CTransportDiskHost::OnPlayerGone(CAudioTimelinePlayer* pPlayer)
{
    // Lock order is g_hostsMutex, then a host's m_lock inside Forget. Taking g_hostsMutex while
    // holding m_lock could deadlock.
    std::lock_guard<std::mutex> hosts(g_hostsMutex);
    for (CTransportDiskHost* pHost : g_hosts)
        pHost->Forget(pPlayer);
}

// Removal moves later entries down, so an index is good only against the list as it stands at the
// call.
void CTransportDiskHost::Forget(CAudioTimelinePlayer* pPlayer)
{
    CCritSecLock lock(m_lock);
    m_tracks.erase(std::remove_if(m_tracks.begin(), m_tracks.end(),
                                  [pPlayer](const SStreamed& s) { return s.pPlayer == pPlayer; }),
                   m_tracks.end());
}

void CTransportDiskHost::CollectTracks()
{
    CMidiDoc* pDocument = GetDocument();
    // The new list is built without m_lock, and the lock covers just the swap. The old list is
    // freed when this vector goes out of scope, after the lock is released. Without a document the
    // result is an empty list.
    std::vector<SStreamed> tracks;
    if (pDocument)
    {
        tracks.reserve(static_cast<size_t>(pDocument->GetTrackCount()));
        for (int i = 0; i < pDocument->GetTrackCount(); ++i)
        {
            CTrack* pTrack = nullptr;
            if (FAILED(pDocument->GetTrackByIndex(i, &pTrack)) || !pTrack || pTrack->IsLayer())
                continue;
            // The generation 0 may equal the current count, so it is the -1 that makes the first
            // PrepareTrack seek.
            tracks.push_back(SStreamed{pTrack, pTrack, 0, -1});
            // The outputs' frozen audio streams beside the track (it plays while the track is
            // frozen).
            for (int n = 0; n < pTrack->GetOutputCount(); ++n)
            {
                IOutputBranch* pBranch = pTrack->GetOutputBranch(n);
                // Each such output takes an index of its own: a track with two of them fills three
                // entries in a row. The null track is how Plays tells them apart.
                if (pBranch && pBranch->GetFrozenAudioPlayer())
                    tracks.push_back(SStreamed{pBranch->GetFrozenAudioPlayer(), nullptr, 0, -1});
            }
        }
    }
    CCritSecLock lock(m_lock);
    m_tracks.swap(tracks);
}

bool CTransportDiskHost::Plays(const SStreamed& s)
{
    // The counts are read under the timelines' locks: the recorder and the edits insert into
    // them from their own threads while the reader plans.
    if (!s.pTrack)
        return s.pPlayer->HoldsAudio() && s.pPlayer->GetEventCountLocked() > 0;
    // Asked anew for each window or clip listing, so freezing or bypassing a listed track takes
    // effect without another CollectTracks.
    return !s.pTrack->IsFrozen() && !s.pTrack->IsBypassed() && s.pTrack->GetEventCountLocked() > 0;
}

int CTransportDiskHost::GetAudioTrackCount()
{
    CCritSecLock lock(m_lock);
    return static_cast<int>(m_tracks.size());
}

void CTransportDiskHost::PrepareTrack(int nTrack, LONGLONG llPosition, BOOL bForce)
{
    CCritSecLock lock(m_lock);
    // The list can shrink between the reader's count and this call, so the index is checked again
    // under the lock.
    if (nTrack < 0 || static_cast<size_t>(nTrack) >= m_tracks.size())
        return;
    SStreamed& s = m_tracks[static_cast<size_t>(nTrack)];
    // Read once, before the seek: a reset arriving during the seek leaves the stored count behind,
    // and the next call seeks again.
    const LONG lGeneration = m_lGeneration.load(std::memory_order_acquire);
    // After a window 0..4096 llNext is 4096, so a call for 4096 returns here, while a loop wrap to
    // 1000 goes on to seek.
    if (!bForce && s.lGeneration == lGeneration && s.llNext == llPosition && !s.pPlayer->IsReadCursorChanged())
        return;
    // The mark is cleared before the seek: an edit after the seek marks it again.
    s.pPlayer->ClearReadCursorChanged();
    s.pPlayer->LockAndSeek(llPosition);
    s.lGeneration = lGeneration;
    s.llNext = llPosition;
}

void CTransportDiskHost::EnumTrackRegions(int nTrack, LONGLONG llPosition, LONGLONG llFrames, LONG lChunk,
                                          PFN_DISK_REGION pfn, void* pContext)
{
    CCritSecLock lock(m_lock);
    if (nTrack < 0 || static_cast<size_t>(nTrack) >= m_tracks.size() || !pfn || llFrames <= 0)
        return;
    SStreamed& s = m_tracks[static_cast<size_t>(nTrack)];
    if (!Plays(s))
    {
        s.llNext = -1;   // a track that comes back is sought first
        return;
    }
    SRegionForward forward{pfn, pContext};
    const LONGLONG llChunk = std::max<LONG>(lChunk, 0);
    // The visit reaches one chunk past the window, but llNext does not. Position 8192, 4096 frames
    // and a chunk of 1024 visit 8192..13312 and leave llNext at 12288, where the next window
    // should start. The forward record lives on the stack and is valid only during this call.
    s.pPlayer->VisitReadSegments(llPosition, llPosition + llFrames + llChunk, llChunk, &ForwardRegions, &forward);
    s.llNext = llPosition + llFrames;
}

void CTransportDiskHost::EnumTrackClips(int nTrack, PFN_DISK_CLIP pfn, void* pContext)
{
    CCritSecLock lock(m_lock);
    if (nTrack < 0 || static_cast<size_t>(nTrack) >= m_tracks.size() || !pfn)
        return;
    // Const because listing clips leaves llNext and lGeneration as they were.
    const SStreamed& s = m_tracks[static_cast<size_t>(nTrack)];
    if (!Plays(s))
        return;
    CClipVisitor visitor(pfn, pContext);
    s.pPlayer->ForEachEvent(&visitor);
}

void CTransportDiskHost::ResetTrackPlayers()
{
    // One step makes the count differ from what the entries hold, so each seeks at its next
    // PrepareTrack. Without m_lock the caller need not wait for a player that is being read.
    m_lGeneration.fetch_add(1, std::memory_order_acq_rel);
}

BOOL CTransportDiskHost::IsRunning()
{
    CTransport* pTransport = PeekTransport();
    // An offline run counts as running too, although GetLoop below reports a loop only while
    // playing.
    return pTransport && (pTransport->IsPlaying() || pTransport->IsOffline());
}

BOOL CTransportDiskHost::IsDocumentRateCurrent()
{
    CTransport* pTransport = PeekTransport();
    return pTransport && pTransport->IsDocumentRateCurrent();
}

LONG CTransportDiskHost::GetBufferFrames()
{
    CTransport* pTransport = PeekTransport();
    return pTransport ? pTransport->GetBufferFrames() : 0;
}

LONG CTransportDiskHost::GetSampleRate()
{
    CTransport* pTransport = PeekTransport();
    return pTransport ? pTransport->GetSampleRate() : 44100;
}

int CTransportDiskHost::GetBitDepth()
{
    CTransport* pTransport = PeekTransport();
    return pTransport ? static_cast<int>(pTransport->GetBitDepth()) : 16;
}

BOOL CTransportDiskHost::GetLoop(LONGLONG* pllStart, LONGLONG* pllEnd)
{
    CTransport* pTransport = PeekTransport();
    if (!pTransport || !pTransport->IsPlaying() || !pTransport->IsLoopOn(FALSE))
        return FALSE;
    // The two positions hold a loop only when TRUE is returned; the early exit above leaves them
    // untouched.
    return SUCCEEDED(pTransport->GetLoopSamples(pllStart, pllEnd));
}

HANDLE CTransportDiskHost::GetDiskEvent()
{
    CTransport* pTransport = PeekTransport();
    return pTransport ? pTransport->GetDiskEvent() : nullptr;
}

BOOL CTransportDiskHost::IsRecordingAudio()
{
    // The recorder's take files hand their halves to this thread while it records.
    return CRiffWaveFile::GetPendingHalfCount() > 0;
}

void CTransportDiskHost::SetDiskReadError()
{
    // Only raises the flag; without a transport the error is dropped.
    if (CTransport* pTransport = PeekTransport())
        pTransport->SetDiskReadError(TRUE);
}

void CTransportDiskHost::SetDiskWriteError()
{
    if (CTransport* pTransport = PeekTransport())
        pTransport->SetDiskWriteError(TRUE);
}
