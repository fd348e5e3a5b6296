#pragma once

#include "CControlParamSet.h"
#include "CCritSecPtr.h"
#include "CLiveTempoMap.h"
#include "CMarker.h"
#include "CMidiSink.h"
#include "CMeterKeySigMap.h"
#include "CPlaceholderChunk.h"
#include "CSelectedAutomation.h"
#include "CSelectedInstances.h"
#include "PersistClassIds.h"
#include "CString.h"
#include "CTempoMap.h"
#include "CUndoMap.h"
#include "CUndoVector.h"
#include "IAudDocument.h"
#include "IAudEventSource.h"
#include "ITimePropertyHost.h"
#include "Win32.h"

#include <atomic>
#include <map>
#include <set>
#include <vector>

class CAudioTimelinePlayer;
struct IMidiInputSource;
class CClipboard;
class CCommand;
class CDxFilterGraph;
class CDxSource;
struct IBaseFilter;
struct IPin;
class CNivoEvent;
class CQuantizer;
class CUndoMultiStep;
class CControlParamSet;
class CDxSource;
class CMidiDoc;
class CMvCommand;
class CPattern;
class CPatternInstance;
class CPatternInstanceBase;
class CPatternInstanceGroove;
class CTrack;
struct IBus;
struct IStream;
struct ISynthWrap;
struct WAVEFORMATEX;

// Most tracks a document holds.
#define MIDIDOC_MAX_TRACKS 1000
// First IDs of the three program-wide ID counters.
#define MIDIDOC_FIRST_TRACK_ID 1000
#define MIDIDOC_FIRST_MAINBUS_ID 5000
#define MIDIDOC_FIRST_AUXBUS_ID 8000
// Aux buses a new document makes.
#define MIDIDOC_AUX_BUS_COUNT 4

// Song information of a project (the Song Information dialog's fields).
struct MidiDocSongInfo
{
    CString strTitle;
    CString strSubtitle;
    CString strAuthor;
    CString strCopyright;
    CString strNotes;
};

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

// The ordered track IDs (the order of the tracks on screen). Every change recomputes the
// tracks' display indexes (the number of each ordinary track, the layer number of each layer).
// Changes are made under the document's graph lock, so a device thread holding it may walk the
// tracks in their order.
class CTrackIdList : public CUndoVector<short>
{
public:
    explicit CTrackIdList(CMidiDoc* pDocument) : m_pDocument(pDocument) {}
    HRESULT Insert(const int& nPos, const short& nId) override;
    HRESULT Set(const int& nPos, const short& nId) override;
    HRESULT Remove(const int& nPos) override;

private:
    CMidiDoc* m_pDocument;   // back pointer
};

// The active container: one element, the ID of the active track, aux bus or main bus (-1: none).
class CActiveContainerID : public CUndoVector<short>
{
public:
    explicit CActiveContainerID(CMidiDoc* pDocument) : CUndoVector<short>(1, -1), m_pDocument(pDocument) {}
    HRESULT Set(const int& nPos, const short& nId) override;
    // The one element; -1 when the vector is empty.
    short GetActive() const { return empty() ? short(-1) : front(); }

private:
    CMidiDoc* m_pDocument;
};

// The active pattern: one element, the pattern ID (-1: none). The render pass reads it while
// the document changes it (a recording activates the pattern it makes), so every change is
// published through an atomic copy that readers on any thread take.
class CActivePatternID : public CUndoVector<short>
{
public:
    explicit CActivePatternID(CMidiDoc* pDocument) : CUndoVector<short>(1, -1), m_pDocument(pDocument) {}
    HRESULT Set(const int& nPos, const short& nId) override;
    // [any] The one element; -1 when the vector is empty.
    short GetActive() const { return m_nPublished.load(std::memory_order_relaxed); }
    // No active pattern, without validating anything.
    void Clear()
    {
        (*this)[0] = -1;
        Publish();
    }

private:
    void Publish() { m_nPublished.store(empty() ? short(-1) : front(), std::memory_order_relaxed); }

    CMidiDoc* m_pDocument;
    std::atomic<short> m_nPublished{-1};
};

// The active pattern instance: one element, the 32-bit instance ID (-1: none).
class CActivePatternInstanceID : public CUndoVector<LONG>
{
public:
    explicit CActivePatternInstanceID(CMidiDoc* pDocument) : CUndoVector<LONG>(1, -1), m_pDocument(pDocument) {}
    HRESULT Set(const int& nPos, const LONG& lId) override;
    // The one element; -1 when the vector is empty.
    LONG GetActive() const { return empty() ? -1 : front(); }

private:
    CMidiDoc* m_pDocument;
};

// Told when the active container becomes a track, an aux bus or the main bus (with its ID).
struct IActiveContainerListener
{
    virtual void OnTrackActivated(short nId) = 0;
    virtual void OnAuxBusActivated(short nId) = 0;
    virtual void OnMainBusActivated(short nId) = 0;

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
class CMidiDoc : public ITimePropertyHost, public ITimePropertyHostProvider, public CMidiSink, public IAudDocument,
                 public IAudEventSource, public IParamSetDocument, public CRCContainer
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

    // MIDI input dispatch: the document listens to the engine's MIDI input source from Init to
    // Close (CMidiDoc_MidiInput.cpp).
    // [midi] Under the input lock, every input-active track in track-ID order takes the message
    // (CTrack::OnMidiInput); never consumes it (0).
    int OnShortMsg(DWORD dwMessage, DWORD dwTime, int nPort) override;
    // [midi] Nothing (0).
    int OnSysEx(DWORD cb, const BYTE* pBytes, int nPort) override;
    // [ui] AllNotesOffLocked.
    void OnNotify() override;
    // [ui] MIDI input was switched on or off: AllNotesOff.
    void OnInputEnableChanged() override;
    // [ui] AllNotesOff under the input lock.
    HRESULT AllNotesOffLocked();
    // [ui] Every track releases its held live notes; the transport relocates to where it is, so
    // rendering restarts and nothing keeps sounding.
    HRESULT AllNotesOff();
    // [midi] under the input lock. No track is selected (set for the message being dispatched).
    BOOL IsInputNoTrackSelected() const { return m_bInputNoneSelected.load(std::memory_order_relaxed); }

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
    // [ui] Nonzero when an output of some unfrozen track that is not bypassed sends into the
    // aux bus.
    BOOL IsAuxBusFed(short nId);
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

    // Where a parameter edit belongs: a track (by ID), an aux bus (by ID), the main bus.
    enum ParamEditOwner : int
    {
        kTrackParamEdit = 0,
        kAuxBusParamEdit = 1,
        kMainBusParamEdit = 2,
    };
    // [any] never blocks long. A parameter edit that changed a value from fStart to fValue has
    // ended. On the UI thread its step is recorded at once, as SetTrackParam, SetAuxBusParam or
    // SetMainBusParam with a command do (their result; the edit must still be open). Any other
    // thread (a knob's edit closed by the transport's timer) leaves the command history alone:
    // the edit is kept until the UI thread records it (RecordEndedParamEdits), which the main
    // window does when it hears that an edit changed a value; a later edit of the same parameter
    // kept before then joins it. S_OK when kept; E_OUTOFMEMORY.
    HRESULT RecordParamEdit(ParamEditOwner owner, short nId, DWORD dwHandle, float fStart, float fValue);
    // [ui] Records every edit kept by RecordParamEdit, in the order they ended, each as a
    // command of its own whose step goes back to the edit's start and leaves the value as it
    // stands. An owner or parameter gone since records nothing (its failure). S_FALSE when none
    // was kept, else the first failure or S_OK.
    HRESULT RecordEndedParamEdits();
    // [any] Whether the calling thread is the one that made the document (the UI thread).
    BOOL IsUiThread() const;
    // [ui] The track's number for labels: its position minus the layers before it, plus 1.
    int GetTrackLabelNumber(short nTrackId) const;

