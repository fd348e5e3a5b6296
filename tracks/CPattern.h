#pragma once

#include "CCritSecPtr.h"
#include "CJovPersistObject.h"
#include "CNivoEvent.h"
#include "CSelectableObject.h"
#include "CString.h"
#include "CUndoMultiStep.h"
#include "CUndoObjectRelease.h"
#include "CUndoVector.h"

#include <atomic>
#include <map>
#include <set>
#include <vector>

class CAudEvent;
class CGrooveClip;
struct WAVEFORMATEX;

// Pattern types.
enum EPatternType : LONG
{
    PATTERN_MIDI = 0,
    PATTERN_GROOVE = 1,
    PATTERN_STEP = 2,
    PATTERN_AUDIO = 3,
};

// Step length exponent (8 = one step is 240 ticks) and step modifier (0 straight, 1 triplet,
// 2 dotted) of step patterns.
typedef LONG EStepMult;
typedef LONG EStepMod;

// CPattern: a time-sorted list of events with a name, a length, a colour, editor lanes and,
// for step patterns, the step-sequencer settings. Persisted as class 0x6003 (version 7).
// Ownership: owned by the document's pattern map (or the cache, the clipboard, dragged data);
// destroyed through Destroy. Owns its events.
// Threads: edited on [ui]; rendered on [audio] under the pattern lock.
// Locks: the pattern lock guards the event list and the step and swing settings; every event
// operation and setter takes it. The pattern-id registry is [ui] only.
// Values that later arithmetic divides or shifts by are kept in range: setters refuse, and
// loading clamps, a swing setting outside 0..10, a step multiplier outside 5..12, a step
// modifier outside 0..2 and a duration below 1.
class CPattern : public CUndoVector<CNivoEvent>, public CSelectableObject, public CJovPersistObject
{
public:
    static constexpr WORD kClassId = 0x6003;
    static constexpr LONG kUnbounded = 0x7FFFFFFF;
    static constexpr int kMaxNameLength = 80;
    static constexpr LONG kMinSwing = 0;
    static constexpr LONG kMaxSwing = 10;
    static constexpr LONG kMinStepMult = 5;
    static constexpr LONG kMaxStepMult = 12;
    static constexpr LONG kDefaultStepMult = 8;

    struct LaneSetting
    {
        LONG lKind;
        LONG lParam;
    };

    CPattern(short nId, LONG lType);
    ~CPattern() override;
    CPattern(const CPattern&) = delete;
    CPattern& operator=(const CPattern&) = delete;

    // [ui] Creates a pattern; E_POINTER for a null out, E_OUTOFMEMORY.
    static HRESULT Create(short nId, LONG lType, CPattern** ppPattern);
    // [ui] Destroys a pattern (null allowed); a groove pattern's clip is released first.
    static void Destroy(CPattern* pPattern);
    // [ui] The lowest id from 0 up that no live pattern has.
    static short GetNextFreeId();

    // [ui] Copies everything but id, colour and file name from the source (the file name is a
    // groove clip's: CopyGrooveClipFrom takes it).
    HRESULT CopyFrom(CPattern* pSource);

