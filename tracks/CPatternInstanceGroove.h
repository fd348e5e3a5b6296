#pragma once

#include "CJovPersistObject.h"
#include "CPatternInstanceBase.h"

#include <atomic>
#include <vector>

struct IPatternSource;

// CPatternInstanceGroove: a cell of a track's groove pane (the groove matrix): a pattern that
// is launched and stopped live, with its own play state, active range and remaining ticks.
// Persisted as class 0x6025 (version 0).
// Ownership: a value held by the track's groove pane (and copied into undo steps and the
// clipboard); the pattern is borrowed.
// Threads: [ui] triggers and edits; the play state advances and the cell renders on [audio]
// under the groove pane's read lock, while the grid paints it: the play state's fields are
// atomics. Locks: rendering only tries the pattern's lock.
// Render rules: see engine/README.md.
class CPatternInstanceGroove : public CPatternInstanceBase, public CJovPersistObject
{
public:
    static constexpr WORD kClassId = 0x6025;
    enum EPlayState : LONG
    {
        STATE_IDLE = 0,
        STATE_WAITING = 1,
        STATE_PLAYING = 2,
        STATE_RETRIGGER = 3,
        STATE_STOP_REQUESTED = 4,
        STATE_STOPPING = 5,
    };
    enum ELoopMode : LONG
    {
        LOOP_UNTIL_STOPPED = 0,
        LOOP_ONCE = 1,
    };

    // No pattern, the groove defaults.
    CPatternInstanceGroove();
    // From a pattern: new id, the groove defaults.
    explicit CPatternInstanceGroove(CPattern* pPattern);
    CPatternInstanceGroove(const CPatternInstanceGroove& other);
    CPatternInstanceGroove(const CPatternInstanceGroove& other, BOOL bNewId);
    // From any placement: the groove fields at their defaults.
    CPatternInstanceGroove(const CPatternInstanceBase& base, BOOL bNewId);
    CPatternInstanceGroove& operator=(const CPatternInstanceGroove& other);
    ~CPatternInstanceGroove() override = default;

    // A copy under a new instance id, in the same groove column.
    static CPatternInstanceGroove CopyConstructNewId(const CPatternInstanceGroove& other)
    {
        return CPatternInstanceGroove(other, TRUE);
    }

    // CPatternInstanceBase
    BOOL Contains(LONG lTime) const override { return m_lStart <= lTime && lTime <= m_lEnd; }
    BOOL Overlaps(LONG t0, LONG t1) const override { return t1 >= m_lStart && m_lEnd >= t0; }
    const CNivoEvent& GetPlacementEvent(BOOL bWithLength) override;

    // [ui] A trigger (request non-zero) or a release (0) of the cell.
    virtual HRESULT Trigger(DWORD dwRequest, DWORD dwStopValue);
    virtual LONG GetPlayState() const { return m_lPlayState; }
    virtual DWORD GetTriggerRequest() const { return m_dwTriggerRequest; }
    virtual BOOL IsStopping() const { return m_lPlayState == STATE_STOPPING; }
    virtual BOOL IsWaiting() const { return m_lPlayState == STATE_WAITING; }
    virtual BOOL IsPlaying() const { return m_lPlayState == STATE_PLAYING; }
    virtual BOOL IsIdle() const { return m_lPlayState == STATE_IDLE; }
    virtual void SetPlayState(LONG lState) { m_lPlayState = lState; }
    // [audio] Advances the play state for the window starting at the time; answers the
    // remaining ticks (playing), the start (waiting) or 0.
    virtual LONG UpdatePlayState(short nTrackId, LONG lTime, LONG lWindowEnd);
    // [any] Stops the cell at the time (-1: the transport's current tick).
    virtual void Stop(short nTrackId, LONG lTime);
    virtual BOOL IsActive() const;
    // Assign plus every groove field.
    virtual void CopyValues(const CPatternInstanceGroove& other);

    // The groove fields at their defaults (idle, unbounded range).
    void ResetPlayState();
    // The play position within the pattern (the stored end outside playing and stopping).
    LONG GetLoopPosition() const;

    LONG GetStart() const { return m_lStart; }
    LONG GetEnd() const { return m_lEnd; }
    LONG GetRemaining() const { return m_lRemaining; }
    LONG GetOffset() const { return m_lOffset; }
    LONG GetSlot() const { return m_lSlot; }
    void SetSlot(LONG lSlot) { m_lSlot = lSlot; }
    LONG GetLoopMode() const { return m_lLoopMode; }
    void SetLoopMode(LONG lMode) { m_lLoopMode = lMode == LOOP_ONCE ? LOOP_ONCE : LOOP_UNTIL_STOPPED; }
    BOOL GetSync() const { return m_bSync; }
    void SetSync(BOOL bSync) { m_bSync = bSync ? 1 : 0; }
    LONG GetPendingRetrigger() const { return m_lPendingRetrigger; }
    DWORD GetStopValue() const { return m_dwStopValue; }
    // Sets the active range and loop offset directly (for the groove matrix and tests).
    void SetRange(LONG lStart, LONG lEnd, LONG lOffset, LONG lRemaining);

    // A fallback asked for the pattern while loading when the document has none.
    HRESULT SetPatternSource(IPatternSource* pSource);

    // [audio] never blocks. As CPatternInstance::RenderEvents, within the cell's range and
    // remaining ticks.
    HRESULT RenderEvents(LONG t0, LONG t1, std::vector<CNivoEvent>& events, float fSwing, LONG* plDropped = nullptr);
    // [audio] never blocks. S_FALSE unless triggered.
    HRESULT ChaseEvents(LONG lTime, CChaseSet& set);
    // [audio] never blocks. Mixes a groove pattern's clip, placed as the cell plays, into the
    // buffer holding the engine's frames [first, first + count) (see RenderGrooveClipAt); the
    // window [t0, t1) is then taken from the remaining ticks, unless unbounded.
    HRESULT RenderGrooveClip(float* pBuffer, const WAVEFORMATEX* pFormat, LONGLONG llFirst, LONGLONG llCount, LONG t0,
                             LONG t1);

    // IJovPersist
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

private:
    void SeekRenderCursorLocked(LONG lTime) override;
    void QueueStart();

    // The play state and what it moves: triggered on [ui] (and by the MIDI input thread's
    // requests, run on [ui]), advanced on [audio], painted on [ui] without a lock, so atomics.
    LONG m_lSlot = -1;
    std::atomic<DWORD> m_dwTriggerRequest{0};
    std::atomic<DWORD> m_dwStopValue{0};
    std::atomic<LONG> m_lPendingRetrigger{-1};
    std::atomic<LONG> m_lStart{kUnbounded};
    std::atomic<LONG> m_lEnd{kUnbounded};
    std::atomic<LONG> m_lRemaining{kUnbounded};
    std::atomic<LONG> m_lOffset{0};
    LONG m_lLoopMode = LOOP_UNTIL_STOPPED;
    std::atomic<LONG> m_lPlayState{STATE_IDLE};
    LONG m_bSync = 0;
    IPatternSource* m_pPatternSource = nullptr;   // borrowed
};
