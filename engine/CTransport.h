#pragma once

#include "IGroovePaneRecorder.h"

#include "IEngineMidi.h"

#include "CCritSecPtr.h"
#include "CJovPersistObject.h"
#include "CPlaceholderChunk.h"
#include "CString.h"
#include "IAudErrorUI.h"
#include "IAudMissingFile.h"
#include "IAudioTransport.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class CAudResampler;
class CAudioRecorder;
class CAudioReferenceClock;
class CAudioRenderer;
class CDataRenderer;
class CDxFilterGraph;
class CClipboard;
class CGrooveClipManager;
class CMidiInputRouter;
class CMidiSyncGen;
class CNivoHostSite;
class CPatternDragData;
class CTimeKeeper;
struct IAudioDevice;
struct IAudioExporter;
struct IDiskReaderDriver;
struct IGrooveClipHost;
struct IGrooveClipServices;
struct IMidiRecorder;
struct IReferenceClock;

// CTransport: the one engine object. It brings up and owns the engine's services (timer, time
// keeper, audio devices, audio renderer and reference clock, data renderer, filter graph, audio
// recorder, disk reader driver; the MIDI recorder and the others when their libraries install
// them), reconfigures the engine on its worker thread (device, rate, buffer length, graph),
// answers each device buffer under try-locks (the render pass), and is the transport: play,
// stop, locate, loop, count-in, the conversions between ticks and samples, offline render and
// the transport chunk (class 0x6018, version 1). It installs itself as the process's transport
// (IAudioTransport) when made, and is the engine's error report (IAudErrorUI).
// Ownership: created on first use by GetTransport, deleted by DestroyTransport; owns every
// service it made; the document is borrowed.
// Threads: [ui] for bring-up, shut-down, the transport's actions and the chunk; [engine] for the
// worker's update; [audio] the device thread for Render; the queries are [any] and never block
// (they read atomics).
// Locks, in order: lock A, the document's graph lock, lock B, the audio renderer's lock. The
// render pass only tries them; every path taking more than one takes them in this order. Lock A
// is never waited for by a path that holds the graph lock.
class CTransport : public IAudioTransport, public CJovPersistObject, public IAudErrorUI
{
public:
    static constexpr WORD kClassId = 0x6018;
    // Engine-wide limits.
    static constexpr LONG kMaxWindowsPerBuffer = 99;
    static constexpr LONG kDefaultLoopEnd = 3840;
    static constexpr LONG kMinLoopLength = 960;
    // An export renders in blocks of its own, at least this many frames, whatever the device's
    // buffer: the per-block work of every track and bus is then paid a few times a second.
    static constexpr LONG kOfflineBlockFrames = 2048;

    CTransport();
    ~CTransport() override;
    CTransport(const CTransport&) = delete;
    CTransport& operator=(const CTransport&) = delete;

    // [any] The render tick (the base's further virtual operation).
    virtual LONG GetRenderTick() { return m_lRenderTick.load(std::memory_order_acquire); }

    // ---- Bring-up, engine update and shut-down ----
    // [ui] Brings the engine up once; S_OK, E_OUTOFMEMORY, E_UNEXPECTED (no device left), E_FAIL
    // or the first failing component's result.
    HRESULT Init(BOOL bRewirePanelMode);
    // [ui] Tears the engine down: the worker is stopped and joined, the devices deleted, every
    // service deleted.
    HRESULT Shutdown();
    BOOL IsInitialised() const { return m_bInitialised.load(std::memory_order_acquire); }
    // [ui] [engine] The engine update: reopens the device and reconfigures when a reset is
    // pending, then has the document rebuild its topology. Halted (a buffer whose graph
    // delivered nothing in 99 windows): a topology changed since ends the halt and is rebuilt
    // into a graph started afresh; without one the halt's message shows (once per halt) and
    // the update answers E_FAIL. Play ends a halt as well.
    HRESULT UpdateEngine();
    HRESULT RestartGraph() override;
    HRESULT RequestReset() override;
    BOOL IsReady() const { return !m_bResetPending.load(std::memory_order_acquire); }
    HRESULT IsBusy();
    // [ui] Polled by the main frame: runs the update here or through the worker. First the
    // automation that a render pass found without room is given it
    // (CMidiDoc::PrepareAutomationTargets).
    HRESULT RequestRebuild(BOOL* pbRanHere);
    HRESULT WaitForWorker();
    void RequestRebuildFlag();
    BOOL TakeRebuildFlag();