    // Accessors (setters take the pattern lock).
    LONG GetType() const { return m_lType; }
    short GetId() const { return m_nId; }
    LONG GetDuration() const { return m_lDuration; }
    HRESULT SetDuration(LONG lTicks);
    CString GetName() const;
    CString GetRawName() const { return m_strName; }
    void SetName(LPCWSTR pszName);
    COLORREF GetColor() const { return m_crColor; }
    void SetColor(COLORREF cr) { m_crColor = cr; }
    LONG GetTriggerKey() const { return m_lTriggerKey; }
    void SetTriggerKey(LONG lKey)
    {
        if (lKey != m_lTriggerKey)
            s_ulTriggerKeyChanges.fetch_add(1, std::memory_order_release);
        m_lTriggerKey = lKey;
    }
    // [any] never blocks. Counts the trigger-key changes of every pattern, so that the render
    // path tells when the instances it announces may have changed without a timeline edit.
    static ULONG GetTriggerKeyChanges() { return s_ulTriggerKeyChanges.load(std::memory_order_acquire); }
    CString GetFileName() const { return m_strFileName; }
    void SetFileName(LPCWSTR pszFileName) { m_strFileName = pszFileName ? pszFileName : u""; }
    LONG GetSwing() const { return m_lSwing; }
    HRESULT SetSwing(LONG lSwing);
    LONG GetEditMarker() const { return m_lEditMarker; }
    HRESULT SetEditMarker(LONG lTick);
    EStepMult GetStepMult() const { return m_lStepMult; }
    HRESULT SetStepMult(EStepMult lMult);
    EStepMod GetStepMod() const { return m_lStepMod; }
    HRESULT SetStepMod(EStepMod lMod);
    BYTE GetStepFlam() const { return m_bStepFlam; }
    HRESULT SetStepFlam(BYTE bFlam);
    BYTE GetStepGate() const { return m_bStepGate; }
    HRESULT SetStepGate(BYTE bGate);
    HRESULT SetType(LONG lType);

    // [ui] Bounded: the largest of the duration and every (selected) event's end. Unbounded:
    // the last event's time, and with an open document at least its song length and 61,440.
    LONG GetEndTime(BOOL bSelectedOnly) const;

    // Lanes.
    LONG GetLaneParam(short nTarget) const;
    void SetLaneParam(short nTarget, LONG lValue);
    LONG GetLaneKind(short nTarget) const;
    void SetLaneKind(short nTarget, LONG lValue);
    void CopyLaneMap(const CPattern* pSource);
    HRESULT ValidateLane(short nTarget);
    const std::map<short, LaneSetting>& GetLaneMap() const { return m_lanes; }

    // Event-list operations, all under the pattern lock. With bWithUndo and no multi-step
    // each opens, submits (or cancels) a command of its own; with a multi-step it records
    // into it; with neither it changes without an undo record.
    HRESULT InsertEvent(const CNivoEvent& event, BOOL bWithUndo, CUndoMultiStep* pMultiStep, BOOL bReplaceSame, int* pnIndex);
    HRESULT DeleteEvent(int nIndex, BOOL bWithUndo, CUndoMultiStep* pMultiStep);
    HRESULT Clear(BOOL bWithUndo, CUndoMultiStep* pMultiStep);
    HRESULT ClearRange(LONG t0, LONG t1, const CNivoEvent* pFilter, BOOL bWithUndo, CUndoMultiStep* pMultiStep);
    HRESULT ChangeEvent(int nIndex, const CNivoEvent& event, BOOL bWithUndo, CUndoMultiStep* pMultiStep);
    HRESULT DeleteCoveredEvents(const CNivoEvent& note, BOOL bWithUndo, CUndoMultiStep* pMultiStep);
    // Takes the events at the ascending indexes out and puts the given events in at their
    // places in time order, as one change: one hold of the lock, one notice to the pattern's
    // instances and, with undo, one step. With bReplaceCovered each new note first removes the
    // notes of its key that start within it (events already there and new ones given before
    // it), as DeleteCoveredEvents does. E_INVALIDARG for indexes out of range or out of order.
    HRESULT ReplaceEvents(const std::vector<int>& removeAt, const std::vector<CNivoEvent>& events, BOOL bReplaceCovered,
                          BOOL bWithUndo, CUndoMultiStep* pMultiStep);
    // [ui] The change ReplaceEvents records, both ways: takes out the events at the ascending
    // indexes removeAt (copied to pRemoved when given), then puts values[i] at the index
    // insertAt[i] of the result (ascending). Under the lock; one notice to the instances.
    HRESULT SpliceEvents(const std::vector<int>& removeAt, std::vector<CNivoEvent>* pRemoved, const std::vector<int>& insertAt,
                         const std::vector<CNivoEvent>& values);
    // [ui] Where SpliceEvents puts the values (sorted here into the pattern's order) after the
    // events at removeAt are taken out: each after every remaining event not sorting after it.
    HRESULT PlaceEvents(const std::vector<int>& removeAt, std::vector<CNivoEvent>* pValues, std::vector<int>* pInsertAt);

