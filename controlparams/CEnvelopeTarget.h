#pragma once

#include "COldEnvelope.h"
#include "MediaParams.h"

#include <memory>
#include <vector>

class CControlParamSet;

// CEnvelopeTarget: the automation of one parameter handle of a CControlParamSet on its way to
// the plug-in. Each render window collects jump points (ClearPoints, then the set's
// AddAutomationPoint), and SendEnvelope hands the plug-in every not-yet-played point: the new
// ones and those of earlier windows (COldEnvelope chunks, oldest first).
// Ownership: the set's map of targets by handle; the target owns its chunks and keeps spent
// chunks in a pool, so once warm a window allocates nothing.
// Threads: [render] under the engine's render locks; no lock of its own.
class CEnvelopeTarget
{
public:
    CEnvelopeTarget() = default;
    CEnvelopeTarget(const CEnvelopeTarget&) = delete;
    CEnvelopeTarget& operator=(const CEnvelopeTarget&) = delete;
    virtual ~CEnvelopeTarget();

    // [render] Forgets the points of the window. S_OK.
    HRESULT ClearPoints();
    // [render] Forgets the points and every retained chunk (kept in the pool): the target
    // starts afresh, as a new one would, without allocating.
    void Reset();
    // [render] Appends a point (a segment in normalised values). May allocate while warming up.
    void AddPoint(const MP_ENVELOPE_SEGMENT& segment) { m_points.push_back(segment); }

    // [render] Builds the envelope of the handle for the window [t0, t1) in ticks and hands it
    // to the handle's plug-in parameter. E_INVALIDARG when the set has no record of the handle
    // while points wait (the points stay); E_UNEXPECTED without an envelope clock; E_OUTOFMEMORY
    // when a chunk cannot be made; otherwise S_OK (the plug-in's own failures are not reported).
    HRESULT SendEnvelope(CControlParamSet* pSet, DWORD dwHandle, LONG t0, LONG t1);

    const std::vector<MP_ENVELOPE_SEGMENT>& GetPoints() const { return m_points; }
    size_t GetChunkCount() const { return m_chunks.size(); }

private:
    COldEnvelope* TakeChunk();
    void DropFrontChunk();

    std::vector<MP_ENVELOPE_SEGMENT> m_points;          // this window's, then the assembled list
    std::vector<std::unique_ptr<COldEnvelope>> m_chunks;   // oldest first
    std::vector<std::unique_ptr<COldEnvelope>> m_spare;    // spent chunks kept for reuse
};
