#pragma once

#include "Com.h"
#include "Win32.h"

class CCritSecPtr;
class CDxFilterGraph;
struct IGroovePaneRecorder;
class CMidiDoc;
class CMidiSource;
struct IMidiInputSource;
class CTimer;

// IAudioTransport: the engine's transport as the model, the tracks and the devices see it:
// the one route by which the transport's state and time reach the layers below the engine.
// The engine's CTransport implements it and installs itself (SetAudioTransport); until an
// engine is installed, a stopped transport answers (CStoppedTransport).
// Threads: the queries are [any] and never block (they read atomics); the actions run on [ui]
// and may block, as each says.
struct IAudioTransport
{
    // [device] never blocks. One device buffer: frames rendered into the output (silence when
    // anything is busy), the capture converted; the frames written go to plFramesWritten.
    virtual HRESULT Render(BYTE* pOutput, BYTE* pCapture, LONG lBytes, LONG lFrames, LONG* plFramesWritten) = 0;
    // [any] never blocks. The next engine update reopens the device and reconfigures.
    virtual HRESULT RequestReset() = 0;
    // [any] never blocks. The transport runs.
    virtual BOOL IsPlaying() = 0;
    // [any] never blocks. The arrangement plays (song play, not only a pattern or preview).
    virtual BOOL IsSongPlay() = 0;
    // [any] never blocks. A range is rendered offline (export, freeze).
    virtual BOOL IsOffline() = 0;
    // [any] never blocks. The MIDI source (borrowed), or null.
    virtual CMidiSource* GetMidiSource() = 0;
    // [any] never blocks. 0 none, 1 an edit of the loop is pending, 2 committed for ReWire.
    virtual LONG GetPendingLoopState() = 0;
    // [ui] may block. Sets the loop in ticks; S_FALSE while recording.
    virtual HRESULT SetLoop(LONG lStart, LONG lEnd, BOOL bOn, BOOL bNotify) = 0;
    // [ui] may block.
    virtual HRESULT Play() = 0;
    // [ui] may block. Stops, the document notified.
    virtual HRESULT Stop() = 0;
    // [any] never blocks. Whether the loop applies (with bPending: as a pending edit sets it).
    virtual BOOL IsLoopOn(BOOL bPending) = 0;
    // [ui] may block. Moves the position to the tick.
    virtual HRESULT Locate(LONG lTick) = 0;
    // [any] never blocks. The play position in ticks for display (interpolated when precise).
    virtual LONG GetPlayPosition(BOOL bPrecise) = 0;
    // [ui] may block.
    virtual HRESULT SetLoopOn(BOOL bOn, BOOL bNotify) = 0;
    // [any] never blocks. The samples rendered so far; -1 without renderer.
    virtual LONGLONG GetRenderedSamples() = 0;
    // [any] never blocks. A short MIDI message from the ReWire host; 0 without such a port.
    virtual LONG DispatchReWireMidi(DWORD dwMessage, LONG lTime) = 0;
    // [any] never blocks. The groove matrix's recorder (borrowed), or null.
    virtual IGroovePaneRecorder* GetGroovePaneRecorder() = 0;

