#pragma once

#include "CDiskReader.h"

#include <atomic>

class CMidiDoc;

// CTransportDiskHost: what the disk reader asks of the engine, answered by the transport (the
// one made, PeekTransport): its play state, rate, buffer, bit depth, loop, disk event and disk
// error flags. The tracks' side (their audio timeline players) is not reached yet: the host
// answers no audio tracks, so nothing is read ahead and a clip plays only what the disk cache
// or its resident block holds.
// Ownership: owned by the driver the engine's creator makes.
// Threads: the reader's thread, the engine thread and the timer thread (atomics only).
class CTransportDiskHost : public IDiskReaderHost
{
public:
    CTransportDiskHost() = default;
    CTransportDiskHost(const CTransportDiskHost&) = delete;
    CTransportDiskHost& operator=(const CTransportDiskHost&) = delete;
    ~CTransportDiskHost() = default;

    void SetDocument(CMidiDoc* pDocument) { m_pDocument.store(pDocument, std::memory_order_release); }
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

    // Stand-in until the tracks' audio timeline players are reached: no audio tracks.
    int GetAudioTrackCount() override { return 0; }
    void PrepareTrack(int, LONGLONG, BOOL) override {}
    void EnumTrackRegions(int, LONGLONG, LONGLONG, LONG, PFN_DISK_REGION, void*) override {}
    void EnumTrackClips(int, PFN_DISK_CLIP, void*) override {}
    void ResetTrackPlayers() override {}

private:
    std::atomic<CMidiDoc*> m_pDocument{nullptr};  // borrowed
};
