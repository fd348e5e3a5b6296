#pragma once

#include "CArpeggiatorWrap.h"
#include "CAudioTimelinePlayer.h"
#include "CControlParamSet.h"
#include "COutputVect.h"
#include "CInstanceChange.h"
#include "CNoteInfo.h"
#include "CJovPersistObject.h"
#include "CPlaceholderChunk.h"
#include "PersistClassIds.h"
#include "CString.h"
#include "CSynthVect.h"
#include "CUndoObjectRelease.h"
#include "ITimelineOwner.h"

#include <atomic>
#include <map>
#include <set>
#include <vector>

class CCommand;
class CMidiDoc;
class CMidiMeter;
class CNivoDataQueue;
class CNivoEvent;
class CPattern;
struct IAudioTapHost;
struct IBaseFilter;
struct INivoChain;
class CNivoDataQueue;
struct NivoData;
struct IPin;
class CPatternInstance;
class CPatternInstanceBase;
class CPatternInstanceGroove;
class CGroovePaneList;
struct GrooveClipWindow;
class CTimeline;
class CUndoGroovePaneEditMultiStep;
class CUndoMultiStep;
class CUndoTrackEditMultiStep;
struct IOutputBranch;
struct ISynthWrap;
class CTrackRenderer;
class CVUMeterServer;
struct IVUMeter;
struct TrackRenderContext;

// Parameter sources of a track's parameter set.
DEFINE_GUID(GUID_TrackOutputsSource, 0xCE8CDEFA, 0x5F28, 0x443A, 0x9E, 0xA3, 0x7D, 0x8F, 0x8C, 0x83, 0xA2, 0x38);
DEFINE_GUID(GUID_ArpeggiatorSource, 0xB70586FC, 0x7DA5, 0x4F82, 0x84, 0xED, 0xE1, 0x9D, 0x4D, 0xDC, 0x6F, 0x22);
DEFINE_GUID(GUID_DocumentSource, 0x8F2F46A2, 0xA9D4, 0x41C8, 0x93, 0x5A, 0xDA, 0x17, 0x28, 0x54, 0x63, 0x43);

// Handles per output branch in the output block, and the group indexes of the track's switches.
#define TRACK_OUTPUT_HANDLES 64
#define TRACK_GAINPAN_PARAMS 8
#define TRACK_PARAM_ENABLE_AUX 40
#define TRACK_PARAM_SOLO 44
#define TRACK_PARAM_MUTE 5
#define TRACK_PARAM_MUTEFORSOLO 7
#define TRACK_STORED_VALUES 45

// CTrack: one track of the project: an instrument (one synth wrapper or none), one output branch
// per instrument output, an automation pattern, live-input settings and the automatable
// parameters of its channel strips (its CControlParamSet base). A track whose master-track ID is
// set is a layer: it has no instrument, outputs or parameters of its own and plays through the
// instrument of the root of its master chain; every parameter operation goes to its master.
// The instrument wrapper and the output branches are the engine's objects, made by class id and
// reached through ISynthWrap and IOutputBranch.
// Ownership: owned by the document's track map; made only by the factories, freed by Delete.
// Threads: [ui] for creation, edits and deletion; the render operations run on [audio] inside
// the transport's render window, under the document's graph lock (tried by the transport).
// Locks: the vector lock guards the synth and output vectors; the master link and the layer set
// of a track in a document change only under the document's graph lock. What the render path
// asks of the instrument and the outputs (present, bypassed) it reads from atomics that the
// edits keep.
class CTrack : public CControlParamSet, public CJovPersistObject, public CAudioTimelinePlayer, public ITimelineOwner
{
public:
    // [ui] A track with a new instrument of the class (null: the null synth). E_POINTER for a null
    // out; E_OUTOFMEMORY; S_FALSE when a placeholder stands in for a class that may not be
    // instantiated. No document: S_OK without a track.
    static HRESULT CreateWithInstrument(CMidiDoc* pDocument, short nId, const CLSID* pClsid, LPCWSTR pszName,
                                        CTrack** ppOut);
    // [ui] A track around an existing wrapper (the track owns it from now on, also on failure).
    static HRESULT CreateWithSynth(CMidiDoc* pDocument, short nId, ISynthWrap* pSynth, CTrack** ppOut);
    // [ui] A layer of the master. E_INVALIDARG when the master is itself a layer.
    static HRESULT CreateLayerTrack(CMidiDoc* pDocument, short nId, CTrack* pMaster, CTrack** ppOut);
    // [ui] Detaches and deletes the track; the pointer is cleared (null allowed).
    static void Delete(CTrack** ppTrack);

    // [ui] Second-phase set-up (called by every factory).
    HRESULT Init();

    short GetId() const { return m_nId; }
    CMidiDoc* GetDocument() const { return m_pDocument; }
    // The track's renderer (owned; made by Init).
    CTrackRenderer* GetRenderer() const { return m_pRenderer; }

    // Layers.
    short GetMasterTrackId() const { return m_nMasterId; }
    BOOL IsLayer() const { return m_nMasterId != -1; }
    // [any] The master, the track itself without master, null when the lookup fails.
    CTrack* GetMasterTrack();
    // [any] never blocks. The end of the master chain; null when the chain does not end within
    // MIDIDOC_MAX_TRACKS links (a damaged chain) or a link is missing.
    CTrack* GetRootTrack();
    const std::set<short>& GetLayerSet() const { return m_layers; }
    // [ui] The master link and layer set as loading and its repair set them (under the
    // document's graph lock).
    void SetMasterTrackIdRaw(short nMasterId);
    void AddLayerId(short nLayerId);
    void RemoveLayerId(short nLayerId);

    int GetLayerIndex() const { return IsLayer() ? m_nLayerIndex : -1; }
    int GetMasterIndex() const { return IsLayer() ? -1 : m_nMasterIndex; }
    void SetLayerIndex(int n) { m_nLayerIndex = n; }
    void SetMasterIndex(int n) { m_nMasterIndex = n; }
    // The track number text: "%d" or "%d.%d" for a layer.
    CString GetNumberText();
    // The ReWire channel index the track view assigns (shown in ReWire panel mode).
    int GetRewireChannelIndex() const { return m_nRewireChannel; }
    void SetRewireChannelIndex(int nIndex) { m_nRewireChannel = nIndex; }

    const CString& GetDeviceChainFolder() const { return m_strDeviceChainFolder; }
    void SetDeviceChainFolder(LPCWSTR pszFolder);

