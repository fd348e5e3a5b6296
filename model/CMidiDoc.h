#pragma once

#include "CCritSecPtr.h"
#include "CMeterKeySigMap.h"
#include "CPlaceholderChunk.h"
#include "PersistClassIds.h"
#include "CString.h"
#include "CTempoMap.h"
#include "CUndoMap.h"
#include "CUndoVector.h"
#include "Win32.h"

#include <map>
#include <set>
#include <vector>

class CCommand;
class CDxFilterGraph;
class CDxSource;
struct IBaseFilter;
struct IPin;
class CControlParamSet;
class CMidiDoc;
class CMvCommand;
class CPattern;
class CPatternInstance;
class CPatternInstanceBase;
class CPatternInstanceGroove;
class CTrack;
struct IBus;

// Most tracks a document holds.
#define MIDIDOC_MAX_TRACKS 1000
// First IDs of the three program-wide ID counters.
#define MIDIDOC_FIRST_TRACK_ID 1000
#define MIDIDOC_FIRST_MAINBUS_ID 5000
#define MIDIDOC_FIRST_AUXBUS_ID 8000
// Aux buses a new document makes.
#define MIDIDOC_AUX_BUS_COUNT 4

// CPatternMap: every pattern by ID (owns them). The first audio pattern fixes the project's
// audio format.
class CPatternMap : public CUndoMap<short, CPattern*>
{
public:
    explicit CPatternMap(CMidiDoc* pDocument) : m_pDocument(pDocument) {}
    HRESULT Insert(const short& nId, CPattern* const& pPattern) override;
    HRESULT Set(const short& nId, CPattern* const& pPattern) override;

private:
    CMidiDoc* m_pDocument;   // back pointer
};

// CTrackMap: every track by ID (owns them). Insert, set and remove run under the document's
// graph lock (so the render path, which only tries that lock, never walks a map that is
// changing) and its input lock, and tell the track that it entered or left the document.
class CTrackMap : public CUndoMap<short, CTrack*>
{
public:
    explicit CTrackMap(CMidiDoc* pDocument) : m_pDocument(pDocument) {}
    HRESULT Insert(const short& nId, CTrack* const& pTrack) override;
    HRESULT Set(const short& nId, CTrack* const& pTrack) override;
    HRESULT Remove(const short& nId) override;

private:
    CMidiDoc* m_pDocument;   // back pointer
};

// The active container: one element, the ID of the active track, aux bus or main bus (-1: none).
class CActiveContainerID : public CUndoVector<short>
{
public:
    explicit CActiveContainerID(CMidiDoc* pDocument) : CUndoVector<short>(1, -1), m_pDocument(pDocument) {}
    HRESULT Set(const int& nPos, const short& nId) override;

private:
    CMidiDoc* m_pDocument;
};

// The active pattern: one element, the pattern ID (-1: none).
class CActivePatternID : public CUndoVector<short>
{
public:
    explicit CActivePatternID(CMidiDoc* pDocument) : CUndoVector<short>(1, -1), m_pDocument(pDocument) {}
    HRESULT Set(const int& nPos, const short& nId) override;

private:
    CMidiDoc* m_pDocument;
};

// The active pattern instance: one element, the 32-bit instance ID (-1: none).
class CActivePatternInstanceID : public CUndoVector<LONG>
{
public:
    explicit CActivePatternInstanceID(CMidiDoc* pDocument) : CUndoVector<LONG>(1, -1), m_pDocument(pDocument) {}
    HRESULT Set(const int& nPos, const LONG& lId) override;

private:
    CMidiDoc* m_pDocument;
};

// Told when the active container becomes a track, an aux bus or the main bus.
struct IActiveContainerListener
{
    virtual void OnActiveContainerChanged(short nId) = 0;

protected:
    virtual ~IActiveContainerListener() = default;
};

