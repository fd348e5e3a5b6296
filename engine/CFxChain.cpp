/*
 * Keeps an ordered list of effect wrappers and wires them into a filter graph between two
 * switches. The effect path runs from MSMain output 0 through the effects in list order, the
 * BufMatcherPad and the buffer matcher to MSFinal input 0, while the bypass path joins MSMain
 * output 1 straight to MSFinal input 1. m_vector gives the order and m_map the membership, and
 * both hold the same wrapper pointers. The vector hooks queue disconnections and invalidate the
 * chain at the host; ConnectEffects later closes whatever links are open. The map hooks create or
 * unload the plug-in and register or remove its parameters. RemoveFromGraph and RebuildGraph take
 * the chain out of the graph and back, with the wrappers and their order kept.
 */
#include "CFxChain.h"

#include "CBufMatcher.h"
#include "CChainHost.h"
#include "CControlParamSet.h"
#include "CFxWrap.h"
#include "CMergeSwitch.h"
#include "CMergeSwitchInputPin.h"
#include "CMergeSwitchOutputPin.h"
#include "CPersistArchive.h"
#include "ComApi.h"
#include "CoreShellHooks.h"
#include "CCommandHistory.h"
#include "IAudioTransport.h"
#include "IBufMatcherControl.h"
#include "MedParam.h"

#include <cstdio>
#include <new>

namespace
{
const WORD kFxChainClassId = 0x6007;
// Upper limit for the count read from an archive: 256 effects load, while 257 is refused before a
// wrapper is created.
const DWORD kMaxEffects = 256;

// "Container%d <what>" for the host's id.
CString ContainerName(short nId, LPCWSTR pszWhat)
{
    CString name;
    name.Format(u"Container%d %s", static_cast<int>(nId), pszWhat);
    return name;
}

// Does nothing when there is no history, no document in it or no hook, so a chain can be changed
// without an open document.
void MarkOpenDocumentModified()
{
    CCommandHistory* pHistory = GetCommandHistory();
    const CoreShellHooks& hooks = GetCoreShellHooks();
    if (pHistory != nullptr && pHistory->GetDocument() != nullptr && hooks.pfnSetModifiedFlag != nullptr)
        hooks.pfnSetModifiedFlag(pHistory->GetDocument(), TRUE);
}
} // namespace

// The pair of host and lock decides how the hooks behave: with neither, the chain is a detached
// one whose hooks succeed and do nothing; with a lock but no host they answer E_UNEXPECTED.
CFxChain::CFxChain(CChainHost* pHost, CCritSecPtr* pLock)
    : CJovPersistObject(0, kFxChainClassId), m_map(this), m_vector(this), m_pHost(pHost), m_pLock(pLock)
{
}

CFxChain::CFxChain() : CFxChain(nullptr, nullptr)
{
}

CFxChain::~CFxChain()
{
    // The wrappers are destroyed through the map alone. The vector holds the same pointers, so
    // destroying through it as well would delete each one twice.
    for (auto& entry : m_map)
        CFxWrap::Destroy(entry.first);
    m_map.clear();
    m_vector.clear();
    ReleaseFilters();
}

LONG CFxChain::EngineBufferFrames()
{
    return GetAudioTransport()->GetPluginBufferFrames();
}

// Each pointer is nulled after its release, because BuildGraph creates a switch or matcher only
// where it finds null. A second call therefore does nothing.
void CFxChain::ReleaseFilters()
{
    for (CMergeSwitch** pp : {&m_pMsMain, &m_pMsFinal, &m_pBufMatcherPad})
    {
        if (*pp != nullptr)
            (*pp)->Release();
        *pp = nullptr;
    }
    if (m_pBufMatcherControl != nullptr)
        m_pBufMatcherControl->Release();
    m_pBufMatcherControl = nullptr;
    if (m_pBufMatcher != nullptr)
        m_pBufMatcher->Release();
    m_pBufMatcher = nullptr;
}

// An index out of range gives null, which the getters below turn into a neutral answer: GUID_NULL,
// an empty string, FALSE or 0.
CFxWrap* CFxChain::GetEffect(int nIndex) const
{
    return (nIndex >= 0 && nIndex < static_cast<int>(m_vector.size())) ? m_vector[nIndex] : nullptr;
}

