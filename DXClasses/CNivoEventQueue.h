#pragma once

// CNivoEventQueue: a growable, time-sorted array of 17-byte event records handed to MIDI-effect
// plug-ins and soft synths as the events of one render window.
// Ownership: COM-counted; created holding one reference for its creator. Holds a reference on
// its buffer factory (the one given, else the process-wide factory).
// Threads: [any]; no lock: the owning track serialises every use. Add on [audio] never blocks;
// a growing queue allocates when the block must grow (never given back while the queue lives),
// a fixed one (SetGrowth(FALSE), as the render path's queues are) never does: what does not fit
// is dropped and counted. Render rules: see engine/README.md.

#include "INivoEventQueue2.h"

#include <atomic>

class CNivoEventQueue final : public INivoEventQueue2
{
public:
    // Default growth step (and first capacity) of the tracks' queues.
    static constexpr LONG kDefaultGrowStep = 128;

    // [ui] may block. A new queue (one reference) with capacity = growth step; E_POINTER,
    // E_INVALIDARG for a step below 1, E_OUTOFMEMORY. A null factory takes the process-wide one.
    static HRESULT Create(INivoBufferFactory* pFactory, LONG lGrowStep, CNivoEventQueue** ppQueue);

    // IUnknown: answers IUnknown, INivoEventQueue and INivoEventQueue2 with one pointer.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // [audio] never blocks. E_POINTER, E_INVALIDARG for a record that fails validation,
    // E_OUTOFMEMORY when the array cannot grow; a failure leaves the queue unchanged. A fixed
    // queue that is full drops the record, counts it and answers S_FALSE.
    HRESULT Add(const NivoEvent* pEvent) override;
    // [any] never blocks.
    HRESULT GetCount(LONG* plCount) override;
    // [any] never blocks. E_POINTER, E_INVALIDARG unless 0 <= index < count.
    HRESULT GetAt(LONG lIndex, NivoEvent* pEvent) override;
    // [any] never blocks. The factory (AddRef'd, caller releases).
    HRESULT GetBufferFactory(INivoBufferFactory** ppFactory) override;

    // [any] never blocks. Count := 0; the block stays allocated.
    void Clear() { m_lCount = 0; }
    // [any] never blocks. Address of the record at the index (no checks).
    BYTE* GetItem(LONG lIndex) { return m_pRecords + static_cast<size_t>(lIndex) * kNivoEventRecordSize; }
    // [any] never blocks. Removes the record at the index (shifts the tail down); E_INVALIDARG.
    HRESULT RemoveAt(LONG lIndex);

    LONG GetCount() const { return m_lCount; }
    LONG GetCapacity() const { return m_lCapacity; }
    LONG GetGrowStep() const { return m_lGrowStep; }

    // [ui] may block. Room for lCount records without growing (the capacity stays above the
    // count); E_OUTOFMEMORY. Never while another thread adds.
    HRESULT ReserveRecords(LONG lCount) { return Reserve(lCount); }
    // [ui] never blocks. Whether Add may grow the block (the default) or drops what does not fit.
    void SetGrowth(BOOL bGrow) { m_bGrow = bGrow ? TRUE : FALSE; }
    // [any] never blocks. Records a fixed queue dropped since the last reset.
    LONG GetDroppedCount() const { return m_lDropped.load(std::memory_order_relaxed); }
    void ResetDroppedCount() { m_lDropped.store(0, std::memory_order_relaxed); }

    // [any] never blocks. Validation of one record (time, channel, kind and the kind's data;
    // payload kinds through the factory).
    BOOL IsValidRecord(const BYTE* pRecord);

private:
    CNivoEventQueue(INivoBufferFactory* pFactory, LONG lGrowStep);
    ~CNivoEventQueue();
    CNivoEventQueue(const CNivoEventQueue&) = delete;
    CNivoEventQueue& operator=(const CNivoEventQueue&) = delete;

    // Makes room for lCount records: the block is kept while lCount is below the capacity,
    // else the capacity becomes the next multiple of the step above lCount; E_OUTOFMEMORY.
    HRESULT Reserve(LONG lCount);
    // Index at which a record of the time goes: after every record of the same or an earlier time.
    LONG FindInsertIndex(LONG lTime) const;
    LONG TimeAt(LONG lIndex) const;
    BOOL IsValidPayload(DWORD dwHandle, LONG lKind);

    volatile LONG m_cRef = 1;          // atomic
    BYTE* m_pRecords = nullptr;        // m_lCapacity records of 17 bytes
    LONG m_lCount = 0;
    LONG m_lCapacity = 0;
    LONG m_lGrowStep;
    BOOL m_bGrow = TRUE;
    std::atomic<LONG> m_lDropped{0};   // records a fixed queue could not take
    INivoBufferFactory* m_pFactory;    // a reference is held
};
