#pragma once

#include "Com.h"
#include "CFxChain.h"
#include "IOutputBranch.h"

class CMidiDoc;
class CTrack;

// COutputBranch: one instrument output of a track as a channel (class 0x6029), as
// IOutputBranch. Provisional: it holds the output-disabled flag, the effect chain and stand-ins
// of its gain/pan filter and of its four aux-send filters (each answering IMediaParams and
// IMediaParamInfo with the gain/pan parameters); nothing is placed in a graph yet.
// Ownership: owned by its track through IOutputBranch (made by class id, freed by Destroy).
// Threads: [ui]; parameter calls on the caller's thread; the notifications never block.
class COutputBranch final : public IOutputBranch
{
public:
    // IOutputBranch
    HRESULT InitBranch(CMidiDoc* pDocument, CTrack* pTrack) override;
    void Destroy() override { delete this; }
    BOOL IsOutputDisabled() const override { return m_bOutputDisabled; }
    HRESULT SetEnabled(BOOL bDisabled) override;
    IFxChain* GetEffectChain() override { return &m_chain; }
    IUnknown* GetGainPanFilter() const override;
    IUnknown* GetSendFilter(int nSend) const override;
    BOOL IsSendEnabled(int nSend) const override;
    HRESULT SetSendEnabled(int nSend, BOOL bOn) override;
    BOOL IsConnected() const override { return m_bConnected; }
    HRESULT Attach() override;
    HRESULT Detach() override;
    void OnAfterLoad() override {}
    HRESULT OnStart(LONG) override { return S_OK; }
    HRESULT OnStop(LONG) override { return S_OK; }
    HRESULT OnLoop(LONG, LONG) override { return S_OK; }
    HRESULT NotifyChain(LONG lValue) override { return m_chain.ResetEffects(lValue); }

    // [ui] Made by class id (CreateEngineObject); freed by Destroy.
    COutputBranch() = default;

private:
    ~COutputBranch();

    CMidiDoc* m_pDocument = nullptr;   // borrowed
    CTrack* m_pTrack = nullptr;        // borrowed (owner)
    BOOL m_bOutputDisabled = FALSE;
    BOOL m_bConnected = FALSE;
    BOOL m_bSendOn[OUTPUT_BRANCH_SEND_COUNT] = {};
    CFxChain m_chain;
    IUnknown* m_pGainPan = nullptr;                           // one reference held
    IUnknown* m_pSends[OUTPUT_BRANCH_SEND_COUNT] = {};        // one reference each
};