GUID CFxChain::GetEffectClsid(int nIndex) const
{
    CFxWrap* pWrap = GetEffect(nIndex);
    return pWrap != nullptr ? pWrap->GetClassId() : GUID_NULL;
}

GUID CFxChain::GetEffectInstanceGuid(int nIndex) const
{
    CFxWrap* pWrap = GetEffect(nIndex);
    return pWrap != nullptr ? pWrap->GetInstanceId() : GUID_NULL;
}

CString CFxChain::GetEffectName(int nIndex) const
{
    CFxWrap* pWrap = GetEffect(nIndex);
    return pWrap != nullptr ? pWrap->GetDisplayName() : CString();
}

IBaseFilter* CFxChain::GetEffectFilter(int nIndex) const
{
    CFxWrap* pWrap = GetEffect(nIndex);
    return pWrap != nullptr ? pWrap->GetFilter() : nullptr;
}

BOOL CFxChain::IsEffectMissing(int nIndex) const
{
    CFxWrap* pWrap = GetEffect(nIndex);
    return pWrap != nullptr ? pWrap->IsMissing() : FALSE;
}

BOOL CFxChain::IsEffectBypassed(int nIndex) const
{
    CFxWrap* pWrap = GetEffect(nIndex);
    return pWrap != nullptr ? pWrap->IsBypassed() : FALSE;
}

// A bad index returns before the document is marked. Once the index is in range, the document
// counts as modified even if the wrapper then refuses the bypass.
HRESULT CFxChain::SetEffectBypass(int nIndex, BOOL bBypass)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_vector.size()))
        return E_FAIL;
    MarkOpenDocumentModified();
    CFxWrap* pWrap = m_vector[nIndex];
    if (pWrap == nullptr)
        return E_UNEXPECTED;
    return pWrap->SetBypass(bBypass);
}

LONG CFxChain::GetEffectUserValue(int nIndex) const
{
    CFxWrap* pWrap = GetEffect(nIndex);
    return pWrap != nullptr ? pWrap->GetUserValue() : 0;
}

HRESULT CFxChain::SetEffectUserValue(int nIndex, LONG lValue)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_vector.size()))
        return E_FAIL;
    MarkOpenDocumentModified();
    CFxWrap* pWrap = m_vector[nIndex];
    if (pWrap == nullptr)
        return E_UNEXPECTED;
    pWrap->SetUserValue(lValue);
    return S_OK;
}

// A failing effect does not keep the later ones from getting the new size; the first failure is
// returned. A null entry, however, ends the loop at once.
HRESULT CFxChain::SetEffectsBufferFrames(LONG lFrames)
{
    HRESULT hr = S_OK;
    for (CFxWrap* pWrap : m_vector)
    {
        if (pWrap == nullptr)
            return E_UNEXPECTED;
        HRESULT h = pWrap->SetBufferFrames(lFrames);
        if (SUCCEEDED(hr) && FAILED(h))
            hr = h;
    }
    return hr;
}

// Answers 1 when no effect reports itself dirty and 0 at the first that does. Both pass SUCCEEDED,
// so a caller has to compare the value itself. An effect without a plug-in answers S_FALSE to
// IsDirty and so counts as clean.
HRESULT CFxChain::IsClean()
{
    for (CFxWrap* pWrap : m_vector)
    {
        if (pWrap == nullptr)
            return E_UNEXPECTED;
        if (pWrap->IsDirty() == S_OK)
            return 0;
    }
    return 1;
}

IPin* CFxChain::GetInputPin()
{
    return m_pMsMain != nullptr ? static_cast<IPin*>(m_pMsMain->GetInputPin(0)) : nullptr;
}

IPin* CFxChain::GetOutputPin()
{
    return m_pMsFinal != nullptr ? static_cast<IPin*>(m_pMsFinal->GetOutputPin(0)) : nullptr;
}

// S_OK means that the graph was taken, not that the build succeeded. The pointer is stored without
// a reference, so the graph must outlive its use here.
HRESULT CFxChain::SetGraph(CDxFilterGraph* pGraph)
{
    if (pGraph == nullptr)
        return E_POINTER;
    m_pGraph = pGraph;
    BuildGraph();
    return S_OK;
}

