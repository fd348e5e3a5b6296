#pragma once

// CArpeggiator: the built-in MIDI effect that turns the notes a track holds into arpeggios. Like
// any MIDI effect it answers INivoEventFilter; it is no member of a MIDI-effect chain: a track
// that has its own instrument owns one and runs it after its chain, keeping the chain's output
// when the arpeggiator answers S_FALSE. Its settings are twelve automatable media parameters
// (CMediaParams: Enabled, Chord Mix, Shape, Octave Range, Rate, Velocity, Gate, Pitch, Flam,
// Latch, Swing and an empty one), the input and output MIDI channels and an optional step
// pattern. The note engine keeps the held notes (pattern notes of the render window and live
// input, with latch), steps through time on the grid the Rate gives, picks a note per step by
// the Shape (or all held notes for shape 0) and writes notes with a duration.
// Persisted as class 0x6023, versions 0 to 3 (also the ".arp" preset images).
// Ownership: COM-counted (one reference at creation); owns its media parameters (one reference),
// its pattern and step records; holds one reference on each host interface Connect kept.
// Threads: OnEvents [audio]; OnInput [midi-in] [timer]; the rest [ui]. Render rules: see
// engine/README.md; the render pass only tries the note lock (busy: the window answers S_FALSE
// and is counted), reads the channel flags and the swing as atomics and allocates nothing.
// Locks: m_csNotes guards the held notes, pending releases, walk state, pattern and step
// records; m_csParams serialises the UI's edits of the channel flags. Live input reaches the
// render pass through a lock-free ring of fixed size. The media parameters' envelopes have their
// own locks, which the render pass takes while it evaluates them.

#include "CArpInputRing.h"
#include "CArpNoteInfo.h"
#include "CArpReleasePool.h"
#include "CCritSecPtr.h"
#include "CJovPersistObject.h"
#include "IArpeggiator.h"
#include "INivoMeterMap.h"
#include "INivoTempoMap.h"
#include "INivoTimeConverter.h"
#include "NivoEvent.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CMediaParams;
class CPattern;
struct INivoEventQueue;

// The arpeggiator's class id (what its persistence reports).
DEFINE_GUID(CLSID_Arpeggiator, 0x4E7A1B2C, 0x9D3F, 0x4A61, 0x8C, 0x25, 0x6B, 0x0E, 0x91, 0xD4, 0x37, 0xA8);

// The parameter indices.
enum EArpParam : DWORD
{
    ARP_ENABLED = 0,
    ARP_CHORD_MIX = 1,
    ARP_SHAPE = 2,
    ARP_OCTAVES = 3,
    ARP_RATE = 4,
    ARP_VELOCITY = 5,
    ARP_GATE = 6,
    ARP_PITCH = 7,
    ARP_FLAM = 8,
    ARP_LATCH = 9,
    ARP_SWING = 10,
};

// One step of the step pattern (also a chord-list entry): transpose in keys from the reference
// key, length in steps, velocity (0: a rest) and flam flag.
struct ArpStep
{
    LONG transpose;
    LONG length;
    BYTE velocity;
    BYTE flam;
};

class CArpeggiator : public IArpeggiator, public CJovPersistObject
{
public:
    static constexpr WORD kClassId = 0x6023;
    static constexpr WORD kVersion = 3;
    static constexpr LONG kStepTicks = 240;
    // The longest step pattern a stored image may hold (4096 bars of sixteenths): every step
    // has a record and a chord list, so a damaged length would cost memory and time unbounded.
    static constexpr LONG kMaxStoredSteps = 65536;
    static constexpr int kChannels = 16;

    // [ui] may block. A new arpeggiator (one reference): channel 1 on, a step pattern of 16
    // steps named "-----". E_POINTER, E_OUTOFMEMORY.
    static HRESULT CreateInstance(CArpeggiator** ppOut);

