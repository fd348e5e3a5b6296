#pragma once

// CFxChain: an ordered, undoable list of audio effects (CFxWrap) with the four filters that
// frame them in the graph (the %d is the host's container id):
//   "Container%d MSMain" output 0 -> effects -> "Container%d BufMatcherPad" -> "Container%d
//   BufMatcher" -> "Container%d MSFinal" input 0, and MSMain output 1 -> MSFinal input 1 (the
//   chain bypass). Its input is MSMain input 0, its output MSFinal output 0. While the chain is
//   empty MSMain output 0 feeds MSFinal input 0 straight (the pad and the matcher stay in the
//   graph unconnected), so that an empty chain costs no hops; the first effect's rebuild puts
//   them back in the path.
// Edits go through two undo-aware containers (CFxMap, CFxOrdinalVect) whose callbacks hand the
// affected pins to the graph's deferred disconnects and ask the host to rebuild the chain path;
// the next topology rebuild connects what changed. Persisted as class 0x6007 (effect count, the
// effects as nested objects, the chain bypass). A chain without host (a loose chain a track reads
// and drops) keeps its effects without any graph work.
// Ownership: owned by its host (CChainHost), or by whoever made it by class id (Destroy); owns
//   its effect wrappers through the map and one reference on each of its four filters.
// Threads: [ui] for edits and persistence; the graph operations run where the host's rebuild
//   runs ([engine] or [ui]); Start runs under MSMain's lock. Locks: the containers change inside
//   the owner's lock (GetLock) and call back after leaving it.

#include "CFxMap.h"
#include "CFxOrdinalVect.h"
#include "CJovPersistObject.h"
#include "DShow.h"
#include "IChain.h"
#include "IFxChain.h"

class CChainHost;
class CFxWrap;
class CDxFilterGraph;
class CMergeSwitch;
struct IBufMatcherControl;

class CFxChain : public IChain<CFxWrap>, public CJovPersistObject, public IFxChain
{
public:
    // A chain for a host and its owner's lock (both may be null: a loose chain).
    CFxChain(CChainHost* pHost, CCritSecPtr* pLock);
    // [ui] Made loose by class id (CreateFxChain); freed by Destroy.
    CFxChain();
    ~CFxChain() override;

    // IChain
    CCritSecPtr* GetLock() override { return m_pLock; }
    HRESULT OnVectorRemove(int nIndex) override;
    HRESULT OnVectorInsert(int nIndex) override;
    HRESULT OnMapInsert(CFxWrap* pWrap) override;
    HRESULT OnMapRemove(CFxWrap* pWrap) override;
    // Declared after IChain's.
    virtual HRESULT Pause();
    virtual HRESULT Run(REFERENCE_TIME tStart);
    virtual HRESULT Start();
    virtual HRESULT AlignBypassPaths();
    virtual HRESULT RegisterSwitches(BOOL bFirstBatch);

    // IFxChain
    void Destroy() override { delete this; }
    int GetEffectCount() const override { return static_cast<int>(m_map.size()); }
    HRESULT SetEffectsBufferFrames(LONG lFrames) override;
    HRESULT IsClean() override;
    IPersistStreamInit* GetPersist() override { return AsPersistStreamInit(); }

    // [ui] Keeps the graph and builds the chain's filters into it (E_POINTER for null; S_OK).
    HRESULT SetGraph(CDxFilterGraph* pGraph);
    // [ui][engine] Connects the free pins of the chain path, and links MSMain output 0 to
    // MSFinal input 0 through the pad and the matcher with effects, straight without (E_FAIL
    // without MSMain).
    HRESULT ConnectEffects(CDxFilterGraph* pGraph);
    // [ui][engine] Hands the effects and the four filters to the graph (the chain keeps its
    // bypass and its effects' states).
    HRESULT RemoveFromGraph();
    // [ui][engine] Creates the effects again and builds the chain's filters.
    HRESULT RebuildGraph();
    HRESULT RestartBufMatcher();
    BOOL IsInGraph() const { return m_pMsMain != nullptr; }
    HRESULT Refresh() { return S_OK; }
    IPin* GetInputPin();
    IPin* GetOutputPin();
    IBufMatcherControl* GetBufMatcherControl() const { return m_pBufMatcherControl; }
    IBaseFilter* GetBufMatcherFilter() const { return m_pBufMatcher; }

    // Effects by index (GUID_NULL, null or 0 out of range).
    CFxWrap* GetEffect(int nIndex) const;
    GUID GetEffectClsid(int nIndex) const override;
    GUID GetEffectInstanceGuid(int nIndex) const override;
    CString GetEffectName(int nIndex) const override;
    IBaseFilter* GetEffectFilter(int nIndex) const override;
    BOOL IsEffectMissing(int nIndex) const;
    BOOL IsEffectBypassed(int nIndex) const;
    // [ui] E_FAIL out of range; marks the open document modified.
    HRESULT SetEffectBypass(int nIndex, BOOL bBypass);
    LONG GetEffectUserValue(int nIndex) const;
    HRESULT SetEffectUserValue(int nIndex, LONG lValue);
    // [ui] The chain bypass: MSMain's route and the flush of the effect path.
    HRESULT SetChainBypass(BOOL bBypass);
    BOOL IsChainBypassed() const { return m_bBypass; }

    // The containers the host's commands record steps on.
    CFxMap<CFxWrap>& GetMap() { return m_map; }
    CFxOrdinalVect<CFxWrap>& GetVector() { return m_vector; }
    CChainHost* GetHost() const { return m_pHost; }
    CDxFilterGraph* GetGraph() const { return m_pGraph; }
    CMergeSwitch* GetMsMain() const { return m_pMsMain; }
    CMergeSwitch* GetMsFinal() const { return m_pMsFinal; }

    // Persistence: the count, the effects as nested objects, the bypass.
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;
    HRESULT EndPersist(CPersistArchive* pArchive) override;

private:
    // The inserted effect's filter in the graph, its parameters in the owner's set.
    HRESULT ConnectInserted(CFxWrap* pWrap);
    HRESULT BuildGraph();
    void ReleaseFilters();
    // The engine's plug-in buffer frames, graph and host site.
    static LONG EngineBufferFrames();

    CFxMap<CFxWrap> m_map;
    CFxOrdinalVect<CFxWrap> m_vector;
    CChainHost* m_pHost = nullptr;       // borrowed (the owner)
    CCritSecPtr* m_pLock = nullptr;      // borrowed (the owner's)
    CMergeSwitch* m_pMsMain = nullptr;   // one reference
    CMergeSwitch* m_pMsFinal = nullptr;  // one reference
    CMergeSwitch* m_pBufMatcherPad = nullptr; // one reference
    CDxFilterGraph* m_pGraph = nullptr;  // borrowed
    BOOL m_bBypass = FALSE;
    IBaseFilter* m_pBufMatcher = nullptr; // one reference
    IBufMatcherControl* m_pBufMatcherControl = nullptr; // one reference
};