// May be called again on a built chain: switches and matcher are created just once, while adding,
// connecting and starting are repeated. The effects should have their plug-ins by then, since
// ConnectEffects fails on a wrapper without pins.
HRESULT CFxChain::BuildGraph()
{
    if (m_pGraph == nullptr)
        return E_UNEXPECTED;
    HRESULT hr = S_OK;
    if (m_pMsMain == nullptr)
    {
        // One input and two outputs: output 0 feeds the effects, output 1 is the bypass.
        hr = CMergeSwitch::Create(m_pGraph, 1, 2, &m_pMsMain);
        if (FAILED(hr))
            return hr;
        // m_bBypass outlives the switches, so a new switch starts on the path chosen earlier,
        // including a choice made or loaded before there was a graph.
        m_pMsMain->SelectOutput(m_bBypass ? 1 : 0);
        hr = CMergeSwitch::Create(m_pGraph, 2, 1, &m_pMsFinal);
        if (FAILED(hr))
            return hr;
        m_pMsFinal->SelectOutput(0);
        m_pMsMain->SetPartner(m_pMsFinal);
        hr = CMergeSwitch::Create(m_pGraph, 1, 1, &m_pBufMatcherPad);
        if (FAILED(hr))
            return hr;
    }
    if (m_pBufMatcher == nullptr)
    {
        hr = CoCreateInstance(CLSID_BufMatcher, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&m_pBufMatcher));
        if (FAILED(hr))
            return hr;
        hr = m_pBufMatcher->QueryInterface(IID_IBufMatcherControl, reinterpret_cast<void**>(&m_pBufMatcherControl));
        if (FAILED(hr))
            return hr;
    }
    if (m_pHost == nullptr)
        return E_UNEXPECTED;
    const short nId = m_pHost->GetContainerId();
    // The filters have to be in the graph before their pins can be connected through it.
    m_pGraph->AddFilter(m_pMsMain, ContainerName(nId, u"MSMain"));
    m_pGraph->AddFilter(m_pMsFinal, ContainerName(nId, u"MSFinal"));
    m_pGraph->AddFilter(m_pBufMatcherPad, ContainerName(nId, u"BufMatcherPad"));
    m_pGraph->AddFilter(m_pBufMatcher, ContainerName(nId, u"BufMatcher"));
    hr = ConnectEffects(m_pGraph);
    if (SUCCEEDED(hr))
        hr = m_pGraph->ConnectPins(m_pMsMain->GetOutputPin(1), m_pMsFinal->GetInputPin(1));
    if (SUCCEEDED(hr))
        hr = Pause();
    if (SUCCEEDED(hr))
        hr = Run(0);
    return hr;
}

// Walks from MSMain to the pad and connects just the outputs it finds open, leaving intact links
// alone. With effects A, B, C and B removed, the hook has queued both of B's links for cutting;
// once they are cut, the walk keeps MSMain to A, joins A to C and keeps C to the pad.
HRESULT CFxChain::ConnectEffects(CDxFilterGraph* pGraph)
{
    if (m_pMsMain == nullptr || m_pMsMain->GetOutputPin(0) == nullptr)
        return E_FAIL;
    if (pGraph == nullptr)
        return E_UNEXPECTED;
    IPin* pCurrent = m_pMsMain->GetOutputPin(0);
    IPin* pFinalIn = m_pMsFinal->GetInputPin(0);
    // An empty chain is no hop: MSMain's effect output feeds MSFinal straight, and the pad and
    // the matcher wait unconnected for the first effect.
    if (m_vector.empty())
        return pGraph->Relink(pCurrent, pFinalIn);
    // The straight link of an empty chain has to go first. Otherwise MSMain's output would look
    // connected and the walk would skip the first effect.
    if (ArePinsConnected(pCurrent, pFinalIn))
    {
        HRESULT hr = pGraph->Disconnect(pCurrent);
        if (FAILED(hr))
            return hr;
    }
    for (CFxWrap* pWrap : m_vector)
    {
        if (pWrap == nullptr)
            return E_UNEXPECTED;
        IPin* pIn = pWrap->GetInputPin();
        IPin* pOut = pWrap->GetOutputPin(0);
        if (pIn == nullptr || pOut == nullptr)
            return E_UNEXPECTED;
        // The test asks whether the output is connected, not to which pin. Whoever changes the
        // order must therefore have the old link cut first, or the walk takes it for the right
        // one.
        if (!IsPinConnected(pCurrent))
        {
            HRESULT hr = pGraph->ConnectPins(pCurrent, pIn);
            if (FAILED(hr))
                return hr;
        }
        pCurrent = pOut;
    }
    if (!IsPinConnected(pCurrent))
    {
        HRESULT hr = pGraph->ConnectPinToFilter(pCurrent, m_pBufMatcherPad, 0);
        if (FAILED(hr))
            return hr;
    }
    // The last two hops are relinked on each call rather than tested, so they also recover after
    // the matcher was removed from the graph and added again.
    HRESULT hr = pGraph->Relink(m_pBufMatcherPad->GetOutputPin(0), ::GetInputPin(m_pBufMatcher, 0));
    if (SUCCEEDED(hr))
        hr = pGraph->Relink(::GetOutputPin(m_pBufMatcher, 0), pFinalIn);
    return hr;
}

