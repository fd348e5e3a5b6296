/*
 * Builds, links, restarts and takes down the filters that carry one track output through the
 * DirectShow graph. InitBranch prepares the timeline and, with an engine graph, the filters;
 * Attach then puts them into the graph and links them as far as the tee, and ConnectGraph adds the
 * links to the mixers. Setters touch the graph little: they set a dirty flag and ask the document
 * for a topology rebuild, which comes back through ConnectGraph. The flag m_bFiltersCreated guards
 * the order, since adding and connecting refuse to run before CreateFilters has succeeded, and
 * ReleaseFilters resets everything so that Attach can run again.
 */
#include "COutputBranch.h"

#include "CDxFilterGraph.h"
#include "CMergeSwitch.h"
#include "CMergeSwitchInputPin.h"
#include "CMergeSwitchOutputPin.h"
#include "CMidiDoc.h"
#include "CSimpleTee.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "GainPanFilter.h"
#include "ReleaseAndClear.h"
#include "IAudioTransport.h"
#include "IRewireAudioTap.h"
#include "IVUMeterHost.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace
{
    // A filter name of the branch: "Chan<track id> <what>".
    std::u16string FilterName(short nTrack, const char* pszWhat, int nIndex = -1)
    {
        // The default index of -1 leaves the number out: track 3 with "VolPan" gives "Chan3
        // VolPan", while "AuxSnd" with index 2 gives "Chan3 AuxSnd2". snprintf cuts a longer text
        // to fit the buffer and still terminates it.
        char sz[64];
        if (nIndex < 0)
            std::snprintf(sz, sizeof(sz), "Chan%d %s", nTrack, pszWhat);
        else
            std::snprintf(sz, sizeof(sz), "Chan%d %s%d", nTrack, pszWhat, nIndex);
        // Widens byte by byte, which is correct only for ASCII, so the names passed in must stay
        // ASCII.
        return std::u16string(sz, sz + std::char_traits<char>::length(sz));
    }

    // A pad or insert in its channel-adapting pass-through mode.
    HRESULT CreatePassThroughSwitch(CDxFilterGraph* pGraph, int nInputs, CMergeSwitch** ppSwitch)
    {
        HRESULT hr = CMergeSwitch::Create(pGraph, nInputs, 1, ppSwitch);
        if (FAILED(hr))
            return hr;
        // A success code alone is not taken as proof of a switch, because the next line
        // dereferences the pointer.
        if (*ppSwitch == nullptr)
            return E_OUTOFMEMORY;
        return (*ppSwitch)->SetPassThrough(TRUE);
    }
}

// Base classes are constructed before members, so CChainHost receives only the address of m_lock
// here; the lock itself is created in the body.
COutputBranch::COutputBranch() : CChainHost(&m_lock), CJovPersistObject(0, PersistClassId::OutputBranch)
{
    m_lock.Create();
}

COutputBranch::~COutputBranch()
{
    // Covers a branch deleted without Shutdown as well. After Destroy the timeline pointer is
    // already null, so deleting it again does nothing; the gain/pan, insert, pad and tee are
    // released here and not in Shutdown.
    NotifyGone();
    delete m_pTimeline;
    m_pTimeline = nullptr;
    ReleasePatterns();
    ReleaseInterfaces();
    ReleaseAndClear(m_pVolPan);
    ReleaseAndClear(m_pAudioInsert);
    ReleaseAndClear(m_pVolPanPad);
    ReleaseAndClear(m_pAuxTee);
    for (IBaseFilter*& p : m_pSends)
        ReleaseAndClear(p);
    m_lock.Destroy();
}

HRESULT COutputBranch::InitBranch(CMidiDoc* pDocument, CTrack* pTrack)
{
    m_pDocument = pDocument;
    m_pTrack = pTrack;
    HRESULT hr = Init();
    // The branch's own filters are made at once, so that the track finds its gain/pan and
    // sends' parameters before the branch enters the graph (Attach).
    if (SUCCEEDED(hr) && Graph() != nullptr && m_pVolPan == nullptr)
        hr = CreateOwnFilters();
    return hr;
}

