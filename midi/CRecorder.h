#pragma once

#include "CCritSecPtr.h"
#include "CMidiRing.h"
#include "CMidiSink.h"
#include "CNivoEvent.h"
#include "EngineServices.h"

#include <atomic>
#include <map>
#include <thread>
#include <vector>

class CMidiDoc;
class CMvCommand;
class CPattern;
class CPatternInstance;
class CRecBuffer;
class CUndoMultiStep;
struct IAudioTransport;

// CRecorder: records incoming MIDI and parameter automation into patterns. A recording runs
// from StartRecording to StopRecording in one of three modes (1 pattern real time, 2 step,
// 3 arrangement) and holds the one open document command, into which every change it makes
// goes, so the whole take is undone in one step. Each record target collects its events in a
// take that is merged into the target pattern at loop passes and at the end.
// Ownership: the transport's (made at bring-up, deleted at shut-down); owns its buffers and,
// while recording, the open command.
// Threads: OnShortMsg [midi-in] and the pass notices [audio] only post what happened (the
// message with the transport tick at arrival; the pass) to the recorder's own thread, which
// pairs notes, steps, adds events and commits in arrival order; neither blocks nor allocates.
// Start, stop, abort, options and parameter edits [ui].
// Locks: the recorder lock guards the targets, the takes, the step position and the note table;
// every event insertion and commit runs under it. The recording flags are atomics read first
// without it.
class CRecorder : public IMidiRecorder, public CMidiSink
{
public:
    enum Mode
    {
        kNone = 0,
        kPattern = 1,
        kStep = 2,
        kArrangement = 3,
    };
    static constexpr LONG kAllContainers = -1;
    static constexpr int kThinTicks = 72;
    static constexpr LONG kNewPatternTicks = 3840;
    static constexpr size_t kQueueRecords = 4096;

    CRecorder();
    ~CRecorder() override;
    CRecorder(const CRecorder&) = delete;
    CRecorder& operator=(const CRecorder&) = delete;

    // [ui] Makes the engine's bring-up make a recorder, and the parameter sets' automation and
    // the pattern instances' rendering reach the recorder that lives.
    static void InstallRecorderCreator(BOOL bOn = TRUE);

    // IMidiRecorder
    // [ui] Stores the document, then aborts any recording.
    HRESULT SetDocument(CMidiDoc* pDocument) override;
    BOOL IsRecording() override { return m_lRecording.load(std::memory_order_acquire) != 0; }
    CMvCommand* TakeOpenCommand() override;
    CMvCommand* GetRecordingCommand() override { return IsRecording() ? m_pCommand : nullptr; }
    HRESULT StopRecording(BOOL bSubmit) override;
    // [audio] never blocks: the recorder has nothing to do as a window starts.
    HRESULT OnRenderWindowArrangement(LONG) override { return S_OK; }
    // [audio] never blocks, never allocates. Posts the window's end (mode 1) / the wrap (mode 3).
    HRESULT OnRenderWindowPattern(LONG lWindowEnd) override;
    HRESULT OnLoopWrap(LONG lLoopStart, LONG lLoopEnd) override;
    CMidiSink* GetInputListener() override { return this; }

    // CMidiSink
    // [midi-in] never blocks, never allocates. Posts the message while recording; always 0.
    int OnShortMsg(DWORD dwMessage, DWORD dwTime, int nPort) override;
    // [midi-in] never blocks. The tick a message arrived at: the transport's, or for a stamp of
    // the ReWire host's virtual port in panel mode, the stamp through the live tempo map.
    LONG ArrivalTick(DWORD dwTime, int nPort);
    int OnSysEx(DWORD, const BYTE*, int) override { return 0; }
    void OnNotify() override {}
    void OnInputEnableChanged() override {}