// CMidiDoc: the engine-side project: the patterns, tracks, aux buses and the main bus by ID with
// their display orders, the active container, pattern and instance, and the document's share of
// the audio graph's state. Every change goes through the undo-aware containers inside the open
// command.
// Ownership: owned by the application's document (CreateMidiDoc / ReleaseMidiDoc); owns its
// patterns, tracks and buses.
// Threads: [ui] for edits; the data renderer walks the maps on [audio] under the graph lock
// (tried); MIDI input dispatch takes the input lock on [midi-in].
// Locks: the graph lock guards the audio-graph topology and the rendering of the containers;
// the input lock guards the track map against MIDI-input dispatch. The topology-lock count is
// changed by interlocked operations.
class CMidiDoc
{
public:
    CMidiDoc();
    virtual ~CMidiDoc();
    CMidiDoc(const CMidiDoc&) = delete;
    CMidiDoc& operator=(const CMidiDoc&) = delete;

    // [ui] Constructs and initialises a document. E_POINTER for a null out; E_OUTOFMEMORY; the
    // failure of Init (the document is then released).
    static HRESULT CreateMidiDoc(CMidiDoc** ppOut);
    // [ui] Detaches the document from the transport, closes and deletes it, nulls the pointer.
    // E_INVALIDARG for a null document.
    static HRESULT ReleaseMidiDoc(CMidiDoc** ppDocument);

    // [any] never blocks. The open document, or null (the application's open document).
    static CMidiDoc* GetOpenDocument();
    // [ui] The application sets the open document when it opens or closes one.
    static void SetOpenDocument(CMidiDoc* pDocument);

    // [any] never blocks. Nonzero while the document exists (objects that outlive their
    // document in undo steps ask before they reach it).
    static BOOL IsLiveDocument(const CMidiDoc* pDocument);

    // [ui] The main bus and four aux buses; the document is attached to the transport.
    HRESULT Init();
    // [ui] Destroys every track, bus and pattern and detaches from the transport.
    HRESULT Close();

    // Program-wide ID counters.
    // [ui] The next free track / main-bus / aux-bus ID: the counter's value, skipping IDs any
    // container of this document holds; when the counter has reached the top of the 16-bit range
    // the lowest free ID from the kind's first ID on. -1 when none is free.
    short NextTrackId();
    short NextMainBusId();
    short NextAuxBusId();
    // [ui] Restores the counters from a project: each becomes the stored value, but at least one
    // above the largest ID of its kind now in the document and never below the kind's first ID.
    void RestoreIdCounters(LONG lTrackCounter, LONG lMainBusCounter, LONG lAuxBusCounter);
    static void GetIdCounters(short* pnTrack, short* pnMainBus, short* pnAuxBus);
    // Test support and the shell's "new program run": sets the counters to their first IDs.
    static void ResetIdCounters();

    // Lookups (an out-parameter is written only on success).
    HRESULT GetPattern(short nId, CPattern** ppPattern);
    HRESULT GetPatternByIndex(int nIndex, CPattern** ppPattern);
    HRESULT GetTrack(short nId, CTrack** ppTrack);
    HRESULT GetTrackByIndex(int nIndex, CTrack** ppTrack);
    HRESULT GetAuxBus(short nId, IBus** ppBus);
    HRESULT GetAuxBusByIndex(int nIndex, IBus** ppBus);
    HRESULT GetAuxBusIndex(short nId, int* pnIndex);
    HRESULT GetMainBus(IBus** ppBus);
    HRESULT GetMainBusByIndex(int nIndex, IBus** ppBus);
    // [ui] The instance with the ID on some track's timeline (tracks in ID order); both outs
    // null: E_INVALIDARG; S_FALSE when none. FindGrooveInstance: the same over the groove panes;
    // FindAnyInstance: a timeline instance first, else a groove cell.
    HRESULT FindPatternInstance(LONG lId, CPatternInstance** ppInstance, CTrack** ppTrack);
    HRESULT FindGrooveInstance(LONG lId, CPatternInstanceGroove** ppInstance, CTrack** ppTrack);
    HRESULT FindAnyInstance(LONG lId, CPatternInstanceBase** ppInstance, CTrack** ppTrack);
    // [ui] Number of tracks with an instance of the pattern. E_POINTER.
    HRESULT CountTracksUsingPattern(short nPatternId, int* pnCount);
    // [ui] The patterns some instance plays, and the other patterns of the pattern list. E_POINTER.
    HRESULT CollectUnusedPatterns(std::set<short>* pInUse, std::set<short>* pNotInUse);
    // [ui] The container's automation pattern and display name: a track's (a layer: its master's)
    // "Track %s" with the track number; with a label given, "%s - %s" of the pattern's name and
    // that name. E_POINTER; E_UNEXPECTED for an ID that names no track (buses carry no
    // automation pattern yet).
    HRESULT GetContainerAutomation(short nId, CPattern** ppPattern, CString* pLabel);