    // IUnknown: IUnknown, INivoEventFilter and IArpeggiator give the object, the media-parameter
    // interfaces the parameter object, IPersistStream and IPersistStreamInit the persistence part.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // INivoEventFilter
    // [ui] Keeps the host's tempo map and time converter (required) and meter map (when
    // there); releases pHost in every case. E_FAIL, nothing kept, without a required one.
    HRESULT Connect(IUnknown* pHost) override;
    HRESULT Disconnect() override;
    // [audio] never blocks. The transport started, jumped back to the loop start, stopped.
    HRESULT OnStart(LONG tick, INivoEventQueue* pQueue) override;
    HRESULT OnLoop(LONG loopStart, LONG loopEnd, INivoEventQueue* pQueue) override;
    HRESULT OnStop(LONG tick, INivoEventQueue* pQueue) override;
    // [audio] never blocks. The render pass over the ticks first..last: S_FALSE (queues
    // untouched) while Enabled is off or the note lock is busy.
    HRESULT OnEvents(LONG firstTick, LONG lastTick, INivoEventQueue* pIn, INivoEventQueue* pOut) override;
    // [midi-in] never blocks. Live notes of the input channels go to the ring and on to the
    // output (chord-mix scaled); other records pass. S_FALSE while Enabled is off.
    HRESULT OnInput(INivoDataQueue* pIn, INivoDataQueue* pOut) override;

    // The track's operations (IArpeggiator).
    // [any] may block briefly. The Enabled parameter.
    BOOL IsEnabled() override;
    // [ui] never blocks. The song's swing amount, 0 to 1.
    void SetDocumentAmount(float swing) override;
    // [audio] OnStop at tick 0.
    HRESULT Stop();
    // [audio] Automation events for the automation targets at each step start in first..last,
    // while the list has room: S_FALSE while disabled, without targets or when the first step
    // lies after last.
    HRESULT GenerateEvents(std::vector<NivoEvent>* pEvents, LONG firstTick, LONG lastTick) override;
    BOOL HasAutomationTargets() override { return !m_targets.empty(); }
    // [any] may block. Held notes or pending releases exist.
    BOOL HasHeldNotes() override;
    // [ui] The frames per second of the parameter positions (the engine's rate).
    HRESULT SetSampleRate(LONG rate);

    // The panel's operations. [ui] never blocks long.
    BOOL IsChannelOn(int nChannel) const;
    // Sets the output and input flag of a channel; switching off the only output channel on
    // is refused; an index outside 0..15 is ignored.
    void SetChannelOn(int nChannel, BOOL bOn);
    void SetAllChannels(BOOL bAll);
    BOOL IsAllChannels() const { return m_bAllOut.load(std::memory_order_relaxed); }
    // [ui] may block. Takes the pattern over as the step pattern (the arpeggiator destroys it
    // with itself or at the next load). E_FAIL for null, E_INVALIDARG for a pattern that is
    // neither a MIDI nor a step pattern (it stays the caller's then).
    HRESULT LoadPattern(CPattern* pPattern);
    // The held pattern (still the arpeggiator's). E_INVALIDARG for null, E_FAIL when none.
    HRESULT GetPattern(CPattern** ppPattern);
    // [ui] may block. Writes (bSave) or reads the whole persisted state through the stream.
    HRESULT ExchangePreset(IStream* pStream, BOOL bSave);
    // [ui] Announces parameters 0 to 10 to the parameter object's user-interface callback.
    void NotifyParamsChanged();
    // The stored word of version 2: whether the panel is expanded.
    LONG GetPanelExpanded() const { return m_lPanelExpanded; }
    void SetPanelExpanded(LONG lExpanded) { m_lPanelExpanded = lExpanded; }

