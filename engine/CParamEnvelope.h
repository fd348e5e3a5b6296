#pragma once

// CParamEnvelope: one automatable parameter: a value that can be set directly, captured by a user
// interface, or driven by a sorted list of envelope segments in 100-ns reference time.
// Ownership: owned by its CMediaParams (an array of N + 1).
// Threads: segment edits [ui] [midi-in]; evaluation [audio] (the streaming thread); value access [any].
// Locks: m_csSegments guards the segment list and the last evaluated time; m_csValue orders the
// writers of the value fields (current value, slopes, flags, held value), which are atomics so
// that the streaming thread may read them without it. Evaluation takes both, segments first.
// Both are held only for a few arithmetic steps; no allocation happens under the value lock.
// On the render path (see engine/README.md) the locks are only tried: when another thread holds
// one, the call skips what it guards for that time (an evaluation keeps the last values, a flush,
// an add or a set leaves the envelope as it is and answers E_PENDING, a read answers from the
// atomics), and the next window's send or evaluation catches up. Off the render path they wait.
// An envelope without segments is evaluated and asked for change points without them.

#include "MediaParams.h"
#include "RenderCheck.h"

#include <atomic>
#include <mutex>
#include <vector>

// One entry of a parameter table: the public description, the internal range the envelopes
// store, and an optional comma-separated list of enumeration names.
struct MediaParamEntry
{
    MP_PARAMINFO info;
    float internalMin;
    float internalMax;
    const WCHAR* enumText;
};

class CParamEnvelope
{
public:
    CParamEnvelope() = default;
    virtual ~CParamEnvelope() = default;
    CParamEnvelope(const CParamEnvelope&) = delete;
    CParamEnvelope& operator=(const CParamEnvelope&) = delete;

    // [ui] never blocks. Copies the entry; current value = internal(neutral); holds it as a set value.
    void InitFromParamInfo(const MediaParamEntry& entry);
    // The count of a parameter set's envelopes that have segments, which this envelope keeps up
    // to date from now on (its owner's; set before any segment is added).
    void SetSegmentedCount(std::atomic<LONG>* pCount) { m_pSegmentedCount = pCount; }

    // [any] may block. Index of the last segment starting at or before t; -1 when none.
    LONG FindSegment(REFERENCE_TIME t);

    // [audio] never blocks on the render path. Evaluates the envelope at t (100 ns) for a stream of
    // rate frames per second: S_FALSE without segments or while an editor holds a lock (nothing
    // changes), E_INVALIDARG for a rate that is not positive, else S_OK.
    HRESULT UpdateValueAt(REFERENCE_TIME t, LONG rate);

    // [any] may block briefly. The held value while set or captured, else the evaluated value (internal).
    float GetCurrentValue();
    // [any] never blocks. The same, read without the value lock, for the plug-ins whose streaming
    // code reads their parameters without it.
    float ReadCurrentValue() const;
    // [any] never blocks. ReadCurrentValue in external units.
    float ReadExternalValue() const { return ToExternal(ReadCurrentValue()); }
    // [any] may block briefly (never on the render path). Sets the value directly (external);
    // E_INVALIDARG for NaN or infinity; E_PENDING on the render path while the value lock is busy
    // (nothing is set).
    HRESULT SetValue(float external);
    // [any] may block briefly. The current value in external units; E_POINTER for null.
    HRESULT GetValue(float* external);

    // [ui] may block; [audio] never blocks. Adds segments, their times moved down to frame
    // boundaries (k = frames per 100 ns); S_FALSE for none; E_INVALIDARG for k not positive or a
    // value that is NaN or infinite (nothing is added then); E_OUTOFMEMORY; E_PENDING on the
    // render path while the segment lock is busy (nothing is added). The list keeps its
    // capacity: off the render path it grows by doubling; on it it never grows, and the
    // segments beyond its room are dropped, counted (GetDroppedSegments) and S_FALSE answered
    // (Reserve gives it the room on [ui]).
    HRESULT AddSegments(DWORD count, const MP_ENVELOPE_SEGMENT* segments, double k);
    // [ui] may block. Room for count segments in the list (it never shrinks). E_OUTOFMEMORY.
    HRESULT Reserve(DWORD count);
    // [any] never blocks. Segments dropped on the render path for want of room.
    LONG GetDroppedSegments() const { return m_lDropped.load(std::memory_order_relaxed); }
    // [ui] may block; [audio] never blocks. Removes every segment overlapping the open interval
    // (start, end); E_PENDING on the render path while a lock is busy (nothing is removed).
    HRESULT FlushSegments(REFERENCE_TIME start, REFERENCE_TIME end);

