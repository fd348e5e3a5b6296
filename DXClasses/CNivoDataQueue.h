#pragma once

// CNivoDataQueue: a fixed queue of 2048 raw MIDI data records through which live MIDI input
// passes a track's MIDI-effect chain.
// Ownership: COM-counted; created holding one reference for its creator.
// Threads: [any]; no lock: the owning track serialises every use. Nothing allocates after
// creation. Render rules: see engine/README.md.

#include "CSimpleUnknown.h"
#include "INivoDataQueue.h"

class CNivoDataQueue final : public CSimpleUnknown<INivoDataQueue>
{
public:
    static constexpr LONG kCapacity = 2048;

    // [ui] may block. A new queue with one reference, or null when out of memory.
    static CNivoDataQueue* Create();

    // IUnknown (CSimpleUnknown): answers IUnknown and INivoDataQueue.

    // [any] never blocks. E_POINTER, E_FAIL when 2048 records are held.
    HRESULT Add(const NivoData* pData) override;
    // [any] never blocks. E_POINTER.
    HRESULT GetCount(LONG* plCount) override;
    // [any] never blocks. E_POINTER, E_INVALIDARG unless 0 <= index < count.
    HRESULT GetAt(LONG lIndex, NivoData* pData) override;

    // [any] never blocks. Count := 0.
    void Clear() { m_lCount = 0; }
    LONG GetCount() const { return m_lCount; }

private:
    CNivoDataQueue() : CSimpleUnknown<INivoDataQueue>(1) {}
    ~CNivoDataQueue() override = default;
    CNivoDataQueue(const CNivoDataQueue&) = delete;
    CNivoDataQueue& operator=(const CNivoDataQueue&) = delete;

    LONG m_lCount = 0;
    NivoData m_records[kCapacity];
};