    // ---- Devices ----
    HRESULT SetDeviceWindow(HWND hWnd);
    HRESULT SelectAudioDevice();
    HRESULT OpenAudioDevice(LONG* plLatencyMs);
    HRESULT CloseAudioDevice();
    HRESULT ApplyFormatWithoutDevice();
    // [ui] The export's block as the graph's buffer (and the plug-ins' length), the device's
    // kept for its return; OfflineBlockFrames gives the export's block for a device's buffer.
    HRESULT ApplyOfflineBlock();
    static LONG OfflineBlockFrames(LONG lDeviceFrames) { return std::max(lDeviceFrames, kOfflineBlockFrames); }
    HRESULT ReportDeviceFailure(IAudioDevice* pDevice, BOOL bNoAccessText, BOOL bOfferOptions);
    HRESULT RunWdmProfiling(BOOL bDeleteFirst);
    HRESULT WarnDocumentRate();
    BOOL IsDeviceOpen() const { return m_bDeviceOpen.load(std::memory_order_acquire); }
    // [ui] Whether the worker thread runs.
    BOOL HasWorker() const { return m_hWorker != nullptr; }

    // ---- The render pass ----
    HRESULT Render(BYTE* pOutput, BYTE* pCapture, LONG lBytes, LONG lFrames, LONG* plFramesWritten) override;
    HRESULT RenderWindow(BYTE* pOutput, BYTE* pCapture, LONG lFrames, LONG lCapacity, LONG* plFramesWritten);
    // [audio] never blocks. The pass of a stopped transport whose quiet gate leaves the graph
    // out and that nothing asked to do more since (no live message queued, no preview, no
    // arpeggiator holding notes: each is a moment of sound activity): silence, the clocks and
    // the render tick moved on, without a visit to any track, bus or chain.
    HRESULT RenderIdle(BYTE* pOutput, LONG lFrames, LONG lCapacity, LONG* plFramesWritten);
    // [audio] never blocks. The render tick of a window ending at sample llEnd: two ticks past
    // the sample's, short of the largest.
    LONG WindowEndTick(LONGLONG llEnd);
    void ThrottleRender();
    // [audio] may block (at most dwMs). The throttle's wait: on the render throttle's event
    // with dwMs as its time-out, so that a thread about to wait for the pass's locks ends it
    // (RenderThrottleWake.h). FALSE, without waiting, once such a wake came in this buffer.
    BOOL ThrottleWait(DWORD dwMs);
    // The count-in's end as a sample position; its failure separately.
    HRESULT GetCountInEndSample(LONGLONG* pllSample);
    // [ui] The tempo to apply at the next render pass while playing. The latest value is kept
    // until a pass applies it: a pass that cannot change the live map now (its writer is busy,
    // or its room is used up and the worker is growing it) hands the value back, unless a newer
    // one came meanwhile, and tries again at the next buffer.
    HRESULT SetPendingTempoChange(LONG lTempo) override;
    HRESULT PostTempoChange(LONG* plTempo);
    // [audio] The tempo handed over, taken (0: none).
    LONG TakePendingTempoChange()
    {
        LONG lTempo = 0;
        return PostTempoChange(&lTempo) == S_OK ? lTempo : 0;
    }
    // [audio] never blocks. A live change was made: while playing, the pass relocates, and the
    // worker hands the change on (RunTempoChores).
    HRESULT ApplyTempoChange();
    // [audio] never blocks. Takes the data renderer's count of failed container operations
    // (hr: the pass's first failure) into the play's count while playing; dropped otherwise.
    void NoteContainerFailures(HRESULT hr);
    // [ui] may block. The failures of the play that ends, reported once as an engine error.
    void ReportPlayFailures();
    // [engine] may block. What a live tempo change leaves for outside the render path: the
    // disk reader plans again (OnTempoChange), the main window and the views are told, the
    // live map grows when a change found no room.
    void RunTempoChores();
    // [any] Buffers answered with silence since the last one rendered.
    LONG GetSilentBufferCount() const { return m_lSilentBuffers.load(std::memory_order_acquire); }
    // [any] never blocks. Container operations (a track's or a bus's window or notification)
    // that failed while the transport played, since the play began: each failure stayed with
    // its container, the others and the sources played on. The stop reports them once, as an
    // engine error, and starts the count afresh.
    LONG GetPlayFailureCount() const { return m_lPlayFailures.load(std::memory_order_acquire); }
    // [any] never blocks. A buffer's graph delivered nothing in 99 windows: every buffer is
    // silent until the next topology change or Play (UpdateEngine).
    BOOL IsHalted() const { return m_bHalted.load(std::memory_order_acquire); }

