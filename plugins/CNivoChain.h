#pragma once

#include "CFxMap.h"
#include "CFxOrdinalVect.h"
#include "CJovPersistObject.h"
#include "CNivoChainOrder.h"
#include "CNivoFilterWrap.h"
#include "CUndoObjectRelease.h"
#include "IChain.h"
#include "INivoChain.h"

struct IStepSeqPlugIn;
struct HWND__;

// CNivoChain: a track's MIDI-effect chain (class 0x6019, version 0): the ordered MIDI-effect
// plug-ins, each held by a CNivoFilterWrap, that the track's events pass through on their way to
// its instrument, in the render pass, the live-input pass and the input pulses. Edits are undoable
// commands (insert, remove, move, copy) through two undo-aware containers: the map owns the
// wrappers, the vector gives their order. Every change of the vector publishes the order the
// passes walk (CNivoChainOrder), so the passes never meet a container being changed nor a
// wrapper being destroyed. The chain keeps its step-sequencer plug-ins told of the track's
// instrument, id and the song's swing.
// Chunk: a 32-bit count, then each wrapper's own chunk in chain order.
// Ownership: owned by its track (Destroy, which destroys the wrappers); the map owns the wrappers
//   in the chain, an undo step those it took out.
// Threads: edits, persistence and the notifications [ui]; the passes as INivoChain says. Locks:
//   none of its own (GetLock answers null); the order's publisher waits for running passes.
class CNivoChain : public IChain<CNivoFilterWrap>, public CJovPersistObject, public INivoChain
{
public:
    static constexpr WORD kClassId = 0x6019;

    explicit CNivoChain(CTrack* pTrack = nullptr);
    ~CNivoChain() override;

    // The chain a track holds (null when it holds none).
    static CNivoChain* FromInterface(INivoChain* pChain) { return static_cast<CNivoChain*>(pChain); }

    // IChain
    CCritSecPtr* GetLock() override { return nullptr; }
    HRESULT OnVectorRemove(int nIndex) override;
    HRESULT OnVectorInsert(int nIndex) override;
    HRESULT OnMapInsert(CNivoFilterWrap* pWrap) override;
    HRESULT OnMapRemove(CNivoFilterWrap* pWrap) override;

    // INivoChain
    void Destroy() override;
    void SetTrack(CTrack* pTrack) override { m_pTrack = pTrack; }
    IPersistStreamInit* GetPersist() override { return AsPersistStreamInit(); }
    int GetPlugInCount() const override { return static_cast<int>(m_map.size()); }
    void DetachFromEngine() override;
    HRESULT ProcessEvents(LONG lFirst, LONG lLast, CNivoEventQueue** ppIn, CNivoEventQueue** ppOut) override;
    HRESULT ProcessInput(CNivoDataQueue** ppIn, CNivoDataQueue** ppOut) override;
    HRESULT StartPlugIns(LONG lTick, CNivoEventQueue* pQueue) override;
    HRESULT LoopPlugIns(LONG lRestart, LONG lStop, CNivoEventQueue* pQueue) override;
    HRESULT StopPlugIns(LONG lTick, CNivoEventQueue* pQueue) override;
    HRESULT CountPlugInsWithInterface() override;
    HRESULT ForwardToExtendedPlugIns(IBaseFilter* pSynthFilter) override;
    HRESULT SetTrackIdOnExtendedPlugIns(SHORT nTrackId) override;
    HRESULT SetDocumentAmount(float fSwing) override;