    // The undo container operations (under the lock).
    HRESULT Insert(const int& nIndex, const CNivoEvent& event) override;
    HRESULT Set(const int& nIndex, const CNivoEvent& event) override;
    HRESULT Remove(const int& nIndex) override;
    HRESULT Get(const int& nIndex, CNivoEvent* pOut) override;
    // S_FALSE when empty, E_INVALIDARG for a bad index, else a copy of the event.
    HRESULT CopyEventAt(int nIndex, CNivoEvent* pOut);

    // Queries.
    void SelectAllEvents(BOOL bSelect);
    HRESULT GetSelectedEventIndexes(std::vector<int>* pIndexes, const LONG* plKindFilter);
    BOOL GetFirstSelectedTime(LONG* plTime);
    BOOL FindFirstSelected(const LONG* plKindFilter, int* pnIndex);
    HRESULT FindEventsInRange(LONG t0, LONG t1, std::vector<int>* pIndexes, const LONG* plKindFilter, const int* pnKeyFilter);
    BOOL HasNoEventsInRange(LONG t0, LONG t1);
    BOOL ContainsEvent(const CNivoEvent& event);
    HRESULT CollectAutomationParams(std::set<LONG>* pSet);
    // [ui] may block (the pattern lock). Adds the count of automation events of each parameter
    // handle to *pCounts. E_POINTER.
    HRESULT CountAutomationPoints(std::map<DWORD, size_t>* pCounts);
    HRESULT CollectControllerNumbers(std::set<LONG>* pSet);
    HRESULT CollectGrooveParams(std::set<LONG>* pSet);
    HRESULT CollectEventKinds(std::set<LONG>* pSet);
    BOOL IsSortedByTime() const;

    // Groove patterns play the groove clip registered under their id in the transport's
    // groove-clip manager (through IGroovePatternClips). Any other pattern, and a groove
    // pattern without its clip, answers the neutral values (0, 0, 0, 1, 2); the setters answer
    // S_FALSE for other patterns and E_UNEXPECTED without the clip. The transient setting is
    // clamped to 0..100, the divisions to 0..6, the beats to the clip's maximum (below 1:
    // E_INVALIDARG). The clip's events stay as they are: SyncGrooveClipSlices rebuilds them,
    // recording into the same multi-step as the setting's change (CMidiDoc::
    // SetGroovePatternAttributes), so that undo steps never hold events a rebuild deleted.
    LONG GetGrooveTransient() const;
    HRESULT SetGrooveTransient(LONG lValue);
    LONG GetGrooveDivisions() const;
    HRESULT SetGrooveDivisions(LONG lValue);
    LONG GetGrooveBeats() const;
    LONG GetGrooveMaxBeats() const;
    HRESULT SetGrooveBeats(LONG lValue);
    LONG GetGrooveChannels() const;
    // [ui] The clip's slice markers drop their empty and flagged markers, then (and alone in
    // the second) the clip rebuilds its events from them, into the multi-step when given.
    HRESULT SyncGrooveClipEdit(CUndoMultiStep* pMultiStep);
    HRESULT SyncGrooveClipSlices(CUndoMultiStep* pMultiStep);

    // [ui] Clones the source's groove clip under this pattern's id and display name; on success
    // takes the source's file name and the clip's length as duration (E_UNEXPECTED without a
    // source or a groove-clip manager; the manager's failure).
    HRESULT CopyGrooveClipFrom(CPattern* pSource, CGrooveClip** ppClip);
    // [ui] A groove pattern converts its clip's audio to the format (E_UNEXPECTED without a
    // manager or clip); any other pattern has nothing to convert (S_OK). E_POINTER for null.
    HRESULT ConvertGrooveClipFormat(const WAVEFORMATEX* pFormat);