    // ---- IAudioTransport: the transport ----
    BOOL IsPlaying() override { return m_bPlaying.load(std::memory_order_acquire); }
    BOOL IsSongPlay() override { return m_bSongPlay.load(std::memory_order_acquire); }
    BOOL IsOffline() override { return m_bOffline.load(std::memory_order_acquire); }
    CMidiSource* GetMidiSource() override { return m_pMidi ? m_pMidi->GetMidiSource() : nullptr; }
    LONG GetPendingLoopState() override { return m_lPendingLoopState.load(std::memory_order_acquire); }
    HRESULT SetLoop(LONG lStart, LONG lEnd, BOOL bOn, BOOL bNotify) override;
    HRESULT Play() override;
    HRESULT Stop() override { return StopImpl(TRUE); }
    BOOL IsLoopOn(BOOL bPending) override;
    HRESULT Locate(LONG lTick) override;
    LONG GetPlayPosition(BOOL bPrecise) override;
    HRESULT SetLoopOn(BOOL bOn, BOOL bNotify) override;
    LONGLONG GetRenderedSamples() override;
    // [any] The message goes to the MIDI source's virtual ReWire port as the host's input.
    LONG DispatchReWireMidi(DWORD dwMessage, LONG lTime) override
    {
        return m_pMidi ? m_pMidi->DispatchReWireMessage(dwMessage, static_cast<DWORD>(lTime < 0 ? 0 : lTime)) : 0;
    }
    // The groove matrix's recorder, as its model installed it (borrowed), or null.
    IGroovePaneRecorder* GetGroovePaneRecorder() override { return GetInstalledGroovePaneRecorder(); }

    HRESULT SetDocument(CMidiDoc* pDocument) override;
    HRESULT GetDocument(CMidiDoc** ppDocument) override;
    LONG GetSampleRate() override;
    LONG GetPlayMode() override { return m_lModeBits.load(std::memory_order_acquire); }
    HRESULT SetPlayMode(LONG lBits) override;
    HRESULT SetSongPlay(BOOL bOn) override;
    HRESULT StopAndReset() override { return StopImpl(FALSE); }
    HRESULT LocateAndRestart(LONG lTick, BOOL bRestart) override;
    HRESULT StopRendering() override;
    HRESULT LocateImpl(LONG lTick) override;
    HRESULT FlushRendererOutput(BOOL bTakeHeldSample) override;
    BOOL IsCountInPending() override { return m_bCountInPending.load(std::memory_order_acquire); }
    BOOL IsOfflinePriming() override { return m_bOfflinePull.load(std::memory_order_acquire); }
    LONG GetCurrentTick() override { return m_lCurrentTick.load(std::memory_order_acquire); }
    LONG GetLoopStart(BOOL bPending) override;
    LONG GetLoopEnd(BOOL bPending) override;
    HRESULT GetLoopSamples(LONGLONG* pllStart, LONGLONG* pllEnd) override;
    HRESULT TickToSample(LONG lTick, LONGLONG* pllSample) override;
    HRESULT SampleToTick(LONGLONG llSample, LONG* plTick) override;
    // Inside a window of the render pass, on its thread, the edges asked for last are kept for
    // the window; elsewhere (or for other edges) two plain conversions.
    HRESULT WindowEdgesToTicks(LONGLONG llFirst, LONGLONG llCount, LONG* plFirst, LONG* plEnd) override;
    // [any] never blocks. The running number (from 1) of the render pass's window whose sources
    // the calling thread runs now, 0 outside one: what the render path keeps of a conversion
    // holds for that window alone (a tempo change or a jump comes between windows).
    ULONGLONG GetCurrentRenderWindow() const
    {
        return m_windowThread.load(std::memory_order_acquire) == std::this_thread::get_id() ? m_llWindow : 0;
    }
    BOOL IsDocumentRateCurrent() override;
    HRESULT KickDiskReader() override;
    BOOL IsLiveInputForInstrumentsOnly() override { return FALSE; }
    CTimer* GetTimer() override { return m_pTimer; }
    IPersistStreamInit* GetPersist() override { return AsPersistStreamInit(); }
    // The engine's graph (borrowed). Before bring-up, the programs and tests that run without
    // an engine get one made on the first request at the engine's rate (no clock); the bring-up
    // then adopts it.
    CDxFilterGraph* GetFilterGraph() const override;
    // The MIDI-effect host site handed to plug-ins: the one the start-up installed, else a
    // stand-in that only converts times.
    IUnknown* GetNivoHostSite() override;
    LONG GetPluginBufferFrames() override;
    CCritSecPtr* GetEngineLockA() override { return &m_lockA; }
    // The audio renderer's state reset after an unfreeze: its held output dropped.
    HRESULT RestartRenderer() override;
    HRESULT AddErrorText(LPCWSTR pszText) override;
    BOOL IsMidiInputEnabled() override;
    HRESULT EnableMidiInput(BOOL bOn) override;
    HRESULT EndAudioRecordingPass() override;
    IMidiInputSource* GetMidiInput() override { return m_pMidi ? m_pMidi->GetMidiInput() : nullptr; }
    HRESULT GetMidiSyncOutputPort(LONG* plPort) override
    {
        return m_pMidi ? m_pMidi->GetSyncOutputPort(plPort) : E_UNEXPECTED;
    }
    HRESULT RunMidiSync(BOOL bRun) override { return m_pMidi ? m_pMidi->RunSync(bRun) : E_UNEXPECTED; }
    // [ui] The host site (AddRef'd; null releases it). The bring-up sets the one the plug-in
    // hosting's creator makes (EngineServices); tests without an engine set their own.
    // Hands the groove-clip host the site's time converter.
    void SetNivoHostSite(IUnknown* pHostSite);