    // Instrument and outputs (the root track's for a layer).
    // [ui] The instrument wrapper at the index, or null.
    ISynthWrap* GetSynth(int nIndex = 0);
    // [ui] The class id and instance id of the instrument at the index. E_POINTER for a null
    // class-id out, E_UNEXPECTED without that instrument.
    HRESULT GetSynthIds(int nIndex, CLSID* pClassId, GUID* pInstanceId);
    // [audio] never blocks. Nonzero when the root track has an instrument wrapper.
    BOOL HasRenderSynth();
    // Own synth vector: 0 or 1 (0 for a layer).
    int GetSynthCount() const { return static_cast<int>(m_synths.size()); }
    int GetOutputCount();
    IOutputBranch* GetOutputBranch(int nIndex);
    // [any] never blocks. The output at the index as GetOutputBranch finds it (null out of range),
    // or FALSE when another thread holds the output vector.
    BOOL TryGetOutputBranch(int nIndex, IOutputBranch** ppBranch);
    UINT GetSelectedOutput() const { return m_uSelectedOutput; }
    HRESULT SetSelectedOutput(UINT uOutput);
    BOOL HasNullSynth();
    // [any] never blocks. Nonzero when every output of the root is disabled (a flag the output
    // branches keep through OnOutputStateChanged).
    BOOL IsBypassed();
    BOOL IsFrozen();
    // [ui] An output branch of this track was switched on or off.
    void OnOutputStateChanged();
    // [any] never blocks. The root's first instrument as the render path reads it (published
    // under the vector lock), or null.
    ISynthWrap* GetRenderSynth();

    // Instrument and outputs in the engine's graph (CTrack_Instrument.cpp).
    // [ui] The plug-in filter, the input pad and the tap host of the root's instrument.
    IBaseFilter* GetSynthPlugIn(int nIndex);
    IPin* GetSynthInputPad();
    IAudioTapHost* GetSynthTapHost();
    // Own synth vector: the instrument at the index (0 or 1 of them; none for a layer).
    ISynthWrap* GetSynthAt(int nIndex);
    // Position of a branch in the output vector, -1 when absent.
    int IndexOfOutputBranch(IOutputBranch* pBranch);
    // [ui][engine] Releases the instrument output that feeds the branch. E_UNEXPECTED when the
    // branch is not an output of this track or its index is not below the instrument's outputs.
    HRESULT ReleaseSynthOutput(IOutputBranch* pBranch);
    // [ui] The master's layer-input and solo caches are recomputed.
    void RefreshMasterState();
    BOOL IsInstrumentInputConnected();
    BOOL IsAnyOutputDisabled();
    HRESULT SetAllOutputsDisabled(BOOL bDisabled);
    // Each instrument output of the root is an instrument with its own bypass flag and switch:
    // [ui] the flag of output n (FALSE out of range), and the switch: TRUE switches it off,
    // FALSE back on (S_FALSE when it is so already; E_INVALIDARG out of range).
    BOOL IsInstrumentBypassed(int nIndex);
    HRESULT BypassInstrument(int nIndex, BOOL bOff);
    // Aux sends of an output (0 or nothing for an index above the count).
    BOOL IsSendEnabled(int nOutput, int nSend);
    HRESULT SetSendEnabled(int nOutput, int nSend, BOOL bOn);
    HRESULT RefreshSends(int nSend);
    // 1 when an effect or the instrument has unsaved plug-in state.
    BOOL HasUnsavedPlugInState();
    // [ui] Replaces the instrument as one command (label 16426, hint 0x2030): E_INVALIDARG for a
    // null class id or name; 1 while a ReWire panel is open; E_FAIL when no command opens.
    HRESULT SetInstrument(REFCLSID clsid, LPCWSTR pszName);
    // [ui] The instrument replaced inside the command (or one opened here): branches added
    // (disabled) or removed to match the new instrument's outputs. 0, 1 (a layer or an open
    // ReWire panel), or the failure.
    HRESULT ApplyInstrument(ISynthWrap* pNew, CCommand* pCommand);
    // [ui] Whether the last ApplyInstrument recorded the step that owns the new wrapper (the
    // caller must not destroy it then, whatever the result).
    BOOL TookNewInstrument() const { return m_bNewInstrumentTaken; }
    // [ui] FALSE (message 360 shown) while the instrument is a ReWire device whose panel is open.
    BOOL CanReplaceInstrument();
    // [ui] The property window of the instrument: 1 when there is none at the index.
    HRESULT ShowInstrumentProperties(int nIndex);
    // [ui][engine] Graph wiring (see the Part's names).
    HRESULT ConnectInstrument();
    HRESULT DisconnectInstrument();
    HRESULT ConnectOutputs();
    HRESULT ConnectAudioSource();
    HRESULT ReleaseAudioSource();
    HRESULT InvalidateGraph();
    HRESULT OnOutputsChanged();
    HRESULT OnEngineRestart();
    HRESULT ReleaseEngineResources();
    // [ui] Attaches the instrument at the index of the synth vector (the vector calls these).
    HRESULT AttachInstrument(int nIndex);
    HRESULT DetachInstrument(ISynthWrap* pSynth);
    // [ui] A branch of the output vector entered or left: attached or detached, the output
    // parameters registered again and re-applied, the graph invalidated.
    HRESULT OnOutputVectorChanged(IOutputBranch* pEntered, IOutputBranch* pLeft);
    // [ui] Marks the instrument for reconnection and the document's topology dirty.
    void MarkForReconnection();
    BOOL IsGraphConnected() const { return m_bGraphConnected; }
    BOOL IsReconnectNeeded() const { return m_bReconnectNeeded; }
    CSynthVect& GetSynthVector() { return m_synths; }
    COutputVect& GetOutputVector() { return m_outputs; }
    CRITICAL_SECTION* GetVectorSection() { return &m_csVectors; }
    // [ui] The section of the document's graph lock (null outside a live document).
    CRITICAL_SECTION* GetDocumentGraphSection() const { return GetGraphSection(); }

    // Freeze (CTrack_Freeze.cpp).
    // [ui] Renders the track with its layers to audio: S_OK, E_ABORT (cancelled, no message) or
    // the failure (message 17031); the track stays live on failure.
    HRESULT Freeze();
    // [ui] Drops the frozen audio; the switch back happens at the next topology rebuild (at
    // once for a bypassed track). A failing step's code is returned.
    HRESULT Unfreeze();
    // [engine][ui] Per topology rebuild: completes a pending unfreeze, reconnects the track.
    HRESULT RebuildConnections();
    BOOL IsUnfreezePending();
    BOOL HasFrozenAudio();
    // The output branches holding frozen audio appended to the list; 1 for a layer.
    HRESULT CollectFrozenAudio(std::vector<IOutputBranch*>* pList);
    // Own output vector (empty for a layer).
    int GetOwnOutputCount() const { return static_cast<int>(m_outputs.size()); }
    // [audio] never blocks. An own output branch, read without the vector lock: the caller holds
    // the document's graph lock, under which the vector changes. Null out of range.
    IOutputBranch* GetOwnOutputUnderGraphLock(int nIndex) const
    {
        return (nIndex >= 0 && nIndex < static_cast<int>(m_outputs.size())) ? m_outputs[static_cast<size_t>(nIndex)] : nullptr;
    }

