#pragma once

// CGrooveClip: one audio loop: its audio in memory (CWaveMem, or that of the clip it is linked
// to), the groove events that cut it into slices, the slice markers they are built from, the
// transients found in the audio, and the musical facts that let it follow the song tempo (its
// beats, own tempo, root key and transposition, loop range, gain and pan). Groove patterns,
// the groove player and the views refer to it by its 32-bit id in the clip manager.
// The class is split by concern: CGrooveClip.cpp (fields, events, undo), _Slices.cpp
// (transients and automatic slicing), _Load.cpp (files, conversion, export), _Persist.cpp
// (streams and chunk), _Render.cpp (the render path).
// Ownership: reference-counted (atomic; a new clip holds one reference for its creator); the
// last release releases the linked clip, removes the id from the manager and retires the clip
// (freed once no render pass can read it). The clip owns its events and holds one reference
// on its wave and on its linked clip.
// Threads: created, loaded, sliced, converted and edited [ui], inside the open command, while
// the tracks that play it are write-locked (or the groove player's lock is held); Render and
// the collect operations [audio] under the caller's lock, never blocking or allocating; one
// clip is rendered by one thread at a time.

#include "CJovPersistObject.h"
#include "CSliceMarkerManager.h"
#include "CString.h"
#include "CUndoVector.h"
#include "GrooveTypes.h"
#include "MmReg.h"
#include "PersistClassIds.h"

#include <vector>

class CAcidWave;
class CGrooveClipManager;
class CGrooveEvent;
class CUndoMultiStep;
class CWaveMem;
struct IGrooveClipHost;

// An onset found in the clip's audio.
struct GrooveTransient
{
    INT32 frame;
    float strength; // above 1.67, at most 100
};

// One event as placed in the current render window, in the render unit.
struct GrooveOccurrence
{
    CGrooveEvent* pEvent;
    LONGLONG start; // the event's start and end as placed in the repetition
    LONGLONG end;
    LONGLONG from;  // the part to render now
    LONGLONG to;
};

// A fade of the current render window, in frames.
struct GrooveFade
{
    INT32 direction; // 0 fade-in, 1 fade-out
    LONGLONG start;
    LONGLONG end;
    LONGLONG from;   // the part inside the window
    LONGLONG to;
};

// The 144-byte header of the clip stream.
#pragma pack(push, 1)
struct GrooveClipStreamHeader
{
    INT32 version;          // 1 or 2; in the compact form the clip id
    INT32 reserved1;
    LONGLONG audioFrames;
    LONGLONG lengthFixed;
    LONGLONG loopStartFrames;
    LONGLONG loopStartFixed;
    LONGLONG syncStartFrames;
    LONGLONG syncStartFixed;
    LONGLONG loopLengthFrames;
    LONGLONG loopLengthFixed;
    INT32 looping;
    INT32 sliced;
    INT32 silent;
    INT32 ownAudio;
    INT32 followKey;
    INT32 rootKey;
    INT32 transpose;
    INT32 reserved2;
    double tempo;
    float gain;
    float pan;
    INT32 playChannel;
    INT32 compact;          // written 0
    LONGLONG reserved3;     // written 0
    double secondsLimit;
};
#pragma pack(pop)
static_assert(sizeof(GrooveClipStreamHeader) == 144);
static_assert(offsetof(GrooveClipStreamHeader, looping) == 72 && offsetof(GrooveClipStreamHeader, tempo) == 104);
static_assert(offsetof(GrooveClipStreamHeader, compact) == 124 && offsetof(GrooveClipStreamHeader, secondsLimit) == 136);

class CGrooveClip : public CUndoVector<CGrooveEvent*>, public CJovPersistObject
{
public:
    static constexpr WORD kClassId = PersistClassId::GrooveClip;

    // A new clip with the defaults and one reference for its creator.
    explicit CGrooveClip(CGrooveClipManager* pManager);
    CGrooveClip(IGrooveClipHost* pHost, CGrooveClipManager* pManager);
    CGrooveClip(const CGrooveClip&) = delete;
    CGrooveClip& operator=(const CGrooveClip&) = delete;