    // Active IDs (CMidiDoc_ActiveState.cpp). The set operations record a set step into the
    // command or compound step given (done without record when none).
    short GetActiveContainerId() const { return m_activeContainer.GetActive(); }
    short GetActivePatternId() const { return m_activePattern.GetActive(); }
    LONG GetActivePatternInstanceId() const { return m_activeInstance.GetActive(); }
    short GetLastActiveTrackId() const { return m_nLastActiveTrack; }
    // [ui] -1 or an ID that names no container: E_INVALIDARG (the latter after the step). With
    // the setting XOmniFollowsActiveTrack a track becomes the only selected track. The listeners
    // are told by the kinds of the old and new ID (or always with bNotifyAnyway).
    HRESULT SetActiveContainer(short nId, BOOL bNotifyAnyway, CCommand* pCommand);
    // [ui] E_INVALIDARG outside the ordered track / aux list; the main bus's index is 0.
    HRESULT ActivateTrackAt(int nPos, CCommand* pCommand);
    HRESULT ActivateAuxBusAt(int nPos, CCommand* pCommand);
    HRESULT ActivateMainBus(int nIndex, CCommand* pCommand);
    // [ui] The active container when it still names a track, aux bus or the main bus, else the
    // main bus's ID (-1 without one).
    short GetValidActiveContainerId();
    BOOL IsMainBusId(short nId);
    // [ui] E_POINTER; null and S_FALSE without an active pattern; its lookup's failure.
    HRESULT GetActivePattern(CPattern** ppPattern);
    // [ui] The ID must name a pattern or be -1 (E_INVALIDARG).
    HRESULT SetActivePattern(short nId, CCommand* pCommand);
    HRESULT SetActivePatternInMultiStep(short nId, CUndoMultiStep* pMultiStep);
    // [ui] Unless -1 the instance must be on some track's timeline or groove pane (E_UNEXPECTED);
    // its pattern becomes active first when it is another.
    HRESULT SetActivePatternInstance(LONG lId, CCommand* pCommand);
    HRESULT SetActivePatternInstanceInMultiStep(LONG lId, CUndoMultiStep* pMultiStep);
    // [ui] Sets the active instance directly, without undo record (the insert steps' undo and
    // redo); an instance on no track stores -1.
    HRESULT SetActivePatternInstanceNoUndo(LONG lId);
    BOOL InstanceExistsOnSomeTrack(LONG lId);
    // [ui] Resets the active IDs that no longer exist, then refills the tracks' preview queues.
    virtual HRESULT ValidateActiveIds();
    HRESULT AddActiveContainerListener(IActiveContainerListener* pListener);
    HRESULT RemoveActiveContainerListener(IActiveContainerListener* pListener);
    // [ui] Tells every listener by the ID's kind; E_INVALIDARG for an ID of no kind.
    HRESULT NotifyActiveContainerListeners(short nId);
    // [ui] The track on which the edited pattern is heard, with the active instance's channel
    // override (-1 none). E_POINTER for a null track out.
    HRESULT GetEditTargetTrack(CTrack** ppTrack, short* pnChannel);
    // [ui] The out vectors must be empty (E_UNEXPECTED); S_FALSE without tracks.
    HRESULT GetPreviewTrackIds(std::vector<short>* pIds);
    HRESULT GetInputTrackIds(std::vector<short>* pIds);
    HRESULT GetRecordTargetIds(std::vector<short>* pIds);
    // [ui] A groove pattern starts on the main bus's preview player, any other pattern is
    // queued on each preview track.
    HRESULT QueuePatternPreview(CPattern* pPattern, const std::vector<short>& previewTracks);
    BOOL IsPreviewing() const { return m_bPreview; }

    // Markers, kept in tick order (not saved). [ui]
    HRESULT InsertMarker(const CMarker& marker, BOOL bMakeCommand, CCommand* pCommand);
    HRESULT DeleteMarker(int nIndex, BOOL bMakeCommand);
    const CUndoVector<CMarker>& GetMarkers() const { return m_markers; }
    // Meter/key changes through the map. [ui]
    HRESULT InsertMeterKey(int nTick, CMeterKey* pChange, BOOL bMakeCommand, CMvCommand* pCommand);
    HRESULT DeleteMeterKey(int nIndex, BOOL bMakeCommand, CMvCommand* pCommand);
    // The meter a ReWire host dictates, and its removal (nothing when the low byte of keep is set).
    HRESULT ReadMeterKeyFromStream(int nTick, CMeterKey* pChange);
    HRESULT ClearMeterKeys(DWORD dwKeep);
    // [ui] MIDI sync output. 0 when the engine has no sync generator or no output device is
    // chosen, else the switch. Enabling: E_UNEXPECTED without a generator (the switch is kept,
    // so a project keeps its setting); S_FALSE with no device chosen (the switch goes off);
    // else the switch starts or halts the engine's clock output for the attached document.
    static constexpr LONG kNoMidiSyncPort = 0xFFFF;
    LONG IsMidiSyncOutEnabled();
    HRESULT EnableMidiSyncOut(LONG lOn);
    // [ui] The switch as the project stores it.
    LONG GetMidiSyncOutSwitch() const { return m_lMidiSyncOut; }
    // [ui] The project's song information (saved with it).
    MidiDocSongInfo& GetSongInfo() { return m_songInfo; }