    // [ui] The track entered or left the document's track map.
    virtual HRESULT OnAddedToDocument();
    virtual HRESULT OnRemovedFromDocument();
    // [ui] may block. The envelope targets, with their room, of every parameter the track's
    // automation moves (its automation pattern's, its instances' and its cells', its layers'
    // too), and the plug-in parameters' room for them, so that its render windows never
    // allocate for them (CControlParamSet::PrepareEnvelopeTargets). A layer prepares its root.
    // S_OK or E_OUTOFMEMORY.
    HRESULT PrepareAutomationTargets();
    // [ui] The engine goes: every MIDI effect leaves the engine's host site, the instrument
    // leaves the graph (their state stays).
    void DetachFromEngine();

    // Live-input and recording settings; values outside their ranges are refused.
    BOOL IsSelected() const { return m_bSelected; }
    // [ui] The document's selection summary follows.
    void SetSelected(BOOL bSelected);
    // [ui] The selection as the user changes it: with both flags set every other track's
    // selection is cleared first; the document is marked modified and the views refreshed.
    void SetSelected(BOOL bSelected, BOOL bExclusive);
    // The input-monitoring flag of a track without instrument (the strip's button): only the
    // flag, kept in memory and not saved; nothing plays the input because of it.
    BOOL IsInputMonitoring() const { return m_bInputMonitoring; }
    // [ui] Sets the flag; with both flags set every other track's flag is cleared first. The
    // document is marked modified and the views refreshed, as for the routing override.
    void SetInputMonitoring(BOOL bOn, BOOL bExclusive);
    BOOL IsArmed() const { return m_bArmed; }
    // [ui] 1 when arming a frozen or bypassed track; exclusive arming first disarms every track.
    HRESULT SetArmed(BOOL bArmed, BOOL bExclusive);
    BOOL IsMidiInputActive();
    HRESULT SetMidiInputActive(BOOL bOn);
    // [ui] -1..15; E_INVALIDARG otherwise.
    HRESULT SetMidiChannel(short nChannel);
    short GetMidiChannel() const { return m_nMidiChannel; }
    // [ui] -127..127; E_INVALIDARG otherwise.
    HRESULT SetInputTranspose(short nSemitones);
    short GetInputTranspose() const { return m_nInputTranspose; }
    // [ui] 0 <= low <= high <= 127; E_INVALIDARG otherwise.
    HRESULT SetKeyFilter(short nLow, short nHigh);
    HRESULT SetVelocityFilter(short nLow, short nHigh);
    void GetKeyFilter(short* pnLow, short* pnHigh) const;
    void GetVelocityFilter(short* pnLow, short* pnHigh) const;
    LONG GetMidiInputPort() const { return m_lInputPort; }
    // [ui] -1 (any) or a port index 0..255; E_INVALIDARG otherwise.
    HRESULT SetMidiInputPort(LONG lPort);
    WORD GetMidiInputChannelMask() const { return m_wInputChannelMask; }
    void SetMidiInputChannelMask(WORD wMask) { m_wInputChannelMask = wMask; }
    LONG GetPlaySource() const { return m_lPlaySource; }
    // [ui] 0 timeline only, 1 groove pane only, 2 (or any other value) both. 0 when unchanged;
    // else the value is stored and the open document marked modified (S_OK).
    HRESULT SetPlaySource(LONG lSource);
    // [any] never blocks (the render path reads them).
    BOOL IsLayerMuted() const { return m_bLayerMuted.load(std::memory_order_relaxed); }
    BOOL IsMutedBySolo() const { return m_bMutedBySolo.load(std::memory_order_relaxed); }
    LONG GetAudioChannelCount() override;
    // The input a track without instrument records and plays from: 0 left, 1 right, 2 both
    // (the audio player's kind), -1 none (nothing is taken from the input).
    LONG GetAudioInput() const { return m_lAudioInput; }
    HRESULT SetAudioInput(LONG lInput);

    // The audio timeline player: the track's timeline and its layers' (the master acts for
    // them; a layer's own player calls answer at once).
    LONG GetPlayerKind() override { return m_lAudioInput; }
    HRESULT Render(IMediaSample* pSample, const WAVEFORMATEX* pFormat) override;
    LONG GetEventCount() override;
    LONG GetEventCountLocked() override;
    HRESULT ForEachEvent(IEventVisitor* pVisitor) override;
    HRESULT LockAndSeek(LONGLONG llSample) override;
    HRESULT TrySeek(LONGLONG llSample) override;
    HRESULT VisitReadSegments(LONGLONG llFirst, LONGLONG llEnd, LONGLONG llLength, PFN_READ_SEGMENT pfnCallback,
                              void* pContext) override;
    BOOL IsRenderCursorChanged() override;
    BOOL IsReadCursorChanged() override;
    void ClearRenderCursorChanged() override;
    void ClearReadCursorChanged() override;
    CPattern* GetPatternById(short nId) override;
    BOOL IsAudioRecordingTrack() override;
    BOOL IsSourceActive() override { return !IsFrozen(); }
    BOOL HoldsAudio() override;
    BOOL HasLiveInput() override { return HasLiveInputInLayers(); }
    // [audio] never blocks. The sample the track's source hands over while live input is on:
    // metered by the track's meter server (TrackMeterHooks).
    HRESULT MeterSample(IMediaSample* pSample) override;
    BOOL AreEventsMuted() override { return IsLayerMuted() || IsMutedBySolo(); }
    BOOL IsGroovePaneOnly() override { return m_lPlaySource == 1; }
    BOOL IsTimelineOnly() override { return m_lPlaySource == 0; }
    CTimeline* GetEventList() override { return m_pTimeline; }
    // [ui] under the document's graph lock (the renderer's cursors are the render pass's): every
    // instance drops its render cursor and cached state (the renderer's ResetRenderState(-1));
    // a pattern id other than -1 also marks the read cursor changed and joins the changed
    // patterns.
    void InvalidatePattern(short nPatternId) override;
    void Invalidate() override;
    const std::set<short>& GetChangedPatterns() const { return m_changedPatterns; }

    CPattern* GetAutomationPattern() const { return m_pAutomation; }
    // The one instance that plays the automation pattern (owned; made by Init): placed at 0,
    // unbounded.
    CPatternInstance* GetAutomationInstance() const { return m_pAutomationInstance; }
    // A MIDI-effect plug-in of the track asked for input pulses.
    BOOL GetInputPulseRequest() const { return m_bInputPulseRequest.load(std::memory_order_relaxed); }
    void SetInputPulseRequest(BOOL bOn) { m_bInputPulseRequest.store(bOn ? TRUE : FALSE, std::memory_order_relaxed); }
    // [ui] 1 when the track does not ask for input pulses: no request, or a request that no
    // plug-in of the MIDI-effect chain takes pulses for any more (the request is then cleared);
    // 0 while it asks (the request is kept).
    int PollInputPulseRequest();
    // [any] never blocks. Plug-ins of the MIDI-effect chain that take input pulses (its
    // step-sequencer plug-ins); 0 without a chain or when a plug-in of it was not created.
    int CountInputPulsePlugins() const;
    // The track's own MIDI-effect chain (borrowed), or null when the plug-in hosting is not there.
    INivoChain* GetNivoChain() const { return m_pNivoChain; }
    // [ui] The instrument at index 0 changed: the chain's step-sequencer plug-ins follow it.
    void OnInstrumentChanged();
    // [MIDI input or timer thread] may block (the queue lock). The MIDI-effect host's pulse:
    // the live-input queue through the chain and the root's arpeggiator into the live output
    // queue, which the instrument takes at once (CTrack_LiveInput.cpp). S_FALSE without a
    // chain; the first failure.
    HRESULT PulseLiveInput();
    CTimeline* GetTimeline() const { return m_pTimeline; }
    CGroovePaneList* GetGroovePane() const { return m_pGroovePane; }