    // ---- The transport's further operations ----
    HRESULT StopImpl(BOOL bNotify);
    HRESULT TogglePlay() { return StartOrToggleMode(1); }
    HRESULT TogglePreview() { return StartOrToggleMode(4); }
    HRESULT Rewind() { return Locate(0); }
    HRESULT StartOrToggleMode(LONG lMode);
    HRESULT SetPosition(LONG lTick);
    HRESULT SetLoopStart(LONG lTick, BOOL bNotify);
    HRESULT SetLoopEnd(LONG lTick, BOOL bNotify);
    HRESULT SetPendingLoopStart(LONG lTick);
    HRESULT SetPendingLoopEnd(LONG lTick);
    HRESULT SetPendingLoop(LONG lStart, LONG lEnd, BOOL bOn);
    HRESULT CommitPendingLoop();
    HRESULT CancelPendingLoop();
    HRESULT ApplyLoop();
    BOOL JumpIntoLoop();
    HRESULT GetLoopSamplesChecked(LONGLONG* pllStart, LONGLONG* pllEnd);
    HRESULT SetCountInBeats(LONG lBeats);
    LONG GetCountInBeats() const { return m_lCountInBeats.load(std::memory_order_acquire); }
    HRESULT SetCountInEnabled(LONG lValue);
    BOOL IsCountInEnabled() const { return m_bCountInEnabled.load(std::memory_order_acquire); }
    BOOL CountInApplies();
    BOOL ShouldCountIn();
    HRESULT SetMetronomeMode(LONG lMode);
    LONG GetMetronomeMode() const { return m_lMetronomeMode.load(std::memory_order_acquire); }
    // [any] The time keeper's interpolated play position in samples.
    LONGLONG TimeKeeperQuery(BOOL bPrecise);
    HRESULT ResetMidiOutputs() override;
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

    // ---- Offline render ----
    HRESULT RenderOffline(IAudioExporter* pSink);
    HRESULT SetupOfflineResampler(IAudioExporter* pSink);
    HRESULT FreeOfflineResampler();
    HRESULT RenderOfflineLoop(IAudioExporter* pSink);
    HRESULT ClearOfflinePull();

