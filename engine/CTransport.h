#pragma once

#include "CCritSecPtr.h"
#include "CStoppedTransport.h"

#include <atomic>

class CDxFilterGraph;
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
    CTransport();
    ~CTransport() override;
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
    // The engine's graph, created on first request with the engine's sample rate and 441 frames
    // per buffer (until the bring-up makes it); the host site the start-up installs; locks A and
    // B. Stand-ins until the engine spine (issue 12): StopRendering stops the graph under locks A
    // and B; LocateImpl moves the current tick and restarts the graph; RestartGraph leaves a
    // running graph alone, runs it when it has a clock, else pauses it (no engine clock yet); the
    // renderer's flush only drops the sample the main bus's buffer renderer holds, when asked
    // (S_FALSE otherwise), and its restart has nothing to do (S_FALSE); the document's rate is
    // taken as current; MIDI input is a flag.
    CDxFilterGraph* GetFilterGraph() const override;
    IUnknown* GetNivoHostSite() override;
    LONG GetPluginBufferFrames() override;
    CCritSecPtr* GetEngineLockA() override { return &m_lockA; }
    HRESULT StopRendering() override;
    HRESULT LocateImpl(LONG lTick) override;
    HRESULT RestartGraph() override;
    HRESULT FlushRendererOutput(BOOL bTakeHeldSample) override;
    BOOL IsDocumentRateCurrent() override { return TRUE; }
    HRESULT RestartRenderer() override { return S_FALSE; }
    HRESULT AddErrorText(LPCWSTR pszText) override;
    BOOL IsMidiInputEnabled() override { return m_bMidiInput.load(std::memory_order_acquire); }
    HRESULT EnableMidiInput(BOOL bOn) override;

    // [ui] The MIDI-effect host site handed to plug-ins (AddRef'd; null releases it). Stand-in:
    // the plug-in hosting's host site is made by the start-up once it exists (issue 23); until
    // one is set, GetNivoHostSite answers a stand-in that converts times (CHostSiteStandIn).
    void SetNivoHostSite(IUnknown* pHostSite);
    CCritSecPtr* GetLockB() { return &m_lockB; }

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
    mutable CDxFilterGraph* m_pGraph = nullptr;   // owned; made on the first request
    IUnknown* m_pHostSite = nullptr;      // one reference
    IUnknown* m_pStandInSite = nullptr;   // one reference; made on the first request
    CCritSecPtr m_lockA;
    CCritSecPtr m_lockB;
    std::atomic<BOOL> m_bMidiInput{TRUE};
};

// [ui] The one transport, created and installed on the first call (null when memory is
// exhausted).
CTransport* GetTransport();
// [ui] Uninstalls and deletes the transport (application exit).
void DestroyTransport();