    // Track and bus edits (CMidiDoc_TrackEdits.cpp). Track numbers in labels count the
    // ordinary tracks; a layer is N.L. [ui]
    HRESULT CloneInstrument(BOOL bMakeCommand, CCommand* pCommand);
    HRESULT CreateLayer(BOOL bMakeCommand, CCommand* pCommand);
    HRESULT AddLayer(short nTrackId, short* pnNewId, BOOL bMakeCommand, CCommand* pCommand);
    // [ui] The track (owned from now on; deleted when it cannot be inserted) at the position of
    // the order, made active.
    HRESULT InsertTrackUndoable(int nPos, CTrack* pMaster, CTrack* pTrack, const CString& strLabel, BOOL bMakeCommand,
                                CCommand* pCommand);
    // [ui] A new track with the instrument at the position of the track order (moved past the layers
    // after the track before it), "Insert Track %d", made active (CMidiDoc_TrackCreation.cpp). A name
    // (at most 127 characters kept; null or empty for none) names the instrument, which names the
    // track, or the track itself without instrument. E_INVALIDARG for a position outside 0..count;
    // E_UNEXPECTED with MIDIDOC_MAX_TRACKS tracks (no ID taken); the factory's failure; S_FALSE, with
    // no track and nothing recorded, when the instrument cannot be made (the factory tells the user).
    HRESULT AddTrack(int nPos, BOOL bOpenCommand, const CLSID* pInstrument, LPCWSTR pszName, CMvCommand* pCommand);
    // [ui] A new track (owned from now on) at the position, moved past the layers that follow the
    // track before it, recorded as "Insert Track %d" and made active (InsertTrackUndoable).
    HRESULT InsertNewTrack(int nPos, CTrack* pTrack, BOOL bOpenCommand, CMvCommand* pCommand);
    // [ui] The next track ID for a new track at the position: E_INVALIDARG for a position outside
    // 0..count, E_UNEXPECTED with MIDIDOC_MAX_TRACKS tracks (no ID taken) or none free.
    HRESULT TakeNewTrackId(int nPos, short* pnId);
    // Device chains (CMidiDoc_DeviceChains.cpp). [ui] may block (reads the file).
    // A new track at the position whose whole device chain is read from the file, named, made
    // active, recorded as "Insert Track %d" (or into the caller's command). The same position and
    // track checks as AddTrack; E_UNEXPECTED when the file cannot be opened (string 16387); the
    // read's failure when the chain cannot be read (told with the file's name); E_FAIL when a plug-in of the
    // chain is missing or not allowed. Nothing is added on failure.
    HRESULT CreateTrackFromFile(int nPos, BOOL bOpenCommand, LPCWSTR pszPath, LPCWSTR pszName, CMvCommand* pCommand);
    // [ui] may block. Replaces the track at the position by one read from the file, which takes
    // over its instances, groove instances, automation, parameters and layers: "Load Device
    // Chain %s" (hint 0x2038), or into the caller's command. E_INVALIDARG for a layer; S_FALSE
    // when the instrument cannot be replaced or the command cannot be opened; any failure leaves
    // the project as it was (string 124 when a plug-in is missing).
    HRESULT LoadDeviceChain(int nPos, BOOL bOpenCommand, LPCWSTR pszPath, LPCWSTR pszName, CMvCommand* pCommand);
    // [ui] The old track's parameters, automation, instances (copies under new instance IDs) and
    // layers go to the new track, as steps of the command (done at once without one). The first
    // failure; E_INVALIDARG for a null track.
    HRESULT TransferTrackContents(short nOldId, short nNewId, CCommand* pCommand, int nOption = 0);
    // [ui] may block. A track's device chain (class 0x601F) to or from the stream. E_INVALIDARG
    // for a null track or stream, or a layer; the chunk's result.
    HRESULT StreamTrackDeviceChain(CTrack* pTrack, IStream* pStream, BOOL bSave);
    // [ui] may block (dialog, file). Asks for a file name (".MvH" in the user's device-chain
    // folder) and saves the track's chain there: S_FALSE on cancel; E_INVALIDARG for a missing
    // track or a layer; SaveTrackDeviceChainTo's result.
    HRESULT SaveTrackDeviceChain(CTrack* pTrack);
    // [ui] may block. Saves the chain under the path (".MvH" appended when missing; a path longer
    // than 257 characters cut to 254 with string 107 shown). The chain is written beside the
    // file and renamed over it once complete, so a failure keeps the earlier file and leaves no
    // partial one: E_UNEXPECTED when the file cannot be made, the save's failure, each told with
    // the file and its cause (string 16388 for a full disk). The track keeps the sub-folder of the user's device-chain folder that
    // holds the file.
    HRESULT SaveTrackDeviceChainTo(CTrack* pTrack, LPCWSTR pszPath);
    HRESULT SetTrackName(int nPos, LPCWSTR pszName, BOOL bMakeCommand);
    HRESULT DeleteTrackAt(int nPos, BOOL bMakeCommand);
    HRESULT DeleteTrack(short nId, BOOL bMakeCommand, UINT nLabelId);
    HRESULT DeleteTrackSteps(short nId, CCommand* pCommand);
    HRESULT MoveTrack(int nFrom, int nTo);
    HRESULT SetAuxBusName(int nPos, LPCWSTR pszName, BOOL bMakeCommand);
    HRESULT SetAuxBusParam(short nId, DWORD dwHandle, float fValue, BOOL bMakeCommand);
    HRESULT SetMainBusParam(DWORD dwHandle, float fValue, BOOL bMakeCommand);
    int IndexOfTrack(short nId) const;
    short TrackIdAt(int nPos) const;
    int IndexOfAuxBus(short nId) const;
    CString GetContainerName(short nId);
    CString GetTrackNumberText(short nId);
    CString GetTrackLabel(short nId);
    // [ui] The tracks' display indexes from the order (the track ID list keeps them).
    void UpdateTrackIndexes();

