#pragma once

#include "CBus.h"

class CStereoSumMixer;
struct IBaseFilter;
struct IPanmixMeters;
struct IRewireAudioTap;
struct IVUMeterHost;

// CAuxBus: one aux (effects-return) bus of the project (class 0x600F): the sum mixer
// "AuxSumMixer%d" of the sends at its position of the document's list, its effect chain and its
// gain/pan "AuxBusGainPan%d", whose output feeds an input of the main bus's sum mixer while some
// branch sends to the bus (%d: the bus id). Its parameters and automation are CBus's. Chunk
// versions: 0 the parameter set (with the user's name), the gain/pan's state and the effect
// chain, 1 the automation pattern.
// Ownership: owned by the document's aux-bus map through IBus; holds one reference on each of its
//   filters (the graph holds its own) and owns its chain.
// Threads: [ui] for the chunk; the segment operations [engine][ui] under the document's graph
//   lock; the notifications never block.
class CAuxBus final : public CBus
{
public:
    // [ui] Made by class id (CreateEngineObject); freed by Destroy.
    CAuxBus();

    // IBus
    // [ui] The bus bound to its document and id (CBus), then Init.
    HRESULT InitBus(CMidiDoc* pDocument, short nId) override;
    // [ui] The chain joins the engine's graph, the filters are made, added and the segment
    // connected. S_OK without a graph (a document without engine); else the first failure.
    HRESULT Init();
    // The document's rebuild: connected only while fed (ConnectIfFed).
    HRESULT ConnectGraph() override { return ConnectIfFed(); }
    HRESULT RecoverAfterFailedConnect(HRESULT) override { return RebuildGraph(); }
    BOOL HasEffectsInUse() override { return IsFed(); }
    HRESULT StopIdleFilters() override { return RestartMeters(0); }
    HRESULT RefreshFed() override { return SetFed(IsFed()); }
    // The user's name for the bus; without one the default name, "Aux %d" with the bus's
    // position in the document's list + 1, formatted when first asked for and kept (it stays
    // when the buses are reordered).
    CString GetName() override;

    // CChainHost
    HRESULT InvalidateChain() override;

    // CBus
    HRESULT PersistData(WORD wVersion, CPersistArchive* pArchive) override;
    // [ui] The effects' windows closed, the output queued for disconnection and the filters
    // released (a failure of either ends it there), then the automation and the effects
    // destroyed.
    HRESULT Shutdown() override;
    // As CBus has them.
    using CBus::CountConnectedMixerInputs;
    using CBus::GetContainerId;
    using CBus::GetFreeMixerInput;
    using CBus::GetOwner;
    using CBus::HandFilterToGraph;
    using CBus::OnTransportLoop;
    using CBus::OnTransportStart;
    using CBus::OnTransportStop;
    using CBus::ReadParams;
    using CBus::SetEffectsBufferFrames;

    // [ui][engine] The segment's dirty parts reconnect at the next rebuild.
    HRESULT InvalidateGraph();
    HRESULT InvalidateOutput();
    // [engine][ui] S_FALSE when no branch feeds the bus or its mixer has no connected input (its
    // output to the main bus is then cut); else the segment and that output are connected.
    HRESULT ConnectIfFed();
    // [ui] A branch's send to the bus was switched: on starts the chain and marks the mixer's
    // discontinuity; off queues the output for disconnection when nothing feeds the bus.
    HRESULT SetFed(BOOL bOn);
    BOOL IsFed();
    BOOL HasConnectedInputs();
    // [engine][ui] The chain refreshed and the output to be reconnected (the rebuild's retry).
    HRESULT RebuildGraph();
    // [engine] After the graph was stopped: the gain/pan back into the graph and reconnected.
    HRESULT ResetTail() override;
    // [engine][ui] With flag 0 the gain/pan's meters are reset and run on the graph's clock
    // again; any other flag does nothing. E_UNEXPECTED without the meters.
    HRESULT RestartMeters(int nFlag);

private:
    ~CAuxBus() override;
    HRESULT CreateFilters();
    HRESULT AddFilters();
    HRESULT StartFilters();
    HRESULT ConnectSegment();
    HRESULT ConnectOutput();
    HRESULT DisconnectOutput();
    // [engine] Under the rebuild: the gain/pan's output to the main bus cut at once, to be
    // connected again once the bus is fed.
    void CutOutput();
    HRESULT ReleaseFilters();
    void ReleaseInterfaces();
    // CBus
    HRESULT RecordParamCommand(DWORD dwHandle, float fStart, float fValue) override;
    CString GetOwnSourceName() override;

    IPanmixMeters* m_pMeters = nullptr;       // one reference
    BOOL m_bChainDirty = FALSE;
    BOOL m_bGraphDirty = FALSE;
    BOOL m_bOutputDirty = FALSE;
    BOOL m_bFiltersCreated = FALSE;
    CString m_strDefaultName;
};