    // [ui] The edits, each one undoable command (hint 0x400). E_INVALIDARG for a position out of
    // range (insert: 0..count; the others 0..count-1) or a null wrapper; S_FALSE, nothing changed,
    // while another command is open; else the failure of a step (the command cancelled) or the
    // submission's result.
    // CreatePlugIn makes the wrapper (with the engine's host site) and inserts it; the wrapper is
    // destroyed again unless the insertion answers S_OK. The class goes to the recently used list.
    HRESULT CreatePlugIn(int nPosition, REFCLSID clsid, LPCWSTR pszName);
    // The wrapper becomes the chain's on S_OK; otherwise it stays the caller's (unless the
    // command failed after the map took it: a step owned it then and destroyed it with the
    // cancelled command).
    HRESULT InsertPlugIn(int nPosition, CNivoFilterWrap* pWrap);
    // [ui] Whether the last insertion's map took the wrapper: the chain (or, when the command
    // failed after that, its cancelled step) owns it then, and the caller must not destroy it.
    BOOL TookLastInsert(const CNivoFilterWrap* pWrap) const { return pWrap != nullptr && m_pLastAdded == pWrap; }
    HRESULT RemovePlugIn(int nPosition);
    HRESULT MovePlugIn(int nFrom, int nTo);
    // A duplicate of the plug-in at nFrom (its state copied) inserted at nTo.
    HRESULT CopyPlugIn(int nFrom, int nTo);
    // [ui] Appends a wrapper as loading does, without a command: to the vector, then to the map;
    // the step sequencers' notices may fail (the track may not know its instrument yet). The
    // wrapper becomes the chain's on S_OK; otherwise it stays the caller's.
    HRESULT AppendPlugIn(CNivoFilterWrap* pWrap);
    // [ui] The plug-in's property-page window: E_FAIL without a wrapper at the position.
    HRESULT ShowPlugInPage(int nPosition, LPCWSTR pszTitle);

    // [ui] The plug-in at a position: class id and instance id (GUID_NULL outside the chain or
    // for an empty wrapper), display name (empty outside), wrapper (null outside).
    GUID GetPlugInClassId(int nPosition) const;
    GUID GetPlugInInstanceId(int nPosition) const;
    CString GetPlugInName(int nPosition) const;
    CNivoFilterWrap* GetPlugIn(int nPosition) const;
    // [ui] The n-th step-sequencer plug-in (AddRef'd): E_INVALIDARG when n is not below the
    // count; E_UNEXPECTED when a wrapper on the way has no plug-in.
    HRESULT GetExtendedPlugIn(int n, IStepSeqPlugIn** ppOut);
    // [any] Exchanges the two queue pointers.
    template <typename Q>
    static void SwapQueues(Q** ppA, Q** ppB)
    {
        Q* p = *ppA;
        *ppA = *ppB;
        *ppB = p;
    }

    // The containers the undo steps act on.
    CFxMap<CNivoFilterWrap>& GetMap() { return m_map; }
    CFxOrdinalVect<CNivoFilterWrap>& GetVector() { return m_vector; }
    const CNivoChainOrder& GetOrder() const { return m_order; }

    // Persistence: the count and the wrappers' chunks in chain order.
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

private:
    // [ui] Publishes the vector's order with the wrapper at nSkip left out (-1: none).
    HRESULT PublishOrder(int nSkip);
    // [ui] Calls fn(IStepSeqPlugIn*) for every step-sequencer plug-in of the map, in key order;
    // a wrapper without plug-in ends the walk with E_UNEXPECTED unless bSkipMissing.
    template <typename F>
    HRESULT ForEachExtended(BOOL bSkipMissing, F fn);
    // The name of the owning track for the commands' labels.
    CString TrackName() const;
    // A pass's walk: fn(plug-in) per stage, with the stage's input cleared and the holders
    // swapped after it.
    template <typename Q, typename F>
    HRESULT Walk(Q** ppIn, Q** ppOut, F fn);

    CFxMap<CNivoFilterWrap> m_map;
    CFxOrdinalVect<CNivoFilterWrap> m_vector;
    CTrack* m_pTrack = nullptr;   // borrowed: the owner
    CNivoChainOrder m_order;
    BOOL m_bLoading = FALSE;      // map insertions of a load go on when a notification fails
    // The wrapper the map took last: once the map took a wrapper, an edit that fails later has
    // handed it to a step (which destroys it when the command is cancelled).
    CNivoFilterWrap* m_pLastAdded = nullptr;
};

// Undo steps destroy a MIDI-effect wrapper they own through its Destroy.
template <>
struct CUndoObjectRelease<CNivoFilterWrap>
{
    static void Release(CNivoFilterWrap* pWrap) { CNivoFilterWrap::Destroy(pWrap); }
};
