#pragma once

#include "CJovPersistObject.h"
#include "PersistClassIds.h"
#include "CTempo.h"
#include "CUndoVector.h"

#include <vector>

class CMidiDoc;
class CMvCommand;

// CTempoMap: the ordered tempo changes of a song, and every conversion between ticks (960 per
// quarter), real time (1/960 microsecond units), seconds, 64-bit sample positions and SMPTE
// frames. Each conversion finds the change in force by binary search and converts linearly
// within it; none allocates.
// Invariants: never empty; the first change lies at tick 0 with start time 0; changes ascend
// by tick; each start time is derived from the change before it.
// Persisted as class 0x600C, version 0: u32 count, then each change's tempo and tick.
// Ownership: a document owns its song map and its live map; the changes are values.
// Threads: edited on [ui] inside commands; read by the render path while the engine runs.
// Locks: a document's song map is changed under the document's graph lock, which the render
// tries before it reads the map (the stopped transport's loop, pattern play); tempo commands
// also stop the engine around undo and redo. Other maps (the live map's copies) have no lock.
class CTempoMap : public CUndoVector<CTempo>, public CJovPersistObject
{
public:
    static constexpr WORD kClassId = PersistClassId::TempoMap;
    static constexpr int kTicksPerQuarter = 960;

    CTempoMap();
    CTempoMap(const CTempoMap& other);
    CTempoMap& operator=(const CTempoMap& other);
    ~CTempoMap() override;

    // Container operations; every one but Get recomputes the start times. A change's tempo is
    // brought into the working range (CTempo::ClampTempo) as it enters.
    // [ui] E_INVALIDARG unless 0 <= index <= count.
    HRESULT Insert(const int& nIndex, const CTempo& tempo) override;
    // [ui] E_INVALIDARG unless 0 <= index < count.
    HRESULT Set(const int& nIndex, const CTempo& tempo) override;
    // [ui] E_INVALIDARG unless 0 <= index < count.
    HRESULT Remove(const int& nIndex) override;
    // [any] never blocks. E_POINTER for a null out, E_INVALIDARG out of range.
    HRESULT Get(const int& nIndex, CTempo* pTempo) override;

    // [ui] Empties the map and puts back the single change 120.00 BPM at tick 0.
    HRESULT Reset();
    // [ui] The document whose map this is (borrowed; null for a map of no document): the
    // commands the map opens itself are that document's, so its repairs run after them. An
    // assignment keeps the map's own document.
    void SetDocument(CMidiDoc* pDocument) { m_pDocument = pDocument; }
    CMidiDoc* GetDocument() const { return m_pDocument; }
    // [ui] Recomputes the start times from the index on (see the invariants).
    void RecalcStartTimes(int nFrom);
    // [any] never blocks. The lock this map's changes hold: the document's graph lock for its
    // song map, else null.
    CRITICAL_SECTION* GetRenderLock() const;

    // [any] never blocks. Microseconds per quarter note of a tempo, rounded to nearest.
    static ULONGLONG MicrosecondsPerQuarter(int nTempo);

    // Searches: among equal keys the last entry is taken.
    // [any] never blocks. The change in force at a tick; 0 before the first change.
    int IndexAtTick(int nTick) const;
    // [any] never blocks. The change in force at a time (1/960 us); -1 before the first.
    int IndexAtTime(LONGLONG llTime) const;
    // [any] never blocks. IndexAtTime of a time in seconds.
    int IndexAtSeconds(double dSeconds) const;
    // [any] never blocks. IndexAtTime of a frame count at the map's frame rate.
    int IndexAtFrame(LONGLONG llFrames) const;

    // [any] never blocks. The tempo (BPM x 100) in force at the tick.
    int TempoAtTick(int nTick) const;

