#pragma once

#include "CStoppedTransport.h"

#include <atomic>

class CMidiDoc;
class CTempoMap;

// CTransport: the one engine object. Provisional: it holds the attached document, the engine
// sample rate, the play state and the play-mode bits, converts ticks and samples through the
// document's tempo maps, and answers the interface's other operations as the stopped transport
// does (the devices, graph, renderers and recorders are not here yet). It installs itself as
// the process's transport when made (SetAudioTransport) and leaves when deleted.
// Ownership: created on first use by GetTransport, deleted by DestroyTransport.
// Threads: [ui] for the setters; the queries are [any] and never block: every member they read
// is an atomic, so the render thread reads them without a data race.
class CTransport : public CStoppedTransport
{
public:
    CTransport() = default;
    ~CTransport() override = default;
    CTransport(const CTransport&) = delete;
    CTransport& operator=(const CTransport&) = delete;

    // IAudioTransport
    BOOL IsPlaying() override { return m_bPlaying.load(std::memory_order_acquire); }
    BOOL IsSongPlay() override { return m_bSongPlay.load(std::memory_order_acquire); }
    HRESULT SetDocument(CMidiDoc* pDocument) override;
    HRESULT GetDocument(CMidiDoc** ppDocument) override;
    LONG GetSampleRate() override { return m_lSampleRate.load(std::memory_order_acquire); }
    LONG GetPlayMode() override { return m_lPlayMode.load(std::memory_order_acquire); }
    HRESULT SetPlayMode(LONG lBits) override;
    HRESULT SetSongPlay(BOOL bOn) override;
    LONG GetCurrentTick() override { return m_lCurrentTick.load(std::memory_order_acquire); }
    HRESULT TickToSample(LONG lTick, LONGLONG* pllSample) override;
    HRESULT SampleToTick(LONGLONG llSample, LONG* plTick) override;
    HRESULT KickDiskReader() override;

    // [any] never blocks. The attached document, or null.
    CMidiDoc* GetAttachedDocument() const { return m_pDocument.load(std::memory_order_acquire); }
    // [ui] E_INVALIDARG unless positive.
    HRESULT SetSampleRate(LONG lRate);
    // [ui] The play and song-play flags as Play and Stop leave them.
    void SetPlayState(BOOL bPlaying, BOOL bSongPlay);
    // [ui] The tick the transport stands at.
    void SetCurrentTick(LONG lTick) { m_lCurrentTick.store(lTick, std::memory_order_release); }
    // [any] never blocks. The number of KickDiskReader calls.
    LONG GetDiskReaderKicks() const { return m_lKicks.load(std::memory_order_acquire); }

private:
    // Runs fnConvert(const CTempoMap&) on the map conversions go through: the live map (pinned
    // while it converts) while the arrangement plays, else the song map. E_UNEXPECTED without
    // a document.
    template <typename F>
    HRESULT ConvertThroughMap(F fnConvert);

    std::atomic<CMidiDoc*> m_pDocument{nullptr};   // borrowed
    std::atomic<LONG> m_lSampleRate{44100};
    std::atomic<BOOL> m_bPlaying{FALSE};
    std::atomic<BOOL> m_bSongPlay{FALSE};
    std::atomic<LONG> m_lPlayMode{0};
    std::atomic<LONG> m_lCurrentTick{0};
    std::atomic<LONG> m_lKicks{0};
};

// [ui] The one transport, created and installed on the first call (null when memory is
// exhausted).
CTransport* GetTransport();
// [ui] Uninstalls and deletes the transport (application exit).
void DestroyTransport();
