#pragma once

#include "CChainHost.h"
#include "IBufMatcherControl.h"
#include "CCritSecPtr.h"
#include "Com.h"
#include "IOutputBranch.h"

class CMidiDoc;
class CTrack;

// COutputBranch: one instrument output of a track as a channel (class 0x6029), as
// IOutputBranch and as the host of its effect chain (CChainHost). The chain's input takes the
// instrument output; its output feeds a free input of the main bus's sum mixer ("MainSumMixer").
// The branch keeps dirty flags and connects only what is dirty when the document's topology
// rebuild asks it to (ConnectGraph); while bypassed it is not connected at all.
// Provisional: the gain/pan stage, the aux tee and sends and the frozen-audio player are not in
// the graph yet (stand-ins of the gain/pan and send filters answer their media parameters);
// Freeze answers what a test asked for (waits for the output branches and the freeze render,
// issue 14).
// Ownership: owned by its track through IOutputBranch (made by class id, freed by Destroy); owns
//   its chain and the owner's lock given to it.
// Threads: [ui] and [engine] (the rebuild, under the document's graph lock); the render
//   notifications never block.
class COutputBranch final : public IOutputBranch, public CChainHost
{
public:
    // IOutputBranch
    HRESULT InitBranch(CMidiDoc* pDocument, CTrack* pTrack) override;
    void Destroy() override { delete this; }
    BOOL IsOutputDisabled() const override { return m_bBypassed; }
    HRESULT SetBypass(BOOL bBypassed) override;
    IFxChain* GetEffectChain() override { return GetChain(); }
    IUnknown* GetGainPanFilter() const override;
    IUnknown* GetSendFilter(int nSend) const override;
    BOOL IsSendEnabled(int nSend) const override;
    HRESULT SetSendEnabled(int nSend, BOOL bOn) override;
    BOOL IsConnected() const override { return m_bFiltersCreated; }
    HRESULT Attach() override;
    HRESULT Detach() override;
    void OnAfterLoad() override {}
    HRESULT OnStart(LONG lTick) override { return NotifyEffectsStart(lTick); }
    HRESULT OnStop(LONG lTick) override { return NotifyEffectsStop(lTick); }
    HRESULT OnLoop(LONG lRestart, LONG lEnd) override { return NotifyEffectsLoop(lRestart, lEnd); }
    HRESULT NotifyChain(LONG lValue) override { return GetChain()->SetEffectsBufferFrames(lValue); }
    IPin* GetChainInputPin() override { return GetChain()->GetInputPin(); }
    IUnknown* GetChainBufMatcherControl() override { return GetChain()->GetBufMatcherControl(); }
    HRESULT ConnectGraph() override;
    HRESULT InvalidateAll() override;
    HRESULT Freeze() override;
    HRESULT ClearFrozenAudio() override;
    BOOL HasAudioPatterns() override { return m_bFrozenAudio; }

    // CChainHost
    short GetContainerId() override;
    CControlParamSet* GetOwner() override;
    HRESULT InvalidateChain() override;

    // [ui] What the next Freeze of any branch answers: S_OK (it then holds frozen audio),
    // E_ABORT or a failure. Stand-in until the freeze render exists; E_NOTIMPL by default.
    static void SetFreezeResultForTest(HRESULT hr);

    // [ui] Made by class id (CreateEngineObject); freed by Destroy.
    COutputBranch();

private:
    ~COutputBranch() override;
    // The chain's pins to the graph's deferred disconnects (the track releases the instrument
    // output that fed the chain).
    HRESULT DisconnectInputs();
    HRESULT ReleaseFilters();

    CMidiDoc* m_pDocument = nullptr;   // borrowed
    CTrack* m_pTrack = nullptr;        // borrowed (owner)
    CCritSecPtr m_lock;                // the owner's lock given to the chain
    BOOL m_bBypassed = FALSE;
    BOOL m_bChainDirty = FALSE;
    BOOL m_bConnectDirty = FALSE;
    BOOL m_bSendsDirty = FALSE;
    BOOL m_bFiltersCreated = FALSE;
    BOOL m_bFrozenAudio = FALSE;
    BOOL m_bSendOn[OUTPUT_BRANCH_SEND_COUNT] = {};
    IUnknown* m_pGainPan = nullptr;                           // one reference held
    IUnknown* m_pSends[OUTPUT_BRANCH_SEND_COUNT] = {};        // one reference each
};
