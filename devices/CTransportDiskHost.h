#pragma once

#include "CCritSecPtr.h"
#include "CDiskReader.h"

#include <atomic>
#include <vector>

class CAudioTimelinePlayer;
class CMidiDoc;
class CTrack;

// CTransportDiskHost: what the disk reader asks of the engine, answered by the transport (the
// one made, PeekTransport): its play state, rate, buffer, bit depth, loop, disk event and disk
// error flags; and by the document's tracks, whose audio timeline players say which regions of
// which files a window plays. The host streams the tracks it took at the last prefetch (every
// track that is not a layer: a master's players cover its layers); a track going away leaves
// the list first (CAudioTimelinePlayer's gone handler), waiting for a call into it to end.
// A player is prepared (its read cursor sought) when the reader forces it, when it was edited
// (its read cursor marked changed), after a reset (a tempo change), and whenever a window does
// not go on where the player's last one ended (a loop wrap, the overlap of two windows).
// Ownership: owned by the driver the engine's creator makes; the tracks are the document's.
// Threads: the reader's thread, the engine thread, the timer thread; ResetTrackPlayers on
// [audio] too (an atomic count only). The list's lock is held around every call into a player.
class CTransportDiskHost : public IDiskReaderHost
{
public:
    CTransportDiskHost();
    CTransportDiskHost(const CTransportDiskHost&) = delete;
    CTransportDiskHost& operator=(const CTransportDiskHost&) = delete;
    ~CTransportDiskHost();

    void SetDocument(CMidiDoc* pDocument);
    CMidiDoc* GetDocument() const { return m_pDocument.load(std::memory_order_acquire); }

    BOOL IsRunning() override;
    BOOL IsDocumentRateCurrent() override;
    LONG GetBufferFrames() override;
    LONG GetSampleRate() override;
    int GetBitDepth() override;
    BOOL GetLoop(LONGLONG* pllStart, LONGLONG* pllEnd) override;
    HANDLE GetDiskEvent() override;
    BOOL IsRecordingAudio() override;
    void SetDiskReadError() override;
    void SetDiskWriteError() override;

    void CollectTracks() override;
    int GetAudioTrackCount() override;
    void PrepareTrack(int nTrack, LONGLONG llPosition, BOOL bForce) override;
    void EnumTrackRegions(int nTrack, LONGLONG llPosition, LONGLONG llFrames, LONG lChunk, PFN_DISK_REGION pfn,
                          void* pContext) override;
    void EnumTrackClips(int nTrack, PFN_DISK_CLIP pfn, void* pContext) override;
    void ResetTrackPlayers() override;

private:
    struct SStreamed
    {
        CAudioTimelinePlayer* pPlayer;   // a track of the document, or an output's frozen audio
        CTrack* pTrack;          // the document's track; null for an output's frozen audio
        LONG lGeneration;        // the reset count it was prepared at
        LONGLONG llNext;         // where its last window ended (-1: not prepared)
    };

    // The tracks that play audio now (not frozen, bypassed or empty).
    static bool Plays(const SStreamed& s);
    static void OnPlayerGone(CAudioTimelinePlayer* pPlayer);
    void Forget(CAudioTimelinePlayer* pPlayer);

    std::atomic<CMidiDoc*> m_pDocument{nullptr};  // borrowed
    CCritSecPtr m_lock;                           // around the list and every call into a track
    std::vector<SStreamed> m_tracks;
    std::atomic<LONG> m_lGeneration{0};
};