    // Audio patterns own one audio event (made and played by the audio-file layer through
    // AudioEventHooks). [ui] LoadAudioFile makes it from a wave file, imported into the open
    // document's audio folder, and sets the duration from its length: E_FAIL when the pattern
    // has one, E_UNEXPECTED without an open document, else the import's failure.
    HRESULT LoadAudioFile(LPCWSTR pszPath);
    // [ui] The duration from the audio event's length in samples, through the transport's
    // tempo map (at least a tick); S_FALSE without an event.
    HRESULT SetDurationFromAudio();
    // [ui] The pattern owns the event from now on (the one it had is deleted); null removes it.
    HRESULT SetAudioEvent(CAudEvent* pEvent);
    BOOL HasAudioEvent() const { return m_pAudioEvent ? TRUE : FALSE; }
    // [any] The event (borrowed), or null.
    CAudEvent* GetAudioEvent() const { return m_pAudioEvent; }

    // [any] The pattern lock (rendering holds it for a whole window).
    CRITICAL_SECTION* GetLock() const { return m_lock.GetSection(); }
    int GetEventCount() const { return static_cast<int>(size()); }

    // The colour entry of the user interface's colour table for a new pattern; the user
    // interface installs it at start-up (until then a neutral grey).
    typedef COLORREF (*PFN_GETSKINCOLOR)(int nIndex);
    static void SetSkinColorProvider(PFN_GETSKINCOLOR pfn);

    // The program-wide minimum end of an unbounded pattern, in ticks.
    static LONG s_lMinUnboundedEnd;

    // IJovPersist
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

private:
    // The blocks of the pattern chunk, one per stored version; PersistData picks the block of a
    // version. Version 0: the ID, the duration, the name and the events.
    HRESULT PersistEventList(CPersistArchive* pArchive);
    HRESULT SaveEvents(CPersistArchive* pArchive);
    // Replaces the events (without undo) by the stored ones.
    HRESULT LoadEvents(CPersistArchive* pArchive);
    // Version 1: the selection flag.
    HRESULT PersistSelected(CPersistArchive* pArchive);
    // Version 2: the colour.
    HRESULT PersistColor(CPersistArchive* pArchive);
    // Version 3: the trigger key, the type (in its older and its newer field) and the edit marker.
    HRESULT PersistTriggerAndType(CPersistArchive* pArchive);
    // Version 4: the file name.
    HRESULT PersistFileName(CPersistArchive* pArchive);
    // Version 5: the step settings (swing, multiplier, flam and gate, mode).
    HRESULT PersistStepSettings(CPersistArchive* pArchive);
    // Version 6: the audio event, when the pattern has one.
    HRESULT PersistAudioEvent(CPersistArchive* pArchive);
    // Version 7: the lane settings of the pattern's lanes.
    HRESULT PersistLaneMap(CPersistArchive* pArchive);
    // Runs one event-list edit with the undo rules above.
    template <typename F>
    HRESULT RunEdit(UINT nNameId, LPCWSTR pszNameFallback, BOOL bWithUndo, CUndoMultiStep* pMultiStep, F edit);
    // Index of the last event that does not sort after the event (-1 when none).
    int FindLastNotAfter(const CNivoEvent& event) const;
    // Index of the last event whose time is <= t (-1 when none).
    int FindLastAtOrBefore(LONG t) const;
    // Index of the first event whose time is >= t (count when none).
    int FindFirstAtOrAfter(LONG t) const;
    void ClearEventsNoUndo();

    LONG m_lType;
    short m_nId;
    LONG m_lDuration = 1;
    CString m_strName;
    COLORREF m_crColor = 0;
    std::map<short, LaneSetting> m_lanes;
    LONG m_lTriggerKey = -1;
    static inline std::atomic<ULONG> s_ulTriggerKeyChanges{0};
    mutable CCritSecPtr m_lock;
    CString m_strFileName;
    LONG m_lSwing = 0;
    LONG m_lEditMarker = 0;
    EStepMult m_lStepMult = kDefaultStepMult;
    EStepMod m_lStepMod = 0;
    BYTE m_bStepFlam = 120;
    BYTE m_bStepGate = 240;
    CAudEvent* m_pAudioEvent = nullptr;   // owned
};

// Undo steps destroy a pattern they own through CPattern::Destroy.
template <>
struct CUndoObjectRelease<CPattern>
{
    static void Release(CPattern* pPattern) { CPattern::Destroy(pPattern); }
};