    // Pattern edits (CMidiDoc_PatternEdits.cpp). [ui]
    HRESULT InsertPattern(CPattern* pPattern, BOOL bMakeCommand, CCommand* pCommand);
    HRESULT InsertPatternSteps(CPattern* pPattern, CCommand* pCommand);
    HRESULT CreatePattern(short nId, BOOL bMakeCommand, CCommand* pCommand, CPattern** ppPattern, LONG lType);
    HRESULT CreatePatternInCommand(short nId, CCommand* pCommand, CPattern** ppPattern, LONG lType);
    HRESULT DuplicatePatternCommand(short nSourceId, short nNewId, BOOL bMakeCommand, CCommand* pCommand);
    HRESULT DuplicatePattern(short nSourceId, short nNewId, CCommand* pCommand);
    HRESULT DeletePattern(short nId, BOOL bMakeCommand, CCommand* pCommand);
    HRESULT DeleteUnusedPatterns(BOOL bMakeCommand, CCommand* pCommand);
    HRESULT SetPatternAttributes(short nId, const CString* pName, const LONG* plDuration, const LONG* plType,
                                 const LONG* plSwing, const LONG* plEditMarker, const LONG* plStepMult,
                                 const LONG* plStepMod, const BYTE* pbStepGate, const BYTE* pbStepFlam, CCommand* pCommand);
    HRESULT SetGroovePatternAttributes(short nId, const LONG* plBeats, const LONG* plDivisions, const LONG* plTransient,
                                       BOOL bResetTransients, CCommand* pCommand);
    HRESULT NormalizePatterns(short nId, CCommand* pCommand);
    HRESULT MakePatternsStepBased(short nId, LONG lStepMult, LONG lStepMod, CCommand* pCommand);
    HRESULT CombinePatterns(const std::vector<short>& sources, short nTargetId, BOOL bAppend, CCommand* pCommand);
    HRESULT SplitPattern(CPattern* pSource, LONG lFrom, LONG lTo, LONG lNewDuration);
    HRESULT ImportPatternFile(CCommand* pCommand, LPCWSTR pszPath, CPattern** ppFirst, LONG lOption1, LONG lOption2);
    HRESULT ImportSharedPattern(CCommand* pCommand, LPCWSTR pszName, LPCWSTR pszFolder, CPattern** ppPattern);
    HRESULT ImportFileIntoProject(LPCWSTR pszPath, LONG lOption);
    // Audio files of the project (CMidiDoc_AudioFiles.cpp). [ui] Appends the canonical path of
    // every file an audio pattern's event plays, each once (paths compared exactly);
    // E_UNEXPECTED for a null entry of the pattern list, E_POINTER.
    HRESULT GatherAudioFileRefs(std::vector<CString>* pPaths);
    // [ui] The events playing a file at an old path (not empty) play the file at the new path
    // of the same position instead; E_INVALIDARG when the lists differ in length, E_UNEXPECTED
    // for a null pattern entry, the audio layer's failure.
    HRESULT RelocateAudioFiles(const std::vector<CString>& newPaths, const std::vector<CString>& oldPaths);
    // [ui] Wakes the transport's disk reader.
    HRESULT KickDiskReader();
    HRESULT ImportSmf(LPCWSTR pszPath, BOOL bIntoActiveTrack, BOOL bAtTransportPosition);
    HRESULT LoadGroovePatternClip(CPattern* pPattern, LPCWSTR pszPath, void** ppClip);
    // [ui] may block. Writes a groove pattern's clip as a wave file of the project's bit depth,
    // with its slices as ACID information when asked (a progress dialog is not shown).
    // E_UNEXPECTED without pattern; E_FAIL without its clip or audio or when the file fails.
    HRESULT ExportGrooveClipWave(CPattern* pPattern, LPCWSTR pszPath, BOOL bAcid, BOOL bProgress);
    CString MakeCopyName(const CString& strName);
    BOOL IsMidiPatternWithEvents(CPattern* pPattern);
    BOOL AnyMidiPatternWithEvents(const std::vector<short>& ids);
    BOOL IsArrangementEmpty();
    HRESULT RegisterPatternUser(CPattern* pPattern);
    HRESULT ReleaseAllPatterns();
    // [ui] may block. Converting an instance for a move to another track: a new pattern under the
    // lowest free ID with the source's step, swing, trigger key, edit marker and lane settings,
    // recorded into the command. A groove pattern of the audio the instance plays, or an audio
    // pattern of a new wave file of the groove clip. E_INVALIDARG without a command or for an
    // instance of another type; a failure leaves no pattern, clip or file.
    HRESULT MakeGroovePatternFromAudioInstance(CPatternInstance* pInstance, CCommand* pCommand, CPattern** ppOut);
    HRESULT MakeAudioPatternFromGrooveInstance(CPatternInstanceBase* pInstance, CCommand* pCommand, CPattern** ppOut);
    // [ui] The groove clip of a new groove pattern, made from the audio an audio instance plays.
    HRESULT BuildGrooveClipFromAudioInstance(CPatternInstance* pInstance, CPattern* pPattern);
    // [ui] The engine's wave format: 32-bit float stereo at the graph's rate.
    HRESULT GetEngineWaveFormat(WAVEFORMATEX* pFormat);
    // [ui] A new pattern for automation moved or copied onto the track: a copy of the source
    // pattern under the lowest free ID, recorded into the compound step, whose automation
    // events address the track's parameters: each event's parameter, as the first other track
    // playing the source pattern names it, is looked up on the track by source and index (a
    // plug-in by class and its place among the sources of that class); an event whose parameter
    // the track lacks is left out. With no other track playing the pattern the events stay.
    HRESULT RetargetAutomationOnMove(short nSourceId, CTrack* pTarget, CUndoMultiStep* pMultiStep, short* pnNewId);
    HRESULT RetargetAutomationOnCopy(short nSourceId, CTrack* pTarget, CUndoMultiStep* pMultiStep, short* pnNewId);
    // [ui] A free path for a new audio file of the project: "%s (%lu).wav" and its like with the
    // document's running number, skipping files that exist.
    HRESULT MakeUniqueAudioFileName(CString* pPath, LPCWSTR pszFirst, int nKind, LPCWSTR pszSecond, LPCWSTR pszFolder,
                                    int nFileType, BOOL bStrict);

    // Selections the commands work on (their own headers; the names stay usable here). [ui]
    using CSelectedInstances = ::CSelectedInstances;
    using CSelectedAutomation = ::CSelectedAutomation;
    HRESULT GetSelectedPatternInstances(std::vector<CSelectedInstances>* pList);

    // The groove-matrix cells' selection (CMidiDoc_GrooveSelection.cpp): the groove instances
    // of the unfrozen tracks' groove panes; a groove is a column of the matrix (the cells'
    // slot). The changes end with ValidateActiveIds. [ui]
    BOOL AnyGrooveInstanceSelected();
    void SelectAllGrooveInstances(BOOL bSelected);
    void SelectGrooveInstance(LONG lId, BOOL bSelected);
    // [ui] The new state; E_POINTER; S_FALSE when no unfrozen track has the cell.
    HRESULT ToggleGrooveInstanceSelected(LONG lId, int* pnSelected);
    // [ui] Per track with selected cells, in track order. E_POINTER, E_OUTOFMEMORY.
    HRESULT GetSelectedGrooveInstances(std::vector<CSelectedInstances>* pList);
    void SelectGrooveInstancesOfCell(int nGroove, BOOL bSelected);
    BOOL IsGrooveCellSelected(int nGroove);
    // [ui] The cells of every track.
    int CountGrooveInstances();
    // [ui] The selected patterns in pattern-list order, then those of the pattern cache.
    HRESULT GetSelectedPatternIds(std::vector<short>* pIds);
    // [ui] The pattern cache's selection, then ValidateActiveIds; a pattern not cached:
    // E_INVALIDARG.
    HRESULT SelectAllCachedPatterns(BOOL bSelected);
    HRESULT ToggleCachedPatternSelection(short nId);
    HRESULT GetSelectedTrackAutomation(std::vector<CSelectedAutomation>* pList);
    HRESULT GetSelectedBusAutomation(std::vector<CSelectedAutomation>* pList);
    // The clipboard's side (CMidiDoc_SideFiles.cpp). The track given (null: the first track), or while that is frozen the next unfrozen one in
    // track order, wrapping. E_INVALIDARG for a null out; E_FAIL (null) when every track is
    // frozen or there is none.
    HRESULT GetEditableTrack(CTrack** ppTrack);
    // Whether some track's preview queue plays the pattern.
    BOOL IsPatternInPreview(const CPattern* pPattern);
    // The program clipboard bound to this document (borrowed; the clipboard sets it when it is
    // bound and unbound): DeleteUnusedPatterns empties it.
    void SetClipboard(CClipboard* pClipboard) { m_pClipboard = pClipboard; }
    CClipboard* GetClipboard() const { return m_pClipboard; }
    // [ui] may block. A pattern file's content: the pattern's chunk, then for a groove pattern
    // its groove clip with the audio. Saving clears the dirty flag; loading keeps the pattern's
    // ID. E_INVALIDARG for a null pattern or stream; the chunk's failure.
    HRESULT StreamPattern(CPattern* pPattern, IStream* pStream, BOOL bSave);