    // [ui] E_UNEXPECTED while a recording exists; E_FAIL when the command cannot be opened;
    // E_OUTOFMEMORY; a pattern creation's failure (the command is cancelled).
    HRESULT StartRecording(LONG lMode);
    // [ui] may block. Cancels the open command (its steps undone) and drops the targets.
    HRESULT AbortRecording();
    // [ui] E_UNEXPECTED while recording. 1: in mode 3 a track's automation goes into its own
    // automation pattern at song time; 0: into the take of the track's recorded pattern.
    HRESULT SetRecordOption(LONG lValue);
    void SetOverwrite(BOOL bOn) { m_lOverwrite.store(bOn ? 1 : 0); }
    BOOL GetOverwrite() const { return m_lOverwrite.load() != 0; }
    void SetConstantVelocity(BOOL bOn) { m_lConstantVelocity.store(bOn ? 1 : 0); }
    BOOL GetConstantVelocity() const { return m_lConstantVelocity.load() != 0; }
    // [any] The mode (0 when not recording).
    LONG GetMode() const { return m_lMode.load(std::memory_order_acquire); }
    // [ui] may block. While recording, whether the pattern is a target.
    BOOL IsPatternRecording(short nPatternId);
    // [audio] never blocks. Whether the recording replaces (overwrite on) what the pattern
    // holds, so its old events are not played; no while the recorder is busy.
    BOOL IsReplacing(short nPatternId);
    // [any] never blocks. Returns the changed flag and clears it.
    BOOL TakeChangedFlag() override { return m_lChanged.exchange(0) != 0; }
    // [ui] S_FALSE when not recording or in mode 3; E_UNEXPECTED for no such target.
    HRESULT SetTakeLength(short nPatternId, LONG lTicks);
    // [ui] E_POINTER; S_FALSE when not recording; E_UNEXPECTED for no such target.
    HRESULT FindRecordTarget(short nPatternId, CRecBuffer** ppBuffer);
    // [ui] E_POINTER; S_FALSE (null) when not recording or the container has none.
    HRESULT GetAutomationTarget(short nContainerId, CRecBuffer** ppBuffer);
    // [ui] may block (the recorder lock, briefly). The events recorded for the container's
    // automation since the take was last merged (song time, in time order), copied into
    // *pEvents, which is emptied first and keeps its capacity. S_OK; S_FALSE (none copied) when
    // not recording or the container has no automation target; E_POINTER; E_OUTOFMEMORY.
    HRESULT CopyAutomationTake(short nContainerId, std::vector<CNivoEvent>* pEvents);

    // Step recording. [ui]
    HRESULT SetStepSize(LONG lIndex);
    HRESULT SetStepModifier(LONG lValue);
    LONG GetStepSize() const { return m_lStepSize.load(); }
    LONG GetStepModifier() const { return m_lStepModifier.load(); }
    // [ui] may block. The step length at the time (also the pattern editor's default note
    // length).
    LONG GetStepLength(LONG lTime);
    // [ui] S_FALSE when not recording, E_UNEXPECTED outside mode 2; a rest (the Tab key).
    HRESULT AdvanceStep();
    LONG GetStepPosition();

    // [ui] The held notes of the pairing (the recorder's thread changes them).
    int GetHeldNoteCount();

    // Automation recording, called by the parameter sets of tracks, aux buses and the main bus
    // as the user (or a remote control) edits a parameter. [ui] may block: Begin and End (which
    // commits the parameter's span, after what was posted before it). [ui] [midi-in] never
    // blocks: a value is posted with the transport's tick.
    HRESULT BeginParamRecord(DWORD dwParam, short nContainerId);
    HRESULT EndParamRecord(DWORD dwParam, short nContainerId);
    HRESULT RecordParamValue(DWORD dwParam, short nContainerId, float fValue);
    LONG GetParamRecordTime(short nContainerId);
    // [any] Whether the track holding the instance records the parameter as automation.
    BOOL IsParamRecording(DWORD dwParam, LONG lInstanceId);
    BOOL IsAutomationRecording(DWORD dwParam, short nContainerId);

