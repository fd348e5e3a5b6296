#pragma once

// COrbi: the processing base of the soft synth: the filter lock (this critical section, which
// guards the filter, its pins, the soft synth and the device half), the stream format, and the
// operations the filter and the soft synth call on the device half, in this order.
// Ownership: a virtual base of CTethraFilter. Threads: see each operation; the lock is taken by
// the [ui], [idle] and [midi-in] threads and only tried by the render path.

#include "CCritSec.h"
#include "MmReg.h"
#include "ObjIdl.h"
#include "TethraTypes.h"

namespace Tethra
{
class COrbiSynthContext;

class COrbi : public CCritSec
{
public:
    COrbi();
    ~COrbi() override = default;

    // The filter's context (set once by the filter, borrowed).
    void SetSynthContext(COrbiSynthContext* pContext) { m_pContext = pContext; }
    COrbiSynthContext* GetSynthContext() const { return m_pContext; }

    // [ui] Binds the object to the ReWire system; the construction result.
    virtual HRESULT InitReWire() = 0;
    // [ui] under the lock. S_OK or VFW_E_TYPE_NOT_ACCEPTED.
    virtual HRESULT CheckInputFormat(const WAVEFORMATEX* pwfx) = 0;
    // [ui] under the lock. E_INVALIDARG for a pin the device has not made.
    virtual HRESULT CheckOutputFormat(int pinId, const WAVEFORMATEX* pwfx) = 0;
    virtual HRESULT CheckFormatPair(int pinId, const WAVEFORMATEX* pwfxIn, const WAVEFORMATEX* pwfxOut) = 0;
    // [ui] under the lock. Makes pwfx the pin's format (channels, alignment, bytes per second).
    virtual HRESULT SuggestOutputFormat(int pinId, WAVEFORMATEX* pwfx) = 0;
    // The stream format (the input pin's), 18 bytes.
    virtual const WAVEFORMATEX* GetStreamFormat() { return &m_wfxStream; }
    // [audio] under the lock, never blocks. One block (frames null: the end of the stream).
    virtual HRESULT Render(LONGLONG sampleStart, LONG* pFrames, OutputBufferEntry* pEntries, int cEntries,
                           LONGLONG eventBase, const RenderQueue* pQueue) = 0;
    // [any] under the lock. Whether an event is scheduled at all.
    virtual BOOL AcceptEvent(const NivoEvent& event) = 0;
    // [audio] under the lock. A note-on about to be rendered: 0 keeps it, else it is dropped.
    virtual LONG OnNote(QueuedEvent* pEvent) = 0;
    // [audio] under the lock. A rendered note: 1 removes it; asked to keep notes, the hook may
    // turn the note into a note-off instead (0).
    virtual LONG OnRenderedNote(QueuedEvent* pEvent, BOOL bKeep) = 0;
    // [ui] under the lock. The filter leaves the stopped state / stops.
    virtual HRESULT OnStartStreaming() = 0;
    virtual HRESULT OnStopStreaming() = 0;
    // [ui] under the lock. The persisted record.
    virtual int PersistGetSize() = 0;
    virtual HRESULT PersistLoad(IStream* pStream) = 0;
    virtual HRESULT PersistSave(IStream* pStream) = 0;

    // [ui] under the lock.
    void SetStreamFormat(const WAVEFORMATEX& wfx) { m_wfxStream = wfx; }

protected:
    COrbiSynthContext* m_pContext = nullptr;
    WAVEFORMATEX m_wfxStream; // guarded by this lock
};
} // namespace Tethra
