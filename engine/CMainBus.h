#pragma once

#include "CChainHost.h"
#include "CCritSecPtr.h"
#include "CProvisionalBus.h"

class CDxBufRenderer;
class CMergeSwitch;
class CStereoSumMixer;
struct IBufMatcherControl;
struct IRewireAudioTap;
struct IVUMeterHost;

// CMainBus: the project's main bus (class 0x6010): "MainSumMixer" (the sum of every track
// output branch and aux bus), its effect chain, the pads "MetroPad" and "PrevPad", the gain/pan
// "MainBusGainPan", the pad "GPPad", the buffer matcher "MainBusBufMatcher" and "Render", the
// buffer renderer at the end of the graph. Provisional: the metronome and the preview player
// (before their pads) and the bus's parameters and automation are not here yet, and its chunk
// is kept whole as it was read (waits for the buses, issue 14).
// Ownership: owned by the document's main-bus vector through IBus; holds one reference on each
//   of its filters (the graph holds its own).
// Threads: [ui] for the chunk; the segment operations [engine][ui] under the document's graph
//   lock; the notifications never block.
class CMainBus final : public CProvisionalBus, public CChainHost
{
public:
    // [ui] Made by class id (CreateEngineObject); freed by Destroy.
    CMainBus();

    // IBus
    HRESULT InitBus(CMidiDoc* pDocument, short nId) override;
    HRESULT OnStart(LONG lTick) override { return NotifyEffectsStart(lTick); }
    HRESULT OnStop(LONG lTick) override { return NotifyEffectsStop(lTick); }
    HRESULT OnLoop(LONG lRestart, LONG lEnd) override { return NotifyEffectsLoop(lRestart, lEnd); }
    HRESULT NotifyChain(LONG lValue) override { return GetChain()->SetEffectsBufferFrames(lValue); }
    HRESULT PrepareRebuild() override { return S_OK; }
    HRESULT RecreateFilters() override;
    HRESULT ConnectGraph() override;
    HRESULT RecoverAfterFailedConnect(HRESULT) override { return S_OK; }
    HRESULT GetMixerPin(IPin** ppPin) override;
    int CountConnectedMixerInputs() override;
    BOOL HasEffectsInUse() override { return TRUE; }
    IFxChain* GetEffectChain() override { return GetChain(); }
    IBaseFilter* GetChainFilter() override;
    IUnknown* GetChainBufMatcherControl() override;

    // CChainHost
    short GetContainerId() override { return m_nId; }
    CControlParamSet* GetOwner() override { return nullptr; }
    HRESULT InvalidateChain() override;

    // [any] never blocks. The document's main bus, or null when it does not hold exactly one.
    static CMainBus* Of(CMidiDoc* pDocument);
    // [any] never blocks. The sum mixer, the buffer matcher's control interface and the buffer
    // renderer at the end of the bus (borrowed), or null before the filters exist.
    CStereoSumMixer* GetMixer() const { return m_pMixer; }
    IBufMatcherControl* GetBufMatcherControl() const { return m_pTestMatcher ? m_pTestMatcher : m_pMatcherControl; }
    CDxBufRenderer* GetBufRenderer() const { return m_pTestRenderer ? m_pTestRenderer : m_pRenderer; }
    // [any] never blocks. The gain/pan and its meter host and tap (borrowed; null before they
    // exist).
    IBaseFilter* GetGainPan() const { return m_pGainPan; }
    IVUMeterHost* GetMeterHost() const { return m_pMeterHost; }
    IRewireAudioTap* GetRewireTap() const { return m_pTap; }
    // [ui] Test hook: an end of the segment a test built itself (a matcher and a renderer fed
    // by its own source) answered in place of the bus's own; nulls return to the bus's own.
    void SetOutputFilters(IBufMatcherControl* pMatcher, CDxBufRenderer* pRenderer);

private:
    ~CMainBus() override;
    HRESULT CreateFilters();
    void ReleaseFilters();

    CCritSecPtr m_lock;                   // the owner's lock given to the chain
    CStereoSumMixer* m_pMixer = nullptr;  // one reference
    CMergeSwitch* m_pMetroPad = nullptr;  // one reference
    CMergeSwitch* m_pPrevPad = nullptr;   // one reference
    IBaseFilter* m_pGainPan = nullptr;    // one reference
    IVUMeterHost* m_pMeterHost = nullptr; // one reference
    IRewireAudioTap* m_pTap = nullptr;    // one reference
    CMergeSwitch* m_pGPPad = nullptr;     // one reference
    IBaseFilter* m_pMatcher = nullptr;    // one reference
    IBufMatcherControl* m_pMatcherControl = nullptr;  // one reference
    CDxBufRenderer* m_pRenderer = nullptr; // one reference
    BOOL m_bChainDirty = TRUE;
    IBufMatcherControl* m_pTestMatcher = nullptr;  // one reference
    CDxBufRenderer* m_pTestRenderer = nullptr;     // one reference
};
