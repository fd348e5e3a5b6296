#pragma once

#include "Com.h"
#include "CFxChain.h"

class CMidiDoc;
class CTrack;
class CMediaParams;

// Number of aux sends of an output branch.
#define OUTPUT_BRANCH_SEND_COUNT 4

// COutputBranch: one instrument output of a track as a channel. Provisional: it holds the
// output-disabled flag, the effect chain and stand-ins of its gain/pan filter and of its four
// aux-send filters (each answering IMediaParams and IMediaParamInfo with the gain/pan
// parameters); nothing is placed in a graph yet.
// Ownership: owned by its track's output vector; made by Create, freed by Destroy.
// Threads: [ui]; parameter calls on the caller's thread.
class COutputBranch
{
public:
    // [ui] A new branch of the track. E_POINTER for a null out; E_OUTOFMEMORY.
    static HRESULT Create(CMidiDoc* pDocument, CTrack* pTrack, COutputBranch** ppOut);
    // [ui] Deletes the branch and clears the pointer (null allowed).
    static void Destroy(COutputBranch** ppBranch);

    BOOL IsOutputDisabled() const { return m_bOutputDisabled; }
    // [ui] Switches the output on or off as its own channel.
    HRESULT SetEnabled(BOOL bDisabled);

    CFxChain* GetEffectChain() { return &m_chain; }

    // [any] The gain/pan filter and aux-send filter a (borrowed; null when absent).
    IUnknown* GetGainPanFilter() const;
    IUnknown* GetSendFilter(int nSend) const;

    // [ui] Aux sends; E_INVALIDARG for a bad index; 1 when already in that state.
    BOOL IsSendEnabled(int nSend) const;
    HRESULT SetSendEnabled(int nSend, BOOL bOn);

    BOOL IsConnected() const { return m_bConnected; }
    HRESULT Attach();
    HRESULT Detach();
    // [ui] Loading of the track ended.
    void OnAfterLoad() {}

    // Render notifications (start, loop, stop) and the chain value.
    HRESULT OnStart(LONG) { return S_OK; }
    HRESULT OnStop(LONG) { return S_OK; }
    HRESULT OnLoop(LONG, LONG) { return S_OK; }
    HRESULT NotifyChain(LONG lValue) { return m_chain.ResetEffects(lValue); }

private:
    COutputBranch(CMidiDoc* pDocument, CTrack* pTrack) : m_pDocument(pDocument), m_pTrack(pTrack) {}
    ~COutputBranch();
    HRESULT Init();

    CMidiDoc* m_pDocument;   // borrowed
    CTrack* m_pTrack;        // borrowed (owner)
    BOOL m_bOutputDisabled = FALSE;
    BOOL m_bConnected = FALSE;
    BOOL m_bSendOn[OUTPUT_BRANCH_SEND_COUNT] = {};
    CFxChain m_chain;
    IUnknown* m_pGainPan = nullptr;                           // one reference held
    IUnknown* m_pSends[OUTPUT_BRANCH_SEND_COUNT] = {};        // one reference each
};