    // Selection (instances of unfrozen tracks only).
    void SelectAllPatterns(BOOL bSelected);
    HRESULT TogglePatternSelected(short nId);
    void SelectAllInstances(BOOL bSelected);
    void SelectPatternInstance(LONG lId, BOOL bSelected);
    // [ui] The new state; E_POINTER; S_FALSE when no unfrozen track has the instance.
    HRESULT ToggleInstanceSelected(LONG lId, int* pnSelected);
    BOOL AnyInstanceSelected();
    // [ui] The ticks spanned by the selected instances; S_FALSE (0, 0) when none. E_POINTER.
    HRESULT GetSelectedInstancesRange(LONG* plStart, LONG* plEnd);

    // [ui] Every track: selected off / armed off.
    HRESULT DeselectAllTracks();
    HRESULT DisarmAllTracks();
    // [ui] Every track's live-MIDI-input flag off.
    HRESULT ClearAllMidiInput();

    // Input pulses for MIDI effects.
    // [ui] -1: E_INVALIDARG; an absent track's lookup failure; else the request flag is set and
    // UpdateInputPulse runs.
    HRESULT SetTrackInputPulse(short nTrackId, BOOL bOn);
    // [ui] S_FALSE while closing; S_OK when some track asks for pulses (the transport runs for
    // them); else 1 after stopping a transport that ran only for the pulses.
    HRESULT UpdateInputPulse();

    int GetTrackCount() const { return static_cast<int>(m_trackIds.size()); }
    int GetPatternCount() const { return static_cast<int>(m_patternIds.size()); }
    int GetAuxBusCount() const { return static_cast<int>(m_auxBusIds.size()); }
    BOOL IsContainerId(short nId) const;
    // [ui] The active container's parameter set: the track's (a layer: its master's), or null and
    // S_FALSE for none; E_UNEXPECTED for an ID that names nothing; buses have none yet (S_FALSE).
    HRESULT GetActiveContainerParamSet(CControlParamSet** ppSet);

    // The containers, for the edits that record steps on them.
    CTrackMap& GetTrackMap() { return m_trackMap; }
    CUndoVector<short>& GetTrackIds() { return m_trackIds; }
    CPatternMap& GetPatternMap() { return m_patternMap; }
    CUndoVector<short>& GetPatternIds() { return m_patternIds; }
    CUndoMap<short, IBus*>& GetAuxBusMap() { return m_auxBusMap; }
    CUndoVector<short>& GetAuxBusIds() { return m_auxBusIds; }
    CUndoVector<IBus*>& GetMainBuses() { return m_mainBuses; }

    // [ui] Adds a track at the end of the track order, as undo steps of the command (or without
    // undo record when null). E_UNEXPECTED beyond MIDIDOC_MAX_TRACKS tracks (nothing changes);
    // E_INVALIDARG for an ID in use. The document owns the track once this succeeded.
    HRESULT AddTrack(CTrack* pTrack, CCommand* pCommand);
    // [ui] Removes a track (its ID from the order, then from the map), as undo steps.
    HRESULT RemoveTrack(short nId, CCommand* pCommand);
    // [ui] Adds a pattern under its ID at the end of the pattern order, as undo steps.
    HRESULT AddPattern(CPattern* pPattern, CCommand* pCommand);