    // Tempo edits and the live tempo map (CMidiDoc_Tempo.cpp).
    CTempoMap& GetTempoMap() { return m_songTempo; }
    int GetTicksPerQuarter() override { return m_songTempo.GetTicksPerQuarter(); }
    // [ui] A tempo of 0 or below: E_INVALIDARG. A set step replaces a change at the tick, else
    // an insert step adds one.
    HRESULT SetTempoAt(int nTick, int nTempo, CTempoMap& map, BOOL bMakeCommand, CCommand* pCommand);
    HRESULT SetSongTempoAt(int nTick, int nTempo, BOOL bMakeCommand, CCommand* pCommand);
    HRESULT DeleteTempo(int nIndex, BOOL bMakeCommand, CCommand* pCommand);
    HRESULT SetTempoFromControlBar(int nIndex, int nTempo, BOOL bMakeCommand);
    HRESULT ClearTempoRange(int nFrom, int nTo, BOOL bMakeCommand, CCommand* pCommand);
    HRESULT SetTempoSelected(int nIndex, BOOL bOn);
    HRESULT ClearTempoSelection();
    // [ui] While playing, hands the tempo to the transport (the live map takes it); while
    // stopped, only the song map's change: inside the given command (a gesture's, undone with
    // it), else without an undo record.
    HRESULT SetTempoFromUi(int nTick, int nTempo, CCommand* pCommand = nullptr);
    HRESULT SetTempoInMap(int nTick, int nTempo, CTempoMap& map, CCommand* pCommand);
    // The transport's calls. [ui] may block, except SetLiveTempo: [audio] never blocks.
    HRESULT ResetLiveTempoMap(int nTick);
    HRESULT SnapshotTempoForEngine();
    // [audio] never blocks, never allocates, touches no window. A live change from nTick on
    // (recorded while recording). Nothing changes when it cannot be made now: E_PENDING when
    // another writer holds the live map, E_OUTOFMEMORY when the map's reserved room (or the
    // recorded list's) is used up; the room is then asked for (GrowLiveTempoRoom), and the
    // caller keeps the value to try again. A change made asks for the views' tempo hint
    // (PostLiveTempoHint).
    HRESULT SetLiveTempo(int nTick, int nTempo);
    // [any] never blocks. Whether a live change waits for its hint, or for more room.
    BOOL IsLiveTempoHintDue() const { return m_bLiveTempoHintDue.load(std::memory_order_acquire); }
    BOOL IsLiveTempoRoomDue() const { return m_bLiveTempoRoomDue.load(std::memory_order_acquire); }
    // [ui] [engine] Posts the views' tempo hint to the main window once for the live changes
    // made since the last call; S_FALSE when none was made.
    HRESULT PostLiveTempoHint();
    // [ui] [engine] may block (allocates). When a live change found no room: the live map's
    // copies and the recorded list get room for as many changes again as they hold, plus the
    // headroom. S_FALSE when no room was asked for.
    HRESULT GrowLiveTempoRoom();
    // [ui] may block. The transport's stop, under its locks (no pass runs): a tempo handed over
    // that no pass took is taken into the live map from nTick on and recorded, as SetLiveTempo
    // would have (S_FALSE: the song is not playing, nothing changes).
    HRESULT TakeTempoAtStop(int nTick, int nTempo);
    HRESULT CommitRecordedTempoChanges();
    HRESULT OnTransportStopped();
    // [ui] The recorded changes waiting for the stop (a copy).
    std::vector<CTempo> GetRecordedTempoChanges() const;

    // ITimePropertyHost (CMidiDoc_TimeHost.cpp): the meter/key map for musical positions, the
    // live tempo map for frames. [any] never blocks.
    int MbtToTicks(int* pnTicks, int nMeasure, int nBeat, int nTick) override;
    HRESULT TicksToMbt(int nTicks, int* pnMeasure, int* pnBeat, int* pnTick) override;
    HRESULT FormatMbt(int nTicks, WCHAR* pszBuffer, BOOL bPadded) override;
    int GetPreviousBeat(int* pnTicks, int nTicks) override;
    int GetNextBeat(int* pnTicks, int nTicks) override;
    int FramesToTicks(LONGLONG nFrames) override;
    LONGLONG TicksToFrames(LONGLONG* pnFrames, int nTicks) override;
    HRESULT FramesToSmpte(LONGLONG nFrames, int* pnHours, int* pnMinutes, int* pnSeconds, int* pnFrames) override;
    LONGLONG SmpteToFrames(int nHours, int nMinutes, int nSeconds, int nFrames) override;
    int GetSampleRate() override;
    HRESULT ParseMbt(const WCHAR* pszText, int* pnMeasure, int* pnBeat, int* pnTick) override;
    // ITimePropertyHostProvider
    ITimePropertyHost* GetTimePropertyHost() override { return this; }
    // [ui] The document's quantizer (made by Init).
    CQuantizer* GetQuantizer() const { return m_pQuantizer; }

    // Queries and track-wide operations (CMidiDoc_Queries.cpp). [ui]
    BOOL IsNothingMuted();
    BOOL IsNoTrackSelected();
    BOOL AreAllTracksBypassed();
    BOOL IsAnyTrackBypassed();
    void InvalidateTrackSelectionCount() { m_bNoTrackSelectedValid = FALSE; }
    void InvalidateTrackCaches()
    {
        m_bAllBypassedValid = FALSE;
        m_bAnyBypassedValid = FALSE;
    }
    BOOL AnyTrackInGrooveMode(BOOL* pbAll);
    // [ui] never blocks. Some unfrozen track that plays from its groove pane (play source 1 or
    // 2) holds a launched cell: one waiting, playing or stopping, or with a start request that
    // plays once the transport runs (an export renders it).
    BOOL AnyGrooveCellLaunched();
    BOOL HasPatternOfType(LONG lType);
    BOOL IsReWireDeviceInUse(LPCWSTR pszName);
    BOOL IsAnyReWirePanelOpen();
    HRESULT UnsoloAllTracks();
    HRESULT UnmuteAll();
    HRESULT ForEachTrackLocked();
    HRESULT ResetTransportState();
    HRESULT ConnectAuxSends(int nAuxIndex, BOOL bConnect);
    HRESULT GetEditTarget(short nContainerId, CPattern** ppPattern, CString* pName);
    HRESULT SetAutomationValues(short nContainerId, const std::vector<DWORD>& handles, const std::vector<float>& values);
    HRESULT PreviewNoteOnEditTrack(BYTE bKey, BYTE bVelocity);
    HRESULT GetParamTarget(LONG lInstanceId, short nContainerId, std::vector<CString>* pLabels, std::vector<DWORD>* pHandles);
    // The container's parameter sources and their names, its parameter set, the identities of a
    // track's instrument (GUID_NULL pair for a bus) and the container's own source.
    HRESULT GetContainerParamGroup(short nContainerId, std::vector<CControlParamSet::CSourceId>* pSources,
                                   std::vector<CString>* pNames, CControlParamSet** ppSet,
                                   CControlParamSet::CSourceId* pSynthIds, CControlParamSet::CSourceId* pGroup);
    // Every ReWire device the tracks use is named to the wrapper. E_FAIL without wrapper.
    HRESULT ReportUsedReWireDevices(ISynthWrap* pWrapper);

    // Diagnostic dumps (CMidiDoc_Dumps.cpp): the content (patterns with their events, tracks
    // with their selected instances), the time maps and the tracks' and aux buses' parameters,
    // as "MvCONTENT_MSXML.xml", "MvMAPS_MSXML.xml" and "MvPARAMS_MSXML.xml" in the folder (null:
    // the current folder), replacing earlier ones. S_OK; the XML wrapper raises its failures.
    // [ui] may block.
    HRESULT DumpContentXml(LPCWSTR pszFolder = nullptr);
    HRESULT DumpMapsXml(LPCWSTR pszFolder = nullptr);
    HRESULT DumpParamsXml(LPCWSTR pszFolder = nullptr);