    // Instance edits (CTrack_InstanceEdits.cpp). Each comes as a command form, which records
    // into the given command, or opens, submits (or cancels) its own when asked (E_FAIL when
    // another command is open), or changes without undo record; and a step form, which adds
    // to the caller's compound step. Every change of a list runs under its write lock, and the
    // command forms group their steps in a compound step that takes the same lock when it is
    // undone and redone. [ui] may block (spins on the list locks).
    HRESULT AddPatternInstance(const CPatternInstance& instance, BOOL bMakeCommand, CCommand* pCommand);
    HRESULT InsertPatternInstanceStep(const CPatternInstance& instance, CUndoTrackEditMultiStep* pMultiStep);
    // E_UNEXPECTED for an empty timeline or an ID no instance has; the document's active
    // instance is cleared first when it is this one.
    HRESULT RemovePatternInstance(LONG lId, BOOL bMakeCommand, CCommand* pCommand);
    HRESULT RemovePatternInstanceStep(LONG lId, CUndoTrackEditMultiStep* pMultiStep);
    // E_INVALIDARG for ID -1, no change or an invalid result; E_UNEXPECTED for an absent ID.
    HRESULT EditPatternInstance(LONG lId, const CInstanceChange& change, BOOL bMakeCommand, CCommand* pCommand);
    HRESULT EditPatternInstanceStep(LONG lId, const CInstanceChange& change, CUndoTrackEditMultiStep* pMultiStep);
    // Groove pane: adding (with the command's flag, or in the step form) replaces what the
    // instance's slot holds.
    HRESULT AddGrooveInstance(const CPatternInstanceGroove& instance, BOOL bMakeCommand, CCommand* pCommand);
    HRESULT AddGrooveInstanceFromDrag(const CPatternInstanceBase& instance, LONG lSlot, BOOL bMakeCommand,
                                      CCommand* pCommand);
    HRESULT InsertGrooveInstanceStep(const CPatternInstanceGroove& instance, CUndoGroovePaneEditMultiStep* pMultiStep);
    HRESULT RemoveGrooveInstance(LONG lId, BOOL bMakeCommand, CCommand* pCommand);
    HRESULT RemoveGrooveInstanceStep(LONG lId, CUndoGroovePaneEditMultiStep* pMultiStep);
    HRESULT EditGrooveInstance(LONG lId, const CInstanceChange& change, BOOL bMakeCommand, CCommand* pCommand);
    HRESULT EditGrooveInstanceStep(LONG lId, const CInstanceChange& change, BOOL bReplace,
                                   CUndoGroovePaneEditMultiStep* pMultiStep);
    // Groove instances through EditGrooveInstance, timeline instances through EditPatternInstance.
    HRESULT EditInstance(LONG lId, const CInstanceChange& change, BOOL bMakeCommand, CCommand* pCommand);
    // Automation instances moved or copied onto this track take a pattern of their own, shared
    // by the instances of one source pattern in the gesture (the table maps source to new
    // pattern IDs). E_UNEXPECTED for a null step or out, or an ID in neither list.
    HRESULT RetargetMovedAutomation(LONG lId, std::map<short, short>* pTable, CUndoTrackEditMultiStep* pMultiStep,
                                    LONG* plNewId);
    HRESULT RetargetCopiedAutomation(LONG lId, std::map<short, short>* pTable, CUndoTrackEditMultiStep* pMultiStep,
                                     LONG* plNewId);
    // Groove-clip looping: the instance gives way, at the same start, to an instance of a
    // converted copy of its pattern: an audio pattern's becomes a groove clip of the part the
    // instance plays, a groove clip's an audio pattern of a new wave file. The table maps
    // source to converted pattern IDs: a groove clip is converted once for all its instances,
    // an audio pattern once for the instances that play it whole from its start (any other
    // audio instance gets a conversion of its own). The active instance follows. All as steps
    // of the multi-step. E_UNEXPECTED for a null step, table or out, or an absent ID;
    // E_INVALIDARG for an instance of another pattern type.
    HRESULT ReplaceWithGrooveInstance(LONG lId, std::map<short, short>* pConverted, CUndoTrackEditMultiStep* pMultiStep,
                                      LONG* plNewId);
    HRESULT ReplaceWithAudioInstance(LONG lId, std::map<short, short>* pConverted, CUndoTrackEditMultiStep* pMultiStep,
                                     LONG* plNewId);
    // "Copy Track Data": the source's output and document parameters, or its automation pattern
    // (which takes the place of this track's automation events). With a command the steps are
    // recorded into it and bMakeCommand is not looked at.
    HRESULT CopyParamsFrom(CTrack* pSource, BOOL bMakeCommand, CCommand* pCommand = nullptr);
    HRESULT CopyAutomationFrom(CTrack* pSource, BOOL bMakeCommand, CCommand* pCommand = nullptr);
    // [ui] A layer that was given a new master takes its place there: its block of layer
    // parameters in the master's set, the master's layer caches refreshed. S_FALSE for a track
    // that is no layer; E_UNEXPECTED when the master cannot be found.
    HRESULT SyncWithMaster();

    // Instance queries (no undo). [ui] never block (the UI thread is the only writer).
    CPatternInstance* FindPatternInstance(LONG lId) const;
    CPatternInstanceGroove* FindGrooveInstance(LONG lId) const;
    CPatternInstanceBase* FindAnyInstance(LONG lId) const;
    // [any] never blocks. Whether the timeline or the groove pane holds an instance of the ID;
    // a list an editor holds is not looked at.
    BOOL HoldsInstance(LONG lId) const;
    // E_POINTER; E_UNEXPECTED when absent.
    HRESULT FindPatternInstanceIndex(LONG lId, int* pnIndex) const;
    HRESULT FindGrooveInstanceIndex(LONG lId, int* pnIndex) const;
    BOOL UsesPattern(short nPatternId) const;
    BOOL GroovePaneUsesPattern(short nPatternId) const;
    // The id of the timeline's first active instance (the one last selected, preferred where
    // instances overlap and drawn on top of the others), or -1 when there is none.
    LONG GetTimelineFirstActive() const;
    CPatternInstance* GetTimelineInstance(int nIndex) const;
    // E_POINTER, E_INVALIDARG out of range.
    HRESULT GetTimelineInstanceCopy(int nIndex, CPatternInstance* pOut) const;
    CPatternInstanceGroove* GetGrooveInstanceInSlot(LONG lSlot) const;
    // E_POINTER for a null out; 1 when the slot is empty.
    HRESULT GetGrooveInstanceInSlotChecked(LONG lSlot, CPatternInstanceGroove** ppOut) const;
    // E_POINTER, E_UNEXPECTED for a non-empty vector, 1 for an empty timeline; else appends
    // the selected timeline instances.
    HRESULT GetSelectedInstances(std::vector<CPatternInstance*>* pInstances) const;
    void SelectAllInstances(BOOL bSelected);
    void SelectInstance(LONG lId, BOOL bSelected);
    void SelectAllGrooveInstances(BOOL bSelected);
    // The new state; -1 when no instance has the ID.
    int ToggleInstanceSelected(LONG lId);
    int ToggleGrooveInstanceSelected(LONG lId);
    template <typename F>
    void ForEachTimelineInstance(F fn);
    template <typename F>
    void ForEachGrooveInstance(F fn);
    // Adds the patterns the track's instances play to pInUse.
    HRESULT CollectPatternUse(std::set<short>* pInUse) const;
    // Appends the pattern ID and instance ID of every timeline, then groove instance. E_POINTER;
    // 1 when both lists are empty.
    HRESULT ListInstances(std::vector<short>* pPatternIds, std::vector<LONG>* pInstanceIds) const;