    // [ui] Records a track parameter change (label "Set Track %d %s = %s", hint 0x10, views not
    // refreshed, document not marked). E_INVALIDARG for an absent track; the value text's
    // failure; E_FAIL when the command cannot be opened.
    HRESULT SetTrackParam(short nTrackId, DWORD dwHandle, float fValue, BOOL bMakeCommand);
    // [ui] The track's number for labels: its position minus the layers before it, plus 1.
    int GetTrackLabelNumber(short nTrackId) const;

    // Active IDs.
    short GetActiveContainerId() const { return m_activeContainer[0]; }
    short GetActivePatternId() const { return m_activePattern[0]; }
    LONG GetActivePatternInstanceId() const { return m_activeInstance[0]; }
    short GetLastActiveTrackId() const { return m_nLastActiveTrack; }
    // [ui] Makes the ID the active container (as an undo step of the command when given); the
    // listeners are told when it changed, or always with bNotifyAnyway.
    HRESULT SetActiveContainer(short nId, BOOL bNotifyAnyway, CCommand* pCommand);
    HRESULT SetActivePattern(short nId, CCommand* pCommand);
    // [ui] The previously active container when it still exists, else the nearest remaining
    // track (the last active track's position), else the main bus, else -1.
    short GetValidActiveContainerId();
    // [ui] Resets the active pattern and instance IDs that no longer exist; clears the
    // instances-changed flag.
    virtual HRESULT ValidateActiveIds();
    HRESULT AddActiveContainerListener(IActiveContainerListener* pListener);
    HRESULT RemoveActiveContainerListener(IActiveContainerListener* pListener);
    void NotifyActiveContainerListeners(short nId);

    // Derived state.
    // [ui] The song length becomes the latest end of all pattern instances.
    virtual HRESULT RecalcSongLength();
    // [ui] Every instance of the pattern (-1: of every pattern) drops its cached state.
    virtual HRESULT InvalidateInstancesOfPattern(short nPatternId);
    // [any] never blocks. The latest end of all pattern instances, in ticks.
    virtual int GetSongLength() const { return m_nSongLength; }

    // Topology.
    // [ui] Marks the audio-graph topology dirty; while a topology-invalidation lock is held only
    // the pending flag is set.
    HRESULT InvalidateTopology();
    BOOL IsTopologyDirty() const { return m_bTopologyDirty; }
    void ClearTopologyDirty() { m_bTopologyDirty = FALSE; m_bTrackMapChanged = FALSE; }
    LONG GetTopologyInvalidationCount() const { return m_lTopologyInvalidations; }
    void LockTopologyInvalidation();
    void UnlockTopologyInvalidation();
    // [ui] A track entered, left or changed in the track map.
    HRESULT OnTrackMapChanged(CTrack* pTrack);