// Cuts the link that the new effect will split: inserting at 2 cuts the output of effect 1,
// inserting at 0 cuts MSMain's effect output. The cut is queued at the graph, and the new links
// are made when the chain is next connected.
HRESULT CFxChain::OnVectorInsert(int nIndex)
{
    if (m_pHost == nullptr)
        return m_pLock == nullptr ? S_OK : E_UNEXPECTED;
    // An index equal to the size is valid and means appending; the link cut is then the one from
    // the last effect to the pad.
    if (nIndex < 0 || nIndex > static_cast<int>(m_vector.size()))
        return E_INVALIDARG;
    if (m_pGraph != nullptr && m_pMsMain != nullptr)
    {
        IPin* pInFront = nIndex == 0 ? static_cast<IPin*>(m_pMsMain->GetOutputPin(0))
                                     : (m_vector[nIndex - 1] != nullptr ? m_vector[nIndex - 1]->GetOutputPin(0) : nullptr);
        if (pInFront != nullptr)
            m_pGraph->DeferDisconnect(pInFront);
    }
    return m_pHost->InvalidateChain();
}

// Needs the wrapper to be still at nIndex when called. Its input and output are both cut, which
// opens the output in front of it for ConnectEffects to join to the next effect.
HRESULT CFxChain::OnVectorRemove(int nIndex)
{
    if (m_pHost == nullptr)
        return m_pLock == nullptr ? S_OK : E_UNEXPECTED;
    if (nIndex < 0 || nIndex >= static_cast<int>(m_vector.size()))
        return E_INVALIDARG;
    CFxWrap* pWrap = m_vector[nIndex];
    if (pWrap == nullptr)
        return E_UNEXPECTED;
    if (m_pGraph != nullptr)
    {
        if (IPin* pIn = pWrap->GetInputPin())
            m_pGraph->DeferDisconnect(pIn);
        if (IPin* pOut = pWrap->GetOutputPin(0))
            m_pGraph->DeferDisconnect(pOut);
    }
    return m_pHost->InvalidateChain();
}

HRESULT CFxChain::OnMapInsert(CFxWrap* pWrap)
{
    if (pWrap == nullptr)
        return E_UNEXPECTED;
    const HRESULT hr = ConnectInserted(pWrap);
    if (FAILED(hr))
    {
        // A failed insertion leaves nothing behind: the wrapper goes back to whoever inserted it.
        CCritSecLock lock(SectionOf<CFxWrap>(this));
        // The qualified name calls the CUndoMap version directly, whatever override the map's own
        // class may have.
        m_map.CUndoMap<CFxWrap*, CFxWrap*>::Remove(pWrap);
    }
    return hr;
}

