#pragma once

#include "CBus.h"

#include <memory>

class CDxBufRenderer;
class CDxFilterGraph;
class CGroovePlayerWrap;
class CMergeSwitch;
class CMetronome;
class CStereoSumMixer;
struct IBufMatcherControl;
struct IRewireAudioTap;
struct IVUMeterHost;

// CMainBus: the project's main bus (class 0x6010): "MainSumMixer" (the sum of every track
// output branch and aux bus), its effect chain, the metronome ("Metronome") and the pad
// "MetroPad", the preview player ("Preview Groove Player") and the pad "PrevPad", the gain/pan
// "MainBusGainPan", the pad "GPPad", the buffer matcher "MainBusBufMatcher" and "Render", the
// buffer renderer at the end of the graph; its parameters and automation are CBus's. The two
// groove players are made only while the grooves have installed the player's creator (the
// engine runs without them otherwise: the pads then take the chain's output directly).
// Chunk versions: 0 the parameter set and the gain/pan's state, 1 the effect chain and the
// automation pattern, 2 the metronome's settings.
// Ownership: owned by the document's main-bus vector through IBus; owns the metronome and the
//   preview player; holds one reference on each of its filters (the graph holds its own).
// Threads: [ui] for the chunk; the segment operations [engine][ui] under the document's graph
//   lock; the notifications never wait for a lock of the bus's own (the players' soft synths
//   take their own, as every instrument's do).
class CMainBus final : public CBus
{
public:
    // [ui] Made by class id (CreateEngineObject); freed by Destroy.
    CMainBus();

    // IBus
    // [ui] The bus bound to its document and id (CBus), then Init.
    HRESULT InitBus(CMidiDoc* pDocument, short nId) override;
    // [ui] The chain joins the engine's graph, the filters are made, added and connected, the
    // parameters read. S_OK without a graph (a document without engine); else the first
    // failure (a failure to make the filters shows as E_UNEXPECTED from AddFilters).
    HRESULT Init();
    // [ui][engine] The filters into the graph under their names, in the order of the signal
    // path's list (the mixer, the players, the gain/pan, the matcher, the renderer, the pads),
    // then the chain started. E_UNEXPECTED before the filters exist or without a graph.
    HRESULT AddFilters();
    // [ui][engine] graphDirty set and the document's topology dirty (E_UNEXPECTED without a
    // document).
    HRESULT InvalidateGraph();
    // [engine][ui] The chain refreshed and the segment reconnected at the next rebuild.
    HRESULT RebuildGraph();
    // [engine][ui] The mixer to the chain, the effects when chainDirty, then the tail through
    // the players, the pads, the gain/pan and the matcher to the renderer: each link whose
    // output is not connected yet (whatever cut it), the first failure returned; graphDirty is
    // cleared once the segment is whole. E_UNEXPECTED before the filters exist or without a
    // graph.
    HRESULT ConnectGraph() override;
    HRESULT RecoverAfterFailedConnect(HRESULT) override { return RebuildGraph(); }
    // [engine] After the graph was stopped: the chain's matcher restarted, the players, the
    // gain/pan and the matcher taken out of the graph and put back, the tail connected again.
    HRESULT ResetTail() override;
    BOOL HasEffectsInUse() override { return TRUE; }
    HRESULT StopIdleFilters() override { return S_FALSE; }

    // CChainHost
    HRESULT InvalidateChain() override;

    // CBus
    HRESULT PersistData(WORD wVersion, CPersistArchive* pArchive) override;
    // The metronome (while the transport plays) and the preview player are started and the
    // gain/pan's meter peaks reset before the bus's own start; at the stop both players are
    // stopped first (their failure returned).
    HRESULT OnTransportStart(LONG lTick) override;
    HRESULT OnTransportStop(LONG lTick) override;
    // [ui] The filters released, the effects' windows closed, the players, the automation and
    // the effects destroyed.
    HRESULT Shutdown() override;
    // As CBus has them.
    using CBus::CountConnectedMixerInputs;
    using CBus::GetContainerId;
    using CBus::GetFreeMixerInput;
    using CBus::GetOwner;
    using CBus::HandFilterToGraph;
    using CBus::OnTransportLoop;
    using CBus::ReadParams;
    using CBus::SetEffectsBufferFrames;

    // [any] never blocks. The document's main bus, or null when it does not hold exactly one.
    static CMainBus* Of(CMidiDoc* pDocument);
    // [any] never blocks. The metronome and the preview player (borrowed; the bus owns them for
    // its life); their filters exist while the bus's filters do and the grooves made them.
    CMetronome* GetMetronome() const { return m_pMetronome.get(); }
    CGroovePlayerWrap* GetPreviewPlayer() const { return m_pPreview.get(); }
    // [ui] The groove pattern's clip (registered under the pattern's id) loops in the preview
    // player until StopPreview: S_FALSE when it already does; E_UNEXPECTED before the player
    // exists; the player's failure for a pattern without a clip.
    HRESULT StartPreview(short nPatternId) override;
    // [ui] Every preview of the preview player ends (S_FALSE before the player exists).
    HRESULT StopPreview() override;
    // [any] never blocks. The buffer matcher's control interface and the buffer renderer at the
    // end of the bus (borrowed), or null before the filters exist.
    IBufMatcherControl* GetBufMatcherControl() const { return m_pTestMatcher ? m_pTestMatcher : m_pMatcherControl; }
    CDxBufRenderer* GetBufRenderer() const { return m_pTestRenderer ? m_pTestRenderer : m_pRenderer; }
    // [ui] Test hook: an end of the segment a test built itself (a matcher and a renderer fed
    // by its own source) answered in place of the bus's own; nulls return to the bus's own.
    void SetOutputFilters(IBufMatcherControl* pMatcher, CDxBufRenderer* pRenderer);

private:
    ~CMainBus() override;
    HRESULT CreateFilters();
    HRESULT ReleaseFilters();
    // The players' filters (the preview player in preview mode); none while the grooves have
    // not installed the player's creator (S_FALSE). A failure of the players' start-up is
    // returned.
    HRESULT CreatePlayers();
    // The chain's output through the players and their pads to the gain/pan; with bForce the
    // links are made again whether connected or not (after the tail's reset).
    HRESULT ConnectPlayers(CDxFilterGraph* pGraph, BOOL bForce);
    // CBus
    HRESULT RecordParamCommand(DWORD dwHandle, float fStart, float fValue) override;
    CString GetOwnSourceName() override;

    CMergeSwitch* m_pMetroPad = nullptr;  // one reference
    CMergeSwitch* m_pPrevPad = nullptr;   // one reference
    CMergeSwitch* m_pGPPad = nullptr;     // one reference
    IBaseFilter* m_pMatcher = nullptr;    // one reference
    IBufMatcherControl* m_pMatcherControl = nullptr;  // one reference
    CDxBufRenderer* m_pRenderer = nullptr; // one reference
    BOOL m_bChainDirty = TRUE;
    BOOL m_bGraphDirty = FALSE;
    BOOL m_bFiltersCreated = FALSE;
    IBufMatcherControl* m_pTestMatcher = nullptr;  // one reference
    CDxBufRenderer* m_pTestRenderer = nullptr;     // one reference
    std::unique_ptr<CMetronome> m_pMetronome;
    std::unique_ptr<CGroovePlayerWrap> m_pPreview;
};