HRESULT COutputBranch::Init()
{
    // A repeated Init keeps the timeline it has, with the instances on it.
    if (!m_pTimeline)
    {
        m_pTimeline = new (std::nothrow) CTimeline(this);
        if (!m_pTimeline)
            return E_OUTOFMEMORY;
    }
    // The chain goes into the engine's graph (a document without engine has none).
    CDxFilterGraph* pGraph = GetAudioTransport()->GetFilterGraph();
    if (pGraph == nullptr)
        return S_OK;
    return GetChain()->SetGraph(pGraph);
}

HRESULT COutputBranch::Shutdown()
{
    // The disk reader's host forgets the player before its timeline goes.
    NotifyGone();
    // The effects go while the document, the track and the timeline are still reachable through
    // the branch.
    DestroyEffects();
    for (IBaseFilter*& pSend : m_pSends)
        ReleaseAndClear(pSend);
    delete m_pTimeline;
    m_pTimeline = nullptr;
    return ReleasePatterns();
}

CString COutputBranch::GetSourceName(REFGUID source, REFGUID identity)
{
    CControlParamSet* pOwner = GetOwner();
    return pOwner ? pOwner->GetSourceName(source, identity) : CString(u"unknown");
}

HRESULT COutputBranch::ResetTimelineCursors()
{
    if (!m_pTimeline)
        return S_FALSE;
    // The write lock keeps the audio render, which only tries this lock, from using instance
    // cursors while they are being reset.
    m_pTimeline->GetLock().LockWrite();
    for (CPatternInstance& instance : *m_pTimeline)
        instance.ResetRenderCursor();
    m_pTimeline->GetLock().UnlockWrite();
    // The render seeks its cursor again before it plays.
    MarkRenderCursorChanged();
    return S_OK;
}

LONG COutputBranch::GetBitDepth()
{
    // The conversion to the interface selects IAudDocument's GetBitDepth.
    IAudDocument* pDocument = m_pDocument;
    return pDocument ? pDocument->GetBitDepth() : 0;
}

short COutputBranch::GetContainerId()
{
    // Without a track the id is -1, so filter names would read "Chan-1 VolPan" and so on.
    return m_pTrack ? m_pTrack->GetId() : -1;
}

CControlParamSet* COutputBranch::GetOwner()
{
    return m_pTrack ? m_pTrack->GetMasterTrack() : nullptr;
}

HRESULT COutputBranch::InvalidateChain()
{
    // The flag is set before the document is looked up, so the need to connect is remembered even
    // when E_UNEXPECTED is returned.
    m_bChainDirty = TRUE;
    return m_pDocument ? m_pDocument->InvalidateTopology() : E_UNEXPECTED;
}

HRESULT COutputBranch::InvalidateConnections()
{
    m_bConnectDirty = TRUE;
    return m_pDocument ? m_pDocument->InvalidateTopology() : E_UNEXPECTED;
}

HRESULT COutputBranch::InvalidateSends()
{
    m_bSendsDirty = TRUE;
    // Takes the document from the track, unlike the chain and connection variants, so this one
    // works only with an owner track.
    CMidiDoc* pDocument = m_pTrack ? m_pTrack->GetDocument() : nullptr;
    return pDocument ? pDocument->InvalidateTopology() : E_UNEXPECTED;
}

HRESULT COutputBranch::InvalidateTrack()
{
    return m_pTrack ? m_pTrack->InvalidateGraph() : E_UNEXPECTED;
}

HRESULT COutputBranch::InvalidateAll()
{
    // Stops at the first failure: if the chain's Refresh fails, neither the sends nor the
    // connections are marked dirty here.
    HRESULT hr = GetChain()->Refresh();
    if (SUCCEEDED(hr))
        hr = InvalidateSends();
    if (SUCCEEDED(hr))
        hr = InvalidateConnections();
    if (SUCCEEDED(hr))
        hr = InvalidateTrack();
    return hr;
}