    // ---- Errors (IAudErrorUI) ----
    HRESULT AddError(DWORD dwCode, LPCWSTR pszInsert1, LPCWSTR pszInsert2) override;
    HRESULT ShowError(DWORD dwCode) override;
    // The collected texts reach the user through the main window: the first text of a batch
    // posts kMsgEngineErrors with kErrorsCollected to it (from whichever thread adds it, never
    // the render path), and no text posts again until the main window has taken the batch
    // (ClearShownErrors or ClearErrorList). Texts that found no main window wait for the next
    // text or PostWaitingErrors. The list and its posted flag are guarded by m_errorLock.
    static constexpr UINT kMsgEngineErrors = 0x8001;   // WM_APP + 1
    static constexpr WPARAM kErrorsCollected = 1;
    // [any] may block. A copy of the texts.
    HRESULT GetErrorList(std::vector<CString>* pList);
    // [any] may block. Empties the list; the next text is a new batch.
    HRESULT ClearErrorList();
    // [ui] may block. Removes the first nShown texts, those the main window has just shown;
    // texts added meanwhile stay and are posted again.
    HRESULT ClearShownErrors(size_t nShown);
    // [ui] may block. Posts the texts collected while there was no main window to tell (the
    // bring-up, the first project's load); S_FALSE when none wait or they are posted already.
    HRESULT PostWaitingErrors();

    // ---- Accessors (borrowed, no reference added unless said) ----
    CAudioRenderer* GetAudioRenderer() const { return m_pAudioRenderer; }
    IDiskReaderDriver* GetDiskReaderDriver() const { return m_pDiskReader; }
    // With a reference added; null without a clock.
    IReferenceClock* GetReferenceClock();
    CDataRenderer* GetDataRenderer() const { return m_pDataRenderer; }
    IAudioDevice* GetAudioDevice() const { return m_pActiveDevice; }
    IAudioDevice* GetDevice(int nDriverModel) const;
    IMidiRecorder* GetMidiRecorder() const { return m_pMidiRecorder; }
    // The groove-clip manager and host (null until the grooves installed their creator).
    CGrooveClipManager* GetGrooveClipManager() const;
    IGrooveClipHost* GetGrooveClipHost() const;
    // The MIDI input router and sync generator (null when the MIDI library installed no creator).
    CMidiInputRouter* GetMidiInputRouter() const { return m_pMidi ? m_pMidi->GetMidiInputRouter() : nullptr; }
    CMidiSyncGen* GetMidiSyncGen() const { return m_pMidi ? m_pMidi->GetMidiSyncGen() : nullptr; }
    // The program's clipboard, bound to the attached document, and the payload of a pattern drag
    // (null before bring-up).
    CClipboard* GetClipboard() const { return m_pClipboard; }
    CPatternDragData* GetDragPayload() const { return m_pDragPayload; }
    // The program's missing-file handler (borrowed; null when the application installed none).
    IAudMissingFile* GetMissingFileHandler() const { return ::GetMissingFileHandler(); }
    CAudioRecorder* GetAudioRecorder() const { return m_pAudioRecorder; }
    const void* GetDitherGenerator() const { return m_pDitherGenerator; }
    CAudResampler* GetOfflineResampler() const { return IsOfflineMode() ? m_pOfflineResampler : nullptr; }
    HANDLE GetDiskEvent() const { return m_hDiskEvent; }
    CTimeKeeper* GetTimeKeeper() const { return m_pTimeKeeper; }
    LPCWSTR GetDefaultFolder() const { return m_szDefaultFolder; }
    LPCWSTR GetPictureCacheFolder() const { return m_szPictureCacheFolder; }
    float GetCpuLoad();
    BOOL IsRewirePanelMode() const { return m_bRewirePanel.load(std::memory_order_acquire); }
    LONGLONG GetTwoSampleSpan() const { return m_llTwoSampleSpan.load(std::memory_order_acquire); }
    CCritSecPtr& GetLockA() { return m_lockA; }
    CCritSecPtr& GetLockB() { return m_lockB; }
    BOOL IsOfflineMode() const { return m_bOffline.load(std::memory_order_acquire); }

    // ---- Rates and sizes ----
    LONG GetBufferFrames();
    HRESULT SetGrooveScratchFrames() override;
    LONG GetBitDepth() const { return m_wBitDepth.load(std::memory_order_acquire); }
    LONG GetSampleType() const { return m_wSampleType.load(std::memory_order_acquire); }
    LONG GetBufferMsec() const { return m_lBufferMsec.load(std::memory_order_acquire); }