    // [ui] The timeline's instances changed (the write lock is released): the track's
    // players start from the new list.
    void OnTimelineEventsChanged();

    // ITimelineOwner: instances added and removed, patterns asked for while loading. Added: the
    // renderer makes room for the instance's trigger state; both mark the audio player's
    // cursors changed (the next render and read seek first).
    HRESULT GetPatternForLoad(short nPatternId, CPattern** ppPattern) override;
    HRESULT OnInstanceAdded(DWORD dwInstanceId) override;
    HRESULT OnInstanceRemoved(DWORD dwInstanceId, LONG lTriggerKey) override;
    BOOL StreamHasGrooveClips() override { return FALSE; }

    // The 16-byte identity {track ID, 0, 0, 0} and its reverse.
    GUID GetIdentity() const;
    static short IdFromIdentity(REFGUID identity);

    // Rendering, called by the data renderer (a failure is returned, never thrown); the
    // track's renderer (CTrackRenderer, made by Init) does the work.
    virtual HRESULT SeekRenderCursors(LONG lTick);
    virtual HRESULT OnStart(LONG lTick, const TrackRenderContext& context);
    virtual HRESULT OnStop(LONG lTick);
    virtual HRESULT OnLoop(LONG lRestart, LONG lEnd);
    // [ui] The play state for the root's first instrument (a ReWire device takes it): 0 while
    // the arrangement plays, else the state. S_FALSE without a plug-in.
    virtual HRESULT SetSynthPlayState(LONG lState);
    // [audio] never blocks. The track's queued live MIDI input to its instrument
    // (ProcessLiveInput).
    virtual HRESULT ProcessInput(LONG lTime);
    virtual HRESULT RenderWindow(LONG lStart, LONG lEnd, const TrackRenderContext& context);
    virtual HRESULT NotifyChains(LONG lValue);
    // [ui][engine] Every output branch's effects, then (for a value above 0) an instrument that
    // takes the frames per buffer, get the value. NotifyChains is this.
    HRESULT NotifySynthChains(LONG lValue);

    // Parameters (a layer passes each to its master's set).
    HRESULT FormatValue(DWORD dwHandle, float fValue, CString* pText) override;
    HRESULT GetParamLabel(DWORD dwHandle, CString* pText) override;
    HRESULT FlushEnvelopes() override;
    HRESULT SetParamValue(DWORD dwHandle, float fValue) override;
    HRESULT ApplyNormalizedValue(DWORD dwHandle, double dValue) override;
    HRESULT BeginParamEdit(DWORD dwHandle, int nSource) override;
    HRESULT EndParamEdit(DWORD dwHandle, int nSource) override;
    CString GetName() override;
    CString GetSourceName(REFGUID source, REFGUID identity) override;
    HRESULT FindParamTarget(DWORD dwHandle, DWORD* pdwIndex, IUnknown** ppTarget) override;
    virtual BOOL IsOutputParam(DWORD dwHandle);
    virtual BOOL IsInstrumentParam(DWORD dwHandle);
    virtual BOOL HasLiveInputInLayers();
    virtual HRESULT ApplyParamValue(DWORD dwHandle, float fValue, int nChannel);
    // [ui] A hook run when the set is reset; the track has nothing to do (S_OK).
    virtual HRESULT OnParamsReset() { return S_OK; }
    // [ui] Enters the track into the engine's graph: a track whose instrument is not in the
    // graph yet has it made there and its outputs connected at the next rebuild (S_OK); S_FALSE
    // when it is there already; E_UNEXPECTED without the engine's graph. A layer passes it on to
    // its master.
    virtual HRESULT RegisterWithGraph();
    // [ui] The effect of an output's chain registered under (class id, instance GUID): its
    // plug-in filter (borrowed; null while not created), its name and its output. FALSE when
    // no chain holds it.
    BOOL FindEffect(REFGUID clsid, REFGUID instance, IUnknown** ppPlugIn, CString* pName, int* pnOutput);
    // [ui][midi] One message with time 0 into the live-input queue, which takes it to the
    // instrument at the next buffer: 1 (nothing sent) while the track cannot process events;
    // E_FAIL without a queue or when it is full.
    HRESULT SendMessage3(BYTE bStatus, BYTE bData1, BYTE bData2);
    HRESULT SendMessage2(BYTE bStatus, BYTE bData1);
    // [ui] An RPN (flag set) or NRPN: controllers 101/99 and 100/98 with the number's two
    // halves, then 6 and 38 with the value's, on status 0xB0 | channel through SendMessage3.
    // E_INVALIDARG for a channel above 15, or a number or value outside 0..16383; the first
    // failure of the four messages.
    HRESULT SendRpnNrpn(int nChannel, LONG lNumber, LONG lValue, BOOL bRpn);

    // The set this track's parameter operations act on: the master's for a layer (null when
    // the master is missing).
    CControlParamSet* GetParamView();
    HRESULT GetParamValueOf(DWORD dwHandle, float* pfValue);
    BOOL IsListedOutputParam(DWORD dwHandle);
    BOOL IsMuted(int nOutput);
    HRESULT SetMuted(int nOutput, BOOL bOn);
    BOOL IsSoloed(int nOutput);
    HRESULT SetSoloed(int nOutput, BOOL bOn);
    HRESULT UpdateMuteForSolo();
    BOOL AnyLayerSoloed();
    void InvalidateSoloCache() { m_bSoloCacheDirty = TRUE; }
    void InvalidateLayerInputCache() { m_bLayerInputDirty = TRUE; }
    HRESULT RegisterOutputParams();
    HRESULT RegisterArpeggiatorParams();
    HRESULT RegisterLayerParams();
    // [ui] This layer's block (Mute, Solo and a reserved entry) in the master's set.
    HRESULT RegisterLayerParamsIn(CTrack* pMaster);
    HRESULT ReapplyOutputParams();
    // The first handle of the output block; S_FALSE when the track has none.
    HRESULT GetOutputBlock(DWORD* pdwFirst);