    // The audio graph's topology (CMidiDocTopology.cpp).
    // [ui][engine] The next rebuild stops rendering first and restarts it afterwards (the engine
    // calls it when the device, sample rate or buffer length changed).
    HRESULT InvalidateTopologyAndStop();
    // [engine][ui] may block. Rebuilds the dirty topology in one pass under lock A and the graph
    // lock: S_FALSE when nothing was dirty, E_UNEXPECTED without the engine's graph, else the
    // first failure (a connect failure keeps the topology dirty, up to nine times in a row).
    HRESULT RebuildTopology();
    // [ui][engine] After the tenth failed rebuild in a row the main window is told (WM_APP + 1);
    // then the graph streams again. E_UNEXPECTED without a graph.
    HRESULT RestartGraph();
    // [ui][engine] A pooled source filter whose output is free, made (named "src") when all are
    // connected; null without a graph or when it cannot be made.
    CDxSource* AcquireSourceFilter();
    // [ui] The maker of the graph's source filters, the pooled ones and the lone one (the
    // engine installs one whose sources render its players; null: the plain source, which
    // produces nothing). Program-wide.
    using SourceFactory = HRESULT (*)(CDxFilterGraph* pGraph, CDxSource** ppSource);
    static void SetSourceFactory(SourceFactory pfnFactory);
    // [ui][engine] The pooled source attached to the player, or null; attaching null detaches.
    CDxSource* FindSourceFilter(const void* pPlayer);
    HRESULT AttachSourcePlayer(CDxSource* pSource, const void* pPlayer);
    // [ui][engine] A free input of the main bus's sum mixer (borrowed). The first argument is
    // the input asked for; -1: any free one. E_UNEXPECTED without a main bus or mixer.
    HRESULT GetMainMixerPin(int nInput, IPin** ppPin);
    LONG GetRebuildFailureCount() const { return m_lRebuildFailures; }
    // [ui] [engine] The source filters of the graph (each held with one reference): the pool
    // of the players' sources and the lone source of a project without playing tracks. The
    // topology rebuild fills them. [audio] reads them under the graph lock.
    std::vector<CDxSource*>& GetSourcePool() { return m_sourcePool; }
    CDxSource* GetLoneSource() const { return m_pLoneSource; }
    // [ui] [engine] Replaces the lone source (null removes it; the graph is not touched).
    void SetLoneSource(CDxSource* pSource);
    // [ui] [engine] The buffer-matcher controls (IBufMatcherControl, each held with one
    // reference) of the effect chains in use, which the audio renderer tells the chunk size and
    // flushes. Filled by the topology rebuild.
    std::vector<IUnknown*>& GetChainBufMatchers() { return m_chainControls; }
    // [ui] [engine] Releases the sources, the held filters and the chain controls (the sources
    // leave the engine's graph), and works off the graph's deferred lists (close).
    void ReleaseEngineFilters();
    // [ui] The Freeze Track command on the active track (CMidiDoc_Freeze.cpp).
    HRESULT FreezeActiveTrack();
    // [ui] Every track runs its mute-for-solo rule.
    HRESULT RecalcTrackStates();
    // Cached summaries: the mute summary and the solo summary.
    void InvalidateSoloCache() { m_bNothingMutedValid = FALSE; }
    void InvalidateTrackSoloCache() { m_bNothingSoloedValid = FALSE; }
    // [ui] Nonzero when no track output and no layer has Solo on.
    BOOL IsNoTrackSoloed();

    // Layers.
    // [ui] Repairs the master links after loading: a layer whose master is missing, is itself a
    // layer, or is the layer itself becomes an ordinary track; master layer sets keep only
    // layers that name them. Returns S_FALSE when nothing needed repair.
    HRESULT RepairLayerLinks();

    // The song tempo map (saved, changed by the tempo edits), the live tempo map (never saved)
    // and the meter/key-signature map.
    CTempoMap& GetSongTempoMap() { return m_songTempo; }
    // The chunks of the document's parts that this program does not have yet, kept as a
    // project held them and written back unchanged: the remote-control command map, the
    // audio-event set (TOC-indexed) and the groove matrix.
    CPlaceholderChunk& GetRemoteControlChunk() { return m_rcCommandMapChunk; }
    CPlaceholderChunk& GetAudioEventsChunk() { return m_audioEventsChunk; }
    CPlaceholderChunk& GetGrooveMatrixChunk() { return m_grooveMatrixChunk; }
    CTempoMap& GetLiveTempoMap() { return m_liveTempo; }
    CMeterKeySigMap& GetMeterKeySigMap() { return m_meterKeys; }

    // Locks.
    CCritSecPtr& GetGraphLock() { return m_csGraph; }
    CCritSecPtr& GetInputLock() { return m_csInput; }