    // ---- Settings and services for the disk layers ----
    LONG GetExtraDiskBuffers();
    LONG GetFlushWriteBeforeRead();
    LONG GetDiskBufKBytes();
    LONG GetDiskRecBufKBytes();
    LONG GetEnableReadCache();
    LONG GetEnableWriteCache();
    LONG GetFlushMultiple();
    LONG GetWavePicCacheMB();
    LONG GetWavePicCacheLevels();
    LONG GetWavePicCacheZoom();
    LONG GetDitherMode() const { return 2; }
    HRESULT OnDiskReaderIdle() { return S_OK; }
    HRESULT SetDiskWriteError(BOOL bOn);
    HRESULT SetDiskReadError(BOOL bOn);
    BOOL GetDiskWriteError() const { return m_bDiskWriteError.load(std::memory_order_acquire); }
    BOOL GetDiskReadError() const { return m_bDiskReadError.load(std::memory_order_acquire); }
    HRESULT RelaxDiskReaderTimer();

    // ---- Tests and the engine-free programs ----
    // [any] The attached document, or null.
    CMidiDoc* GetAttachedDocument() const { return m_pDocument.load(std::memory_order_acquire); }
    // [ui] The engine's rate as a reconfiguration sets it (E_INVALIDARG unless positive).
    HRESULT SetSampleRate(LONG lRate);
    // [ui] The play and song-play flags as Play and Stop leave them, for programs and tests that
    // render through the data renderer without an engine.
    void SetPlayState(BOOL bPlaying, BOOL bSongPlay);
    void SetCurrentTick(LONG lTick) { m_lCurrentTick.store(lTick, std::memory_order_release); }
    // [any] The number of KickDiskReader calls.
    LONG GetDiskReaderKicks() const { return m_lKicks.load(std::memory_order_acquire); }
    // [any] The number of sleeps the load throttle made on the render thread.
    LONG GetThrottleSleeps() const { return m_lThrottleSleeps.load(std::memory_order_acquire); }
    // [any] The number of times the engine worker woke for work (an update or a tempo chore).
    LONG GetWorkerWakes() const { return m_lWorkerWakes.load(std::memory_order_acquire); }

private:
    friend class CTransportTestAccess;
    // Runs fnConvert(const CTempoMap&) on the map conversions go through: the live map (pinned
    // while it converts) while the arrangement plays, else the song map. E_UNEXPECTED without
    // a document.
    template <typename F>
    HRESULT ConvertThroughMap(F fnConvert);

    // The topology rebuild's calls before bring-up, on the graph made for the engine-free
    // programs and tests (no renderers, recorders or clock of the engine's): the graph stops;
    // a locate sets the tick and restarts it; a restart leaves a running graph running (the
    // rebuild's owners started what they added) and runs one with a clock, else pauses it; the
    // flush only drops the sample the main bus's renderer holds (S_FALSE unless asked).
    HRESULT StopGraphWithoutEngine();
    HRESULT LocateGraphWithoutEngine(LONG lTick);
    HRESULT RestartGraphWithoutEngine();
    HRESULT FlushGraphWithoutEngine(BOOL bTakeHeldSample);
    // [any] may block. Posts the collected texts to the main window; without one the batch
    // counts as not posted.
    void PostErrors();
    // [ui] Gives the groove-clip host the time converter of the installed host site (none
    // without one).
    void HandGrooveClipsTimeConverter();

    static DWORD WINAPI WorkerThreadProc(LPVOID pEngine);
    void CreateDevices();
    void DeleteDevice(IAudioDevice*& pDevice);
    IAudioDevice* DeviceForDriverType(LONG lDriverType) const;
    HRESULT ReconfigureLocked();
    // The locks of the render pass: lock A, the graph lock and lock B tried, in order.
    void LeaveRenderLocks(int nTaken);
    void Silence(BYTE* pOutput, LONG lBytes);
    // 64-bit conversions through the document's maps at the engine's rate.
    HRESULT TicksToSamples64(LONG lTick, LONGLONG* pllSample);
    HRESULT SamplesToTicks64(LONGLONG llSample, LONG* plTick);
    LONG EffectiveLoopEnd() const;
    HRESULT SendLoopToHost();
    HRESULT LoadVersion0(CPersistArchive* pArchive);
    HRESULT LoadVersion1(CPersistArchive* pArchive);
    HRESULT SaveVersion0(CPersistArchive* pArchive);
    HRESULT SaveVersion1(CPersistArchive* pArchive);
    CString DeviceFailureText(IAudioDevice* pDevice);
    void ShowHaltMessageOnce();
    // [ui][engine] Under lock A. Ends a halt: the document's next rebuild stops and restarts the
    // graph, and a later halt shows its message again.
    void ClearHalt(CMidiDoc* pDocument);

