/*
 * Builds and deletes tracks, links layers to their master, and passes live-input settings, audio
 * clips and transport calls to the objects a track owns. Three factories combine the constructor,
 * Init and the creation steps, and undo a failure through Delete. Instrument and output lookups
 * climb to the root track, so a layer answers with what its master has. m_csVectors guards both
 * lists, and UpdateRenderStateLocked mirrors them in atomics that can be read without it; links
 * between master and layers change under the document's graph lock. For audio clips the master
 * acts for the family, calling the base-class player of its layers.
 */
#include "CTrack.h"

#include "INivoChain.h"

#include "CCommandHistory.h"
#include "CCritSecLock.h"
#include "CGroovePaneList.h"
#include "CMRUManager.h"
#include "CoreShellHooks.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CTimeline.h"
#include "CTrackRenderer.h"
#include "IAudioTransport.h"
#include "DShow.h"
#include "IBufferFrames.h"
#include "ITethraDevice.h"
#include "InstrumentClassIds.h"
#include "IOutputBranch.h"
#include "ISynthWrap.h"
#include "ResStrings.h"
#include "SoundActivity.h"

#include <algorithm>
#include <new>

namespace
{
    const WORD kTrackClassId = 0x6005;
    const WORD kTrackVersion = 16;
    const UINT kTrackMbIconWarning = 0x30;