    // The parameter object (borrowed).
    CMediaParams* GetMediaParams() const { return m_pParams; }
    // [ui] The seed of the random shape's generator (also set at creation).
    void SetRandomSeed(uint32_t seed) { m_random = seed; }
    // [any] Render passes skipped because the note lock was busy; live records the ring dropped.
    LONG GetBusyWindowCount() const { return m_busyWindows.load(std::memory_order_relaxed); }
    LONG GetDroppedInputCount() const { return m_ring.GetDroppedCount(); }
    LONG GetStepLength() const { return m_stepLength; }

    // CJovPersistObject
    HRESULT GetClassID(CLSID* pClassID) override;
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

private:
    CArpeggiator();
    ~CArpeggiator() override;
    CArpeggiator(const CArpeggiator&) = delete;
    CArpeggiator& operator=(const CArpeggiator&) = delete;
    HRESULT Init();

    // One pick of the shape walk.
    struct Pick
    {
        int key;      // the held key
        int velocity;
    };
    // Parameter values of one piece of the window (internal units).
    struct Params
    {
        BOOL enabled;
        float chordMix;
        int shape;
        int octaves;
        int rate;
        float velocity;
        float gate;
        int pitch;
        float flam;
        BOOL latch;
        BOOL swing;
    };

    // ---- parameters (CArpeggiator.cpp)
    float ParamValue(DWORD index);
    // Reads every parameter into m_params.
    void ReadParams();
    HRESULT SetParamExternal(DWORD index, float value);
    BOOL IsInputChannel(int nChannel) const;

    // ---- held notes and time (CArpeggiator_Notes.cpp); note lock held
    LONGLONG TicksToSamples(LONG ticks);
    LONG SamplesToTicks(LONGLONG samples);
    void AddHeld(int key, int velocity, int channel);
    void ReleaseHeld(int key, int channel, BOOL bMayLatch);
    // The press order: the key taken out, or put last with the next press number.
    void RemoveFromOrder(int key);
    void AppendToOrder(int key);
    void ReleaseDue(LONG tick, BOOL bAll, BOOL bWithLatched);
    void SchedulePending(LONG tick, int key, int channel);
    void ReplaceLatchedChord();
    void ScanInput(LONG firstTick, INivoEventQueue* pIn, INivoEventQueue* pOut);
    void DrainLive();
    void ClearNotes();
    void ResetWalk();
    BOOL AnyHeld() const { return m_heldCount > 0; }
    LONG ComputeStepLength(LONG tick);
    LONG NextStepTime(LONG tick);
    // The first step at or after the tick on the bar's grid (the step length is current).
    LONG PlaceOnGrid(LONG tick);
    HRESULT GenerateSteps(LONG firstTick, LONG lastTick, INivoEventQueue* pOut);
    void WriteNote(INivoEventQueue* pOut, LONG start, LONG length, int key, int velocity);
    void WriteKey(INivoEventQueue* pOut, LONG start, LONG stepLength, LONG gateLength, int key, int velocity, BOOL bFlam);
    int ScaleInputVelocity(int velocity) const;
    void StopLocked(LONG tick);
    void StartLocked(LONG tick);
    // Takes the note lock: tried on the render path (FALSE when busy), waited for elsewhere.
    BOOL LockNotes();
    // A start or stop the render path could not carry out because the lock was busy.
    void ApplyPendingTransport();

    // ---- the shape walk (CArpeggiator_Shapes.cpp); note lock held
    int LowestHeld() const;
    int HighestHeld() const;
    int HeldAbove(int key) const;   // -1 when none
    int HeldBelow(int key) const;   // -1 when none
    int HeldCount() const { return m_heldCount; }
    BOOL NextUp(int* pKey);         // the key; TRUE when the walk wrapped
    BOOL NextDown(int* pKey);
    void OctaveUp();
    void OctaveDown();
    BOOL OutsideIn(int* pKey);
    BOOL InsideOut(int* pKey);
    int OrderIndexOf(LONG press) const;
    BOOL PickByShape(int nShape, int* pKey);
    BOOL PickUpDown(BOOL bStartUp, BOOL bRepeatTurns, int* pKey);
    BOOL PickAlternating(BOOL bStartOutsideIn, int* pKey);
    BOOL PickAsPlayedBack(int* pKey);
    uint32_t NextRandom();

