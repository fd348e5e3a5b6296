#pragma once

#include "Win32.h"

#include <cstddef>
#include <memory>
#include <memory_resource>

class CMidiDoc;

// CDataRenderer: passes one transport event or one MIDI window to every track (ascending ID),
// every aux bus (ascending ID) and the main bus of the current document. A container's failure
// is confined to that container: the pass goes on with the others and the first failure is
// returned once every container had its turn.
// Ownership: owned by the transport; the document is borrowed (null while there is none).
// Threads: ProcessInput, RenderEvents, OnStart, OnStop, OnLoop and Locate on [audio] inside the
// transport's render window, which holds the document's graph lock (tried): each is a render
// entry (never blocks, allocates nothing; engine/README.md); the others on [ui] or [engine]
// under the transport's locks. Takes no lock itself.
class CDataRenderer
{
public:
    CDataRenderer();
    virtual ~CDataRenderer() { m_pDocument = nullptr; }
    CDataRenderer(const CDataRenderer&) = delete;
    CDataRenderer& operator=(const CDataRenderer&) = delete;

    void SetDocument(CMidiDoc* pDocument) { m_pDocument = pDocument; }
    CMidiDoc* GetDocument() const { return m_pDocument; }

    HRESULT Locate(LONG lTick);
    HRESULT OnStart(LONG lTick);
    HRESULT OnStop(LONG lTick);
    HRESULT OnLoop(LONG lRestart, LONG lEnd);
    // Tracks only.
    HRESULT NotifyPlayState(LONG lState);
    // Tracks only.
    HRESULT ProcessInput(LONG lTime);
    // The window [lStart, lEnd) in ticks.
    HRESULT RenderEvents(LONG lStart, LONG lEnd);
    HRESULT NotifyChains(LONG lValue);

    // [any] never blocks. Container operations that failed since the last call (each failure
    // counted once per container and pass); the count is cleared.
    LONG TakeFailureCount();

private:
    template <typename TTrackOp, typename TAuxOp, typename TMainOp>
    HRESULT ForEach(TTrackOp trackOp, TAuxOp auxOp, TMainOp mainOp, bool bBuses);

    // Bytes of the arena a start's chase collects into (emptied before each track).
    static constexpr size_t kChaseArenaBytes = 256 * 1024;

    CMidiDoc* m_pDocument = nullptr;   // borrowed
    volatile LONG m_lFailures = 0;     // interlocked
    std::unique_ptr<std::byte[]> m_pChaseBuffer;            // made with the renderer
    std::pmr::monotonic_buffer_resource m_chaseArena;       // [audio] only, over m_pChaseBuffer
};