    // [ui] A copy with one reference: host, id, ranges, flags, tempo, name, path, gain, pan,
    // limits, play channel, link fields, beats, divisions and transient setting; the manager
    // only with bKeepManager; the linked clip always (one more reference on it). Unless the
    // source is linked, bWithAudio shares its wave and copies every event. Markers,
    // transients and the render schedule are not copied. Null when memory runs out.
    static CGrooveClip* CGrooveClipCopy(const CGrooveClip* pSource, BOOL bWithAudio, BOOL bKeepManager);

    // IUnknown (the clip's reference count). [any] never blocks; the last release must not
    // happen on the render path.
    ULONG AddRef() override;
    ULONG Release() override;
    LONG GetRefCount() const { return m_cRef; }

    // The event vector by index: E_INVALIDARG out of range (insertion allows the end),
    // E_POINTER for a null destination.
    virtual HRESULT InsertAt(int index, CGrooveEvent* pEvent) { return Insert(index, pEvent); }
    virtual HRESULT SetAt(int index, CGrooveEvent* pEvent) { return Set(index, pEvent); }
    virtual HRESULT RemoveAt(int index) { return Remove(index); }
    virtual HRESULT GetAt(int index, CGrooveEvent** ppEvent) { return Get(index, ppEvent); }
    int GetEventCount() const { return static_cast<int>(size()); }
    CGrooveEvent* GetEvent(int index) const { return (*this)[static_cast<size_t>(index)]; }