// Brings a wrapper's plug-in to life and registers its parameters. A wrapper that OnMapRemove
// unloaded earlier arrives without a filter but with its kept state, so Recreate restores it as it
// was. Without a graph no plug-in is created, and the insertion still succeeds.
HRESULT CFxChain::ConnectInserted(CFxWrap* pWrap)
{
    if (m_pHost == nullptr)
        return m_pLock == nullptr ? S_OK : E_UNEXPECTED;
    HRESULT hr = S_OK;
    if (pWrap->GetFilter() == nullptr && m_pGraph != nullptr)
    {
        pWrap->AttachGraph(m_pGraph, GetAudioTransport()->GetNivoHostSite());
        hr = pWrap->Recreate(EngineBufferFrames());
        if (FAILED(hr))
            return hr;
    }
    CControlParamSet* pOwner = m_pHost->GetOwner();
    if (pOwner == nullptr || pWrap->GetFilter() == nullptr)
        return S_OK;
    hr = pOwner->ReadPlugInParams(pWrap->GetClassId(), pWrap->GetInstanceId(), pWrap->GetFilter());
    if (FAILED(hr))
        return hr;
    IMediaParamsSetUICallback* pSetCallback = nullptr;
    // A plug-in without this interface is no error; it just gets no callback.
    if (SUCCEEDED(pWrap->GetFilter()->QueryInterface(IID_IMediaParamsSetUICallback, reinterpret_cast<void**>(&pSetCallback))) &&
        pSetCallback != nullptr)
    {
        IMediaParamsUICallback* pCallback = nullptr;
        hr = pOwner->AddParamSource(pWrap->GetClassId(), pWrap->GetInstanceId(), &pCallback);
        if (SUCCEEDED(hr) && pCallback != nullptr)
        {
            hr = pSetCallback->SetUICallback(pCallback);
            // AddParamSource hands out a reference, which is given back here whether or not the
            // plug-in accepted the callback.
            pCallback->Release();
        }
        pSetCallback->Release();
    }
    return FAILED(hr) ? hr : S_OK;
}