HRESULT COutputBranch::CreateFilters(BOOL bDeferred)
{
    if (bDeferred)
        return S_OK;
    CDxFilterGraph* pGraph = Graph();
    // The flag is cleared only by ReleaseFilters, so a second creation without a release in
    // between is refused.
    if (m_bFiltersCreated || pGraph == nullptr)
        return E_UNEXPECTED;
    CFxChain* pChain = GetChain();
    HRESULT hr = S_OK;
    if (!pChain->IsInGraph())
        hr = pChain->RebuildGraph();
    if (SUCCEEDED(hr))
        hr = pChain->Refresh();
    // InitBranch may have made the filters already, and CreateOwnFilters refuses to run over
    // existing ones.
    if (SUCCEEDED(hr) && m_pVolPan == nullptr)
        hr = CreateOwnFilters();
    if (FAILED(hr))
        return hr;
    // The result is dropped on purpose of the flow: without a document it is E_UNEXPECTED, yet the
    // filters exist and must count as created.
    InvalidateAll();
    m_bFiltersCreated = TRUE;
    return S_OK;
}

HRESULT COutputBranch::CreateOwnFilters()
{
    CDxFilterGraph* pGraph = Graph();
    if (pGraph == nullptr)
        return E_UNEXPECTED;
    // All four must be absent, since creating over a held pointer would lose its reference.
    if (m_pAudioInsert || m_pVolPanPad || m_pVolPan || m_pAuxTee)
        return E_UNEXPECTED;
    // Two inputs: 0 takes the live signal, 1 the frozen audio. The pad below needs only one.
    HRESULT hr = CreatePassThroughSwitch(pGraph, 2, &m_pAudioInsert);
    if (SUCCEEDED(hr))
        hr = CreatePassThroughSwitch(pGraph, 1, &m_pVolPanPad);
    if (SUCCEEDED(hr))
        hr = CreateGainPanFilter(&m_pVolPan);
    if (FAILED(hr))
        return hr;
    // Both interfaces are queried from the gain/pan and each holds a reference of its own, so they
    // have to be dropped whenever the gain/pan is replaced or released.
    ReleaseInterfaces();
    hr = m_pVolPan->QueryInterface(IID_IVUMeterHost, reinterpret_cast<void**>(&m_pMeterHost));
    if (SUCCEEDED(hr))
        hr = m_pVolPan->QueryInterface(IID_IRewireAudioTap, reinterpret_cast<void**>(&m_pTap));
    if (FAILED(hr))
        return hr;
    // A separate pass before any send is made, so a leftover one is found while the array is still
    // untouched.
    for (IBaseFilter*& pSend : m_pSends)
    {
        if (pSend)
            return E_UNEXPECTED;
    }
    // A send that cannot be made stays null; the branch works without it.
    for (IBaseFilter*& pSend : m_pSends)
    {
        if (FAILED(CreateGainPanFilter(&pSend)))
            pSend = nullptr;
    }
    // One output for the main path plus one for each send: with four sends that is five, and send
    // n uses output n + 1.
    hr = CSimpleTee::Create(pGraph, 1 + OUTPUT_BRANCH_SEND_COUNT, &m_pAuxTee);
    if (FAILED(hr))
        return hr;
    return m_pAuxTee == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT COutputBranch::AddFilters()
{
    CDxFilterGraph* pGraph = Graph();
    if (!m_bFiltersCreated || pGraph == nullptr)
        return E_UNEXPECTED;
    const short nId = GetContainerId();
    pGraph->AddFilter(m_pAudioInsert, FilterName(nId, "AudioInsert").c_str());
    pGraph->AddFilter(m_pVolPanPad, FilterName(nId, "VolPan Pad").c_str());
    pGraph->AddFilter(m_pVolPan, FilterName(nId, "VolPan").c_str());
    pGraph->AddFilter(m_pAuxTee, FilterName(nId, "AuxTee").c_str());
    for (int n = 0; n < OUTPUT_BRANCH_SEND_COUNT; ++n)
    {
        if (m_pSends[n])
            pGraph->AddFilter(m_pSends[n], FilterName(nId, "AuxSnd", n).c_str());
    }
    return StartFilters();
}

HRESULT COutputBranch::StartChain()
{
    HRESULT hr = GetChain()->Start();
    // With the chain connected around, samples never pass its head, so the insert has to mark the
    // break in the stream instead.
    if (SUCCEEDED(hr) && m_bChainAround.load(std::memory_order_acquire) && m_pAudioInsert)
        hr = m_pAudioInsert->SetDiscontinuityPending();
    return hr;
}

HRESULT COutputBranch::StartFilters()
{
    // Every filter is paused before the first one runs, following DirectShow's path from stopped
    // through paused to running. The first failure of the chain, insert, pad, gain/pan or tee
    // skips all later steps and is returned.
    HRESULT hr = StartChain();
    if (SUCCEEDED(hr))
        hr = m_pAudioInsert->Pause();
    if (SUCCEEDED(hr))
        hr = m_pVolPanPad->Pause();
    if (SUCCEEDED(hr))
        hr = m_pVolPan->Pause();
    for (IBaseFilter* pSend : m_pSends)
    {
        // The send's own result is not kept, so one that fails to pause does not stop the rest of
        // the branch.
        if (SUCCEEDED(hr) && pSend)
            pSend->Pause();
    }
    if (SUCCEEDED(hr))
        hr = m_pAuxTee->Pause();
    if (SUCCEEDED(hr))
        hr = m_pVolPanPad->Run(0);
    if (SUCCEEDED(hr))
        hr = m_pAudioInsert->Run(0);
    if (SUCCEEDED(hr))
        hr = m_pVolPan->Run(0);
    for (IBaseFilter* pSend : m_pSends)
    {
        if (SUCCEEDED(hr) && pSend)
            pSend->Run(0);
    }
    if (SUCCEEDED(hr))
        hr = m_pAuxTee->Run(0);
    return hr;
}

IPin* COutputBranch::GetChainInputPin()
{
    // The pointer is read once into a local, so the test and the call use the same value. Without
    // an insert the answer falls back to the chain's pin.
    CMergeSwitch* pInsert = m_pAudioInsert;
    if (m_bChainAround.load(std::memory_order_acquire) && pInsert != nullptr)
        return pInsert->GetInputPin(0);
    return GetChain()->GetInputPin();
}

// Moves the link feeding the branch to match the effect count. Going from one effect to none, the
// feed is found at the chain's input and moved to the insert; going from none to one, it is found
// at the insert and moved to the chain. When the placing already fits, no feed turns up at the
// other place and nothing is moved, so calling this at every rebuild is harmless.
HRESULT COutputBranch::PlaceChain(CDxFilterGraph* pGraph)
{
    CFxChain* pChain = GetChain();
    IPin* pChainIn = pChain->GetInputPin();
    IPin* pChainOut = pChain->GetOutputPin();
    IPin* pInsertIn = m_pAudioInsert->GetInputPin(0);
    if (pChainIn == nullptr || pChainOut == nullptr || pInsertIn == nullptr)
        return E_UNEXPECTED;
    const BOOL bAround = pChain->GetEffectCount() == 0;
    // The pin feeding the branch, where the other placing left it (the chain's own output at the
    // insert feeds nothing).
    IPin* pFeed = nullptr;
    // ConnectedTo returns the peer with a reference added, which is why each way out below
    // releases pFeed. An unconnected pin makes the call fail, which here just means there is
    // nothing to move.
    if (FAILED((bAround ? pChainIn : pInsertIn)->ConnectedTo(&pFeed)))
        pFeed = nullptr;
    // With effects present, finding the chain's own output at the insert means the chain is
    // already in place; moving that link would tie the chain's output to its own input.
    if (pFeed == pChainOut)
    {
        pFeed->Release();
        pFeed = nullptr;
    }
    HRESULT hr = S_OK;
    if (bAround)
    {
        // An input pin takes one connection, so the chain's output must leave the insert before
        // the feed can go there.
        if (ArePinsConnected(pChainOut, pInsertIn))
            hr = pGraph->Disconnect(pChainOut);
        if (SUCCEEDED(hr) && pFeed != nullptr)
        {
            hr = pGraph->Disconnect(pChainIn);
            // The failure stays in hr even when the old link is restored, so the caller hears of
            // it.
            if (SUCCEEDED(hr) && FAILED(hr = pGraph->ConnectPins(pFeed, pInsertIn)))
                pGraph->ConnectPins(pFeed, pChainIn);   // the feed stays at the chain
        }
    }
    else if (pFeed != nullptr)
    {
        hr = pGraph->Disconnect(pInsertIn);
        if (SUCCEEDED(hr) && FAILED(hr = pGraph->ConnectPins(pFeed, pChainIn)))
            pGraph->ConnectPins(pFeed, pInsertIn);   // the feed stays at the insert
    }
    if (pFeed != nullptr)
        pFeed->Release();
    // Returns before m_bChainAround changes, so GetChainInputPin keeps naming the pin where the
    // feed was put back.
    if (FAILED(hr))
        return hr;
    if (!bAround && !IsPinConnected(pInsertIn))
        pGraph->ConnectPins(pChainOut, pInsertIn);   // result ignored: tried again at the next rebuild
    // The flag is published only after the pins have moved, and the restart is done only on a real
    // change; a rebuild that keeps the placing leaves the running stream undisturbed.
    if (bAround != m_bChainAround.load(std::memory_order_acquire))
    {
        // The stream joins its new path afresh: the insert marks its next sample, or the chain
        // starts (its switches' positions from the next sample on, its head marking it).
        m_bChainAround.store(bAround, std::memory_order_release);
        return bAround ? m_pAudioInsert->SetDiscontinuityPending() : pChain->Start();
    }
    return S_OK;
}

HRESULT COutputBranch::ConnectChainPath()
{
    CDxFilterGraph* pGraph = Graph();
    if (!m_bFiltersCreated || pGraph == nullptr)
        return E_UNEXPECTED;
    HRESULT hr = ConnectChainIfDirty(pGraph, &m_bChainDirty);
    // Runs even when the chain was not dirty, because the placing depends on the effect count and
    // not on the flag.
    if (SUCCEEDED(hr))
        hr = PlaceChain(pGraph);
    if (FAILED(hr))
        return hr;
    if (m_bConnectDirty)
    {
        // Results ignored: a link left unconnected is tried again at the next rebuild. The pad
        // before the gain/pan carries nothing of its own: the insert feeds the gain/pan straight
        // (one hop less per buffer) and the pad stays in the graph unconnected.
        IPin* pInsertOut = m_pAudioInsert->GetOutputPin(0);
        // The insert's output stands for both links: when it is connected, the link from the
        // gain/pan to the tee is not tried either.
        if (!IsPinConnected(pInsertOut))
        {
            pGraph->ConnectPins(pInsertOut, ::GetInputPin(m_pVolPan, 0));
            pGraph->ConnectFilters(m_pVolPan, 0, m_pAuxTee, 0);
        }
        m_bConnectDirty = FALSE;
    }
    return S_OK;
}

HRESULT COutputBranch::ConnectSends()
{
    CDxFilterGraph* pGraph = Graph();
    for (int n = 0; n < OUTPUT_BRANCH_SEND_COUNT; ++n)
    {
        IPin* pTeeOut = ::GetOutputPin(m_pAuxTee, n + 1);
        // Skipping a linked tee output lets this run repeatedly without disturbing sends that
        // already work.
        if (!m_bSendOn[n] || !m_pSends[n] || IsPinConnected(pTeeOut))
            continue;
        IPin* pMixerPin = nullptr;
        // Leaves before the dirty flag is cleared, so the next rebuild comes back here; sends
        // linked earlier in the loop are then skipped.
        if (FAILED(m_pDocument->GetAuxMixerPin(n, &pMixerPin)) || pMixerPin == nullptr)
            return E_FAIL;
        // Results ignored: the next rebuild with the sends dirty tries again.
        pGraph->ConnectPins(pTeeOut, ::GetInputPin(m_pSends[n], 0));
        pGraph->ConnectFilterToPin(m_pSends[n], 0, pMixerPin);
    }
    m_bSendsDirty = FALSE;
    return S_OK;
}

HRESULT COutputBranch::ConnectOutputs()
{
    CDxFilterGraph* pGraph = Graph();
    if (!m_bFiltersCreated || pGraph == nullptr || m_pDocument == nullptr)
        return E_UNEXPECTED;
    IPin* pMainOut = ::GetOutputPin(m_pAuxTee, 0);
    if (pMainOut == nullptr)
        return E_UNEXPECTED;
    // The main link is required, so its failure is returned, whereas a failed link of a send is
    // passed over.
    if (!IsPinConnected(pMainOut))
    {
        IPin* pMixerPin = nullptr;
        HRESULT hr = m_pDocument->GetMainMixerPin(-1, &pMixerPin);
        if (FAILED(hr))
            return hr;
        if (pMixerPin == nullptr)
            return E_UNEXPECTED;
        hr = pGraph->ConnectPins(pMainOut, pMixerPin);
        if (FAILED(hr))
            return hr;
    }
    if (m_bSendsDirty)
    {
        HRESULT hr = ConnectSends();
        if (FAILED(hr))
            return hr;
    }
    return ConnectFrozenSource();
}

HRESULT COutputBranch::ConnectGraph()
{
    // The dirty flags stay set while bypassed, so the rebuild after the bypass is lifted still
    // knows what to connect.
    if (m_bBypassed)
        return S_OK;
    HRESULT hr = ConnectChainPath();
    if (SUCCEEDED(hr))
        hr = ConnectOutputs();
    if (FAILED(hr))
        return hr;
    if (IBufMatcherControl* pControl = GetChain()->GetBufMatcherControl())
        pControl->Flush();
    return S_OK;
}

HRESULT COutputBranch::ResetGraph()
{
    if (m_bBypassed)
        return S_OK;
    CDxFilterGraph* pGraph = Graph();
    if (pGraph == nullptr)
        return E_UNEXPECTED;
    // Filters not made yet (a branch made while deferred) join the graph at the connect pass.
    if (!m_bFiltersCreated)
        return S_FALSE;
    // The insert and the pad stay in the graph and only restart their positions; the gain/pan and
    // the sends are taken out and added again, which is why their links are made anew below.
    HRESULT hr = GetChain()->RestartBufMatcher();
    if (SUCCEEDED(hr))
        hr = m_pAudioInsert->ResetPosition();
    if (SUCCEEDED(hr))
        hr = m_pVolPanPad->ResetPosition();
    if (SUCCEEDED(hr))
        hr = pGraph->RemoveFilter(m_pVolPan);
    const short nId = GetContainerId();
    if (SUCCEEDED(hr))
        hr = pGraph->AddFilter(m_pVolPan, FilterName(nId, "VolPan").c_str());
    if (FAILED(hr))
        return hr;
    pGraph->ConnectFilterToPin(m_pAudioInsert, 0, ::GetInputPin(m_pVolPan, 0));
    pGraph->ConnectFilters(m_pVolPan, 0, m_pAuxTee, 0);
    for (int n = 0; n < OUTPUT_BRANCH_SEND_COUNT; ++n)
    {
        if (!m_pSends[n])
            continue;
        pGraph->RemoveFilter(m_pSends[n]);
        pGraph->AddFilter(m_pSends[n], FilterName(nId, "AuxSnd", n).c_str());
    }
    // Marked dirty first, so that if ConnectSends stops at a missing mixer pin the flag remains
    // for the next rebuild.
    InvalidateSends();
    ConnectSends();
    return StartFilters();
}

HRESULT COutputBranch::DisconnectSend(int nSend)
{
    if (nSend < 0 || nSend >= OUTPUT_BRANCH_SEND_COUNT)
        return E_UNEXPECTED;
    CDxFilterGraph* pGraph = Graph();
    IBaseFilter* pSend = m_pSends[nSend];
    if (pGraph == nullptr || pSend == nullptr)
        return S_FALSE;
    // Both sides of the send are queued, the one from the tee and the one to the aux mixer, so the
    // filter is left with no link.
    IPin* pIn = ::GetInputPin(pSend, 0);
    if (IsPinConnected(pIn))
        pGraph->DeferDisconnect(pIn);
    IPin* pOut = ::GetOutputPin(pSend, 0);
    if (IsPinConnected(pOut))
        pGraph->DeferDisconnect(pOut);
    return S_OK;
}

HRESULT COutputBranch::DisconnectInputs()
{
    CDxFilterGraph* pGraph = Graph();
    if (!pGraph)
        return E_UNEXPECTED;
    // Depends on m_bChainAround still describing the present links, so this has to run before
    // ReleaseFilters clears the flag, as Detach does.
    IPin* pIn = GetChainInputPin();
    if (IsPinConnected(pIn))
    {
        pGraph->DeferDisconnect(pIn);
        if (m_pTrack)
            m_pTrack->ReleaseSynthOutput(this);
    }
    // Before the filters exist only the chain's input can be linked, so there is nothing more to
    // undo.
    if (!m_bFiltersCreated)
        return S_OK;
    IPin* pFrozen = m_pAudioInsert->GetInputPin(1);
    if (pFrozen == nullptr)
        return E_UNEXPECTED;
    if (IsPinConnected(pFrozen))
        pGraph->DeferDisconnect(pFrozen);
    if (m_pDocument)
    {
        // Passing a null player takes the branch off the source that was playing its frozen audio.
        if (CDxSource* pSource = m_pDocument->FindSourceFilter(this))
            m_pDocument->AttachSourcePlayer(pSource, nullptr);
    }
    IPin* pMainOut = ::GetOutputPin(m_pAuxTee, 0);
    if (IsPinConnected(pMainOut))
        pGraph->DeferDisconnect(pMainOut);
    for (int n = 0; n < OUTPUT_BRANCH_SEND_COUNT; ++n)
    {
        // Sends that are off were already disconnected by SetSendEnabled.
        if (m_bSendOn[n])
            DisconnectSend(n);
    }
    return S_OK;
}

HRESULT COutputBranch::SetBypass(BOOL bBypassed)
{
    // Brought to exactly TRUE or FALSE because it is compared below: a caller passing 2 on a
    // bypassed branch must not look like a change.
    const BOOL bNew = bBypassed ? TRUE : FALSE;
    const BOOL bChanged = bNew != m_bBypassed;
    // Stored before the pins are queued, so ConnectGraph already declines to link the branch
    // again.
    m_bBypassed = bNew;
    if (bChanged && bNew)
        DisconnectInputs();
    if (m_pTrack)
        m_pTrack->OnOutputStateChanged();
    if (bChanged && m_pDocument)
    {
        // Bounded by both counts: with two aux buses and four sends only sends 0 and 1 are
        // handled.
        const int nCount = std::min(m_pDocument->GetAuxBusCount(), OUTPUT_BRANCH_SEND_COUNT);
        for (int n = 0; n < nCount; ++n)
        {
            if (!m_bSendOn[n])
                continue;
            HRESULT hr = m_pDocument->ConnectAuxSends(n, !bNew);
            if (FAILED(hr))
                return hr;
        }
    }
    // Also done when the state did not change, so clearing the bypass again restarts a chain that
    // is in the graph.
    if (!bNew)
    {
        if (GetChain()->IsInGraph())
            StartChain();
    }
    if (!m_pDocument)
        return S_OK;
    InvalidateAll();
    return S_OK;
}

HRESULT COutputBranch::ReleaseFilters()
{
    CDxFilterGraph* pGraph = Graph();
    if (!pGraph)
        return E_UNEXPECTED;
    CFxChain* pChain = GetChain();
    pChain->RegisterSwitches(TRUE);
    pChain->RemoveFromGraph();
    // Hands the filter to the graph while the branch still holds its reference, and only then
    // drops it. The parameter is a reference to the member pointer, so the member itself is
    // cleared; it is generic because the filters have three pointer types.
    auto retire = [pGraph](auto*& pFilter) {
        if (pFilter)
            pGraph->RetireFilter(pFilter);
        ReleaseAndClear(pFilter);
    };
    retire(m_pAudioInsert);
    retire(m_pVolPanPad);
    retire(m_pVolPan);
    ReleaseInterfaces();
    for (IBaseFilter*& pSend : m_pSends)
        retire(pSend);
    retire(m_pAuxTee);
    // All links are gone with the filters, so everything is marked for the next Attach, and
    // GetChainInputPin answers with the chain's pin again.
    m_bChainDirty = TRUE;
    m_bSendsDirty = TRUE;
    m_bConnectDirty = TRUE;
    m_bFiltersCreated = FALSE;
    m_bChainAround.store(FALSE, std::memory_order_release);
    return S_OK;
}

void COutputBranch::ReleaseInterfaces()
{
    ReleaseAndClear(m_pMeterHost);
    ReleaseAndClear(m_pTap);
}

HRESULT COutputBranch::Attach()
{
    CFxChain* pChain = GetChain();
    // The chain has no graph if none was available when Init ran, so the branch can still join one
    // here.
    if (!pChain->GetGraph())
    {
        // A document without engine: nothing goes into a graph.
        CDxFilterGraph* pGraph = GetAudioTransport()->GetFilterGraph();
        if (!pGraph)
            return S_FALSE;
        HRESULT hr = pChain->SetGraph(pGraph);
        if (FAILED(hr))
            return hr;
    }
    if (m_pDocument)
    {
        for (int n = 0; n < OUTPUT_BRANCH_SEND_COUNT; ++n)
        {
            if (!m_bSendOn[n])
                continue;
            InvalidateSends();
            m_pDocument->ConnectAuxSends(n, TRUE);
        }
    }
    // The order is fixed: AddFilters and ConnectChainPath both refuse until CreateFilters has set
    // its flag. Links to the main and aux mixers are left to ConnectGraph.
    HRESULT hr = CreateFilters(FALSE);
    if (SUCCEEDED(hr))
        hr = AddFilters();
    if (SUCCEEDED(hr))
        hr = ConnectChainPath();
    // AddFilters has just started the chain, so a bypassed branch has to pause it again.
    if (SUCCEEDED(hr) && m_bBypassed)
        pChain->Pause();
    return hr;
}

HRESULT COutputBranch::Detach()
{
    if (!GetChain()->GetGraph())
        return S_FALSE;
    if (m_pDocument)
    {
        for (int n = 0; n < OUTPUT_BRANCH_SEND_COUNT; ++n)
        {
            if (!m_bSendOn[n])
                continue;
            // A failure leaves here with the filters still in the graph, so the branch remains
            // attached.
            HRESULT hr = m_pDocument->ConnectAuxSends(n, FALSE);
            if (FAILED(hr))
                return hr;
        }
    }
    // Property windows are closed while the effects are still in the graph.
    for (int i = 0; i < GetChain()->GetEffectCount(); ++i)
        CloseEffectProperties(i);
    // Links are queued before the filters are retired, because the pins are reached through
    // filters that ReleaseFilters lets go.
    DisconnectInputs();
    return ReleaseFilters();
}

IUnknown* COutputBranch::GetGainPanFilter() const
{
    return m_pVolPan;
}

IUnknown* COutputBranch::GetSendFilter(int nSend) const
{
    return (nSend >= 0 && nSend < OUTPUT_BRANCH_SEND_COUNT) ? m_pSends[nSend] : nullptr;
}

HRESULT COutputBranch::GetVUMeter(int nIndex, IVUMeter** ppMeter)
{
    if (ppMeter == nullptr)
        return E_POINTER;
    *ppMeter = nullptr;
    // The meter host exists only as long as the gain/pan does, so there are no meters before
    // creation or after Detach.
    if (m_pMeterHost == nullptr)
        return E_UNEXPECTED;
    return m_pMeterHost->GetVUMeter(nIndex, ppMeter);
}

BOOL COutputBranch::IsSendEnabled(int nSend) const
{
    return (nSend >= 0 && nSend < OUTPUT_BRANCH_SEND_COUNT) ? m_bSendOn[nSend] : FALSE;
}

HRESULT COutputBranch::RefreshSend(int nSend)
{
    return IsSendEnabled(nSend) ? InvalidateSends() : S_FALSE;
}

HRESULT COutputBranch::SetSendEnabled(int nSend, BOOL bOn)
{
    if (nSend < 0 || nSend >= OUTPUT_BRANCH_SEND_COUNT)
        return E_INVALIDARG;
    const BOOL bNew = bOn ? TRUE : FALSE;
    const BOOL bChanged = m_bSendOn[nSend] != bNew;
    // Stored ahead of the calls below, so a rebuild they cause sees the new state.
    m_bSendOn[nSend] = bNew;
    // Switching off queues the disconnect right away, while switching on only marks the sends and
    // waits for the rebuild to link them.
    if (!bNew)
        DisconnectSend(nSend);
    if (m_pTrack && m_pTrack->GetDocument())
        InvalidateSends();
    if (bChanged && m_pDocument)
    {
        HRESULT hr = m_pDocument->ConnectAuxSends(nSend, bNew);
        if (FAILED(hr))
            return hr;
    }
    // S_FALSE tells the caller that the send already had this state; the sends were still marked
    // dirty if the track has a document.
    return bChanged ? S_OK : S_FALSE;
}