    // Conversions. [any] never block. A rate of 0 or below gives 0.
    // A tick to a sample position, rounded to nearest; 0 for a tick before 0, 0x7FFFFFFF for
    // positions beyond it.
    int TicksToSamples(int nTick, int nRate) const;
    // A sample position to a tick, rounded to nearest.
    int SamplesToTicks(int nSamples, int nRate) const;
    // The same in 64 bits: a tick to a 64-bit sample position (0 for a tick before 0), and a
    // 64-bit sample position to a tick (saturated to the 32-bit range).
    LONGLONG TicksToSamples64(int nTick, int nRate) const;
    int SamplesToTicks64(LONGLONG llSamples, int nRate) const;
    // A 64-bit sample position to ticks with 16 fraction bits.
    LONGLONG SamplesToFixedTicks(LONGLONG llSamples, int nRate) const;
    // Ticks with 16 fraction bits to a 64-bit sample position.
    LONGLONG FixedTicksToSamples(LONGLONG llFixedTicks, int nRate) const;
    // Rounding: 0 down, 1 to nearest, 2 up. A tick before 0 gives frame 0.
    LONGLONG TicksToFrames(int nTick, int nRounding) const;
    int FramesToTicks(LONGLONG llFrames, int nRounding) const;
    // A frame count split into hours, minutes, seconds and frames (drop-frame kinds count
    // nominal frames); a negative count gives 0:00:00:00.
    HRESULT FramesToSmpte(LONGLONG llFrames, int* pnHours, int* pnMinutes, int* pnSeconds, int* pnFrames) const;
    LONGLONG SmpteToFrames(int nHours, int nMinutes, int nSeconds, int nFrames) const;
    // Frames per second of the map's frame-rate kind.
    double GetFrameRate() const;
    int GetFrameRateKind() const { return m_nFrameRateKind; }
    // [ui] The SMPTE frame-rate kind (0 to 5; the program uses 1, 25 frames per second).
    HRESULT SetFrameRateKind(int nKind);

    // [ui] E_INVALIDARG out of range; sets the selected flag of a change.
    HRESULT SetSelected(int nIndex, int bOn);
    // [ui] E_POINTER for null, E_INVALIDARG for a non-empty vector, S_FALSE for an empty map;
    // appends the index of every selected change.
    HRESULT GetSelectedIndexes(std::vector<int>* pIndexes) const;

    // [ui] Undoable removal of every change whose tick is not 0 and lies in [from, to]
    // (ClearRange) or is at least from (ClearFrom). With bMakeCommand and no command, in a
    // tempo command of its own "Clear Tempo Range", submitted on success.
    HRESULT ClearRange(int nFrom, int nTo, BOOL bMakeCommand, CMvCommand* pCommand);
    HRESULT ClearFrom(int nFrom, BOOL bMakeCommand, CMvCommand* pCommand);

    // [any] never blocks. Without undo record: removes every change whose tick is not 0 and is
    // at least nTick, then puts {nTick, nTempo} in (replacing a change at that tick). Never
    // allocates while the map has room for one more change; without room E_OUTOFMEMORY when
    // bMayAllocate is FALSE.
    HRESULT ReplaceFrom(int nTick, int nTempo, BOOL bMayAllocate);

    // [any] Version 0: the changes; the start times are derived again after loading.
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

    int GetTicksPerQuarter() const { return m_nTicksPerQuarter; }

private:
    // Brings a loaded list into order: ascending ticks, one change per tick, the change in
    // force at tick 0 first.
    void NormaliseLoaded();
    HRESULT ClearImpl(int nFrom, int nTo, bool bFast, BOOL bMakeCommand, CMvCommand* pCommand);
    // F (frames per second x 100, truncated) and R (frames per second, rounded).
    LONGLONG GetFrameRate100() const;
    int GetRoundedFrameRate() const;
    // The time (1/960 us) of a tick within the change at the index.
    LONGLONG TimeAtTick(int nIndex, int nTick) const;

    int m_nTicksPerQuarter = kTicksPerQuarter;
    int m_nFrameRateKind = 1;   // 25 frames per second
    CMidiDoc* m_pDocument = nullptr;   // borrowed
};