    // [ui] may block. Attaches the document (null detaches).
    virtual HRESULT SetDocument(CMidiDoc* pDocument) = 0;
    // [any] never blocks. E_POINTER for a null out; E_FAIL when none is attached.
    virtual HRESULT GetDocument(CMidiDoc** ppDocument) = 0;
    // [any] never blocks. The engine's sample rate in Hz.
    virtual LONG GetSampleRate() = 0;
    // [any] never blocks. The play-mode bits: 1 pattern, 2 input pulse, 4 preview.
    virtual LONG GetPlayMode() = 0;
    // [ui] may block.
    virtual HRESULT SetPlayMode(LONG lBits) = 0;
    // [ui] may block. The song-play flag.
    virtual HRESULT SetSongPlay(BOOL bOn) = 0;
    // [ui] may block. Stops without notifying the document.
    virtual HRESULT StopAndReset() = 0;
    // [ui] may block. Locates to the tick (-1: the current tick) and restarts rendering there.
    virtual HRESULT LocateAndRestart(LONG lTick, BOOL bRestart) = 0;
    // [ui] [engine] may block (the transport's locks and the renderer's). The topology rebuild's
    // share of the transport: stops rendering (the data renderer, the audio recorder and the
    // graph stop) and locates the renderers again at the tick (-1: the current tick).
    virtual HRESULT StopRendering() = 0;
    virtual HRESULT LocateImpl(LONG lTick) = 0;
    // [ui] [engine] may block. Restarts the engine's filter graph; E_UNEXPECTED without one.
    virtual HRESULT RestartGraph() = 0;
    // [engine] The audio renderer flushes the main bus's output; with the flag the sample held
    // by the main bus's buffer renderer is dropped too. E_UNEXPECTED without a renderer.
    virtual HRESULT FlushRendererOutput(BOOL bTakeHeldSample) = 0;
    // [any] never blocks. An offline render runs, or the document's rate is the engine's.
    virtual BOOL IsDocumentRateCurrent() = 0;
    // [any] never blocks. A count-in runs.
    virtual BOOL IsCountInPending() = 0;
    // [any] never blocks. The silent priming render that an offline render performs first runs.
    virtual BOOL IsOfflinePriming() = 0;
    // [any] never blocks. The tick at which the transport stands.
    virtual LONG GetCurrentTick() = 0;
    // [any] never blocks. The loop's start and end in ticks (the pending edit's when asked for).
    virtual LONG GetLoopStart(BOOL bPending) = 0;
    virtual LONG GetLoopEnd(BOOL bPending) = 0;
    // [any] never blocks. The loop's start and end in samples (each out optional).
    virtual HRESULT GetLoopSamples(LONGLONG* pllStart, LONGLONG* pllEnd) = 0;
    // [any] never blocks. Conversions through the document's tempo maps at the engine's rate.
    virtual HRESULT TickToSample(LONG lTick, LONGLONG* pllSample) = 0;
    virtual HRESULT SampleToTick(LONGLONG llSample, LONG* plTick) = 0;
    // [any] never blocks. SampleToTick of a window's edges, llFirst and llFirst + llCount. Inside
    // a render pass's window every track asks for the same two: the pass converts them once.
    virtual HRESULT WindowEdgesToTicks(LONGLONG llFirst, LONGLONG llCount, LONG* plFirst, LONG* plEnd) = 0;
    // [ui] never blocks. While playing and recording the disk reader is serviced at once.
    virtual HRESULT KickDiskReader() = 0;
    // [any] never blocks. Live input is restricted to tracks with an instrument.
    virtual BOOL IsLiveInputForInstrumentsOnly() = 0;
    // [any] never blocks. The engine's multimedia timer (borrowed), or null.
    virtual CTimer* GetTimer() = 0;
    // [ui] The transport's chunk, class 0x6018 (borrowed).
    virtual IPersistStreamInit* GetPersist() = 0;
    // [any] never blocks. A tempo (BPM x 100) entered while the transport may play, kept by an
    // interlocked exchange as the one pending tempo change; the render thread takes it after
    // its next buffer and applies it to the document's live tempo map. S_OK.
    virtual HRESULT SetPendingTempoChange(LONG lTempo) = 0;

    // The engine's services that the document's graph topology, the tracks' instruments and the
    // effect chains call.
    // [any] never blocks. The engine's filter graph (borrowed), or null before the engine has one.
    virtual CDxFilterGraph* GetFilterGraph() const = 0;
    // [any] never blocks. The MIDI-effect host site handed to plug-ins (borrowed), or null.
    virtual IUnknown* GetNivoHostSite() = 0;
    // [any] never blocks. The frames per buffer given to plug-ins: the graph's, or -1 without a
    // graph or in ReWire panel mode.
    virtual LONG GetPluginBufferFrames() = 0;
    // [engine] The groove-clip host's scratch buffer sized to twice the graph's frames per
    // buffer (the topology rebuild after a stop of the graph). E_UNEXPECTED without a graph or
    // a host.
    virtual HRESULT SetGrooveScratchFrames() = 0;
    // [any] never blocks. The engine's lock A (borrowed), or null without an engine. The order of
    // the engine's locks: lock A, the document's graph lock, lock B, the renderer's lock.
    virtual CCritSecPtr* GetEngineLockA() = 0;
    // [ui][engine] may block. The audio renderer's state reset after an unfreeze.
    virtual HRESULT RestartRenderer() = 0;
    // [ui] may block. One text appended to the engine's error list (shown later).
    virtual HRESULT AddErrorText(LPCWSTR pszText) = 0;
    // [ui] MIDI input from the ports, switched on and off program-wide.
    virtual BOOL IsMidiInputEnabled() = 0;
    virtual HRESULT EnableMidiInput(BOOL bOn) = 0;
    // [ui] The audio recorder's pass ends (the project's path changed): the next locate opens
    // a new one in the new folder. S_FALSE without a recorder.
    virtual HRESULT EndAudioRecordingPass() = 0;
    // [any] never blocks. The MIDI input source as the document listens to it (borrowed), or null
    // without one.
    virtual IMidiInputSource* GetMidiInput() = 0;
    // [ui] The MIDI clock output: its output device (0xFFFF when none is chosen), and starting
    // (TRUE) or halting it. E_UNEXPECTED without a sync generator.
    virtual HRESULT GetMidiSyncOutputPort(LONG* plPort) = 0;
    virtual HRESULT RunMidiSync(BOOL bRun) = 0;
    // [ui] may block. Resets the clock output and reopens the MIDI input ports (S_FALSE without
    // MIDI).
    virtual HRESULT ResetMidiOutputs() = 0;

protected:
    virtual ~IAudioTransport() = default;
};

// [any] never blocks. The installed transport, else the stopped one; never null.
IAudioTransport* GetAudioTransport();
// [ui] never blocks. Installs the engine's transport; null goes back to the stopped one. The
// caller keeps the transport alive while it is installed.
void SetAudioTransport(IAudioTransport* pTransport);