    // Derived state.
    // [ui] The song length becomes the latest end of all pattern instances.
    virtual HRESULT RecalcSongLength();
    // [ui] Every instance of the pattern (-1: of every pattern) drops its cached state.
    virtual HRESULT InvalidateInstancesOfPattern(short nPatternId);
    // [audio] never blocks. The same, for the render pass, which already holds the graph lock.
    HRESULT InvalidateInstancesOfPatternLocked(short nPatternId);
    // [any] never blocks. The latest end of all pattern instances, in ticks.
    virtual int GetSongLength() const { return m_nSongLength; }

    // Topology.
    // [ui] Marks the audio-graph topology dirty; while a topology-invalidation lock is held only
    // the pending flag is set.
    HRESULT InvalidateTopology();
    // [ui] InvalidateTopology; bDeferWhileLocked FALSE marks the topology dirty whatever lock is held.
    HRESULT MarkTopologyDirty(BOOL bDeferWhileLocked);
    // [any] never blocks.
    BOOL IsTopologyDirty() const { return m_bTopologyDirty.load(std::memory_order_acquire); }
    void ClearTopologyDirty()
    {
        m_bTopologyDirty.store(FALSE, std::memory_order_release);
        m_bTrackMapChanged.store(FALSE, std::memory_order_release);
    }
    LONG GetTopologyInvalidationCount() const { return m_lTopologyInvalidations; }
    void LockTopologyInvalidation();
    void UnlockTopologyInvalidation();
    // [ui] A track entered, left or changed in the track map.
    HRESULT OnTrackMapChanged(CTrack* pTrack);

    // The audio graph's topology (CMidiDocTopology.cpp).
    // [ui][engine] The next rebuild stops rendering first and restarts it afterwards (the engine
    // calls it when the device, sample rate or buffer length changed). Not deferred by a
    // topology-invalidation lock: the graph's allocators and buffers take the new length at the
    // next rebuild even inside an undo or redo (one that renders, as a freeze does).
    HRESULT InvalidateTopologyAndStop();
    // [engine][ui] may block. Rebuilds the dirty topology in one pass under lock A and the graph
    // lock: S_FALSE when nothing was dirty, E_UNEXPECTED without the engine's graph, else the
    // first failure (a connect failure keeps the topology dirty, up to nine times in a row).
    HRESULT RebuildTopology();
    // [ui][engine] After the tenth failed rebuild in a row the main window is told (WM_APP + 1);
    // then the graph streams again. E_UNEXPECTED without a graph.
    HRESULT RestartGraph();
    // [ui] may block. Every track's and bus's envelope targets with their room, and their
    // plug-in parameters' room, for the automation they play (CTrack::PrepareAutomationTargets;
    // a bus's from its automation pattern): the render path then never allocates for it. The
    // transport runs it when it starts and when a render pass asked for room
    // (CControlParamSet::TakeEnvelopeRoomDue); a track entering the track map prepares its own.
    // The first failure (E_OUTOFMEMORY), every owner prepared.
    HRESULT PrepareAutomationTargets();
    // [ui][engine] may block. Brings the document's objects to the graph's format after its
    // sample rate changed (the rebuild runs it when it stops and restarts rendering): every
    // pooled source takes the graph's stereo float format, every track restarts its instrument
    // and resets its outputs' graph, the main bus and the aux buses reset their tails (their
    // mixers stay, with the links that feed them), and every groove pattern's clip
    // converts its audio to the engine's float format. The first failure ends the walk (E_FAIL
    // for an unexpected exception); E_UNEXPECTED without a graph.
    HRESULT ApplyGraphFormat();
    // [ui] A load's graph: when the project's sample rate differs from the transport's, the
    // engine's graph takes it and the next rebuild brings the document's objects to it (S_OK);
    // S_FALSE when the rate is the transport's or the graph has it already, or without a graph.
    HRESULT FollowProjectSampleRate();
    // [ui][engine] A pooled source filter whose output is free, made (named "src") when all are
    // connected; null without a graph or when it cannot be made.
    CDxSource* AcquireSourceFilter();
    // [ui] The maker of the graph's source filters, the pooled ones and the lone one (the
    // engine installs one whose sources render its players; null: the plain source, which
    // produces nothing), and what hands a source the player it pulls (null: nothing, the plain
    // source has no player). Program-wide.
    using SourceFactory = HRESULT (*)(CDxFilterGraph* pGraph, CDxSource** ppSource);
    using SourcePlayerBinder = void (*)(CDxSource* pSource, CAudioTimelinePlayer* pPlayer);
    static void SetSourceFactory(SourceFactory pfnFactory, SourcePlayerBinder pfnBinder = nullptr);
    // [ui][engine] The pooled source attached to the player, or null; attaching null detaches.
    CDxSource* FindSourceFilter(const CAudioTimelinePlayer* pPlayer);
    HRESULT AttachSourcePlayer(CDxSource* pSource, CAudioTimelinePlayer* pPlayer);
    // [ui][engine] A free input of the main bus's sum mixer (borrowed). The first argument is
    // the input asked for; -1: any free one. E_UNEXPECTED without a main bus or mixer.
    HRESULT GetMainMixerPin(int nInput, IPin** ppPin);
    // [ui][engine] A free input of the sum mixer of the aux bus at that position of the list
    // (borrowed). E_FAIL without such a bus or mixer.
    HRESULT GetAuxMixerPin(int nIndex, IPin** ppPin);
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
    // [ui] The Freeze Track command on the active track (CMidiDoc_Freeze.cpp); S_FALSE without one.
    HRESULT FreezeActiveTrack();
    // [ui] Freezes a live track, or unfreezes a frozen one, as one command.
    HRESULT FreezeTrack(CTrack* pTrack);
    // [ui] Every track runs its mute-for-solo rule.
    HRESULT RecalcTrackStates();
    // [ui] The same after a solo change of one track (or of one of its layers): while whether
    // any track is soloed stays as it was, only that track and its layers change (a document
    // filling up with tracks, each reapplying its solos, stays linear); else every track.
    HRESULT RecalcTrackStatesFor(CTrack* pChanged);
    // [ui] The same after a track left the document: while nothing was soloed and the track had
    // no solo on, the other tracks keep their state (deleting many tracks stays linear); else
    // every track.
    HRESULT RecalcTrackStatesAfterRemoving(bool bRemovedSoloed);
    // Cached summaries: the mute summary and the solo summary.
    void InvalidateSoloCache() override { m_bNothingMutedValid = FALSE; }
    void InvalidateTrackSoloCache()
    {
        m_bNothingSoloedValid = FALSE;
        m_nSoloSummary = -1;
    }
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
    // The remote-control command map (made by Init when remote control is built into the
    // program, deleted by Close; null otherwise), and the chunk the project saves for it: the
    // map's, or without a map the chunk kept as a project held it.
    IRCCommandMap* GetRCCommandMap() const { return m_pRCCommands; }

    // [ui] may block (runs the "MIDI Remote Control" dialog). The quick assignment: every
    // binding of the document's commands, the buses and the tracks (not layers; named "Track
    // %d, %s") is listed and unbound while the dialog runs over working copies; a binding asked
    // about (pContainer and dwHandle; none: null and 0xFFFFFFFF) that has none gets a new entry
    // with the given name. OK applies deletions, modifications and the new binding as one
    // command "Modify Remote Control" (its result; on a failure nothing changes); Cancel binds
    // every listed target again (S_OK). S_FALSE while a command is open; E_FAIL for a listed
    // entry without target; E_NOTIMPL without a dialog (SetRCQuickModDialog) or without remote control.
    HRESULT GatherRemoteControlParams(CRCContainer* pContainer, DWORD dwHandle, const CString& name);