    // [ui] may block. Returns once everything posted before the call has been handled.
    void Flush();

private:
    struct Post
    {
        LONG lKind;         // kMessage, kWindow, kWrap
        DWORD dwMessage;
        LONG lTick;         // the transport tick at arrival; the window end; the loop start
        LONG lLoopEnd;
        int nPort;
        ULONGLONG ullSeq;
    };
    enum PostKind
    {
        kMessage = 0,
        kWindow = 1,
        kWrap = 2,
        kParam = 3,         // dwMessage: the handle; nPort: the container; lLoopEnd: the value's bits
    };
    struct NoteEntry
    {
        LONG lStart;
        BYTE bVelocity;
    };

    void ThreadMain();
    // Recorder thread: everything published, in arrival order.
    void Drain();
    bool PostRecord(CMidiRing<Post>& ring, const Post& post);
    // [midi-in] [ui] Into the ring of the threads other than the render thread.
    void PostFromInput(const Post& post);

    // Recorder lock held.
    void HandleMessage(DWORD dwMessage, LONG lTick, int nPort);
    void HandlePass(const Post& post);
    void HandleParam(const Post& post);
    LONG MessageTime(LONG lTick);
    // The time of a parameter value of the container at the transport's tick.
    LONG ParamTime(short nContainerId, LONG lTick);
    LONG MapToPatternTime(LONG lTick, CRecBuffer* pBuffer);
    void ResetNoteTable();
    HRESULT FlushHeldNotes(LONG lTime);
    HRESULT AddEvent(const CNivoEvent& event, short nContainerId);
    HRESULT AddToTarget(size_t nTarget, CRecBuffer* pBuffer, const CNivoEvent& event, short nContainerId);
    HRESULT Commit(LONG lContainerFilter);
    HRESULT MergeTake(CRecBuffer* pBuffer, CPattern* pPattern, CUndoMultiStep* pMulti);
    HRESULT AdvanceStepLocked();
    void ClearTargets();
    void ResetState();
    LONG LaneKindOf(DWORD dwParam, short nContainerId);
    CRecBuffer* AutomationTargetOf(short nContainerId);
    IAudioTransport* Transport() const;
    // [ui] Pattern creation for mode 1/2 and 3.
    HRESULT StartPatternTargets(LONG lMode);
    HRESULT StartArrangementTargets();

    std::atomic<LONG> m_lRecording{0};
    std::atomic<LONG> m_lMode{0};
    std::atomic<LONG> m_lOverwrite{0};
    std::atomic<LONG> m_lConstantVelocity{0};
    std::atomic<LONG> m_lStepSize{4};
    std::atomic<LONG> m_lStepModifier{0};
    std::atomic<LONG> m_lChanged{0};
    LONG m_lTrackAutomationInContainer = 0;     // [ui]

    // Guarded by m_lock.
    NoteEntry m_notes[128 * 16];
    int m_nHeld = 0;
    LONG m_lStepPosition = 0;
    LONG m_lRecordStart = 0;
    CMidiDoc* m_pDocument = nullptr;             // borrowed
    CMvCommand* m_pCommand = nullptr;            // owned while recording
    std::vector<short> m_targetPatternIds;
    std::vector<LONG> m_targetInstanceIds;       // -1: none (yet)
    std::vector<short> m_targetTrackIds;
    std::map<short, CRecBuffer*> m_targets;
    std::map<short, CRecBuffer*> m_automationTargets;
    // The tracks that share an automation pattern with a target's track (a layer's master,
    // the master's layers): the same buffer, borrowed from m_automationTargets.
    std::map<short, CRecBuffer*> m_automationAliases;
    CCritSecPtr m_lock;

    // The hand-over to the recorder's thread: one ring per producing thread, merged by the
    // sequence number each post takes.
    CMidiRing<Post> m_midiPosts;                 // [midi-in] producer
    CMidiRing<Post> m_renderPosts;               // [audio] producer
    std::atomic_flag m_midiProducer = ATOMIC_FLAG_INIT;
    std::atomic<ULONGLONG> m_ullNextSeq{0};
    std::atomic<ULONGLONG> m_ullHandled{0};
    std::atomic<LONG> m_lDropped{0};
    std::atomic<unsigned> m_uWake{0};
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};