    // The arpeggiator (CTrack_Arpeggiator.cpp). The holder; a layer uses its root's arpeggiator.
    CArpeggiatorWrap* GetArpeggiatorWrap() { return &m_arpeggiator; }
    // [ui] The song's swing amount (0 to 1) for the MIDI-effect chain's step-sequencer plug-ins
    // and the arpeggiator (a layer has none of its own). The chain's failure, else S_OK.
    HRESULT SetDocumentAmount(float fAmount);
    // [ui] The first handle of the arpeggiator's block; S_FALSE when the track has none.
    HRESULT GetArpeggiatorBlock(DWORD* pdwFirst);

    // Live MIDI input (CTrack_LiveInput.cpp). Lock order: the document's input lock, the
    // live-input lock (the held notes), the queue lock (the live-input queues); the render
    // thread only tries the queue lock.
    static constexpr size_t kHeldNoteCapacity = 512;
    // [midi] under the document's input lock. A message (status in bits 0..7) from an input port:
    // filtered, transposed, forced to the track's channel, held notes counted, queued.
    HRESULT OnMidiInput(DWORD dwMessage, DWORD dwTime, DWORD dwPort);
    // [midi] Whether the event is for this track (routing, then the key and velocity filters).
    BOOL AcceptsInputEvent(const CNivoEvent& event, BOOL bNoteOn);
    BOOL IsKeyInFilter(int nKey) const { return nKey >= m_nKeyLow && nKey <= m_nKeyHigh; }
    BOOL IsVelocityInFilter(int nVelocity, BOOL bNoteOn) const
    {
        return !bNoteOn || (nVelocity >= m_nVelocityLow && nVelocity <= m_nVelocityHigh);
    }
    // [ui] The input port (below the MIDI source's port count, or 0xFFFFFFFE, or 0xFFFFFFFF for
    // any) and channel (0..15, or 0xFFFF for any); other values are ignored. S_OK.
    HRESULT SetMidiInput(DWORD dwPort, DWORD dwChannel);
    // [any] E_POINTER for a null out; the channel as 0..15 or 0xFFFF.
    HRESULT GetMidiInput(DWORD* pdwPort, DWORD* pdwChannel) const;
    // [ui] A note-off for every held live note, straight into the queue; the table is emptied.
    HRESULT FlushHeldNotes();
    // [audio] never blocks. The chase at the transport's start: every held live note is sent
    // again as a note-on (with its played key and velocity) and counted, so that its note-off
    // is repeated as often. S_FALSE when the live-input lock is busy (nothing sent).
    HRESULT ResendHeldNotes();
    // [audio] never blocks. The controller reset of a stop, through the live-input queue as
    // every message the track emits: on each of the 16 channels modulation 0, sustain 0 and
    // the pitch wheel centred, for the instrument at the next buffer (or the next start, which
    // delivers it first). 1 (nothing sent) while the track cannot process events; E_FAIL
    // without a queue or when it is full. While the queue lock is busy the reset waits and is
    // queued by the next ProcessLiveInput, ahead of what the queue holds by then.
    HRESULT QueueControllerReset();
    // [ui] A copy of the held notes, by held-note key ((channel | key << 8) | port << 16).
    HRESULT GetHeldNotes(std::map<DWORD, CNoteInfo>* pNotes);
    // [ui] Bank select by method 0..3 (nothing for channel or bank -1 or another method).
    HRESULT SendBankSelect(int nChannel, LONG lBank, LONG lMethod);
    // [ui] Program change (nothing for -1 or while the track cannot process events).
    HRESULT SendProgramChange(int nChannel, LONG lProgram);
    // [ui] The instrument's next (direction >= 1) or previous (< 1) patch on the track's channel
    // (0 when it has none), moving through the instrument's banks: past the last (before the
    // first) patch and bank nothing is chosen. The bank select and program change are sent and
    // the instrument remembers both. S_FALSE for direction 0 or without an instrument.
    HRESULT StepPatch(int nDirection);
    // [ui][midi] Note-on (nothing for channel -1).
    HRESULT SendNoteOn(int nChannel, int nKey, int nVelocity);
    // [audio] never blocks. Empties the live-input queues into the instrument (S_FALSE when the
    // queue lock is busy, the input waiting a buffer, or without an instrument, the messages
    // dropped); the first failure.
    HRESULT ProcessLiveInput();
    // [any] never blocks. The root is neither frozen nor bypassed and no count-in is pending.
    BOOL CanProcessEvents();
    // The activity light of the track's live input (null when it could not be made).
    CMidiMeter* GetMidiMeter() const { return m_pMidiMeter; }
    // [ui] may block. A new client of the track's meter server for a meter view (AddRef'd,
    // caller releases): S_FALSE with a null out when the track has no server (a layer, or no engine).
    HRESULT CreateMeterClient(IVUMeter** ppOut);
    // The track's meter server (null for a layer, or when no engine made one); borrowed.
    CVUMeterServer* GetMeterServer() const { return m_pMeterServer; }

