#pragma once

#include "CAudioTimelinePlayer.h"
#include "CChainHost.h"
#include "CJovPersistObject.h"
#include "IBufMatcherControl.h"
#include "CCritSecPtr.h"
#include "CUndoMap.h"
#include "CUndoVector.h"
#include "Com.h"
#include "IOutputBranch.h"
#include "ITimelineOwner.h"

#include <atomic>

class CMergeSwitch;
class CMidiDoc;
class CPattern;
class CTimeline;
class CSimpleTee;
class CTrack;
struct IBaseFilter;
struct IRewireAudioTap;
struct IVUMeter;
struct IVUMeterHost;

// COutputBranch: one instrument output of a track as a channel strip (class 0x6029), as
// IOutputBranch and as the host of its effect chain (CChainHost). Signal order: the chain (its
// input takes the instrument output), "Chan%d AudioInsert" (input 1 is kept for the frozen
// audio), the gain/pan "Chan%d VolPan", the tee "Chan%d AuxTee"
// whose output 0 feeds a free input of the main bus's sum mixer and whose outputs 1 to 4 feed
// the aux sends "Chan%d AuxSnd0" to "Chan%d AuxSnd3", each into the sum mixer of the aux bus at
// that position of the document's list. A send whose gain/pan could not be made stays null and
// is skipped everywhere. The pad "Chan%d VolPan Pad" is made and kept in the graph but connected
// around: the insert feeds the gain/pan straight. A chain without effects is connected around
// too: the instrument output feeds the insert straight, until the rebuild after an effect is
// inserted puts the chain back between them (and takes it out again after the last is removed).
// The branch keeps dirty flags and connects only what is dirty when the document's topology
// rebuild asks it to (ConnectGraph); while bypassed it is not connected at all. It never
// disconnects or deletes a filter itself: pins go to the graph's deferred disconnects, filters
// to its retired filters.
// The frozen audio: Freeze renders the branch offline (the instrument and the effects, taken
// at the insert as it leaves for the gain/pan) into a wave file, which becomes an audio pattern of the
// branch's own and one instance on the branch's own timeline; while the track is frozen the
// branch plays that timeline (as an audio timeline player) through a pooled source into input 1
// of "AudioInsert", so that volume, pan and sends keep working on it. The branch's chunk (class
// 0x6029, version 0) holds its patterns and its timeline.
// Ownership: owned by its track through IOutputBranch (made by class id, freed by Destroy); owns
//   its chain, the owner's lock given to it, one reference on each of its filters, its frozen
//   patterns and its timeline.
// Threads: [ui] and [engine] (the rebuild, under the document's graph lock); the render
//   notifications never block; the player's render on [audio] only tries the timeline's lock.
class COutputBranch final : public IOutputBranch,
                            public CChainHost,
                            public CAudioTimelinePlayer,
                            public CJovPersistObject,
                            public ITimelineOwner
{
public:
    // IOutputBranch
    // [ui] The document and the owner track kept, then Init; with an engine graph the branch's
    // own filters are made at once.
    HRESULT InitBranch(CMidiDoc* pDocument, CTrack* pTrack) override;
    // [ui] Shutdown, then the branch is deleted.
    void Destroy() override
    {
        Shutdown();
        delete this;
    }
    // [ui] The timeline made (E_OUTOFMEMORY), then the chain joins the engine's graph (its
    // result; S_OK without a graph).
    HRESULT Init();
    // [ui] The effects destroyed, the sends released, the timeline deleted and the frozen
    // patterns released (ReleasePatterns' result).
    HRESULT Shutdown();
    // [any] never blocks.
    BOOL IsOutputDisabled() const override { return m_bBypassed.load(std::memory_order_acquire); }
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
    // [any] never blocks. The pin the instrument output feeds: the chain's input, or the insert's
    // input 0 while the chain is connected around.
    IPin* GetChainInputPin() override;
    IUnknown* GetChainBufMatcherControl() override { return GetChain()->GetBufMatcherControl(); }
    HRESULT ConnectGraph() override;
    HRESULT InvalidateAll() override;
    HRESULT Freeze() override;
    HRESULT ClearFrozenAudio() override;
    BOOL HasAudioPatterns() override;
    IPersistStreamInit* GetFrozenAudioPersist() override { return AsPersistStreamInit(); }
    CAudioTimelinePlayer* GetFrozenAudioPlayer() override { return this; }

    // CChainHost
    short GetContainerId() override;
    CControlParamSet* GetOwner() override;
    HRESULT InvalidateChain() override;
    // A filter the chain lets go goes to the graph's retired filters.
    using CChainHost::HandFilterToGraph;
    // [ui] The name of a parameter source as the owner track's parameter set gives it ("unknown"
    // without an owner).
    CString GetSourceName(REFGUID source, REFGUID identity);

    // [ui][engine] Makes the filters (nothing, S_OK, when bDeferred is set): E_UNEXPECTED when
    // they exist already or without a graph; a failed send leaves that send null.
    HRESULT CreateFilters(BOOL bDeferred);
    // [ui][engine] The filters into the graph under their names, then started. E_UNEXPECTED
    // before CreateFilters.
    HRESULT AddFilters();
    HRESULT Reconnect() { return AddFilters(); }
    // [engine][ui] The graph was restarted: the gain/pan and the sends are put back into the
    // graph and reconnected, the sends' paths marked dirty. S_OK while bypassed; S_FALSE before
    // the filters exist.
    HRESULT ResetGraph() override;
    // [ui] Send n is reconnected at the next rebuild when it is on; S_FALSE when off.
    HRESULT RefreshSend(int nSend);
    HRESULT InvalidateConnections();
    HRESULT InvalidateSends();
    HRESULT InvalidateTrack();
    // [any] The gain/pan's meter: 0 input, 1 output (AddRef'd), E_UNEXPECTED without it.
    HRESULT GetVUMeter(int nIndex, IVUMeter** ppMeter);
    // [any] The branch's filters (borrowed; null when absent), for the tap and the meters.
    CMergeSwitch* GetAudioInsert() const { return m_pAudioInsert; }
    CMergeSwitch* GetVolPanPad() const { return m_pVolPanPad; }
    CSimpleTee* GetAuxTee() const { return m_pAuxTee; }
    IRewireAudioTap* GetRewireTap() const { return m_pTap; }

    // [ui] Appends every frozen pattern in map order: E_FAIL (stopping there) at one that is
    // not an audio pattern.
    HRESULT GetAudioPatterns(std::vector<CPattern*>* pList) override;
    // [ui] The frozen audio's timeline (the branch owns it); null before InitBranch.
    CTimeline* GetTimeline() const { return m_pTimeline; }
    // [ui][engine] The player's render cursor and every instance's render cursor start over
    // (the next render seeks them again). S_FALSE without a timeline.
    HRESULT ResetTimelineCursors();
    // [any] The project's bit depth (the document's, else the setting's); 0 without a document.
    LONG GetBitDepth();
    // [ui] The branch's frozen pattern with the id: E_INVALIDARG when absent.
    HRESULT GetPattern(short nId, CPattern** ppPattern);

    // CAudioTimelinePlayer: the branch plays its timeline while its track is frozen. Its source
    // also runs (with silence) while nothing feeds the chain (a track without an instrument):
    // the main mixer waits for a sample on every connected input, so a branch linked to it must
    // deliver one each pass.
    BOOL IsSourceActive() override;
    BOOL HoldsAudio() override { return IsPlayerActive(); }
    CPattern* GetPatternById(short nId) override;
    CTimeline* GetEventList() override { return m_pTimeline; }
    // The value handed with every mix is the project's bit depth.
    LONG GetMixValue() override { return GetBitDepth(); }

    // ITimelineOwner
    HRESULT GetPatternForLoad(short nPatternId, CPattern** ppPattern) override;
    HRESULT OnInstanceAdded(DWORD dwInstanceId) override;
    HRESULT OnInstanceRemoved(DWORD dwInstanceId, LONG lTriggerKey) override;
    BOOL StreamHasGrooveClips() override { return FALSE; }

    // IJovPersist: the frozen patterns (in the order they were added) and the timeline.
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

    // [ui] Made by class id (CreateEngineObject); freed by Destroy.
    COutputBranch();

private:
    ~COutputBranch() override;
    HRESULT CreateOwnFilters();
    HRESULT StartFilters();
    HRESULT ConnectChainPath();
    // [ui][engine] The chain in the path while it has effects, connected around while it has
    // none: the pin feeding the branch moves to the chain's input or to the insert's input 0.
    HRESULT PlaceChain(CDxFilterGraph* pGraph);
    // The chain (re)started; while it is connected around the insert marks the next sample a
    // discontinuity in its place.
    HRESULT StartChain();
    HRESULT ConnectOutputs();
    HRESULT ConnectSends();
    // The branch's input pins, its main output and its enabled sends to the graph's deferred
    // disconnects (the track releases the instrument output that fed the chain).
    HRESULT DisconnectInputs();
    HRESULT DisconnectSend(int nSend);
    HRESULT ReleaseFilters();
    void ReleaseInterfaces();
    CDxFilterGraph* Graph() { return GetChain()->GetGraph(); }
    // TRUE while the owner track is frozen.
    BOOL IsPlayerActive();
    HRESULT ConnectFrozenSource();
    // Destroys the frozen patterns, or hands a pattern whose file a saved project keeps to the
    // document; the map and the id list are emptied also after a failure.
    HRESULT ReleasePatterns();
    // Freeze's steps after the render: the pattern, its length and its instance.
    HRESULT AddFrozenPattern(LPCWSTR pszPath, LONGLONG llFrames, LONG lStart);

    CMidiDoc* m_pDocument = nullptr;   // borrowed
    CTrack* m_pTrack = nullptr;        // borrowed (owner)
    IBaseFilter* m_pVolPan = nullptr;          // one reference
    CMergeSwitch* m_pAudioInsert = nullptr;    // one reference
    CMergeSwitch* m_pVolPanPad = nullptr;      // one reference
    IVUMeterHost* m_pMeterHost = nullptr;      // one reference
    IRewireAudioTap* m_pTap = nullptr;         // one reference
    IBaseFilter* m_pSends[OUTPUT_BRANCH_SEND_COUNT] = {};  // one reference each; null when not made
    BOOL m_bSendOn[OUTPUT_BRANCH_SEND_COUNT] = {};
    CSimpleTee* m_pAuxTee = nullptr;           // one reference
    BOOL m_bChainDirty = FALSE;
    BOOL m_bConnectDirty = FALSE;
    BOOL m_bSendsDirty = FALSE;
    BOOL m_bFiltersCreated = FALSE;
    std::atomic<BOOL> m_bBypassed{FALSE};  // [ui] writes; a device thread reads
    std::atomic<BOOL> m_bChainAround{FALSE};  // the chain connected around; the rebuild writes
    CCritSecPtr m_lock;                // the owner's lock given to the chain
    CUndoMap<short, CPattern*> m_patterns;   // the frozen patterns (owned)
    CUndoVector<short> m_patternIds;         // their ids in the order they were added
    CTimeline* m_pTimeline = nullptr;        // owned
};