    // IParamSetDocument
    HRESULT GetTrackNumberOfSet(CControlParamSet* pSet, int* pnNumber) override;
    HRESULT QuickAssignRemoteControl(REFGUID clsid, REFGUID instance, DWORD dwHandle, const CString& name,
                                     CRCContainer* pContainer) override;

    // CRCContainer: the document's command bindings, by WM_COMMAND id (E_NOTIMPL without a
    // command map; E_FAIL for a target that is no command target).
    HRESULT CreateRCParam(DWORD dwId, CRCTarget** ppTarget) override;
    HRESULT DeleteRCTarget(CRCTarget* pTarget) override;
    HRESULT ListRCBindings(std::vector<CRCBinding>* pList) override;
    HRESULT UnassignRCParam(DWORD dwId, CMvCommand* pCommand) override;
    HRESULT AddRCParam(DWORD dwId, CRCTarget* pTarget, CMvCommand* pCommand) override;
    HRESULT ModifyRCParam(DWORD dwId, CRCTarget* pTarget, CMvCommand* pCommand) override;
    IPersistStreamInit* GetRemoteControlPersist();
    // The chunks of the document's parts that this program does not have yet, kept as a
    // project held them and written back unchanged: the remote-control command map (in a
    // program without remote control), the audio-event set (TOC-indexed) and the groove matrix.
    CPlaceholderChunk& GetRemoteControlChunk() { return m_rcCommandMapChunk; }
    CPlaceholderChunk& GetAudioEventsChunk() { return m_audioEventsChunk; }
    CPlaceholderChunk& GetGrooveMatrixChunk() { return m_grooveMatrixChunk; }
    CLiveTempoMap& GetLiveTempoMap() { return m_liveTempo; }
    CMeterKeySigMap& GetMeterKeySigMap() { return m_meterKeys; }

    // Locks.
    CCritSecPtr& GetGraphLock() { return m_csGraph; }
    CCritSecPtr& GetInputLock() { return m_csInput; }

    // Audio format of the project (CMidiDoc_AudioFormat.cpp): unset (-1, -1) until the first
    // audio pattern enters. [ui]
    void ClearAudioFormat();
    // Sets it, when unset, from the transport's sample rate and the setting DefaultBitDepth.
    void FixAudioFormat();
    // The stored values, else the settings DefaultBitDepth and SampleRate (the same as
    // GetAudioBitDepth and GetAudioSampleRate).
    LONG GetProjectBitDepth() const { return GetAudioBitDepth(); }
    LONG GetProjectSampleRate() const { return GetAudioSampleRate(); }
    // The stored values (-1 when unset), as the project saves them.
    LONG GetStoredBitDepth() const { return m_lBitDepth; }
    LONG GetStoredSampleRate() const { return m_lSampleRate; }
    void SetProjectAudioFormat(LONG lBitDepth, LONG lSampleRate);
    // An audio pattern, or a track that plays freeze audio.
    BOOL HasAudioContent();
    // Clears a format nothing uses, but only while the command history holds no command (an
    // undo could bring the audio back); S_OK when it was cleared.
    HRESULT ForgetUnusedAudioFormat();

    // [ui] 0..1; E_INVALIDARG otherwise (NaN too).
    HRESULT SetSwing(float fSwing);
    float GetSwing() const { return m_fSwing; }

    // [ui] Tells every track's wrappers that the document leaves the engine.
    void DetachTracks();
    // [any] GetTickCount at the last StampTime.
    void StampTime();
    DWORD GetTimeStamp() const { return m_dwTimeStamp; }

    BOOL IsClosing() const { return m_bClosing; }

    // Audio files of the project (the document's audio interface).
    // TRUE when the project's audio format is set.
    BOOL HasAudioFormat() const { return m_lBitDepth != -1 && m_lSampleRate != -1; }
    // The project's rate, else the setting SampleRate; its bit depth, else DefaultBitDepth.
    // (Not GetSampleRate: that one is the time host's, the transport's current rate.)
    LONG GetAudioSampleRate() const;
    LONG GetAudioBitDepth() const;
    // [ui] The project path (the project's folder for its audio files).
    const CString& GetProjectPath() const { return m_strProjectPath; }
    // [ui] Ends the transport's audio-recording pass (the next one records into the new
    // folder), then stores the path.
    void SetPathName(LPCWSTR pszPath);
    // The audio recorder's flag: set while arming audio recording is refused.
    LONG GetAudioRecordingDisabled() const { return m_lAudioRecordingDisabled; }
    void SetAudioRecordingDisabled(LONG lOn) { m_lAudioRecordingDisabled = lOn; }

    // The project folder (CMidiDoc_ProjectFolder.cpp), SetPathName's: the project file hands
    // it over on save and load. [ui] Removes the folder when it is empty; the removal's answer
    // (FALSE without a folder).
    BOOL RemoveProjectFolder();
    // [ui] FALSE when the path starts with the project folder (letters of either case).
    BOOL IsOutsideProjectFolder(LPCWSTR pszPath) const;

    // IAudDocument: the project folder is the audio folder; new files are named as
    // MakeUniqueAudioFileName names a wave file there; the project's audio format.
    BOOL IsOutsideAudioFolder(LPCWSTR pszPath) override { return IsOutsideProjectFolder(pszPath); }
    HRESULT MakeAudioFilePath(LPCWSTR pszBaseName, LPWSTR pszPath, int cch) override;
    LPCWSTR GetAudioFolder() override { return m_strProjectPath.GetString(); }
    int GetAudioBitDepth() override { return static_cast<const CMidiDoc*>(this)->GetAudioBitDepth(); }
    int GetAudioSampleRate() override { return static_cast<const CMidiDoc*>(this)->GetAudioSampleRate(); }
    // IAudEventSource: the audio events of the pattern list's audio patterns, in list order
    // (E_UNEXPECTED for an ID without a pattern).
    HRESULT CollectAudioEvents(std::vector<CAudEvent*>* pEvents) override;

protected:
    int m_nSongLength = 0;

private:
    friend class CTrackMap;
    friend class CTrackIdList;
    friend class CActiveContainerID;