    // Persistence: the track chunk (class 0x6005, version 16); device-chain mode leaves out the
    // full-only parts.
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;
    // The end of a nested load or save: AfterLoad after a load, nothing after a save.
    HRESULT EndPersist(CPersistArchive* pArchive) override;
    // [ui] may block. Finishes a track its chunk has just been read into, before the document
    // takes it: the stored bypass state on every output, an excluded instrument replaced by the
    // null synth, the outputs told the load ended, a layer's parameters registered in its
    // master, a ReWire device set to idle drive. S_OK.
    HRESULT AfterLoad();
    void SetDeviceChainMode(BOOL bOn) { m_bDeviceChainMode = bOn; }
    LONG GetStoredOutputCount() const { return m_lStoredOutputCount; }

protected:
    CTrack(CMidiDoc* pDocument, short nId);
    ~CTrack() override;

private:
    size_t TimelineSize() const;
    size_t GroovePaneSize() const;
    CPatternInstanceGroove* GrooveInstanceAt(size_t i) const;
    // The instance edits' shared parts (CTrack_InstanceEdits.cpp).
    template <typename TMulti, typename FSteps>
    HRESULT RunInstanceCommand(const CString& strLabel, int nHint, BOOL bMakeCommand, CCommand* pCommand,
                               BOOL bGroovePane, FSteps fnSteps);
    HRESULT RemoveGrooveSlotSteps(LONG lSlot, LONG lKeepId, CUndoMultiStep* pMultiStep);
    HRESULT ReplaceWithConverted(LONG lId, BOOL bToGroove, std::map<short, short>* pConverted,
                                 CUndoTrackEditMultiStep* pMultiStep, LONG* plNewId);
    HRESULT RetargetAutomation(LONG lId, BOOL bMoved, std::map<short, short>* pTable,
                               CUndoTrackEditMultiStep* pMultiStep, LONG* plNewId);
    HRESULT CreateOutputs(int nCount);
    // [ui] may block. The track's meter server, made by the engine (TrackMeterHooks) with the graph's
    // format and clock: 1 when the track has one already; S_FALSE without one when no engine
    // installed the meters.
    HRESULT CreateMeterServer();
    // [ui] may block. The root's meter server active exactly while the root or one of its layers has live
    // input.
    void UpdateMeterActive();
    // [ui] may block. Drops the track's reference on its meter server (the destructor).
    void ReleaseMeterServer();
    // [ui] The renderer's room for the trigger states of every instance of the track.
    void ReserveRenderState();
    // [audio] The buffer of a media sample for the groove clips: FALSE when the transport plays
    // neither the song nor a pattern (or counts in), or the sample gives no buffer.
    BOOL MakeGrooveClipWindow(IMediaSample* pSample, const WAVEFORMATEX* pFormat, GrooveClipWindow* pWindow);
    // [audio] The groove clips of this track's own lists into the buffer, unless muted or idle.
    HRESULT RenderOwnGrooveClips(const GrooveClipWindow& window);
    // fn(layer) for every layer track of this master in the document; the Until form stops at
    // the first layer for which fn answers false.
    template <typename Fn>
    void ForEachLayer(Fn fn);
    template <typename Fn>
    void ForEachLayerUntil(Fn fn);
    // [ui] The bypass flag and the render's instrument flag from the vectors (vector lock held).
    void UpdateRenderStateLocked();
    // [ui] A wrapper standing in for the instrument chunk of a layer or a track without
    // instrument, with the instance id this track keeps for it.
    HRESULT MakeStandInSynth(REFCLSID clsid, LPCWSTR pszName, ISynthWrap** ppOut);
    // [ui] The lock that guards the master link and the layer set of a track in a document.
    CRITICAL_SECTION* GetGraphSection() const;
    void DestroyOutputs();
    void DestroySynths();
    HRESULT ApplyOutputValues(int nOutput, const float* pValues);
    HRESULT ReadOutputValues(int nOutput, float* pValues);
    // [ui] Freeze sets aside the bound remote-control targets of every parameter that is no
    // output parameter (kept in m_frozenBindings); unfreeze binds them again.
    void UnbindFrozenRemoteControls();
    HRESULT RebindFrozenRemoteControls();
    // [ui] The track chunk's blocks, one per stored version (CTrack_Persist.cpp); PersistData
    // picks the block of a version. Version 0: the parameters, the instrument (a stand-in for a
    // layer or a track without one), the first output's effect chain, then (not in a device
    // chain) the timeline, the first output's values and the MIDI input.
    HRESULT PersistVersion0(CPersistArchive* pArchive);
    HRESULT SaveInstrument(CPersistArchive* pArchive);
    HRESULT LoadInstrument(CPersistArchive* pArchive);
    // [ui] The stored values of one output (read into the output's parameters on load).
    HRESULT PersistOutputValues(CPersistArchive* pArchive, int nOutput);
    HRESULT PersistMidiInput(CPersistArchive* pArchive);
    // [ui] Version 1: the output count and selected output, the further outputs' effect chains
    // and values, the automation (not in a device chain) and the MIDI-effect chain.
    HRESULT PersistVersion1(CPersistArchive* pArchive);
    HRESULT PersistAutomation(CPersistArchive* pArchive);
    // [ui] The MIDI-effect chain object at the end of version 1, or the chunk kept while the
    // track has no chain.
    HRESULT PersistNivoChain(CPersistArchive* pArchive);
    // [ui] Version 2: a value no longer used (0).
    HRESULT PersistUnusedDword(CPersistArchive* pArchive);
    // [ui] Version 3: the key and velocity filters.
    HRESULT PersistKeyFilters(CPersistArchive* pArchive);
    // [ui] Version 4: the input transpose and the bypass (not in a device chain), two unused values.
    HRESULT PersistTransposeAndBypass(CPersistArchive* pArchive);
    // [ui] Version 5: each output's disabled flag.
    HRESULT PersistOutputSwitches(CPersistArchive* pArchive);
    // [ui] Version 7: the device-chain folder (the root when the folder is gone).
    HRESULT PersistChainFolder(CPersistArchive* pArchive);
    // [ui] Version 11: the master's ID and the layers' IDs (a device chain: no layers).
    HRESULT PersistLayerLinks(CPersistArchive* pArchive);
    HRESULT LoadLayerIds(CPersistArchive* pArchive, DWORD dwCount);
    // [ui] Version 12: the groove pane.
    HRESULT PersistGroovePane(CPersistArchive* pArchive);
    // [ui] Version 13: the armed flag and the audio input's channel count.
    HRESULT PersistArmedInput(CPersistArchive* pArchive);
    // [ui] Version 14: the frozen flag and each output's frozen audio.
    HRESULT PersistFrozenAudio(CPersistArchive* pArchive);
    // [ui] Version 15: the reserved values.
    HRESULT PersistReservedValues(CPersistArchive* pArchive);
    // [ui] Version 16: the play source.
    HRESULT PersistPlaySource(CPersistArchive* pArchive);