    // Appends a new track's instrument to its list (the track owns it from then on); the
    // instrument is destroyed when it cannot be added.
    HRESULT AppendSynthOrDestroy(std::vector<ISynthWrap*>& synths, ISynthWrap* pSynth)
    {
        try
        {
            // A plain push_back goes past CSynthVect's Insert, and so past its graph lock, its
            // attach and its mark for reconnection.
            synths.push_back(pSynth);
        }
        catch (...)
        {
            pSynth->Destroy();
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
}

// Makes the critical sections and leaves the objects whose creation can fail to Init. A track
// whose Init failed can therefore still go through the destructor, which enters and deletes those
// sections.
CTrack::CTrack(CMidiDoc* pDocument, short nId)
    : CJovPersistObject(kTrackVersion, kTrackClassId), m_pDocument(pDocument), m_nId(nId),
      m_strDeviceChainFolder(u"\\"), m_synths(this), m_outputs(this)
{
    InitializeCriticalSection(&m_csVectors);
    InitializeCriticalSection(&m_csLiveInput);
    InitializeCriticalSection(&m_csQueue);
    // The render pass reads the parameter set under the document's graph lock.
    SetStructureLock(pDocument ? pDocument->GetGraphLock().GetSection() : nullptr);
    // The quick assignment of a parameter and a mute's summary go through the document.
    SetParamSetDocument(pDocument);
}

CTrack::~CTrack()
{
    NotifyGone();
    // Balances the +1 from CountInputTaker, so a track destroyed while armed or with live input on
    // does not stay counted.
    if (m_bCountedInputTaker)
        NoteInputTaker(-1);
    // The chain destroys its wrappers before itself.
    if (m_pNivoChain)
        m_pNivoChain->Destroy();
    m_pNivoChain = nullptr;
    // Both calls swap their list out first, so after Delete has already run them they find nothing
    // left to destroy.
    DestroySynths();
    DestroyOutputs();
    // Users go before what they use: the instance before the pattern it plays, and the renderer
    // before the timeline and the groove pane it renders from.
    delete m_pAutomationInstance;
    m_pAutomationInstance = nullptr;
    CPattern::Destroy(m_pAutomation);
    m_pAutomation = nullptr;
    CTrackRenderer::Destroy(m_pRenderer);
    m_pRenderer = nullptr;
    delete m_pTimeline;
    m_pTimeline = nullptr;
    delete m_pGroovePane;
    m_pGroovePane = nullptr;
    DestroyLiveInput();
    ReleaseMeterServer();
    // The sections are deleted last, since DestroySynths and DestroyOutputs above still enter
    // m_csVectors.
    DeleteCriticalSection(&m_csQueue);
    DeleteCriticalSection(&m_csLiveInput);
    DeleteCriticalSection(&m_csVectors);
}

// Stops at the first failure and leaves the members made so far in place. The factories answer a
// failure with Delete, and the destructor then frees whatever exists.
HRESULT CTrack::Init()
{
    m_pTimeline = new (std::nothrow) CTimeline(this);
    if (!m_pTimeline)
        return E_OUTOFMEMORY;
    m_pGroovePane = new (std::nothrow) CGroovePaneList(this);
    if (!m_pGroovePane)
        return E_OUTOFMEMORY;
    HRESULT hrRenderer = CTrackRenderer::Create(this, &m_pRenderer);
    if (FAILED(hrRenderer))
        return hrRenderer;
    CPattern* pAutomation = nullptr;
    HRESULT hr = CPattern::Create(-1, 0, &pAutomation);
    if (FAILED(hr))
        return hr;
    pAutomation->SetDuration(0x7FFFFFFF);
    pAutomation->SetLaneKind(m_nId, 1);
    pAutomation->SetLaneParam(m_nId, 1);
    pAutomation->SetName(LoadResText(16628, u"Automation"));
    // Stored in the member before the next step that can fail, so the destructor frees the pattern
    // even when its instance cannot be made.
    m_pAutomation = pAutomation;
    // The instance that plays it: at 0, as long as the pattern (unbounded).
    m_pAutomationInstance = new (std::nothrow) CPatternInstance(pAutomation);
    if (!m_pAutomationInstance)
        return E_OUTOFMEMORY;
    hr = CreateLiveInput();
    if (FAILED(hr))
        return hr;
    m_nMidiChannel = -1;
    m_bInputPulseRequest = 0;
    m_bTriggerResetPending = TRUE;
    // Without the plug-in hosting the track has no MIDI-effect chain: its events pass unchanged.
    HRESULT hrChain = CreateNivoChain(this, &m_pNivoChain);
    if (FAILED(hrChain) && hrChain != REGDB_E_CLASSNOTREG)
        return hrChain;
    // A track goes on without an arpeggiator when none can be made or connected.
    m_arpeggiator.Attach(GetArpeggiatorHostSite());
    return S_OK;
}

// Answers 0 only while a request is pending and CountInputPulsePlugins finds at least one plug-in.
// When none is left the request is dropped, so the next poll already answers 1 at the first test.
int CTrack::PollInputPulseRequest()
{
    if (!GetInputPulseRequest())
        return 1;
    if (CountInputPulsePlugins() > 0)
        return 0;
    SetInputPulseRequest(FALSE);
    return 1;
}

int CTrack::CountInputPulsePlugins() const
{
    if (!m_pNivoChain)
        return 0;
    // The HRESULT carries a number here: 2 means two plug-ins, while 0 and the negative failure
    // codes both come out as 0.
    const HRESULT hrCount = m_pNivoChain->CountPlugInsWithInterface();
    return hrCount > 0 ? static_cast<int>(hrCount) : 0;
}

void CTrack::OnInstrumentChanged()
{
    // A layer's plug-ins follow its master's instrument, which does not change here.
    if (!m_pNivoChain || IsLayer())
        return;
    // A track without an instrument forwards a null filter, so the plug-ins also hear of an
    // instrument that has gone.
    ISynthWrap* pSynth = GetSynth(0);
    m_pNivoChain->ForwardToExtendedPlugIns(pSynth ? pSynth->GetFilter() : nullptr);
}

HRESULT CTrack::CreateOutputs(int nCount)
{
    for (int i = 0; i < nCount; ++i)
    {
        IOutputBranch* pBranch = nullptr;
        HRESULT hr = CreateOutputBranch(m_pDocument, this, &pBranch);
        if (FAILED(hr))
            return hr;
        // Only the first output starts without bypass. An instrument with eight outputs gets eight
        // branches, seven of them bypassed.
        if (i > 0)
            pBranch->SetBypass(TRUE);
        // Growing the list can throw, and at that point no list owns the new branch, so it is
        // destroyed here. Branches added in earlier rounds stay in the list for the caller's
        // Delete.
        try
        {
            CCritSecLock lock(&m_csVectors);
            m_outputs.push_back(pBranch);
            UpdateRenderStateLocked();
        }
        catch (...)
        {
            pBranch->Destroy();
            return E_OUTOFMEMORY;
        }
    }
    return S_OK;
}

void CTrack::DestroyOutputs()
{
    // The list is emptied and the mirrored state updated under the lock, but the branches are
    // destroyed after it is released. Nobody then waits on m_csVectors while they shut down, and
    // lookups made from here on no longer find them.
    std::vector<IOutputBranch*> outputs;
    {
        CCritSecLock lock(&m_csVectors);
        outputs.swap(m_outputs);
        UpdateRenderStateLocked();
    }
    for (IOutputBranch* pBranch : outputs)
        pBranch->Destroy();
}

// Works like DestroyOutputs: m_pRenderSynth is already null when the first wrapper is destroyed,
// so later calls of GetRenderSynth cannot return it.
void CTrack::DestroySynths()
{
    std::vector<ISynthWrap*> synths;
    {
        CCritSecLock lock(&m_csVectors);
        synths.swap(m_synths);
        UpdateRenderStateLocked();
    }
    for (ISynthWrap* pSynth : synths)
        pSynth->Destroy();
}

// The caller holds m_csVectors and calls this after changing either list or the state of a branch;
// without it the render side would go on seeing the old values.
void CTrack::UpdateRenderStateLocked()
{
    // A track is bypassed only when it has outputs and all of them are disabled. With none the
    // result is FALSE, and with disabled, disabled, enabled the loop stops at the third and gives
    // FALSE as well.
    BOOL bBypassed = m_outputs.empty() ? FALSE : TRUE;
    for (IOutputBranch* pBranch : m_outputs)
    {
        if (!pBranch->IsOutputDisabled())
        {
            bBypassed = FALSE;
            break;
        }
    }
    // The release stores pair with the acquire loads in IsBypassed, HasRenderSynth and
    // GetRenderSynth, which read these values without entering m_csVectors.
    m_bBypassed.store(bBypassed, std::memory_order_release);
    m_bHasSynth.store(m_synths.empty() ? FALSE : TRUE, std::memory_order_release);
    m_pRenderSynth.store(m_synths.empty() ? nullptr : m_synths[0], std::memory_order_release);
}

// Takes the pointer from the root track's atomic and so does not wait for m_csVectors, as GetSynth
// may have to.
ISynthWrap* CTrack::GetRenderSynth()
{
    CTrack* pRoot = GetRootTrack();
    return pRoot ? pRoot->m_pRenderSynth.load(std::memory_order_acquire) : nullptr;
}

void CTrack::OnOutputStateChanged()
{
    {
        CCritSecLock lock(&m_csVectors);
        UpdateRenderStateLocked();
    }
    // The document is called after the track's lock has been released, so the two are not held
    // together here.
    if (m_pDocument && CMidiDoc::IsLiveDocument(m_pDocument))
        m_pDocument->InvalidateTrackCaches();
}

// Null when there is no document or it is no longer live. A track kept by an undo step can outlive
// its document, so the pointer is checked before it is followed.
CRITICAL_SECTION* CTrack::GetGraphSection() const
{
    return (m_pDocument && CMidiDoc::IsLiveDocument(m_pDocument)) ? m_pDocument->GetGraphLock().GetSection() : nullptr;
}

HRESULT CTrack::MakeStandInSynth(REFCLSID clsid, LPCWSTR pszName, ISynthWrap** ppOut)
{
    HRESULT hr = CreateSynthWrap(clsid, pszName, ppOut);
    if (FAILED(hr))
        return hr;
    // The same instance id in every save: an unchanged project saves to the same bytes.
    if (IsEqualGUID(m_standInInstanceId, GUID_NULL))
        m_standInInstanceId = (*ppOut)->GetInstanceId();
    else
        (*ppOut)->SetInstanceId(m_standInInstanceId);
    return S_OK;
}

// Without a class id the track gets CLSID_NullSynth, while CLSID_SynthlessTrack leaves the
// instrument list empty and gives one output. S_FALSE comes with a usable track that holds a
// placeholder instrument. A null document gives S_OK and a null track, so callers must look at the
// pointer as well as the result.
HRESULT CTrack::CreateWithInstrument(CMidiDoc* pDocument, short nId, const CLSID* pClsid, LPCWSTR pszName,
                                     CTrack** ppOut)
{
    if (!ppOut)
        return E_POINTER;
    *ppOut = nullptr;
    if (!pDocument)
        return S_OK;
    CTrack* pTrack = new (std::nothrow) CTrack(pDocument, nId);
    if (!pTrack)
        return E_OUTOFMEMORY;
    HRESULT hr = pTrack->Init();
    const CLSID clsid = pClsid ? *pClsid : CLSID_NullSynth;
    const bool bSynthless = IsEqualGUID(clsid, CLSID_SynthlessTrack);
    // Kept apart from hr because the later steps overwrite hr, while the S_FALSE of a placeholder
    // is needed at the end for the message and the return value.
    HRESULT hrInstrument = S_OK;
    if (SUCCEEDED(hr) && !bSynthless)
    {
        ISynthWrap* pSynth = nullptr;
        hrInstrument = CreateSynthWrap(clsid, pszName, &pSynth);
        if (FAILED(hrInstrument))
            hr = hrInstrument;
        else
        {
            CCritSecLock lock(&pTrack->m_csVectors);
            hr = AppendSynthOrDestroy(pTrack->m_synths, pSynth);
            pTrack->UpdateRenderStateLocked();
        }
    }
    if (SUCCEEDED(hr))
    {
        int nOutputs = (bSynthless || !pTrack->GetSynth(0)) ? 1 : pTrack->GetSynth(0)->GetOutputCount();
        hr = pTrack->CreateOutputs(nOutputs);
    }
    if (SUCCEEDED(hr))
        hr = pTrack->CreateMeterServer();
    // Delete takes the instrument and the finished branches down with the track, so the caller
    // gets the error code and has nothing to clean up.
    if (FAILED(hr))
    {
        Delete(&pTrack);
        return hr;
    }
    // Reached only when all the creation steps have succeeded, so an instrument that failed to
    // load is not added to the recent list. The name goes along just for CLSID_Tethra; other
    // entries carry the class id alone.
    if (!bSynthless && !IsEqualGUID(clsid, CLSID_NullSynth))
    {
        if (CMRUManager* pMru = CMRUManager::GetInstance())
            pMru->AddSynth(clsid, IsEqualGUID(clsid, CLSID_Tethra) ? pszName : nullptr);
    }
    if (hrInstrument == S_FALSE)
    {
        // A placeholder stands in for the instrument: told once, the track stays in use.
        CString text;
        text.Format(LoadResText(16854, u"An error occurred while creating %s."), pszName ? pszName : u"");
        const CoreShellHooks& hooks = GetCoreShellHooks();
        if (hooks.pfnMessageBox)
            hooks.pfnMessageBox(text, kTrackMbIconWarning);
    }
    pTrack->m_bLayerInputDirty = TRUE;
    *ppOut = pTrack;
    return hrInstrument == S_FALSE ? S_FALSE : S_OK;
}

// Once both pointer checks have passed, the wrapper belongs to this method. It is destroyed on
// each failing exit, and also when there is no document, where the result is S_OK with a null
// track. After a null ppOut it still belongs to the caller.
HRESULT CTrack::CreateWithSynth(CMidiDoc* pDocument, short nId, ISynthWrap* pSynth, CTrack** ppOut)
{
    if (!ppOut)
        return E_POINTER;
    *ppOut = nullptr;
    if (!pSynth)
        return E_POINTER;
    if (!pDocument)
    {
        pSynth->Destroy();
        return S_OK;
    }
    CTrack* pTrack = new (std::nothrow) CTrack(pDocument, nId);
    if (!pTrack)
    {
        pSynth->Destroy();
        return E_OUTOFMEMORY;
    }
    HRESULT hr = S_OK;
    {
        CCritSecLock lock(&pTrack->m_csVectors);
        hr = AppendSynthOrDestroy(pTrack->m_synths, pSynth);
        pTrack->UpdateRenderStateLocked();
    }
    // The instrument is in the list before Init runs, the other way round from
    // CreateWithInstrument, so Init works here on a track that already has one.
    if (SUCCEEDED(hr))
        hr = pTrack->Init();
    // The test of hr matters: after a failed append pSynth has been destroyed and must not be
    // asked for its outputs.
    if (SUCCEEDED(hr))
        hr = pTrack->CreateOutputs(pSynth->GetOutputCount());
    if (SUCCEEDED(hr))
        hr = pTrack->CreateMeterServer();
    if (FAILED(hr))
    {
        Delete(&pTrack);
        return hr;
    }
    pTrack->m_bLayerInputDirty = TRUE;
    *ppOut = pTrack;
    return S_OK;
}

// Layers go one level deep: a layer cannot be a master, and a track cannot be its own. No
// instrument, outputs or meter server are made, since lookups on the layer climb to the master.
HRESULT CTrack::CreateLayerTrack(CMidiDoc* pDocument, short nId, CTrack* pMaster, CTrack** ppOut)
{
    if (!ppOut)
        return E_POINTER;
    *ppOut = nullptr;
    if (!pMaster)
        return E_POINTER;
    if (pMaster->IsLayer() || pMaster->GetId() == nId)
        return E_INVALIDARG;
    CTrack* pTrack = new (std::nothrow) CTrack(pDocument, nId);
    if (!pTrack)
        return E_OUTOFMEMORY;
    HRESULT hr = pTrack->Init();
    // Records whether this call put the id into the master's set, so the rollback leaves alone an
    // id that was there before.
    BOOL bListed = FALSE;
    if (SUCCEEDED(hr))
    {
        pTrack->m_nMasterId = pMaster->GetId();
        // The master may be rendering: its layer set changes under the graph lock.
        CCritSecLock graph(pMaster->GetGraphSection());
        try
        {
            bListed = pMaster->m_layers.insert(nId).second ? TRUE : FALSE;
        }
        catch (...)
        {
            hr = E_OUTOFMEMORY;
        }
    }
    // The layer's Mute and Solo in its master's set, as loading registers them.
    if (SUCCEEDED(hr))
        hr = pTrack->RegisterLayerParamsIn(pMaster);
    if (FAILED(hr))
    {
        if (bListed)
        {
            CCritSecLock graph(pMaster->GetGraphSection());
            pMaster->m_layers.erase(nId);
        }
        pMaster->RemoveSourceParams(GUID_DocumentSource, pTrack->GetIdentity());
        // The master's side has been undone above. With the id at -1, Delete does not detach the
        // track from the master a second time.
        pTrack->m_nMasterId = -1;
        Delete(&pTrack);
        return hr;
    }
    pMaster->m_bLayerInputDirty = TRUE;
    // The master's automation pattern gets a lane under the layer's id, set up like the one Init
    // makes for a track's own id.
    if (CPattern* pAutomation = pMaster->GetAutomationPattern())
    {
        pAutomation->SetLaneKind(nId, 1);
        pAutomation->SetLaneParam(nId, 1);
    }
    *ppOut = pTrack;
    return S_OK;
}

// Works in a fixed order: drop a dead document, cut the links under the graph lock, destroy
// instrument and outputs, then the track itself. The caller's pointer is null afterwards, and a
// null argument does nothing.
void CTrack::Delete(CTrack** ppTrack)
{
    if (!ppTrack || !*ppTrack)
        return;
    CTrack* pTrack = *ppTrack;
    // A track held by an undo step may outlive its document: then there is nothing to detach.
    if (!CMidiDoc::IsLiveDocument(pTrack->m_pDocument))
    {
        // The graph lock belongs to the document and is gone with it. The null makes
        // GetGraphSection return null and skips the link steps below, which would look up tracks
        // through the document.
        pTrack->m_pDocument = nullptr;
        pTrack->SetStructureLock(nullptr);
        pTrack->SetParamSetDocument(nullptr);
    }
    {
        // Its master and its layers may be rendering: the links change under the graph lock.
        CCritSecLock graph(pTrack->GetGraphSection());
        // Detach from the master, and free the layers of this track.
        if (pTrack->IsLayer() && pTrack->m_pDocument)
        {
            CTrack* pMaster = pTrack->GetMasterTrack();
            if (pMaster && pMaster != pTrack)
            {
                pMaster->m_layers.erase(pTrack->m_nId);
                pMaster->m_bLayerInputDirty = TRUE;
                pMaster->m_bSoloCacheDirty = TRUE;
                pMaster->RemoveSourceParams(GUID_DocumentSource, pTrack->GetIdentity());
            }
            pTrack->m_nMasterId = -1;
        }
        if (pTrack->m_pDocument)
        {
            for (short nLayer : pTrack->m_layers)
            {
                CTrack* pLayer = nullptr;
                // The master id is compared before it is cleared, so a layer that has meanwhile
                // been given another master keeps that one.
                if (SUCCEEDED(pTrack->m_pDocument->GetTrack(nLayer, &pLayer)) && pLayer &&
                    pLayer->m_nMasterId == pTrack->m_nId)
                    pLayer->m_nMasterId = -1;
            }
        }
        pTrack->m_layers.clear();
    }
    // Instrument and branches go after the graph lock is released and while the rest of the track
    // is still whole; the destructor then finds both lists empty.
    pTrack->DestroySynths();
    pTrack->DestroyOutputs();
    delete pTrack;
    *ppTrack = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Layers

CTrack* CTrack::GetMasterTrack()
{
    // A track without a master answers with itself, so null means a layer whose master cannot be
    // found.
    if (m_nMasterId == -1)
        return this;
    CTrack* pMaster = nullptr;
    if (!m_pDocument || FAILED(m_pDocument->GetTrack(m_nMasterId, &pMaster)))
        return nullptr;
    return pMaster;
}

// Climbs from master to master until it meets a track that is not a layer. A link that leads
// nowhere or back to the same track gives null, and the lookups built on this turn that into null,
// 0 or FALSE.
CTrack* CTrack::GetRootTrack()
{
    CTrack* pTrack = this;
    // A chain longer than the document's track count holds a cycle: give up instead of looping.
    for (int n = 0; n <= MIDIDOC_MAX_TRACKS; ++n)
    {
        if (!pTrack->IsLayer())
            return pTrack;
        CTrack* pMaster = pTrack->GetMasterTrack();
        if (!pMaster || pMaster == pTrack)
            return nullptr;
        pTrack = pMaster;
    }
    return nullptr;
}

// Writes this track's side of the link and nothing else; the master's set of layers is changed
// through AddLayerId and RemoveLayerId, and the two sides must agree.
void CTrack::SetMasterTrackIdRaw(short nMasterId)
{
    short nBefore = -1;
    {
        CCritSecLock graph(GetGraphSection());
        nBefore = m_nMasterId;
        m_nMasterId = nMasterId;
    }
    // The chain's step sequencers play for the master: they learn its id when it changes.
    if (m_pNivoChain && nBefore != nMasterId)
        m_pNivoChain->SetTrackIdOnExtendedPlugIns(nMasterId == -1 ? m_nId : nMasterId);
}

void CTrack::AddLayerId(short nLayerId)
{
    {
        CCritSecLock graph(GetGraphSection());
        try
        {
            m_layers.insert(nLayerId);
        }
        catch (...)
        {
        }
    }
    m_bLayerInputDirty = TRUE;
    m_bSoloCacheDirty = TRUE;
}

void CTrack::RemoveLayerId(short nLayerId)
{
    {
        CCritSecLock graph(GetGraphSection());
        m_layers.erase(nLayerId);
    }
    m_bLayerInputDirty = TRUE;
    m_bSoloCacheDirty = TRUE;
}

// A master with index 2 reads "3", and its layer with layer index 1 reads "3.1". Only the master's
// index is shifted by one, and a master that cannot be found gives "0.1".
CString CTrack::GetNumberText()
{
    CString text;
    if (IsLayer())
    {
        CTrack* pMaster = GetMasterTrack();
        int nMaster = pMaster ? pMaster->GetMasterIndex() + 1 : 0;
        text.Format(u"%d.%d", nMaster, m_nLayerIndex);
    }
    else
        text.Format(u"%d", m_nMasterIndex + 1);
    return text;
}

void CTrack::SetDeviceChainFolder(LPCWSTR pszFolder)
{
    // A null or empty folder falls back to the value the constructor sets, so the string does not
    // become empty through this call.
    m_strDeviceChainFolder = (pszFolder && *pszFolder) ? pszFolder : u"\\";
}

// ---------------------------------------------------------------------------------------------
// Instrument and outputs

ISynthWrap* CTrack::GetSynth(int nIndex)
{
    CTrack* pRoot = GetRootTrack();
    if (!pRoot || nIndex < 0)
        return nullptr;
    // The lock covers the lookup, not the use: the pointer returned is good for as long as the
    // wrapper stays in the track.
    CCritSecLock lock(&pRoot->m_csVectors);
    return nIndex < static_cast<int>(pRoot->m_synths.size()) ? pRoot->m_synths[nIndex] : nullptr;
}

HRESULT CTrack::GetSynthIds(int nIndex, CLSID* pClassId, GUID* pInstanceId)
{
    if (!pClassId)
        return E_POINTER;
    // The ids are those of the root track's instrument. Without one the call fails and leaves both
    // outputs as they were; the instance id is optional.
    ISynthWrap* pSynth = GetSynth(nIndex);
    if (!pSynth)
        return E_UNEXPECTED;
    *pClassId = pSynth->GetClassId();
    if (pInstanceId)
        *pInstanceId = pSynth->GetInstanceId();
    return S_OK;
}

int CTrack::GetOutputCount()
{
    CTrack* pRoot = GetRootTrack();
    if (!pRoot)
        return 0;
    CCritSecLock lock(&pRoot->m_csVectors);
    return static_cast<int>(pRoot->m_outputs.size());
}

BOOL CTrack::HasRenderSynth()
{
    CTrack* pRoot = GetRootTrack();
    return pRoot ? pRoot->m_bHasSynth.load(std::memory_order_acquire) : FALSE;
}

IOutputBranch* CTrack::GetOutputBranch(int nIndex)
{
    CTrack* pRoot = GetRootTrack();
    if (!pRoot || nIndex < 0)
        return nullptr;
    CCritSecLock lock(&pRoot->m_csVectors);
    return nIndex < static_cast<int>(pRoot->m_outputs.size()) ? pRoot->m_outputs[nIndex] : nullptr;
}

// FALSE means that the lock was busy and nothing was learned; TRUE with a null branch means that
// there is no such output. A caller that must not wait can so tell "try again" from "none".
BOOL CTrack::TryGetOutputBranch(int nIndex, IOutputBranch** ppBranch)
{
    *ppBranch = nullptr;
    CTrack* pRoot = GetRootTrack();
    if (!pRoot || nIndex < 0)
        return TRUE;
    if (!TryEnterCriticalSection(&pRoot->m_csVectors))
        return FALSE;
    if (nIndex < static_cast<int>(pRoot->m_outputs.size()))
        *ppBranch = pRoot->m_outputs[static_cast<size_t>(nIndex)];
    LeaveCriticalSection(&pRoot->m_csVectors);
    return TRUE;
}

HRESULT CTrack::SetSelectedOutput(UINT uOutput)
{
    int nCount = GetOutputCount();
    // The valid range is 0 to count - 1, so a track without outputs refuses every index. A layer
    // is measured against its root's outputs but keeps its own selection.
    if (nCount <= 0 || uOutput >= static_cast<UINT>(nCount))
        return E_INVALIDARG;
    m_uSelectedOutput = uOutput;
    return S_OK;
}

BOOL CTrack::HasNullSynth()
{
    ISynthWrap* pSynth = GetSynth(0);
    return pSynth && pSynth->IsNullSynth();
}

BOOL CTrack::IsBypassed()
{
    CTrack* pRoot = GetRootTrack();
    return pRoot ? pRoot->m_bBypassed.load(std::memory_order_acquire) : FALSE;
}

BOOL CTrack::IsFrozen()
{
    CTrack* pRoot = GetRootTrack();
    return pRoot ? pRoot->m_bFrozen : FALSE;
}

// ---------------------------------------------------------------------------------------------
// Live-input settings

HRESULT CTrack::SetArmed(BOOL bArmed, BOOL bExclusive)
{
    // The 1 equals S_FALSE, a success code, so callers that test with FAILED do not notice the
    // refusal. Disarming is not held back by a frozen or bypassed state.
    if (bArmed && (IsFrozen() || IsBypassed()))
        return 1;
    // The other tracks are disarmed first, and a failure there returns before this one is armed.
    if (bArmed && bExclusive && m_pDocument)
    {
        HRESULT hr = m_pDocument->DisarmAllTracks();
        if (FAILED(hr))
            return hr;
    }
    m_bArmed = bArmed ? TRUE : FALSE;
    CountInputTaker();
    CCommandHistory* pHistory = GetCommandHistory();
    const CoreShellHooks& hooks = GetCoreShellHooks();
    if (pHistory && pHistory->GetDocument() && hooks.pfnSetModifiedFlag)
        hooks.pfnSetModifiedFlag(pHistory->GetDocument(), TRUE);
    return S_OK;
}

BOOL CTrack::IsMidiInputActive()
{
    // The switch itself is left alone while the outputs are bypassed, so input is active again as
    // soon as one of them is enabled.
    return m_bLiveInput && !IsBypassed();
}

HRESULT CTrack::SetMidiInputActive(BOOL bOn)
{
    if (bOn && GetAudioTransport()->IsLiveInputForInstrumentsOnly() && HasNullSynth())
        return S_FALSE;
    if (IsLayer())
    {
        if (CTrack* pMaster = GetMasterTrack())
            pMaster->m_bLayerInputDirty = TRUE;
    }
    // This also holds for switching off: a bypassed or frozen track keeps its setting, and S_FALSE
    // says so. A layer has marked its master by then, whatever the outcome.
    if (IsBypassed() || IsFrozen())
        return S_FALSE;
    m_bLiveInput = bOn ? TRUE : FALSE;
    CountInputTaker();
    UpdateMeterActive();
    return S_OK;
}

// Reports changes only, so a track counts once however many reasons it has. Arming gives +1,
// switching live input on as well gives nothing, disarming gives nothing, and switching live input
// off gives -1.
void CTrack::CountInputTaker()
{
    const BOOL bTakes = m_bLiveInput || m_bArmed;
    if (bTakes == m_bCountedInputTaker)
        return;
    m_bCountedInputTaker = bTakes;
    NoteInputTaker(bTakes ? 1 : -1);
}

HRESULT CTrack::SetMidiChannel(short nChannel)
{
    if (nChannel < -1 || nChannel > 15)
        return E_INVALIDARG;
    m_nMidiChannel = nChannel;
    return S_OK;
}

HRESULT CTrack::SetKeyFilter(short nLow, short nHigh)
{
    // Since low may not exceed high, one test at each end covers both values. 60 to 60 is accepted
    // and lets a single key through; 61 to 60 is refused.
    if (nLow < 0 || nHigh > 127 || nLow > nHigh)
        return E_INVALIDARG;
    m_nKeyLow = nLow;
    m_nKeyHigh = nHigh;
    return S_OK;
}

HRESULT CTrack::SetVelocityFilter(short nLow, short nHigh)
{
    if (nLow < 0 || nHigh > 127 || nLow > nHigh)
        return E_INVALIDARG;
    m_nVelocityLow = nLow;
    m_nVelocityHigh = nHigh;
    return S_OK;
}

void CTrack::GetKeyFilter(short* pnLow, short* pnHigh) const
{
    if (pnLow)
        *pnLow = m_nKeyLow;
    if (pnHigh)
        *pnHigh = m_nKeyHigh;
}

void CTrack::GetVelocityFilter(short* pnLow, short* pnHigh) const
{
    if (pnLow)
        *pnLow = m_nVelocityLow;
    if (pnHigh)
        *pnHigh = m_nVelocityHigh;
}

HRESULT CTrack::SetMidiInputPort(LONG lPort)
{
    if (lPort < -1 || lPort > 255)
        return E_INVALIDARG;
    m_lInputPort = lPort;
    return S_OK;
}

LONG CTrack::GetAudioChannelCount()
{
    CTrack* pMaster = GetMasterTrack();
    return pMaster ? pMaster->m_lAudioChannels : m_lAudioChannels;
}

GUID CTrack::GetIdentity() const
{
    GUID identity = GUID_NULL;
    // Only Data1 is set. The id is sign-extended, so 5 becomes 5 and -1 becomes 0xFFFFFFFF, and
    // IdFromIdentity gets either back from the low 16 bits.
    identity.Data1 = static_cast<DWORD>(static_cast<LONG>(m_nId));
    return identity;
}

short CTrack::IdFromIdentity(REFGUID identity)
{
    return static_cast<short>(identity.Data1 & 0xFFFF);
}

// ---------------------------------------------------------------------------------------------
// Timeline owner

HRESULT CTrack::GetPatternForLoad(short nPatternId, CPattern** ppPattern)
{
    if (!ppPattern)
        return E_POINTER;
    *ppPattern = nullptr;
    if (!m_pDocument)
        return E_UNEXPECTED;
    return m_pDocument->GetPattern(nPatternId, ppPattern);
}

// CTimeline::Insert calls this with the write lock held. The trigger states grow before the
// cursors are marked, so there is room for the new instance when rendering next looks at the list.
HRESULT CTrack::OnInstanceAdded(DWORD)
{
    ReserveRenderState();
    MarkRenderCursorChanged();
    MarkReadCursorChanged();
    return S_OK;
}

void CTrack::ReserveRenderState()
{
    if (!m_pRenderer || !m_pTimeline)
        return;
    // The renderer keeps a trigger state per instance under the timeline's read lock and never
    // grows that list while it renders: it grows here, under the write lock. A list that
    // cannot grow only costs repeated placement events, so a failure is not passed on.
    CSpinRWLock& lock = m_pTimeline->GetLock();
    lock.LockWrite();
    // Cells of the groove pane count along with the timeline's instances: 12 instances and 4 cells
    // reserve 16 states.
    const size_t nCount = m_pTimeline->size() + (m_pGroovePane ? m_pGroovePane->size() : 0);
    m_pRenderer->ReserveTriggerStates(nCount);
    lock.UnlockWrite();
}

// Nothing is reserved here, since a shorter list fits into the states there are. The marks are
// still needed, as the instances behind the removed one have moved up.
HRESULT CTrack::OnInstanceRemoved(DWORD, LONG)
{
    MarkRenderCursorChanged();
    MarkReadCursorChanged();
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The audio timeline player: the master acts for its layers.

HRESULT CTrack::SetAudioInput(LONG lInput)
{
    if (lInput < -1 || lInput > 2)
        return E_INVALIDARG;
    m_lAudioInput = lInput;
    return S_OK;
}

// Calls fn for one layer after another until it answers false. It does nothing on a layer or
// without a document, so the player methods below then cover the track alone. An id that finds no
// track, or finds this one, is passed over, which keeps the track from being handled twice.
template <typename Fn>
void CTrack::ForEachLayerUntil(Fn fn)
{
    if (IsLayer() || !m_pDocument)
        return;
    for (short nLayer : m_layers)
    {
        CTrack* pLayer = nullptr;
        if (SUCCEEDED(m_pDocument->GetTrack(nLayer, &pLayer)) && pLayer && pLayer != this && !fn(pLayer))
            return;
    }
}

template <typename Fn>
void CTrack::ForEachLayer(Fn fn)
{
    ForEachLayerUntil([&fn](CTrack* pLayer) {
        fn(pLayer);
        return true;
    });
}

// An id of -1 resets the render state and stops there; a real id also makes the read-ahead plan
// again.
void CTrack::InvalidatePattern(short nPatternId)
{
    Invalidate();
    if (nPatternId == -1)
        return;
    // The read-ahead plans again; the pattern is remembered among the changed ones.
    MarkReadCursorChanged();
    try
    {
        m_changedPatterns.insert(nPatternId);
    }
    catch (const std::bad_alloc&)
    {
        // Only the record is lost; the mark above makes the reader plan again all the same.
    }
}

void CTrack::Invalidate()
{
    if (m_pRenderer)
        m_pRenderer->ResetRenderState(-1);
}

// Adds the track's clips and those of its layers to one sample. Called on a layer it gives
// S_FALSE, because the layer's share comes through its master.
HRESULT CTrack::Render(IMediaSample* pSample, const WAVEFORMATEX* pFormat)
{
    if (IsLayer() || IsFrozen() || IsBypassed())
        return S_FALSE;
    HRESULT hr = S_FALSE;
    // A failure replaces whatever came before, while a success replaces only S_FALSE. The parts
    // S_FALSE, S_OK, S_FALSE therefore give S_OK, and an error is not covered up by a later S_OK.
    auto merge = [&hr](HRESULT hrPart) {
        if (FAILED(hrPart))
            hr = hrPart;
        else if (hr == S_FALSE)
            hr = hrPart;
    };
    // The list's size is read under its reader lock, tried once (an editor may be changing it);
    // while an editor holds it the player, which tries the lock itself, skips the window.
    if (m_pTimeline)
    {
        // Stays false when the try fails, so a busy list is left to the player and not mistaken
        // for an empty one.
        bool bEmpty = false;
        if (m_pTimeline->GetLock().TryLockRead())
        {
            bEmpty = m_pTimeline->empty();
            m_pTimeline->GetLock().UnlockRead();
        }
        if (!bEmpty)
            hr = CAudioTimelinePlayer::Render(pSample, pFormat);
    }
    GrooveClipWindow window;
    const BOOL bClips = MakeGrooveClipWindow(pSample, pFormat, &window);
    if (bClips && !FAILED(hr))
        merge(RenderOwnGrooveClips(window));
    ForEachLayer([&](CTrack* pLayer) {
        CTimeline* pList = pLayer->GetEventList();
        // The qualified call goes past CTrack::Render, which would return S_FALSE for a layer.
        if (pList && !pList->empty())
            merge(pLayer->CAudioTimelinePlayer::Render(pSample, pFormat));
        if (bClips && !FAILED(hr))
            merge(pLayer->RenderOwnGrooveClips(window));
    });
    return hr;
}

// Returns FALSE whenever there is nothing to play into: a missing or unusable format, a pending
// count-in, a stopped transport or an empty buffer. The window's fields may then be partly filled,
// so callers use it only after TRUE.
BOOL CTrack::MakeGrooveClipWindow(IMediaSample* pSample, const WAVEFORMATEX* pFormat, GrooveClipWindow* pWindow)
{
    IAudioTransport* pTransport = GetAudioTransport();
    if (!pSample || !pFormat || pFormat->nBlockAlign == 0 || pFormat->nSamplesPerSec == 0 ||
        pTransport->IsCountInPending())
        return FALSE;
    // Song play also counts during an offline render, while pattern play needs a running
    // transport. Both can be true at once, and the window carries both flags.
    const BOOL bSong = pTransport->IsSongPlay() && (pTransport->IsPlaying() || pTransport->IsOffline());
    const BOOL bPattern = (pTransport->GetPlayMode() & TRACKRENDER_MODE_PATTERN) != 0 && pTransport->IsPlaying();
    if (!bSong && !bPattern)
        return FALSE;
    BYTE* pData = nullptr;
    if (FAILED(pSample->GetPointer(&pData)) || !pData)
        return FALSE;
    REFERENCE_TIME rtStart = 0;
    REFERENCE_TIME rtStop = 0;
    pSample->GetTime(&rtStart, &rtStop);   // a sample without stop time will do
    const LONGLONG llRate = pFormat->nSamplesPerSec;
    pWindow->pBuffer = reinterpret_cast<float*>(pData);
    pWindow->pFormat = pFormat;
    // Sample times are in units of 100 ns, 10000000 to the second, and the added half rounds to
    // the nearest frame. At 48000 Hz a start of 213333 gives 1024; plain division would cut
    // 1023.998 down to 1023.
    pWindow->llFirst = (rtStart * llRate + 5000000) / 10000000;
    // Bytes become frames: 8192 bytes at 8 bytes per frame are 1024. Less than one whole frame
    // gives 0 and ends in the refusal below.
    pWindow->llCount = pSample->GetActualDataLength() / pFormat->nBlockAlign;
    if (pWindow->llCount <= 0 ||
        FAILED(pTransport->WindowEdgesToTicks(pWindow->llFirst, pWindow->llCount, &pWindow->t0, &pWindow->t1)))
        return FALSE;
    pWindow->bPatternMode = bPattern;
    pWindow->bArrangementPlaying = bSong;
    pWindow->nActivePatternId = m_pDocument ? m_pDocument->GetActivePatternId() : -1;
    return TRUE;
}

HRESULT CTrack::RenderOwnGrooveClips(const GrooveClipWindow& window)
{
    // The lists are looked at by the render under their tried reader locks (an editor may be
    // changing them), so an idle track costs only the tries.
    if (!m_pRenderer || AreEventsMuted())
        return S_FALSE;
    return m_pRenderer->RenderGrooveClips(window);
}

LONG CTrack::GetEventCountLocked()
{
    LONG lCount = CAudioTimelinePlayer::GetEventCountLocked();
    ForEachLayer([&](CTrack* pLayer) { lCount += pLayer->CAudioTimelinePlayer::GetEventCountLocked(); });
    return lCount;
}

// A master without clips of its own still reports those of its layers; asked on a layer, the count
// is the layer's alone.
LONG CTrack::GetEventCount()
{
    LONG lCount = CAudioTimelinePlayer::GetEventCount();
    ForEachLayer([&](CTrack* pLayer) { lCount += pLayer->CAudioTimelinePlayer::GetEventCount(); });
    return lCount;
}

// A failure does not stop the visit: the remaining layers still see the visitor, and the last
// failure is the one returned.
HRESULT CTrack::ForEachEvent(IEventVisitor* pVisitor)
{
    HRESULT hr = CAudioTimelinePlayer::ForEachEvent(pVisitor);
    ForEachLayer([&](CTrack* pLayer) {
        HRESULT hrLayer = pLayer->CAudioTimelinePlayer::ForEachEvent(pVisitor);
        if (FAILED(hrLayer))
            hr = hrLayer;
    });
    return hr;
}

HRESULT CTrack::VisitReadSegments(LONGLONG llFirst, LONGLONG llEnd, LONGLONG llLength, PFN_READ_SEGMENT pfnCallback,
                                  void* pContext)
{
    // The master reads for its layers; a layer's answer of 0 (nothing to plan at that split)
    // ends the visit.
    if (IsLayer())
        return S_FALSE;
    HRESULT hr = CAudioTimelinePlayer::VisitReadSegments(llFirst, llEnd, llLength, pfnCallback, pContext);
    ForEachLayerUntil([&](CTrack* pLayer) {
        const HRESULT hrLayer = pLayer->CAudioTimelinePlayer::VisitReadSegments(llFirst, llEnd, llLength, pfnCallback,
                                                                                pContext);
        // The track's own S_OK does not keep the layers from being visited. From a layer only S_OK
        // reaches the result; its other answers leave hr as it was.
        if (hrLayer == S_OK)
            hr = S_OK;
        return hrLayer != S_OK;
    });
    return hr;
}

HRESULT CTrack::LockAndSeek(LONGLONG llSample)
{
    HRESULT hr = CAudioTimelinePlayer::LockAndSeek(llSample);
    // The first layer that fails ends the loop, so the layers after it keep their old position. A
    // failure of the track's own seek does not stop the layers, but it is returned.
    ForEachLayerUntil([&](CTrack* pLayer) {
        const HRESULT hrLayer = pLayer->CAudioTimelinePlayer::LockAndSeek(llSample);
        if (FAILED(hrLayer))
            hr = hrLayer;
        return SUCCEEDED(hrLayer);
    });
    return hr;
}

HRESULT CTrack::TrySeek(LONGLONG llSample)
{
    // A layer whose list is busy stays marked; the next buffer seeks every player again.
    HRESULT hr = CAudioTimelinePlayer::TrySeek(llSample);
    ForEachLayerUntil([&](CTrack* pLayer) {
        const HRESULT hrLayer = pLayer->CAudioTimelinePlayer::TrySeek(llSample);
        if (hrLayer == S_FALSE)
            hr = S_FALSE;
        return hrLayer != S_FALSE;
    });
    return hr;
}

BOOL CTrack::IsRenderCursorChanged()
{
    BOOL bChanged = CAudioTimelinePlayer::IsRenderCursorChanged();
    ForEachLayer([&](CTrack* pLayer) { bChanged = bChanged || pLayer->CAudioTimelinePlayer::IsRenderCursorChanged(); });
    return bChanged;
}

BOOL CTrack::IsReadCursorChanged()
{
    BOOL bChanged = CAudioTimelinePlayer::IsReadCursorChanged();
    ForEachLayer([&](CTrack* pLayer) { bChanged = bChanged || pLayer->CAudioTimelinePlayer::IsReadCursorChanged(); });
    return bChanged;
}

void CTrack::ClearRenderCursorChanged()
{
    if (IsLayer())
        return;   // the master clears for its layers
    CAudioTimelinePlayer::ClearRenderCursorChanged();
    ForEachLayer([](CTrack* pLayer) { pLayer->CAudioTimelinePlayer::ClearRenderCursorChanged(); });
}

void CTrack::ClearReadCursorChanged()
{
    if (IsLayer())
        return;
    CAudioTimelinePlayer::ClearReadCursorChanged();
    ForEachLayer([](CTrack* pLayer) { pLayer->CAudioTimelinePlayer::ClearReadCursorChanged(); });
}

CPattern* CTrack::GetPatternById(short nId)
{
    CPattern* pPattern = nullptr;
    if (!m_pDocument || FAILED(m_pDocument->GetPattern(nId, &pPattern)))
        return nullptr;
    return pPattern;
}

BOOL CTrack::IsAudioRecordingTrack()
{
    // An armed track records audio when its instrument is the null synth. HasNullSynth is FALSE
    // for a track with no instrument at all, so such a track does not count.
    return IsArmed() && HasNullSynth();
}

BOOL CTrack::HoldsAudio()
{
    return IsSourceActive() && GetEventCount() > 0;
}

BOOL CTrack::HoldsInstance(LONG lId) const
{
    // Takes auto because the timeline and the groove pane hold different instance types. The lock
    // is tried, not waited for, so FALSE can mean that a list was being edited as well as that the
    // id is not there.
    auto holds = [lId](auto* pList) {
        if (!pList || !pList->GetLock().TryLockRead())
            return false;
        const bool bFound = std::any_of(pList->begin(), pList->end(),
                                        [lId](const auto& instance) { return LONG(instance.GetInstanceId()) == lId; });
        pList->GetLock().UnlockRead();
        return bFound;
    };
    return holds(m_pTimeline) || holds(m_pGroovePane);
}

// ---------------------------------------------------------------------------------------------
// Rendering: through the track's own renderer.

HRESULT CTrack::SeekRenderCursors(LONG lTick)
{
    // Without a renderer there is nothing to move, and that counts as success here and in the
    // transport calls below.
    return m_pRenderer ? m_pRenderer->SeekRenderCursors(lTick) : S_OK;
}

HRESULT CTrack::OnStart(LONG lTick, const TrackRenderContext& context)
{
    m_bTriggerResetPending = TRUE;
    // The renderer tells the synth and then the output branches (after its chase).
    return m_pRenderer ? m_pRenderer->OnTransportStart(lTick, context) : S_OK;
}

HRESULT CTrack::OnStop(LONG lTick)
{
    return m_pRenderer ? m_pRenderer->OnTransportStop(lTick) : S_OK;
}

HRESULT CTrack::OnLoop(LONG lRestart, LONG lEnd)
{
    return m_pRenderer ? m_pRenderer->OnTransportLoop(lRestart, lEnd) : S_OK;
}

HRESULT CTrack::SetSynthPlayState(LONG lState)
{
    // A ReWire device is told to hold while the arrangement plays; other plug-ins ignore it.
    const LONG lPass = GetAudioTransport()->IsSongPlay() ? 0 : lState;
    ISynthWrap* pSynth = GetSynth(0);
    if (!pSynth || !pSynth->GetFilter())
        return S_FALSE;
    return pSynth->SetRewireHostPlayState(static_cast<int>(lPass));
}

HRESULT CTrack::ProcessInput(LONG)
{
    return ProcessLiveInput();
}

// Gathers the automation points of the whole family in one map before PrepareEnvelopeTargets gets
// it. For the root and its layers it goes through the automation pattern, the patterns on the
// timeline and those in the groove pane. A pattern placed three times is visited three times.
HRESULT CTrack::PrepareAutomationTargets()
{
    CTrack* pRoot = GetRootTrack();
    if (!pRoot)
        return S_FALSE;
    // A layer hands the call to its root, so it covers the same tracks whichever member of the
    // family is asked.
    if (pRoot != this)
        return pRoot->PrepareAutomationTargets();
    std::map<DWORD, size_t> points;
    auto countTrack = [&](CTrack* pTrack) {
        if (CPattern* pAutomation = pTrack->GetAutomationPattern())
            pAutomation->CountAutomationPoints(&points);
        if (CTimeline* pTimeline = pTrack->GetTimeline())
        {
            for (const CPatternInstance& instance : *pTimeline)
            {
                if (CPattern* pPattern = instance.GetPattern())
                    pPattern->CountAutomationPoints(&points);
            }
        }
        if (CGroovePaneList* pPane = pTrack->GetGroovePane())
        {
            for (const CPatternInstanceGroove& cell : *pPane)
            {
                if (CPattern* pPattern = cell.GetPattern())
                    pPattern->CountAutomationPoints(&points);
            }
        }
    };
    // The map allocates while it grows; when that fails the call ends before
    // PrepareEnvelopeTargets, so no partial count is passed on.
    try
    {
        countTrack(this);
        for (short nLayer : m_layers)
        {
            CTrack* pLayer = nullptr;
            if (m_pDocument && m_pDocument->GetTrack(nLayer, &pLayer) == S_OK && pLayer && pLayer != this)
                countTrack(pLayer);
        }
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return PrepareEnvelopeTargets(points);
}

HRESULT CTrack::RenderWindow(LONG lStart, LONG lEnd, const TrackRenderContext& context)
{
    return m_pRenderer ? m_pRenderer->RenderWindow(lStart, lEnd, context) : S_OK;
}

HRESULT CTrack::NotifyChains(LONG lValue)
{
    return NotifySynthChains(lValue);
}

// Tells all branches even after one has failed and returns the first failure.
HRESULT CTrack::NotifySynthChains(LONG lValue)
{
    HRESULT hr = S_OK;
    for (IOutputBranch* pBranch : m_outputs)
    {
        HRESULT hrBranch = pBranch->NotifyChain(lValue);
        if (FAILED(hrBranch) && SUCCEEDED(hr))
            hr = hrBranch;
    }
    // Only a positive value goes on to the instrument as its buffer length in frames, and a layer
    // leaves that to its master.
    if (lValue <= 0 || IsLayer())
        return hr;
    ISynthWrap* pSynth = GetSynthAt(0);
    IBaseFilter* pFilter = pSynth ? pSynth->GetFilter() : nullptr;
    IBufferFrames* pFrames = nullptr;
    // The interface is optional: an instrument without it is passed over and the result stays that
    // of the branches. A successful query adds a reference, hence the Release.
    if (pFilter && SUCCEEDED(pFilter->QueryInterface(IID_IBufferFrames, reinterpret_cast<void**>(&pFrames))) && pFrames)
    {
        pFrames->SetBufferFrames(lValue);
        pFrames->Release();
    }
    return hr;
}