    virtual void SetHost(IGrooveClipHost* pHost) { m_pHost = pHost; }
    virtual IGrooveClipHost* GetHost() const { return m_pHost; }
    virtual ULONG GetId() const { return m_id; }
    virtual void SetId(ULONG id) { m_id = id; }
    // [ui] A clip that is no groove pattern's although it may sit under a pattern's id: a
    // player's own clip, or a pattern's clip that lives on elsewhere after its pattern let it
    // go. The patterns neither find nor release it. Copies start as anyone's.
    void SetOutsidePatterns(BOOL b) { m_bOutsidePatterns = b; }
    BOOL IsOutsidePatterns() const { return m_bOutsidePatterns; }
    // The wave's format (the linked clip's when linked); the loaded format when asked and kept;
    // null without a wave.
    virtual const WAVEFORMATEX* GetWaveFormat(BOOL bLoaded) const;
    // The wave; null when linked.
    virtual CWaveMem* GetWave() const { return m_pWave; }
    virtual INT32 GetMaxBeats() const { return m_maxBeats; }
    virtual void SetMaxBeats(INT32 n) { m_maxBeats = n; }
    // Maximum beats = trunc(frames / sample rate x 48).
    virtual void SetMaxBeatsFromFrames(LONGLONG frames);
    virtual double GetMaxSeconds() const { return m_dMaxSeconds; }
    virtual void SetMaxSeconds(double seconds) { m_dMaxSeconds = seconds; }
    virtual LONGLONG GetLength(LONG unit) const;
    // Negative values are ignored.
    virtual void SetLength(LONGLONG value, LONG unit);
    virtual LONGLONG GetAudioFrames() const { return m_llAudioFrames; }
    virtual void SetAudioFrames(LONGLONG frames) { m_llAudioFrames = frames; }
    virtual LONGLONG GetLoopStart(LONG unit) const;
    virtual void SetLoopStart(LONGLONG value, LONG unit);
    virtual LONGLONG GetSyncStart(LONG unit) const;
    virtual void SetSyncStart(LONGLONG value, LONG unit);
    virtual LONGLONG GetLoopLength(LONG unit) const;
    // Negative values are ignored.
    virtual void SetLoopLength(LONGLONG value, LONG unit);
    // Loop start + loop length (saturating at the infinite value).
    virtual LONGLONG GetLoopEnd(LONG unit) const;
    // Stores value - loop start as the loop length (the infinite value: infinite - loop start).
    virtual void SetLoopEnd(LONGLONG value, LONG unit);
    virtual const CString& GetName() const { return m_strName; }
    virtual void SetName(LPCWSTR pszName) { m_strName = pszName ? pszName : u""; }
    virtual const CString& GetPath() const { return m_strPath; }
    virtual void SetPath(LPCWSTR pszPath) { m_strPath = pszPath ? pszPath : u""; }
    virtual BOOL HasNoEvents() const { return empty(); }
    virtual INT32 GetLooping() const { return m_looping; }
    virtual void SetLooping(INT32 n) { m_looping = n; }
    virtual INT32 GetSliced() const { return m_sliced; }
    virtual void SetSliced(INT32 n) { m_sliced = n; }
    virtual INT32 GetStartOnly() const { return m_startOnly; }
    virtual void SetStartOnly(INT32 n) { m_startOnly = n; }
    virtual INT32 GetSilent() const { return m_silent; }
    virtual void SetSilent(INT32 n) { m_silent = n; }
    virtual float GetGain() const { return m_fGain; }
    // Clamped to 0..2.
    virtual void SetGain(float gain);
    virtual float GetPan() const { return m_fPan; }
    // Clamped to 0..1.
    virtual void SetPan(float pan);
    virtual INT32 GetRootKey() const { return m_rootKey; }
    // Values outside -1..127 are ignored.
    virtual void SetRootKey(INT32 key);
    virtual INT32 GetTranspose() const { return m_transpose; }
    // Values outside -24..24 are ignored.
    virtual void SetTranspose(INT32 semitones);
    virtual INT32 GetFollowKey() const { return m_followKey; }
    virtual void SetFollowKey(INT32 n) { m_followKey = n; }
    virtual INT32 GetOwnAudio() const { return m_ownAudio; }
    // Also writes the flag into every event; the event count.
    virtual INT32 SetOwnAudio(INT32 n);
    virtual double GetTempo() const { return m_dTempo; }
    // Recomputes the tempo from the length (100 without one): with a beat count
    // beats x 60 x rate / frames, else from the length in ticks x 65536.
    virtual void ComputeTempo(const ULONG* pBeats);
    // Units of ticks x 65536 per sample frame at the clip's tempo.
    virtual double GetTicksPerSample() const;
    // The host's rate (the wave's without a host, else 44100).
    virtual double GetHostSampleRate() const;
    // The overview resolution asked of the wave (points over the whole audio).
    INT32 GetOverviewPoints() const { return m_overviewPoints; }
    void SetOverviewPoints(INT32 points) { m_overviewPoints = points; }
    virtual INT32 GetPlayChannel() const { return m_playChannel; }
    virtual void SetPlayChannel(INT32 n) { m_playChannel = n; }
    virtual INT32 GetLinkedFlag() const { return m_linkedFlag; }
    virtual void SetLinkedFlag(INT32 n) { m_linkedFlag = n; }
    virtual INT32 GetLinkedId() const { return m_linkedId; }
    virtual void SetLinkedId(INT32 n) { m_linkedId = n; }
    virtual std::vector<GrooveTransient>& GetTransients() { return m_transients; }
    virtual INT32 GetBeats() const { return m_beats; }
    virtual void SetBeats(INT32 n) { m_beats = n; }
    virtual INT32 GetDivisions() const { return m_divisions; }
    virtual void SetDivisions(INT32 n) { m_divisions = n; }
    virtual INT32 GetTransientSetting() const { return m_transientSetting; }
    virtual void SetTransientSetting(INT32 n) { m_transientSetting = n; }
    virtual void SetManager(CGrooveClipManager* pManager) { m_pManager = pManager; }
    virtual CGrooveClipManager* GetManager() const { return m_pManager; }
    virtual BOOL IsLinked() const { return m_pLinked != nullptr; }
    virtual CGrooveClip* GetLinkedClip() const { return m_pLinked; }
    // Holds the clip (one more reference), releasing the previous one.
    virtual void SetLinkedClip(CGrooveClip* pClip);

    // [ui] Inserts an event before the first one starting at or after start (unit 1): its
    // start and own-audio flag are set, the clip grows to whole beats when asked, its frame
    // start follows the clip's lengths, and every event is renumbered. With undo and a
    // multi-step the insertion is an undo step. The step's failure (the multi-step is cancelled).
    HRESULT InsertEvent(CGrooveEvent* pEvent, LONGLONG start, BOOL bGrow, BOOL bUndo, CUndoMultiStep* pMultiStep);
    // [ui] The same at the end; the event carries its position as its index.
    HRESULT AppendEvent(CGrooveEvent* pEvent, LONGLONG start, BOOL bGrow, BOOL bUndo, CUndoMultiStep* pMultiStep);
    // [ui] Removes every event (through undo steps, last to first, when both are given).
    void ClearEvents(BOOL bUndo, CUndoMultiStep* pMultiStep);
    // [ui] Deletes the event and closes the gap.
    void RemoveEventAt(int index);
    // [ui] Replaces the event through an undo step: E_UNEXPECTED when undo is asked without a
    // multi-step, the step's failure, E_UNEXPECTED for any other exception.
    HRESULT ReplaceEvent(int index, CGrooveEvent* pEvent, BOOL bUndo, CUndoMultiStep* pMultiStep);
    // [any] never blocks. The semitones to play the clip with in a key (-1: no key).
    INT32 EffectivePitch(INT32 key) const;
    // [ui] A new wave of that format; the previous pointer is overwritten without a release
    // (callers release first). E_OUTOFMEMORY.
    HRESULT CreateWave(INT32 frames, const WAVEFORMATEX& format);