    CMidiDoc* m_pDocument;              // borrowed
    CTimeline* m_pTimeline = nullptr;          // owned; made by Init
    CGroovePaneList* m_pGroovePane = nullptr;  // owned; made by Init
    CTrackRenderer* m_pRenderer = nullptr;     // owned; made by Init
    std::atomic<BOOL> m_bInputPulseRequest{FALSE};   // written on [ui], read by the render path
    CPattern* m_pAutomation = nullptr;  // owned
    CPatternInstance* m_pAutomationInstance = nullptr;  // owned; plays m_pAutomation
    short m_nId;
    int m_nLayerIndex = -1;
    int m_nMasterIndex = -1;
    int m_nRewireChannel = 0;
    CString m_strDefaultName;
    CString m_strDeviceChainFolder;
    LONG m_lAudioChannels = 2;
    LONG m_lAudioInput = 2;
    CSynthVect m_synths;                // owned; guarded by m_csVectors
    CRITICAL_SECTION m_csVectors;
    WORD m_wInputChannelMask = 0xFFFF;
    LONG m_lInputPort = -1;
    BOOL m_bSelected = FALSE;
    BOOL m_bInputMonitoring = FALSE;
    // [ui] The program-wide count of tracks asking for the card's input follows m_bLiveInput and
    // m_bArmed (see m_bCountedInputTaker).
    void CountInputTaker();
    BOOL m_bArmed = FALSE;
    // Written on [ui], read by the render path (the source's copy mode asks for live input).
    std::atomic<BOOL> m_bLiveInput{FALSE};
    // [ui] Whether the track is counted among those asking for the card's input (live input on
    // or armed: SoundActivity.h); brought up to date by CountInputTaker after either changes.
    BOOL m_bCountedInputTaker = FALSE;
    std::atomic<BOOL> m_bLayerInputDirty{TRUE};   // set on [ui]; taken by whichever thread asks next
    std::atomic<BOOL> m_bLayerInput{FALSE};
    BOOL m_bTriggerResetPending = TRUE;
    short m_nMasterId = -1;
    std::set<short> m_layers;
    std::set<short> m_changedPatterns;   // the audio player's changed patterns ([ui])
    std::atomic<BOOL> m_bLayerMuted{FALSE};    // written on [ui], read by the render path
    std::atomic<BOOL> m_bMutedBySolo{FALSE};   // written on [ui], read by the render path
    std::atomic<LONG> m_lPlaySource{0};        // written on [ui] (the groove matrix), read by the render path
    short m_nMidiChannel = -1;
    COutputVect m_outputs;                   // owned; guarded by m_csVectors
    std::atomic<BOOL> m_bBypassed{FALSE};     // every output disabled; written under m_csVectors
    std::atomic<BOOL> m_bHasSynth{FALSE};     // an instrument wrapper exists; written under m_csVectors
    std::atomic<ISynthWrap*> m_pRenderSynth{nullptr}; // the first instrument; written under m_csVectors
    std::atomic<BOOL> m_bReconnectNeeded{FALSE};  // the instrument's outputs wait to be reconnected (no events meanwhile)
    BOOL m_bGraphConnected = FALSE;           // the instrument is connected into the graph
    LONG m_lSavedPlaySource = 0;              // the play source a freeze set aside
    BOOL m_bNewInstrumentTaken = FALSE;       // ApplyInstrument recorded the step that owns the new wrapper
    GUID m_standInInstanceId = GUID_NULL;     // of the wrapper standing in for a layer's or empty instrument
    UINT m_uSelectedOutput = 0;
    short m_nKeyLow = 0;
    short m_nKeyHigh = 127;
    short m_nVelocityLow = 0;
    short m_nVelocityHigh = 127;
    short m_nInputTranspose = 0;
    BOOL m_bUnfreezePending = FALSE;
    BOOL m_bFrozen = FALSE;
    BOOL m_bStoredBypass = FALSE;
    LONG m_lStoredOutputCount = -1;
    // The output values last read, by output: a value whose parameter the branch lacks (no
    // gain/pan filter, as in a document without the audio engine) is saved as it was read.
    std::map<int, std::vector<float>> m_keptOutputValues;
    BOOL m_bSoloCacheDirty = TRUE;
    BOOL m_bSoloCache = FALSE;
    BOOL m_bDeviceChainMode = FALSE;
    float m_afReserved15[3] = {0.0f, 0.0f, 0.0f};
    std::vector<DWORD> m_frozenBindings;      // the handles whose targets freeze unbound

    // Live input (CTrack_LiveInput.cpp).
    struct HeldNote
    {
        DWORD dwKey;
        CNoteInfo info;
    };
    // [ui] The queues, the locks and the meter (Init); freed by the destructor.
    HRESULT CreateLiveInput();
    void DestroyLiveInput();
    // Held-note table (live-input lock held): the entry of the key, or null.
    HeldNote* FindHeldNote(DWORD dwKey);
    void EraseHeldNote(DWORD dwKey);
    // FALSE when the table is full.
    BOOL StoreHeldNote(DWORD dwKey, const CNoteInfo& info);
    // One message into the live-input queue (or the ReWire one, with its time): under the
    // queue lock, only when the track can process events unless bForce.
    HRESULT QueueLiveMessage(DWORD dwMessage, BOOL bRewire, BOOL bForce, DWORD dwTime = 0);
    // [midi] The port is the ReWire host's virtual port (the source's last).
    static BOOL IsRewirePort(DWORD dwPort);
    // [midi] The ReWire host's time stamp (milliseconds) in ticks as the MIDI-effect host site
    // converts it; 0 when it cannot, and for a time before the song's start.
    static DWORD RewireTicks(DWORD dwTime);
    // (queue lock held) The 48 messages of the controller reset into the live-input queue.
    HRESULT AddControllerResetLocked();
    // [audio] One queue through the chain into the instrument (queue lock held).
    HRESULT DrainLiveQueue(CNivoDataQueue** ppQueue);
    // [audio][midi][timer] (queue lock held) The queue through the MIDI-effect chain (unchanged
    // without one), then the root's arpeggiator, into the instrument with the track's ID. The
    // queue is left empty (its pointer may change places with the live output queue's).
    HRESULT PassLiveQueue(CNivoDataQueue** ppQueue);
    CRITICAL_SECTION m_csLiveInput;
    CRITICAL_SECTION m_csQueue;
    CNivoDataQueue* m_pLiveInputQueue = nullptr;    // owned (one reference); guarded by m_csQueue
    CNivoDataQueue* m_pRewireInputQueue = nullptr;  // owned; guarded by m_csQueue
    CNivoDataQueue* m_pLiveOutputQueue = nullptr;   // owned; guarded by m_csQueue
    std::atomic<BOOL> m_bControllerResetPending{FALSE};   // a reset waits for the queue lock
    std::vector<HeldNote> m_heldNotes;              // sorted by key, kHeldNoteCapacity reserved; m_csLiveInput
    CMidiMeter* m_pMidiMeter = nullptr;             // owned
    CVUMeterServer* m_pMeterServer = nullptr;       // one reference; set before the track renders

    // The arpeggiator (CTrack_Arpeggiator.cpp).
    // [ui] The engine's MIDI-effect host site for the arpeggiator (borrowed), or null.
    static IUnknown* GetArpeggiatorHostSite();
    // [ui] Chunk version 10: the root's arpeggiator, or the chunk kept while there is none.
    HRESULT PersistArpeggiator(CPersistArchive* pArchive);
    // [ui] The arpeggiator's values into its known handles.
    HRESULT ReadArpeggiatorParams();
    // [ui] A handle of the arpeggiator's block: the parameter takes the plain value.
    HRESULT ApplyArpeggiatorParam(DWORD dwHandle, float fPlain);
    HRESULT FlushArpeggiatorEnvelopes();
    CArpeggiatorWrap m_arpeggiator{this};
    // The MIDI-effect chain (owned; made by Init when the plug-in hosting registered it), or the
    // stored chain kept while there is none, written back unchanged.
    INivoChain* m_pNivoChain = nullptr;
    CPlaceholderChunk m_nivoChainChunk{PersistClassId::NivoChain};
    // The stored arpeggiator while the track has none (or is a layer), written back unchanged.
    CPlaceholderChunk m_arpeggiatorChunk{PersistClassId::Arpeggiator};
};

template <typename F>
void CTrack::ForEachTimelineInstance(F fn)
{
    if (!m_pTimeline)
        return;
    for (size_t i = 0; i < TimelineSize(); ++i)
        fn(*GetTimelineInstance(static_cast<int>(i)));
}

template <typename F>
void CTrack::ForEachGrooveInstance(F fn)
{
    if (!m_pGroovePane)
        return;
    for (size_t i = 0; i < GroovePaneSize(); ++i)
        fn(*GrooveInstanceAt(i));
}

// Undo steps destroy a track they own through CTrack::Delete.
template <>
struct CUndoObjectRelease<CTrack>
{
    static void Release(CTrack* pTrack) { CTrack::Delete(&pTrack); }
};