    // The two halves of InvalidateInstancesOfPattern: the tracks' render cursors (under the
    // graph lock) and the buses' instances (the first failure).
    void ResetTrackRenderCursors(short nPatternId);
    HRESULT InvalidateBusInstances(short nPatternId);
    // An edit that ended off the UI thread, kept for it (see RecordParamEdit).
    struct CEndedParamEdit
    {
        ParamEditOwner owner;
        short nId;
        DWORD dwHandle;
        float fStart;
        float fValue;
    };
    // [ui] The parameter step of SetTrackParam, SetAuxBusParam or SetMainBusParam; with pfStart
    // the step records a change already made from that start.
    HRESULT RecordParamChange(ParamEditOwner owner, short nId, DWORD dwHandle, const float* pfStart, float fValue,
                              BOOL bMakeCommand);
    // Records a set step on an active-ID vector into the command (no record when null).
    HRESULT RecordActiveContainer(short nId, CCommand* pCommand);
    // Recorded removal of a pattern from the map and the order.
    HRESULT RecordPatternRemoval(short nId, CCommand* pCommand);
    // The pattern edits' shared command handling.
    template <typename F>
    HRESULT RunPatternEdit(const CString& strLabel, int nHint, int bUpdate, int bModified, BOOL bMakeCommand,
                           CCommand* pCommand, HRESULT hrOpenFailed, F fnSteps);
    HRESULT AddPatternEventSteps(CPattern* pPattern, CCommand* pCommand, const std::vector<CNivoEvent>& events,
                                 BOOL bClearFirst);
    HRESULT RetargetAutomation(short nSourceId, CTrack* pTarget, CUndoMultiStep* pMultiStep, short* pnNewId);
    // A pattern of the type under the lowest free ID with the source's step, swing, trigger
    // key, edit marker and lane settings (E_UNEXPECTED without a source).
    HRESULT CreateConvertedPattern(CPattern* pSource, LONG lType, CPattern** ppPattern);
    // A new pattern's insertion into the command once it is made (hrMade); a pattern that is
    // not made or not inserted is destroyed, and hrMade or the insertion's failure returned.
    HRESULT InsertNewPattern(CPattern* pPattern, HRESULT hrMade, CCommand* pCommand, CPattern** ppOut);
    // The live map's change from the tick on (see SetTempoInMap); bAudio: never blocks.
    HRESULT ChangeLiveTempo(int nTick, int nTempo, BOOL bAudio);

    short NextId(short* pnCounter, short nFirst);
    void DestroyContents();
    // Destroys the deferred patterns; bKeepFiles: the file of each audio pattern's first
    // segment stays on disk (the closing document's way).
    void ReleaseDeferredPatterns(BOOL bKeepFiles);
    // The rebuild's connect pass, and the filters it holds across the rebuild.
    HRESULT ConnectSegments();
    void ReleaseHeldFilters();
    HRESULT HoldFilter(IBaseFilter* pFilter);

    CPatternMap m_patternMap;
    CUndoVector<short> m_patternIds;
    std::set<CPattern*> m_deferredPatterns;
    CTrackMap m_trackMap;
    CTrackIdList m_trackIds;
    CUndoVector<short> m_auxBusIds;
    CUndoMap<short, IBus*> m_auxBusMap;
    CUndoVector<IBus*> m_mainBuses;
    CActiveContainerID m_activeContainer;
    CActivePatternID m_activePattern;
    CActivePatternInstanceID m_activeInstance;
    CTempoMap m_songTempo;
    CLiveTempoMap m_liveTempo;
    // Reserved ahead; appended by [audio] while recording, inside the live map's writer turn
    // (which GrowLiveTempoRoom holds to grow it).
    std::vector<CTempo> m_recordedTempo;
    std::atomic<BOOL> m_bLiveTempoHintDue{FALSE};
    std::atomic<BOOL> m_bLiveTempoRoomDue{FALSE};
    CUndoVector<CMarker> m_markers;
    CMeterKeySigMap m_meterKeys;
    CPlaceholderChunk m_rcCommandMapChunk{PersistClassId::RCCommandMap};
    CPlaceholderChunk m_audioEventsChunk{PersistClassId::AudPersist, TRUE};
    CPlaceholderChunk m_grooveMatrixChunk{PersistClassId::GroovePane};

    // Topology state. The flags are set by edits on [ui] and by the engine's update on
    // [engine] (which rebuilds while the edits go on), so they are atomics.
    std::atomic<BOOL> m_bTopologyDirty{FALSE};
    std::atomic<BOOL> m_bStopAndRestart{TRUE};
    std::atomic<BOOL> m_bTrackMapChanged{FALSE};
    volatile LONG m_lTopologyLockCount = 0;   // interlocked
    std::atomic<BOOL> m_bPendingInvalidation{FALSE};
    // The thread that rebuilds (0: none), and whether another thread invalidated the topology
    // meanwhile: the rebuild then leaves it dirty, for the change it may not have seen.
    std::atomic<DWORD> m_dwRebuildThread{0};
    std::atomic<BOOL> m_bInvalidatedDuringRebuild{FALSE};
    std::atomic<LONG> m_lTopologyInvalidations{0};   // times the topology was marked dirty
    LONG m_lRebuildFailures = 0;               // consecutive failed connects
    std::vector<CDxSource*> m_sourcePool;      // one reference each; guarded by the graph lock
    std::map<CDxSource*, CAudioTimelinePlayer*> m_sourcePlayers;  // the player each pooled source pulls
    CDxSource* m_pLoneSource = nullptr;        // one reference; guarded by the graph lock
    std::set<IBaseFilter*> m_heldFilters;      // one reference each; guarded by the graph lock
    std::vector<IUnknown*> m_chainControls;    // one reference each; guarded by the graph lock

    // Cached summaries (value, valid).
    BOOL m_bNoTrackSelected = TRUE;
    BOOL m_bNoTrackSelectedValid = FALSE;
    BOOL m_bAllBypassed = FALSE;
    BOOL m_bAllBypassedValid = FALSE;
    BOOL m_bAnyBypassed = FALSE;
    BOOL m_bAnyBypassedValid = FALSE;
    BOOL m_bNothingMuted = TRUE;
    BOOL m_bNothingMutedValid = FALSE;
    BOOL m_bNothingSoloed = TRUE;
    BOOL m_bNothingSoloedValid = FALSE;
    int m_nSoloSummary = -1;   // IsNoTrackSoloed at the last full recalculation, -1 none

    int m_bInstancesChanged = 0;
    short m_nLastActiveTrack = -1;
    BOOL m_bClosing = FALSE;
    // [ui] Registers with the engine's MIDI input source (none without an engine); unregisters.
    void ListenToMidiInput();
    void StopListeningToMidiInput();
    IMidiInputSource* m_pInputSource = nullptr;     // the source listened to (borrowed), or null
    std::atomic<BOOL> m_bInputNoneSelected{TRUE};   // written under the input lock per message
    BOOL m_bInitialised = FALSE;
    CCritSecPtr m_csGraph;
    CCritSecPtr m_csInput;
    DWORD m_dwUiThread = 0;                     // the thread that made the document
    CCritSecPtr m_csEndedEdits;                 // guards m_endedEdits only; never held while a command runs
    std::vector<CEndedParamEdit> m_endedEdits;  // guarded by m_csEndedEdits
    DWORD m_dwTimeStamp = 0;
    float m_fSwing = 0.0f;
    LONG m_lPatchTiming = -1;
    LONG m_lMidiSyncOut = 0;
    BOOL m_bPreview = FALSE;
    BOOL m_bTransportFlag = FALSE;
    short m_nLastPreviewTrack = -1;
    ULONG m_ulAudioFileNumber = 0;
    CQuantizer* m_pQuantizer = nullptr;   // owned; made by Init
    IRCCommandMap* m_pRCCommands = nullptr;   // owned; made by Init
    CClipboard* m_pClipboard = nullptr;   // borrowed: the program clipboard while bound
    LONG m_lBitDepth = -1;
    LONG m_lSampleRate = -1;
    MidiDocSongInfo m_songInfo;
    CString m_strProjectPath;
    std::set<IActiveContainerListener*> m_listeners;
    LONG m_lAudioRecordingDisabled = 0;
    BOOL m_bQuietContainerSet = FALSE;   // SetActiveContainer tells the listeners itself
};
