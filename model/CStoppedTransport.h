#pragma once

#include "CPlaceholderChunk.h"
#include "IAudioTransport.h"

#include <atomic>

// CStoppedTransport: the transport while no engine is installed, and the base of transports
// that build only part of the interface: stopped, no loop, no count-in, tick 0, 44,100 Hz,
// conversions at 120 BPM, no document, timer, MIDI source or recorder. Actions that only an
// engine can carry out answer E_NOTIMPL; a device render leaves the buffer untouched. The
// transport chunk of a loaded project is kept and written back unchanged.
// Ownership: the stopped transport of GetAudioTransport is a process-wide object; derived
// transports belong to whoever made them. Threads: [any]; no state but the chunk ([ui]).
class CStoppedTransport : public IAudioTransport
{
public:
    CStoppedTransport() = default;
    ~CStoppedTransport() override = default;
    CStoppedTransport(const CStoppedTransport&) = delete;
    CStoppedTransport& operator=(const CStoppedTransport&) = delete;

    static constexpr LONG kSampleRate = 44100;

    HRESULT Render(BYTE* pOutput, BYTE* pCapture, LONG lBytes, LONG lFrames, LONG* plFramesWritten) override;
    HRESULT RequestReset() override { return S_FALSE; }
    BOOL IsPlaying() override { return FALSE; }
    BOOL IsSongPlay() override { return FALSE; }
    BOOL IsOffline() override { return FALSE; }
    CMidiSource* GetMidiSource() override { return nullptr; }
    LONG GetPendingLoopState() override { return 0; }
    HRESULT SetLoop(LONG, LONG, BOOL, BOOL) override { return E_NOTIMPL; }
    HRESULT Play() override { return E_NOTIMPL; }
    HRESULT Stop() override { return E_NOTIMPL; }
    BOOL IsLoopOn(BOOL) override { return FALSE; }
    HRESULT Locate(LONG) override { return E_NOTIMPL; }
    LONG GetPlayPosition(BOOL) override { return GetCurrentTick(); }
    HRESULT SetLoopOn(BOOL, BOOL) override { return E_NOTIMPL; }
    LONGLONG GetRenderedSamples() override { return -1; }
    LONG DispatchReWireMidi(DWORD, LONG) override { return 0; }
    IGroovePaneRecorder* GetGroovePaneRecorder() override { return nullptr; }

    HRESULT SetDocument(CMidiDoc*) override { return S_FALSE; }
    HRESULT GetDocument(CMidiDoc** ppDocument) override;
    LONG GetSampleRate() override { return kSampleRate; }
    LONG GetPlayMode() override { return 0; }
    HRESULT SetPlayMode(LONG) override { return E_NOTIMPL; }
    HRESULT SetSongPlay(BOOL) override { return E_NOTIMPL; }
    HRESULT StopAndReset() override { return E_NOTIMPL; }
    HRESULT LocateAndRestart(LONG, BOOL) override { return E_NOTIMPL; }
    HRESULT StopRendering() override { return E_NOTIMPL; }
    HRESULT LocateImpl(LONG) override { return E_NOTIMPL; }
    HRESULT RestartGraph() override { return E_UNEXPECTED; }
    HRESULT FlushRendererOutput(BOOL) override { return E_UNEXPECTED; }
    BOOL IsDocumentRateCurrent() override { return FALSE; }
    BOOL IsCountInPending() override { return FALSE; }
    BOOL IsOfflinePriming() override { return FALSE; }
    LONG GetCurrentTick() override { return 0; }
    LONG GetLoopStart(BOOL) override { return 0; }
    LONG GetLoopEnd(BOOL) override { return 0; }
    HRESULT GetLoopSamples(LONGLONG* pllStart, LONGLONG* pllEnd) override;
    HRESULT TickToSample(LONG lTick, LONGLONG* pllSample) override;
    HRESULT SampleToTick(LONGLONG llSample, LONG* plTick) override;
    HRESULT WindowEdgesToTicks(LONGLONG llFirst, LONGLONG llCount, LONG* plFirst, LONG* plEnd) override;
    HRESULT KickDiskReader() override { return S_FALSE; }
    BOOL IsLiveInputForInstrumentsOnly() override { return FALSE; }
    CTimer* GetTimer() override { return nullptr; }
    IPersistStreamInit* GetPersist() override { return m_chunk.AsPersistStreamInit(); }
    // No engine: no graph, host site, locks, renderer, error list or MIDI input.
    CDxFilterGraph* GetFilterGraph() const override { return nullptr; }
    IUnknown* GetNivoHostSite() override { return nullptr; }
    LONG GetPluginBufferFrames() override { return -1; }
    HRESULT SetGrooveScratchFrames() override { return E_UNEXPECTED; }
    CCritSecPtr* GetEngineLockA() override { return nullptr; }
    HRESULT RestartRenderer() override { return E_UNEXPECTED; }
    HRESULT AddErrorText(LPCWSTR) override { return E_NOTIMPL; }
    BOOL IsMidiInputEnabled() override { return FALSE; }
    HRESULT EnableMidiInput(BOOL) override { return S_FALSE; }
    HRESULT EndAudioRecordingPass() override { return S_FALSE; }
    IMidiInputSource* GetMidiInput() override { return nullptr; }
    HRESULT GetMidiSyncOutputPort(LONG*) override { return E_UNEXPECTED; }
    HRESULT RunMidiSync(BOOL) override { return E_UNEXPECTED; }
    HRESULT ResetMidiOutputs() override { return S_FALSE; }
    HRESULT SetPendingTempoChange(LONG lTempo) override
    {
        m_lPendingTempo.exchange(lTempo, std::memory_order_acq_rel);
        return S_OK;
    }
    // [any] never blocks. Takes the pending tempo change (0 when none) and clears it.
    LONG TakePendingTempoChange() { return m_lPendingTempo.exchange(0, std::memory_order_acq_rel); }

private:
    CPlaceholderChunk m_chunk{0x6018};
    std::atomic<LONG> m_lPendingTempo{0};
};