    // Services (owned).
    CTimer* m_pTimer = nullptr;
    CTimeKeeper* m_pTimeKeeper = nullptr;
    IAudioDevice* m_pActiveDevice = nullptr;   // one of the four below
    IAudioDevice* m_pWdmDevice = nullptr;
    IAudioDevice* m_pDSoundDevice = nullptr;
    IAudioDevice* m_pAsioDevice = nullptr;
    IAudioDevice* m_pRewireDevice = nullptr;
    CAudioRenderer* m_pAudioRenderer = nullptr;
    IDiskReaderDriver* m_pDiskReader = nullptr;
    CAudioReferenceClock* m_pClock = nullptr;  // one reference
    CDataRenderer* m_pDataRenderer = nullptr;
    mutable CDxFilterGraph* m_pGraph = nullptr;   // made before bring-up on the first request
    IUnknown* m_pHostSite = nullptr;      // one reference
    IUnknown* m_pMadeHostSite = nullptr;  // m_pHostSite when the bring-up made it through the creator
    IUnknown* m_pStandInSite = nullptr;   // one reference; made on the first request
    std::atomic<BOOL> m_bMidiInput{TRUE};           // the switch while there is no input source
    std::atomic<CMidiDoc*> m_pDocument{nullptr};   // borrowed
    // Held while the document is changed (after lock A's turn is asked for) and by the worker
    // while it calls into the attached document; the render pass never takes it, so the
    // worker's chores never silence a buffer.
    std::mutex m_documentTurn;
    IMidiRecorder* m_pMidiRecorder = nullptr;
    IEngineMidi* m_pMidi = nullptr;                 // the MIDI input router, source and sync generator
    CAudioRecorder* m_pAudioRecorder = nullptr;
    CClipboard* m_pClipboard = nullptr;           // owned; made at bring-up
    CPatternDragData* m_pDragPayload = nullptr;   // owned; made at bring-up
    const void* m_pDitherGenerator = nullptr;
    CAudResampler* m_pOfflineResampler = nullptr;
    IGrooveClipServices* m_pGrooveClips = nullptr;  // the manager and the host