// Undoes ConnectInserted in an order that matters: the filters go to the graph first, then the
// callback, the parameter source and the property window go, and the plug-in is unloaded last,
// because the earlier steps still need it.
HRESULT CFxChain::OnMapRemove(CFxWrap* pWrap)
{
    if (pWrap == nullptr)
        return E_UNEXPECTED;
    if (m_pHost == nullptr)
        return m_pLock == nullptr ? S_OK : E_UNEXPECTED;
    // Must come before Unload, which lets go of the filters that the graph still has to disconnect
    // and remove.
    if (m_pGraph != nullptr && pWrap->GetFilter() != nullptr)
        pWrap->ReleaseToGraph();
    CControlParamSet* pOwner = m_pHost->GetOwner();
    if (pWrap->GetFilter() != nullptr)
    {
        IMediaParamsSetUICallback* pSetCallback = nullptr;
        if (SUCCEEDED(pWrap->GetFilter()->QueryInterface(IID_IMediaParamsSetUICallback, reinterpret_cast<void**>(&pSetCallback))) &&
            pSetCallback != nullptr)
        {
            // The plug-in drops its callback before the source behind it is removed, so it cannot
            // report into a source that is gone.
            HRESULT hr = pSetCallback->SetUICallback(nullptr);
            pSetCallback->Release();
            if (FAILED(hr))
                return hr;
            if (pOwner != nullptr)
            {
                hr = pOwner->RemoveParamSource(pWrap->GetClassId(), pWrap->GetInstanceId());
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    // Works by class and instance id, so parameters are also removed for a wrapper that has no
    // filter.
    if (pOwner != nullptr)
        pOwner->RemoveSourceParams(pWrap->GetClassId(), pWrap->GetInstanceId());
    m_pHost->CloseProperties(pWrap);
    // TRUE keeps the plug-in's state in the wrapper, which a later insertion of the same wrapper
    // loads again.
    return pWrap->Unload(TRUE);
}

// The wrappers stay in the chain and keep their state; just the plug-ins, switches and matcher go.
// RebuildGraph is the way back.
HRESULT CFxChain::RemoveFromGraph()
{
    for (CFxWrap* pWrap : m_vector)
    {
        if (pWrap == nullptr)
            return E_UNEXPECTED;
        if (m_pHost != nullptr && pWrap->GetFilter() != nullptr)
            pWrap->ReleaseToGraph();
        pWrap->Unload(TRUE);
    }
    if (m_pHost != nullptr)
    {
        for (IBaseFilter* pFilter : {static_cast<IBaseFilter*>(m_pMsMain), static_cast<IBaseFilter*>(m_pMsFinal),
                                     static_cast<IBaseFilter*>(m_pBufMatcherPad), m_pBufMatcher})
        {
            if (pFilter != nullptr)
                m_pHost->HandFilterToGraph(pFilter);
        }
    }
    // Has to be read before ReleaseFilters drops the switch, because BuildGraph sets the next
    // switch from this flag.
    m_bBypass = (m_pMsMain == nullptr || m_pMsMain->GetSelectedOutput() == 1) ? TRUE : FALSE;
    ReleaseFilters();
    return S_OK;
}

// The plug-ins come first, since BuildGraph needs their pins. The two results are not checked: a
// wrapper that already has a graph answers S_FALSE, and one whose plug-in exists answers
// E_UNEXPECTED and stays as it is.
HRESULT CFxChain::RebuildGraph()
{
    const LONG lFrames = EngineBufferFrames();
    for (CFxWrap* pWrap : m_vector)
    {
        if (pWrap == nullptr)
            return E_UNEXPECTED;
        pWrap->AttachGraph(m_pGraph, GetAudioTransport()->GetNivoHostSite());
        pWrap->Recreate(lFrames);
    }
    return BuildGraph();
}

HRESULT CFxChain::RestartBufMatcher()
{
    for (CFxWrap* pWrap : m_vector)
    {
        if (pWrap == nullptr)
            return E_UNEXPECTED;
        HRESULT hr = pWrap->Restart();
        if (FAILED(hr))
            return hr;
    }
    if (m_pGraph == nullptr || m_pMsMain == nullptr || m_pBufMatcher == nullptr || m_pHost == nullptr)
        return E_UNEXPECTED;
    // The three switches take over the graph's rate before the matcher is connected again.
    m_pMsMain->ApplyGraphRate();
    m_pMsFinal->ApplyGraphRate();
    m_pBufMatcherPad->ApplyGraphRate();
    // A DirectShow filter must be stopped before its pins can be disconnected, which removing it
    // from the graph does. The chain's own reference keeps the matcher alive until it is added
    // again.
    m_pBufMatcher->Stop();
    HRESULT hr = m_pGraph->RemoveFilter(m_pBufMatcher);
    if (FAILED(hr))
        return hr;
    m_pGraph->AddFilter(m_pBufMatcher, ContainerName(m_pHost->GetContainerId(), u"BufMatcher"));
    hr = ConnectEffects(m_pGraph);
    if (FAILED(hr))
        return hr;
    m_pBufMatcher->Pause();
    m_pBufMatcher->Run(0);
    return S_OK;
}

// Without switches just the flag is stored, and BuildGraph applies it later.
HRESULT CFxChain::SetChainBypass(BOOL bBypass)
{
    m_bBypass = bBypass ? TRUE : FALSE;
    if (m_pMsMain == nullptr)
        return S_OK;
    HRESULT hr = m_pMsMain->SelectOutput(m_bBypass ? 1 : 0);
    // While bypassed, the effect output 0 is set as the flush output; -1 sets none.
    if (SUCCEEDED(hr))
        hr = m_pMsMain->SetFlushOutput(m_bBypass ? 0 : -1);
    if (FAILED(hr))
        return hr;
    // The effect path has missed the data that went through the bypass, so its return is marked as
    // a discontinuity.
    if (!m_bBypass)
        m_pMsMain->SetDiscontinuityPending();
    return S_OK;
}

// Stops at the first failure and leaves the filters before it paused. A missing filter counts as a
// failure, so this succeeds just on a fully built chain. Run follows the same pattern.
HRESULT CFxChain::Pause()
{
    for (IBaseFilter* pFilter : {static_cast<IBaseFilter*>(m_pMsMain), static_cast<IBaseFilter*>(m_pMsFinal),
                                 static_cast<IBaseFilter*>(m_pBufMatcherPad), m_pBufMatcher})
    {
        HRESULT hr = pFilter != nullptr ? pFilter->Pause() : E_UNEXPECTED;
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CFxChain::Run(REFERENCE_TIME tStart)
{
    for (IBaseFilter* pFilter : {static_cast<IBaseFilter*>(m_pMsMain), static_cast<IBaseFilter*>(m_pMsFinal),
                                 static_cast<IBaseFilter*>(m_pBufMatcherPad), m_pBufMatcher})
    {
        HRESULT hr = pFilter != nullptr ? pFilter->Run(tStart) : E_UNEXPECTED;
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CFxChain::Start()
{
    if (m_pMsMain == nullptr)
        return E_UNEXPECTED;
    // Held over the effects' start and both position resets, so that code taking the same lock
    // cannot run between them and see one switch reset and the other not.
    CAutoLock lock(m_pMsMain->GetSwitchLock());
    for (CFxWrap* pWrap : m_vector)
    {
        if (pWrap != nullptr)
            pWrap->Start();
    }
    m_pMsMain->SetDiscontinuityPending();
    m_pMsMain->ResetPosition();
    m_pMsFinal->ResetPosition();
    return S_OK;
}

HRESULT CFxChain::AlignBypassPaths()
{
    for (CFxWrap* pWrap : m_vector)
    {
        if (pWrap != nullptr)
            pWrap->AlignBypassPath();
    }
    return S_OK;
}

HRESULT CFxChain::RegisterSwitches(BOOL bFirstBatch)
{
    for (CFxWrap* pWrap : m_vector)
    {
        if (pWrap != nullptr)
            pWrap->RegisterSwitch(bFirstBatch);
    }
    return S_OK;
}

// The stored form is the count, then the effects in chain order, then the chain's bypass flag;
// loading reads in the same order. If loading fails midway, the effects already read stay in the
// chain.
HRESULT CFxChain::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (pArchive == nullptr)
        return E_POINTER;
    if (PersistTagVersion(dwTag) != 0)
        return JOV_E_UNKNOWNVERSION;
    DWORD dwCount = static_cast<DWORD>(m_vector.size());
    // When loading, this overwrites the current size with the stored count.
    HRESULT hr = pArchive->Serialize(dwCount);
    if (FAILED(hr))
        return hr;
    if (pArchive->IsSaving())
    {
        for (CFxWrap* pWrap : m_vector)
        {
            if (pWrap == nullptr)
                return E_UNEXPECTED;
            hr = pArchive->SerializeObject(pWrap->AsPersistStreamInit());
            if (FAILED(hr))
                return hr;
        }
        return pArchive->SerializeBool(&m_bBypass);
    }
    if (dwCount > kMaxEffects)
        return STG_E_READFAULT;
    IAudioTransport* pTransport = GetAudioTransport();
    for (DWORD i = 0; i < dwCount; ++i)
    {
        CFxWrap* pWrap = nullptr;
        // Starts as an empty wrapper under GUID_NULL; reading its object from the archive then
        // fills it in.
        hr = CFxWrap::Create(GUID_NULL, u"", m_pGraph, pTransport->GetNivoHostSite(), &pWrap, EngineBufferFrames(), FALSE);
        if (FAILED(hr))
            return hr;
        hr = pArchive->SerializeObject(pWrap->AsPersistStreamInit());
        if (FAILED(hr))
        {
            CFxWrap::Destroy(pWrap);
            return hr;
        }
        // The order is extended before the map, so a refused map insertion can be undone by
        // dropping the last entry. Until the map has the wrapper, it must be destroyed here,
        // because the destructor reaches just those in the map.
        hr = m_vector.AppendQuietly(pWrap);
        if (FAILED(hr))
        {
            CFxWrap::Destroy(pWrap);
            return hr;
        }
        hr = m_map.Insert(pWrap, pWrap);
        if (FAILED(hr))
        {
            // The map gave the wrapper back (its parameters could not be registered): it leaves
            // the order too and is destroyed, as a refused insertion is.
            m_vector.RemoveLastQuietly();
            CFxWrap::Destroy(pWrap);
            return hr;
        }
    }
    BOOL bBypass = FALSE;
    hr = pArchive->SerializeBool(&bBypass);
    if (FAILED(hr))
        return hr;
    for (int i = 0; i < static_cast<int>(m_vector.size()); ++i)
        SetEffectBypass(i, IsEffectBypassed(i));
    // Going through SetChainBypass lets an existing switch follow the loaded flag at once.
    return SetChainBypass(bBypass ? TRUE : FALSE);
}

HRESULT CFxChain::EndPersist(CPersistArchive* pArchive)
{
    if (pArchive == nullptr || pArchive->IsSaving())
        return S_OK;
    // The loaded effects are connected by the next rebuild.
    if (m_pGraph != nullptr && m_pMsMain != nullptr)
    {
        // Opens MSMain's effect output, so that ConnectEffects finds it free and joins it to the
        // first loaded effect.
        HRESULT hr = m_pGraph->Disconnect(m_pMsMain->GetOutputPin(0));
        if (FAILED(hr))
            return hr;
    }
    if (m_pHost != nullptr)
        return m_pHost->InvalidateChain();
    return S_OK;
}