    // ---- the step pattern (CArpeggiator_Pattern.cpp)
    static void BuildSteps(CPattern* pPattern, std::vector<ArpStep>* pSteps, std::vector<std::vector<ArpStep>>* pChords, LONG* plRefKey);
    void ConvertMidiPattern(CPattern* pPattern);
    void SetParamsFromPattern(CPattern* pPattern);
    HRESULT TakePattern(CPattern* pPattern);

    // ---- persistence helpers (CArpeggiator.cpp)
    HRESULT PersistVersion0(CPersistArchive* pArchive);
    HRESULT PersistVersion1(CPersistArchive* pArchive);
    HRESULT PersistVersion3(CPersistArchive* pArchive);

    std::atomic<LONG> m_cRefCount{1};

    // held-note state: guarded by m_csNotes
    CArpNoteInfo m_keys[128];
    int m_heldCount = 0;             // keys held (pitch map size)
    LONG m_order[128] = {};          // press numbers of the held keys in press order (order map)
    BYTE m_orderKey[128] = {};
    int m_orderCount = 0;
    LONG m_nextPress = 1;
    CArpReleasePool m_pending;
    LONG m_keysDown = 0;
    CArpInputRing m_ring;            // written lock-free by OnInput
    // walk state: guarded by m_csNotes
    int m_lastKey = -1;
    LONG m_lastPress = 1;
    BOOL m_bDirection = 1;
    BOOL m_bEnd = 0;
    int m_octave = 1;
    int m_low = 255, m_high = 255;   // outside-in cursors
    int m_lower = 255, m_upper = 255; // inside-out cursors
    int m_prevShape = -1;
    BOOL m_bReplacedChord = 0;       // a latched chord was replaced in this pass
    Params m_params{};               // the current piece's values; audio thread, note lock held

    CMediaParams* m_pParams = nullptr; // one reference
    std::vector<DWORD> m_targets;      // automation targets; [ui] and loading
    DWORD m_lastTarget = 0;

    // step pattern: guarded by m_csNotes
    CPattern* m_pPattern = nullptr;    // owned
    std::vector<ArpStep> m_steps;
    std::vector<std::vector<ArpStep>> m_chords;
    LONG m_patternLength = 16;
    LONG m_refKey = 64;
    LONG m_stepLength = 240;
    LONG m_nextStep = -1;
    LONG m_stepIndex = 0;

    std::atomic<float> m_swing{0.0f};
    std::atomic<BYTE> m_outFlags[kChannels];
    std::atomic<BYTE> m_inFlags[kChannels];
    std::atomic<BOOL> m_bAllOut{FALSE};
    std::atomic<BOOL> m_bAllIn{FALSE};
    LONG m_lPanelExpanded = 0;

    INivoTempoMap* m_pTempoMap = nullptr;          // one reference; set on [ui] while stopped
    INivoMeterMap* m_pMeterMap = nullptr;          // one reference, may be null
    INivoTimeConverter* m_pConverter = nullptr;    // one reference
    BOOL m_bDisabled = 0;                          // audio thread only

    std::vector<LONGLONG> m_changePoints;          // reserved; audio thread only
    uint32_t m_random = 1;                         // guarded by m_csNotes
    std::atomic<LONG> m_busyWindows{0};
    // Starts and stops that found the note lock busy (bit 1 stop, bit 2 start), with their ticks.
    std::atomic<LONG> m_pendingTransport{0};
    std::atomic<LONG> m_pendingStopTick{0};
    std::atomic<LONG> m_pendingStartTick{0};

    CCritSecPtr m_csParams;
    CCritSecPtr m_csNotes;
};
