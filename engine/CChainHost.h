#pragma once

// CChainHost: the base of every container that carries audio effects (a track's output branch,
// an aux bus, the main bus). It owns one effect chain and offers the chain's edits as commands
// of the command history (insert, remove, move an effect), the transport notifications to the
// effects that are soft synths, and the effects' property windows.
// Ownership: owns its chain (and through it the effects); the owner's lock is borrowed.
// Threads: [ui] for the edits; the notifications on the render path's caller ([audio] never
//   blocks: they only call the plug-ins).

#include "CFxChain.h"

class CControlParamSet;
class CFxWrap;

class CChainHost
{
public:
    explicit CChainHost(CCritSecPtr* pOwnerLock);
    // The host's operations, in their order (the destructor first).
    virtual ~CChainHost();
    // The host's 16-bit id, used in the chain's filter names.
    virtual short GetContainerId() = 0;
    // The parameter set that holds the parameters of the chain's plug-ins (borrowed; may be null).
    virtual CControlParamSet* GetOwner() = 0;
    // [audio] never blocks. Start, loop and stop to every effect that is a soft synth; the first
    // failure.
    virtual HRESULT NotifyEffectsStart(LONG lTick);
    virtual HRESULT NotifyEffectsLoop(LONG lFrom, LONG lTo);
    virtual HRESULT NotifyEffectsStop(LONG lTick);
    // [ui][engine] The chain path needs reconnecting; the document's topology is dirty.
    virtual HRESULT InvalidateChain() = 0;
    // [ui][engine] The filter goes to the graph's retired filters.
    virtual HRESULT HandFilterToGraph(IBaseFilter* pFilter);

    CFxChain* GetChain() { return &m_chain; }
    // [ui] Every effect's wrapper destroyed and the chain emptied (the host's shutdown).
    void DestroyEffects();
    // [engine][ui] The chain's effects connected when *pbDirty is set, which is then cleared;
    // the connection's failure leaves it set.
    HRESULT ConnectChainIfDirty(CDxFilterGraph* pGraph, BOOL* pbDirty);

    // [ui] One command each. Insert: E_INVALIDARG unless 0 <= index <= count, E_UNEXPECTED
    // without the engine's graph, the wrapper's creation failure; the class goes to the effects'
    // recent list in every outcome.
    HRESULT InsertEffect(int nIndex, REFCLSID clsid, LPCWSTR pszName);
    // [ui] The wrapper is the chain's from now on: on failure it is destroyed (by the cancelled
    // command once it holds it, else here).
    HRESULT InsertEffectAt(int nIndex, CFxWrap* pWrap);
    // Tests: the chain edits' undo steps fail to allocate after nSteps more (-1: never).
    static void SetStepAllocFailureForTest(int nSteps);
    // [ui] S_FALSE when the command cannot be opened.
    HRESULT RemoveEffect(int nIndex);
    HRESULT MoveEffect(int nFrom, int nTo);
    // [ui] The plug-in's page titled pszTitle (null: the effect's display name), or for a
    // missing plug-in the maker's lookup page.
    HRESULT ShowEffectProperties(int nIndex, HWND hwndParent, LPCWSTR pszTitle = nullptr);
    HRESULT CloseProperties(CFxWrap* pWrap);
    HRESULT CloseEffectProperties(int nIndex);

    // The lookup address of a missing plug-in (the name percent-encoded).
    static CString GetLookupAddress(REFCLSID clsid, LPCWSTR pszName);

private:
    // The insertion's command; *pbTaken tells whether the chain's map took the wrapper.
    HRESULT RecordInsertion(int nIndex, CFxWrap* pWrap, bool* pbTaken);

    CFxChain m_chain;
};
