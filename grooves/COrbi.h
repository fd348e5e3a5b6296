#pragma once

// COrbi: the processing base of a soft-synth frame filter: format checks, the per-block Process
// with the frame's event list, event hooks, persistence, and the hooks the frame calls at state
// changes. Its critical section is the lock of the whole filter.
// Ownership: a base of its filter. Threads: Process and the event hooks [audio] with the lock
// held; the rest [engine] [ui] with the lock held.

#include "CCritSec.h"
#include "COrbiSynthContext.h"
#include "MmReg.h"
#include "ObjIdl.h"
#include "OrbiTypes.h"

#include <vector>

class CMediaParams;

class COrbi : public CCritSec
{
public:
    COrbi() = default;
    virtual ~COrbi() = default;

    virtual HRESULT Initialize() = 0;
    virtual HRESULT IsValidInputFormat(const WAVEFORMATEX* pwfx) = 0;
    virtual HRESULT IsValidOutputFormat(const WAVEFORMATEX* pwfx) = 0;
    virtual HRESULT IsValidTransform(const WAVEFORMATEX* pIn, const WAVEFORMATEX* pOut) = 0;
    virtual HRESULT SuggestOutputFormat(WAVEFORMATEX* pwfx) = 0;
    virtual WAVEFORMATEX* GetInputFormat() { return &m_wfxIn; }
    virtual WAVEFORMATEX* GetOutputFormat() { return &m_wfxOut; }
    // One block: the input record (null: render without input), the output records, the synth's
    // own position and its active events (the frame's fixed store: read them, never add any).
    // S_FALSE: nothing (more) to render.
    virtual HRESULT Process(LONGLONG position, OrbiBuffer* input, OrbiBuffer* outputs, LONG count, LONGLONG synthPosition,
                            std::vector<OrbiEvent>* events) = 0;
    // An incoming event: S_OK queues it, S_FALSE drops it, a failure stops the delivery.
    virtual HRESULT OnEvent(OrbiEvent* pEvent) = 0;
    // A note-on that becomes active: S_OK keeps it, S_FALSE drops it.
    virtual HRESULT AcceptNote(OrbiEvent* pEvent) = 0;
    // An active event at the end of a block: S_OK removes it, S_FALSE keeps it.
    virtual HRESULT ReleaseEvent(OrbiEvent* pEvent, BOOL flush) = 0;
    virtual HRESULT UpdateSampleRate() = 0;
    virtual HRESULT OnStop() = 0;
    virtual int PersistGetSize() = 0;
    virtual HRESULT PersistLoad(IStream* pStream) = 0;
    virtual HRESULT PersistSave(IStream* pStream) = 0;
    virtual HRESULT RefreshParams() = 0;
    // The host started the synth at a sample position.
    virtual HRESULT OnStart(LONGLONG startSamples) = 0;
    // The output allocator's buffer size in bytes (the frame's DecideBufferSize).
    virtual void OnBufferSize(LONG) {}

    void SetSynthContext(COrbiSynthContext* pContext) { m_pContext = pContext; }
    COrbiSynthContext* GetSynthContext() const { return m_pContext; }
    void SetMediaParams(CMediaParams* pParams) { m_pParams = pParams; }
    CMediaParams* GetMediaParams() const { return m_pParams; }
    LONGLONG GetRunningPosition() const { return m_runningPosition; }
    void SetRunningPosition(LONGLONG position) { m_runningPosition = position; }

protected:
    COrbiSynthContext* m_pContext = nullptr; // borrowed (the filter)
    WAVEFORMATEX m_wfxIn{};
    WAVEFORMATEX m_wfxOut{};
    CMediaParams* m_pParams = nullptr;       // borrowed (the filter's)
    LONGLONG m_runningPosition = 0;
};