    // Audio format of the project: -1 until the first audio pattern enters.
    LONG GetProjectBitDepth() const { return m_lBitDepth; }
    LONG GetProjectSampleRate() const { return m_lSampleRate; }
    void SetProjectAudioFormat(LONG lBitDepth, LONG lSampleRate);

    // [ui] 0..1; E_INVALIDARG otherwise (NaN too).
    HRESULT SetSwing(float fSwing);
    float GetSwing() const { return m_fSwing; }

    // [ui] Tells every track's wrappers that the document leaves the engine.
    void DetachTracks();
    // [any] GetTickCount at the last StampTime.
    void StampTime();
    DWORD GetTimeStamp() const { return m_dwTimeStamp; }

    BOOL IsClosing() const { return m_bClosing; }

protected:
    int m_nSongLength = 0;

private:
    friend class CTrackMap;
    friend class CActiveContainerID;

    short NextId(short* pnCounter, short nFirst);
    void DestroyContents();
    // The rebuild's connect pass (step 8) and held set (step 11).
    HRESULT ConnectSegments();
    void ReleaseHeldFilters();
    HRESULT HoldFilter(IBaseFilter* pFilter);

    CPatternMap m_patternMap;
    CUndoVector<short> m_patternIds;
    std::set<CPattern*> m_deferredPatterns;
    CTrackMap m_trackMap;
    CUndoVector<short> m_trackIds;
    CUndoVector<short> m_auxBusIds;
    CUndoMap<short, IBus*> m_auxBusMap;
    CUndoVector<IBus*> m_mainBuses;
    CActiveContainerID m_activeContainer;
    CActivePatternID m_activePattern;
    CActivePatternInstanceID m_activeInstance;
    CTempoMap m_songTempo;
    CTempoMap m_liveTempo;
    CMeterKeySigMap m_meterKeys;
    CPlaceholderChunk m_rcCommandMapChunk{PersistClassId::RCCommandMap};
    CPlaceholderChunk m_audioEventsChunk{PersistClassId::AudPersist, TRUE};
    CPlaceholderChunk m_grooveMatrixChunk{PersistClassId::GroovePane};

    // Topology state.
    BOOL m_bTopologyDirty = FALSE;
    BOOL m_bStopAndRestart = TRUE;
    BOOL m_bTrackMapChanged = FALSE;
    volatile LONG m_lTopologyLockCount = 0;   // interlocked
    BOOL m_bPendingInvalidation = FALSE;
    LONG m_lTopologyInvalidations = 0;         // times the topology was marked dirty
    LONG m_lRebuildFailures = 0;               // consecutive failed connects
    std::vector<CDxSource*> m_sourcePool;      // one reference each; guarded by the graph lock
    std::map<CDxSource*, const void*> m_sourcePlayers;  // the player each pooled source pulls
    CDxSource* m_pLoneSource = nullptr;        // one reference; guarded by the graph lock
    std::set<IBaseFilter*> m_heldFilters;      // one reference each; guarded by the graph lock
    std::vector<IUnknown*> m_chainControls;    // one reference each; guarded by the graph lock

    // Cached summaries (value, valid).
    BOOL m_bNothingMuted = TRUE;
    BOOL m_bNothingMutedValid = FALSE;
    BOOL m_bNothingSoloed = TRUE;
    BOOL m_bNothingSoloedValid = FALSE;

    int m_bInstancesChanged = 0;
    short m_nLastActiveTrack = -1;
    BOOL m_bClosing = FALSE;
    BOOL m_bInitialised = FALSE;
    CCritSecPtr m_csGraph;
    CCritSecPtr m_csInput;
    DWORD m_dwTimeStamp = 0;
    float m_fSwing = 0.0f;
    LONG m_lPatchTiming = -1;
    LONG m_lBitDepth = -1;
    LONG m_lSampleRate = -1;
    CString m_strTitle;
    CString m_strSubtitle;
    CString m_strAuthor;
    CString m_strCopyright;
    CString m_strNotes;
    CString m_strProjectPath;
    std::set<IActiveContainerListener*> m_listeners;
};
