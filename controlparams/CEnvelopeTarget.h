#pragma once

#include "COldEnvelope.h"
#include "MediaParams.h"

#include <atomic>
#include <memory>
#include <vector>

class CControlParamSet;

// CEnvelopeTarget: the automation of one parameter handle of a CControlParamSet on its way to
// the plug-in. Each render window collects jump points (ClearPoints, then the set's
// AddAutomationPoint), and SendEnvelope hands the plug-in every not-yet-played point: the new
// ones and those of earlier windows (COldEnvelope chunks, oldest first).
// Room: Reserve, on [ui] when the automation or its owner is attached, gives the target room for
// windows of a number of points: kChunks chunks of that many segments and the list it sends.
// On the render path the target never allocates: a point beyond the room its lists have, or the
// oldest chunk when a window finds none free, is dropped and counted, and the target asks for more room
// (IsRoomDue), which the owner makes on [ui] (CControlParamSet::PrepareEnvelopeTargets). Off the
// render path (a set used without an engine, the tests) the room grows as points come.
// Ownership: the set's map of targets by handle; the target owns its chunks and keeps spent
// chunks in a pool for reuse.
// Threads: Reserve [ui] under the set's structure lock (no pass renders the set meanwhile); the
// rest [render] under the engine's render locks; no lock of its own. The counts are atomics.
class CEnvelopeTarget
{
public:
    // Windows kept until the play position passes them (the device's buffers in flight).
    static constexpr size_t kChunks = 8;
    // The window room a target is given at the least and at the most.
    static constexpr size_t kMinWindowPoints = 16;
    static constexpr size_t kMaxWindowPoints = 1024;

    CEnvelopeTarget() = default;
    CEnvelopeTarget(const CEnvelopeTarget&) = delete;
    CEnvelopeTarget& operator=(const CEnvelopeTarget&) = delete;
    virtual ~CEnvelopeTarget();

    // [ui] may block. Room for windows of nWindowPoints points (kMinWindowPoints to
    // kMaxWindowPoints; the room never shrinks), and the room asked for is given. E_OUTOFMEMORY
    // (the room stays as it was).
    HRESULT Reserve(size_t nWindowPoints);
    // The points one window holds.
    size_t GetWindowRoom() const { return m_nWindowRoom; }
    // The segments one send hands the plug-in at the most: every chunk, the window's points and
    // the lead-in.
    size_t GetSendRoom() const { return (kChunks + 1) * m_nWindowRoom + 1; }
    // [any] never blocks. Points or chunks were dropped for want of room (or the plug-in had no
    // room for the send) since the last Reserve.
    BOOL IsRoomDue() const { return m_bRoomDue.load(std::memory_order_acquire); }
    // [any] never blocks. Points dropped for want of room since the target was made.
    LONG GetDroppedCount() const { return m_lDropped.load(std::memory_order_relaxed); }
    // [render] Notes that the plug-in had no room for every segment of a send.
    void NotePlugInShort();

    // [render] Forgets the points of the window. S_OK.
    HRESULT ClearPoints();
    // [render] Forgets the points and every retained chunk (kept in the pool): the target
    // starts afresh, as a new one would, without allocating.
    void Reset();
    // [render] Appends a point (a segment in normalised values); see Room above.
    void AddPoint(const MP_ENVELOPE_SEGMENT& segment);

    // [render] Builds the envelope of the handle for the window [t0, t1) in ticks and hands it
    // to the handle's plug-in parameter. E_INVALIDARG when the set has no record of the handle
    // while points wait (the points stay); E_UNEXPECTED without an envelope clock; E_OUTOFMEMORY
    // when a chunk cannot be made off the render path; otherwise S_OK (the plug-in's own
    // failures are not reported).
    HRESULT SendEnvelope(CControlParamSet* pSet, DWORD dwHandle, LONG t0, LONG t1);

    const std::vector<MP_ENVELOPE_SEGMENT>& GetPoints() const { return m_points; }
    size_t GetChunkCount() const { return m_chunks.size(); }

private:
    COldEnvelope* TakeChunk();
    void DropFrontChunk();
    // Counts what did not fit and asks for room.
    void NoteDropped(size_t nPoints);

    std::vector<MP_ENVELOPE_SEGMENT> m_points;          // this window's, then the assembled list
    std::vector<std::unique_ptr<COldEnvelope>> m_chunks;   // oldest first
    std::vector<std::unique_ptr<COldEnvelope>> m_spare;    // spent chunks kept for reuse
    size_t m_nWindowRoom = 0;
    std::atomic<BOOL> m_bRoomDue{FALSE};
    std::atomic<LONG> m_lDropped{0};
};