    // The slice markers.
    CSliceMarkerManager& GetMarkerManager() { return m_markers; }
    int GetMarkerCount() const { return m_markers.GetMarkerCount(); }

    // Transients and automatic slicing (CGrooveClip_Slices.cpp).
    // [ui] Replaces the transient list with the onsets in the first frames of the wave; E_FAIL
    // without samples or for more than two channels.
    HRESULT DetectTransients(INT32 frames);
    // [ui] Prepares a one-event clip for automatic slicing and slices it: S_FALSE without
    // events or when already sliced, E_FAIL for more than one event.
    HRESULT ResetSlices();
    // [ui] Scans the audio and rebuilds the events: S_FALSE without events, E_FAIL when not
    // sliced or with more than one event.
    HRESULT AnalyseSlices();

    // Loading, conversion and export (CGrooveClip_Load.cpp). Formats given are the engine's.
    // [ui] may block. Loads a wave file: an ACID loop one event per slice, any other file one
    // event with an estimated beat count. The reason word: 0, 1 too many beats, 2 too long.
    HRESULT LoadFile(LPCWSTR pszName, LPCWSTR pszPath, const WAVEFORMATEX* pEngineFormat, LONG* pReason,
                     BOOL bForceOneShot, BOOL bAllowTruncate, LONG pointsPerSecond);
    // [ui] may block. Replaces the wave with the file's audio as float (at most maxFrames when
    // above 0).
    HRESULT LoadWaveData(CAcidWave* pFile, LONGLONG maxFrames);
    // [ui] Beats for a length of audio (tempo -1: 120 beats per minute rounded to a power of two).
    INT32 EstimateBeats(LONGLONG frames, LONG tempo) const;
    // [ui] Builds the clip from audio already in its wave and slices it by its transients.
    HRESULT InitFromWave(LPCWSTR pszName, LPCWSTR pszPath, INT32 frames, LONG* pReason,
                         const WAVEFORMATEX* pEngineFormat, LONG tempo, LONG pointsPerSecond);
    // [ui] Converts the audio to the engine's rate and re-measures every event: S_FALSE when
    // there is no wave or nothing to do, E_FAIL for a linked clip without its link.
    HRESULT ConvertWaveFormat(const WAVEFORMATEX* pEngineFormat);
    // [ui] may block. Writes the clip as a 16-bit wave file, with ACID data when sliced.
    HRESULT ExportWave(LPCWSTR pszPath);
    // [ui] Appends the start frame of every event; E_UNEXPECTED for null.
    HRESULT GetSliceSamples(std::vector<INT32>* pSlices) const;
    // [ui] Frames [first, end) of the audio in the format's 16- or packed 24-bit samples with
    // its block align as frame stride; E_UNEXPECTED for bad arguments, another channel count
    // or another depth.
    HRESULT ReadSamples(INT32 firstFrame, INT32 endFrame, void* pBuffer, const WAVEFORMATEX* pFormat) const;

    // Persistence (CGrooveClip_Persist.cpp).
    // [ui] Writes the clip stream (version 1 while the project-file form is in force, else 2).
    HRESULT SaveToStream(IStream* pStream, BOOL bWithAudio, INT32 linkedFlag, INT32 linkedId);
    // [ui] Reads a clip stream into this clip.
    HRESULT LoadFromStream(IStream* pStream);
    // [ui] The clip chunk, version 0: beats, divisions, transient setting and the markers.
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