    // State.
    std::atomic<BOOL> m_bHalted{FALSE};
    std::atomic<BOOL> m_bHaltShown{FALSE};   // the halt's message was shown (once per halt)
    std::atomic<BOOL> m_bInitialised{FALSE};
    std::atomic<BOOL> m_bPlaying{FALSE};
    std::atomic<BOOL> m_bRewirePanel{FALSE};
    std::atomic<BOOL> m_bLoopOn{FALSE};
    std::atomic<LONG> m_lLoopStart{0};
    std::atomic<LONG> m_lLoopEnd{kDefaultLoopEnd};
    std::atomic<BOOL> m_bPendingLoopOn{FALSE};
    std::atomic<LONG> m_lPendingLoopStart{0};
    std::atomic<LONG> m_lPendingLoopEnd{kDefaultLoopEnd};
    std::atomic<LONG> m_lRenderTick{0};
    std::atomic<LONG> m_lCurrentTick{0};
    std::atomic<LONG> m_lSavedStartTick{0};
    std::atomic<LONG> m_lSampleRate{44100};
    std::atomic<WORD> m_wBitDepth{16};
    std::atomic<WORD> m_wSampleType{0};
    std::atomic<LONG> m_lBufferMsec{100};
    std::atomic<LONG> m_lModeBits{0};
    std::atomic<BOOL> m_bSongPlay{FALSE};
    std::atomic<BOOL> m_bResetPending{TRUE};
    std::atomic<BOOL> m_bDeviceOpen{FALSE};
    CCritSecPtr m_lockA;
    CCritSecPtr m_lockB;
    std::atomic<LONG> m_lMetronomeMode{0};
    std::atomic<BOOL> m_bCountInEnabled{FALSE};
    std::atomic<LONG> m_lCountInBeats{0};   // 8-bit
    std::atomic<BOOL> m_bCountInPending{FALSE};
    std::atomic<LONG> m_lPendingLoopState{0};
    std::vector<CString> m_errorTexts;   // guarded by m_errorLock
    BOOL m_bErrorsPosted = FALSE;        // guarded by m_errorLock: the batch is posted, not yet taken
    CCritSecPtr m_errorLock;
    std::atomic<LONG> m_lSilentBuffers{0};
    std::atomic<LONG> m_lPlayFailures{0};        // [audio] adds, the stop takes
    std::atomic<HRESULT> m_hrPlayFailure{S_OK};  // the first failure of the play
    std::atomic<BOOL> m_bOffline{FALSE};
    std::atomic<BOOL> m_bOfflinePull{FALSE};
    std::atomic<LONG> m_lOfflineBitDepth{16};
    std::atomic<LONG> m_lOfflineSampleRate{44100};
    LONG m_lDeviceBufferFrames = 0;   // [ui] the graph's frames before an export took its block; 0: none taken
    std::atomic<BOOL> m_bPastLoopEnd{FALSE};
    std::atomic<BOOL> m_bRewireLoopPush{FALSE};
    int m_nLogChannel = -1;
    HWND m_hDeviceWindow = nullptr;
    HANDLE m_hWorker = nullptr;
    std::atomic<LONG> m_lStopFlag{0};
    HANDLE m_hWakeEvent = nullptr;
    HANDLE m_hDoneEvent = nullptr;
    HANDLE m_hDiskEvent = nullptr;
    std::atomic<LONG> m_lRebuildRequest{0};
    WCHAR m_szDefaultFolder[MAX_PATH] = {};
    WCHAR m_szPictureCacheFolder[MAX_PATH] = {};
    std::atomic<BOOL> m_bDiskWriteError{FALSE};
    std::atomic<BOOL> m_bDiskReadError{FALSE};
    std::atomic<LONG> m_lPendingTempo{0};
    std::atomic<LONG> m_lWorkerBusy{0};
    std::atomic<BOOL> m_bWorkerUpdateDue{FALSE};    // the render pass woke the worker for an update
    std::atomic<BOOL> m_bTempoChangeDue{FALSE};     // a live change for the disk reader and the window
    std::atomic<LONGLONG> m_llTwoSampleSpan{0};
    std::atomic<BOOL> m_bTempoRelocate{FALSE};
    // The chunk's nested object of a MIDI sync generator, kept as read while there is none.
    CPlaceholderChunk m_syncGenChunk;
    BOOL m_bHasSyncGenChunk = FALSE;
    std::atomic<LONG> m_lKicks{0};
    std::atomic<LONG> m_lThrottleSleeps{0};
    std::atomic<LONG> m_lWorkerWakes{0};
    HANDLE m_hThrottleEvent = nullptr;   // the program's render throttle event (borrowed)
    BOOL m_bThrottleWoken = FALSE;       // render thread only: the throttle was woken in this buffer
    // The render pass's window (GetCurrentRenderWindow): the thread that runs the window's
    // sources while it does (none outside), the window's number, and the window's edges in ticks
    // (WindowEdgesToTicks) which that thread alone keeps.
    std::atomic<std::thread::id> m_windowThread{};
    ULONGLONG m_llWindow = 0;
    struct WindowEdges
    {
        ULONGLONG llWindow = 0;
        LONGLONG llFirst = 0;
        LONGLONG llCount = 0;
        LONG lFirst = 0;
        LONG lEnd = 0;
    } m_windowEdges;
    struct RateCurrent
    {
        ULONGLONG llWindow = 0;
        BOOL bCurrent = FALSE;
    } m_rateCurrent;   // IsDocumentRateCurrent's answer in a window, the render thread's alone
};

// [ui] The one transport, created and installed on the first call (null when memory is
// exhausted).
CTransport* GetTransport();
// [any] never blocks. The transport when one was made, else null (never creates one).
CTransport* PeekTransport();
// [ui] Shuts the engine down when it was brought up, uninstalls and deletes the transport.
void DestroyTransport();