    // [ui] never blocks long. Capture by a user interface.
    void SetCapture(BOOL capture);

    // [ui] may block; [audio] never blocks. Appends the segment bounds in frames (time x k + 0.5,
    // truncated) that lie in [start, end) to list, read under the segment lock. Answers whether
    // there are segments (FALSE at once, without the lock, when there are none, and on the render
    // path while the lock is busy: no change points then).
    BOOL AppendChangePoints(LONGLONG start, LONGLONG end, double k, std::vector<LONGLONG>* list);
    // [any] may block. Whether the envelope has segments.
    BOOL HasSegments();
    // [any] may block. A copy of the segment list (tests and diagnostics).
    std::vector<MP_ENVELOPE_SEGMENT> GetSegments();

    // Owners read these after an evaluation on the same thread (the streaming thread).
    float GetEvaluatedValue() const { return m_value; }
    double GetD1() const { return m_d1; }
    double GetD2() const { return m_d2; }
    BOOL IsSlopeValid() const { return m_bSlopeValid; }
    BOOL IsSet() const { return m_bSet; }
    BOOL IsCaptured() const { return m_bCapture; }
    REFERENCE_TIME GetLastTime() const { return m_lastTime; }
    const MediaParamEntry& GetEntry() const { return m_entry; }

    // The table's mapping between external and internal values. Degenerate ranges map to the
    // lower bound rather than dividing by zero.
    float ToInternal(float external) const;
    float ToExternal(float internal) const;

private:
    // Holds one of the locks: waits for it off the render path, only tries it on the render path
    // (Owns() tells whether it got it).
    class CLock
    {
    public:
        explicit CLock(CCountedRecursiveMutex& mutex);
        ~CLock();
        CLock(const CLock&) = delete;
        CLock& operator=(const CLock&) = delete;
        bool Owns() const { return m_bOwns; }

    private:
        CCountedRecursiveMutex& m_mutex;
        bool m_bOwns;
    };

    void HoldIfIdle();                         // segment and value locks held
    LONG FindSegmentLocked(REFERENCE_TIME t);  // segment lock held

    MediaParamEntry m_entry{};
    std::vector<MP_ENVELOPE_SEGMENT> m_segments; // guarded by m_csSegments, sorted by start
    std::atomic<bool> m_bHasSegments{false};     // atomic: !m_segments.empty(), written under m_csSegments
    std::atomic<LONG>* m_pSegmentedCount = nullptr; // the owner's count of envelopes with segments, or none
    void PublishHasSegments();                   // segment lock held: m_bHasSegments and the owner's count
    std::atomic<float> m_value{0.0f};            // written under m_csValue (internal)
    std::atomic<double> m_d1{0.0};               // written under m_csValue: change per frame
    std::atomic<double> m_d2{0.0};               // written under m_csValue: change of d1 per frame
    std::atomic<BOOL> m_bSlopeValid{FALSE};      // written under m_csValue
    std::atomic<BOOL> m_bSet{FALSE};             // written under m_csValue: a directly set value is in force
    std::atomic<BOOL> m_bCapture{FALSE};         // written under m_csValue: a user interface holds the parameter
    std::atomic<float> m_held{0.0f};             // written under m_csValue: the set or captured value (internal)
    REFERENCE_TIME m_lastTime = 0;               // guarded by m_csSegments
    std::atomic<LONG> m_lDropped{0};
    CCountedRecursiveMutex m_csSegments;   // counted when taken on the render path
    CCountedRecursiveMutex m_csValue;
};