    // Rendering (CGrooveClip_Render.cpp). [audio] never blocks, never allocates.
    // Adds the clip's sound for frames [start, start + count) into the buffer (which begins at
    // start): S_FALSE when silent, without loop range, outside it, or with nothing to sound;
    // E_INVALIDARG for a buffer that is not float.
    HRESULT Render(float* pBuffer, const WAVEFORMATEX* pFormat, INT32 key, LONGLONG start, LONGLONG count,
                   INT32 reduction);
    // Fills the occurrence and fade lists for a window [from, to) in the unit; 1 when any
    // occurrence was added.
    int CollectOccurrences(LONGLONG from, LONGLONG to, LONG unit, INT32 key);
    // Adds the occurrences of one repetition starting at repStart for [offset, end) inside it.
    int CollectEvents(LONGLONG offset, LONGLONG end, LONGLONG repStart, LONG unit, INT32 key);
    // The render schedule of the last call (tests and diagnostics).
    const std::vector<GrooveOccurrence>& GetOccurrences() const { return m_occurrences; }
    const std::vector<GrooveFade>& GetFades() const { return m_fades; }

    // The clip whose audio and events play (the linked clip when linked).
    const CGrooveClip* GetOwner() const { return m_pLinked ? m_pLinked : this; }
    CGrooveClip* GetOwner() { return m_pLinked ? m_pLinked : this; }

protected:
    ~CGrooveClip() override;

private:
    static void FreeClip(void* p);
    struct SRange
    {
        LONGLONG fixed = 0;  // ticks x 65536
        LONGLONG frames = 0;
    };
    static LONGLONG GetRange(const SRange& range, LONG unit, bool bKeepInfinite);
    static void SetRange(SRange& range, LONGLONG value, LONG unit);
    void RenumberEvents();
    void ReserveSchedule();
    HRESULT PlaceEvent(CGrooveEvent* pEvent, int index, LONGLONG start, BOOL bGrow, BOOL bUndo,
                       CUndoMultiStep* pMultiStep);
    void DeleteEvents();
    void FailLoad();
    HRESULT LoadAcidSlices(CAcidWave* pFile, LONG* pReason, LONG pointsPerSecond, LONGLONG beats);
    HRESULT LoadOneShot(CAcidWave* pFile, LONG* pReason, BOOL bAllowTruncate, LONG pointsPerSecond);
    LONGLONG FramesToSong(LONGLONG value, LONG unit) const;
    LONGLONG NaturalEnd(const CGrooveEvent* pEvent, LONGLONG s, LONGLONG repStart, LONG unit, INT32 key) const;
    void AddFade(INT32 direction, LONGLONG start, LONGLONG end, LONGLONG from, LONGLONG to);
    HRESULT RenderPiece(float* pBuffer, const WAVEFORMATEX* pFormat, INT32 key, LONGLONG start, LONGLONG count,
                        INT32 reduction);

    ULONG m_id = 0;
    BOOL m_bOutsidePatterns = FALSE;   // [ui]
    IGrooveClipHost* m_pHost = nullptr;        // borrowed
    CGrooveClipManager* m_pManager = nullptr;  // borrowed; cleared when the manager goes first
    CGrooveClip* m_pLinked = nullptr;          // counted
    SRange m_length;
    LONGLONG m_llAudioFrames = 0;
    SRange m_loopStart;
    SRange m_syncStart;
    SRange m_loopLength;
    CWaveMem* m_pWave = nullptr;               // counted; none when linked
    double m_dTempo = 100.0;
    INT32 m_looping = 0;
    INT32 m_sliced = 0;
    INT32 m_startOnly = 0;
    INT32 m_silent = 0;
    INT32 m_ownAudio = 0;
    INT32 m_followKey = 0;
    INT32 m_rootKey = -1;
    INT32 m_transpose = 0;
    CString m_strName;
    CString m_strPath;
    float m_fGain = 1.0f;
    float m_fPan = 0.5f;
    INT32 m_maxBeats = 256;
    double m_dMaxSeconds = 60.0;
    double m_dSecondsLimit = 60.0;
    std::vector<GrooveOccurrence> m_occurrences; // render scratch: capacity kept, never grown on render
    INT32 m_playChannel = 0;
    INT32 m_overviewPoints = 0;
    std::vector<GrooveTransient> m_transients;
    std::vector<GrooveFade> m_fades;             // render scratch: capacity kept, never grown on render
    INT32 m_linkedFlag = 0;
    INT32 m_linkedId = 0;
    CSliceMarkerManager m_markers;
    INT32 m_beats = 1;
    INT32 m_divisions = 0;
    INT32 m_transientSetting = 0;
};
