#pragma once

#include "Com.h"
#include "IFxChain.h"
#include "PersistClassFactory.h"
#include "PersistClassIds.h"

#include <vector>

class CAudioTimelinePlayer;
class CMidiDoc;
class CPattern;
class CTrack;
struct IPin;

// Number of aux sends of an output branch.
#define OUTPUT_BRANCH_SEND_COUNT 4

// IOutputBranch: one instrument output of a track, as a channel, as the track sees it. The
// engine's branch (class 0x6029) implements it; the track gets one by class id
// (CreateOutputBranch), owns it and frees it with Destroy. The branch owns an effect chain whose
// output feeds the main bus; it keeps dirty flags and connects only what is dirty when the
// document's topology rebuild asks it to (ConnectGraph). A branch tells its track when its
// output is switched on or off (CTrack::OnOutputStateChanged).
// Threads: [ui] and [engine] (the rebuild, under the document's graph lock); the render
// notifications on [audio], never blocking.
struct IOutputBranch
{
    // [ui] Binds a new branch to its document and its track (both borrowed) and builds its
    // chain into the engine's graph (when there is one).
    virtual HRESULT InitBranch(CMidiDoc* pDocument, CTrack* pTrack) = 0;
    // [ui] Deletes the branch.
    virtual void Destroy() = 0;

    // The output is not used as a channel (bypassed).
    virtual BOOL IsOutputDisabled() const = 0;
    // [ui] Switches the output off (TRUE) or on as its own channel: its pins go to the graph's
    // deferred disconnects, the track releases the instrument output, the graph is invalidated.
    virtual HRESULT SetBypass(BOOL bBypassed) = 0;
    // The branch's effect chain (borrowed; the branch owns it).
    virtual IFxChain* GetEffectChain() = 0;
    // [any] The gain/pan filter and aux-send filter a (borrowed; null when absent).
    virtual IUnknown* GetGainPanFilter() const = 0;
    virtual IUnknown* GetSendFilter(int nSend) const = 0;
    // [ui] Aux sends; E_INVALIDARG for a bad index; S_FALSE when already in that state.
    virtual BOOL IsSendEnabled(int nSend) const = 0;
    virtual HRESULT SetSendEnabled(int nSend, BOOL bOn) = 0;
    // Nonzero while the branch's filters are in the graph (between Attach and Detach).
    virtual BOOL IsConnected() const = 0;
    // [ui] The track entered or left its document: the branch's filters go into the graph, or
    // to the graph's retired filters.
    virtual HRESULT Attach() = 0;
    virtual HRESULT Detach() = 0;
    // [ui] Loading of the track ended.
    virtual void OnAfterLoad() = 0;
    // [audio] never blocks. Render notifications (start, stop, loop).
    virtual HRESULT OnStart(LONG lTick) = 0;
    virtual HRESULT OnStop(LONG lTick) = 0;
    virtual HRESULT OnLoop(LONG lRestart, LONG lEnd) = 0;
    // [ui][engine] The chain's effects are told the frames per buffer.
    virtual HRESULT NotifyChain(LONG lValue) = 0;

    // [ui][engine] The chain's input pin, where the instrument output connects (borrowed).
    virtual IPin* GetChainInputPin() = 0;
    // [ui][engine] The chain's buffer-matcher control (IBufMatcherControl, borrowed), which the
    // renderer tells the chunk size and flushes; null before the chain is in the graph.
    virtual IUnknown* GetChainBufMatcherControl() = 0;
    // [engine][ui] During a topology rebuild: connects what is dirty (S_OK at once while
    // bypassed).
    virtual HRESULT ConnectGraph() = 0;
    // [ui][engine] Marks the chain, the connections and the sends dirty and invalidates the
    // document's topology.
    virtual HRESULT InvalidateAll() = 0;
    // [engine] During a rebuild that stops rendering: the gain/pan and the sends are taken out
    // of the graph, put back and linked again, the sends to the buses' mixers anew (S_OK while
    // bypassed; S_FALSE before the filters exist).
    virtual HRESULT ResetGraph() = 0;
    // [ui][engine] The chain path needs reconnecting; the document's topology is dirty.
    virtual HRESULT InvalidateChain() = 0;
    // [ui] Renders the branch offline into frozen audio: S_OK, E_ABORT when cancelled, or a
    // failure. ClearFrozenAudio discards it; HasAudioPatterns tells whether it holds any.
    virtual HRESULT Freeze() = 0;
    virtual HRESULT ClearFrozenAudio() = 0;
    virtual BOOL HasAudioPatterns() = 0;
    // The frozen audio as the persistent object the track's chunk nests once per branch
    // (borrowed).
    virtual IPersistStreamInit* GetFrozenAudioPersist() = 0;
    // [ui] Appends the frozen audio patterns in id order: E_FAIL (stopping there) at one that
    // is not an audio pattern.
    virtual HRESULT GetAudioPatterns(std::vector<CPattern*>* pList) = 0;
    // The player of the frozen audio (borrowed; it plays while the track is frozen).
    virtual CAudioTimelinePlayer* GetFrozenAudioPlayer() = 0;

protected:
    ~IOutputBranch() = default;
};
MORVANE_DEFINE_IID(IOutputBranch, 0x5A0C3E23, 0x7F4B, 0x4C1D, 0x9E, 0x2A, 0x61, 0x3B, 0x8C, 0x47, 0xD0, 0x19);

// [ui] A new branch of the track, by class id (REGDB_E_CLASSNOTREG without the engine's
// classes). On failure *ppOut is null.
inline HRESULT CreateOutputBranch(CMidiDoc* pDocument, CTrack* pTrack, IOutputBranch** ppOut)
{
    return CreatePersistObjectAs(PersistClassId::OutputBranch, ppOut,
                                 [&](IOutputBranch* pBranch) { return pBranch->InitBranch(pDocument, pTrack); });
}
