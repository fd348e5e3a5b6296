/*
 * Runs a track's MIDI effects one after another and keeps their order editable, undoable and
 * storable. The map and the vector call back into the chain as they change; the vector's callbacks
 * publish a new order, and the event, input, start, loop and stop calls walk only that published
 * order, while edits and saving work from the containers. An edit records its container steps in
 * one command, whereas loading inserts directly through AppendPlugIn. A map insertion also passes
 * the instrument, swing and track id to the step-sequencer plug-ins.
 */
#include "CNivoChain.h"
#include "CPropertyPageManager.h"

#include "CMRUManager.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CNivoDataQueue.h"
#include "CNivoEventQueue.h"
#include "CPersistArchive.h"
#include "CTrack.h"
#include "CUndoInsertPtrStep.h"
#include "CUndoInsertStep.h"
#include "CUndoRemovePtrStep.h"
#include "CUndoRemoveStep.h"
#include "IAudioTransport.h"
#include "INivoEventFilter.h"
#include "ISynthWrap.h"
#include "IStepSeqPlugIn.h"
#include "ResStrings.h"
#include "UndoRecord.h"

#include <new>

namespace
{
const int kChainHint = 0x400;
// The least a stored wrapper takes in the chunk (its chunk's header): a count above what the
// bytes left can hold is damage, refused before anything is made.
const ULONGLONG kMinWrapperBytes = 8;

// The song's swing (0 to 1) as the step-sequencer plug-ins take it: 50 to 100 percent.
LONG SwingPercent(float fSwing)
{
    // A swing of 0 gives 50, 0.5 gives 75 and 1 gives 100; the cast drops the fraction, so 0.33
    // gives 66.
    return static_cast<LONG>((fSwing + 1.0f) * 50.0f);
}

// The track whose id and instrument the chain's plug-ins follow: a layer's master.
CTrack* MasterOf(CTrack* pTrack)
{
    if (!pTrack || !pTrack->IsLayer())
        return pTrack;
    return pTrack->GetMasterTrack();
}
} // namespace

CNivoChain::CNivoChain(CTrack* pTrack) : CJovPersistObject(0, kClassId), m_map(this), m_vector(this), m_pTrack(pTrack)
{
}

CNivoChain::~CNivoChain() = default;

void CNivoChain::Destroy()
{
    // No pass may still hold a wrapper when it goes.
    m_order.Publish({});
    // The map owns the wrappers, so they are destroyed through it alone; the vector holds the same
    // pointers and is merely cleared.
    for (auto& pair : m_map)
        CNivoFilterWrap::Destroy(pair.second);
    m_map.clear();
    m_vector.clear();
    delete this;
}

void CNivoChain::DetachFromEngine()
{
    // The wrappers are shut down but stay in the map, the vector and the published order.
    for (auto& pair : m_map)
        CNivoFilterWrap::Shutdown(pair.second);
}

// ---- The containers' callbacks.

HRESULT CNivoChain::PublishOrder(int nSkip)
{
    // Building the list can throw, while the container callbacks report by HRESULT, so an
    // exception ends here as E_OUTOFMEMORY.
    try
    {
        std::vector<CNivoFilterWrap*> order;
        order.reserve(m_vector.size());
        for (size_t i = 0; i < m_vector.size(); ++i)
        {
            // With wrappers A, B, C and nSkip 1 the list is A, C; an nSkip of -1 matches no index
            // and keeps all three.
            if (static_cast<int>(i) != nSkip)
                order.push_back(m_vector[i]);
        }
        return m_order.Publish(order);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
}

HRESULT CNivoChain::OnVectorRemove(int nIndex)
{
    // The passes stop walking the wrapper before it leaves the vector.
    if (nIndex < 0 || nIndex >= static_cast<int>(m_vector.size()))
        return S_FALSE;
    HRESULT hr = PublishOrder(nIndex);
    return FAILED(hr) ? hr : S_FALSE;
}

HRESULT CNivoChain::OnVectorInsert(int nIndex)
{
    // The vector already holds the new wrapper here, so the whole order is published with nothing
    // left out.
    HRESULT hr = PublishOrder(-1);
    if (FAILED(hr))
    {
        // The passes would not see it: the insertion is taken back.
        m_vector.CUndoVector<CNivoFilterWrap*>::Remove(nIndex);
        return hr;
    }
    return S_FALSE;
}

HRESULT CNivoChain::OnMapInsert(CNivoFilterWrap* pWrap)
{
    CTrack* pMaster = MasterOf(m_pTrack);
    CTrack* pRoot = pMaster ? pMaster->GetRootTrack() : nullptr;
    ISynthWrap* pSynth = pRoot ? pRoot->GetSynth(0) : nullptr;
    // This result stands when no master, root track or synth is found: an edit then fails, while a
    // load goes on below.
    HRESULT hr = E_UNEXPECTED;
    if (pSynth)
    {
        IBaseFilter* pFilter = pSynth->GetFilter();
        // The new wrapper is already in the map, so this walk reaches it together with the older
        // ones. Outside a load, a wrapper without a plug-in therefore makes the insertion fail.
        hr = ForEachExtended(FALSE, [pFilter](IStepSeqPlugIn* p) { return p->SetSynthFilter(pFilter); });
        // m_pTrack cannot be null here, since the synth was reached through it. Without a document
        // the swing counts as 0, which is sent as 50 percent.
        CMidiDoc* pDocument = m_pTrack->GetDocument();
        const LONG lPercent = SwingPercent(pDocument ? pDocument->GetSwing() : 0.0f);
        if (SUCCEEDED(hr))
            hr = ForEachExtended(TRUE, [lPercent](IStepSeqPlugIn* p) { return p->SetSwingPercent(lPercent); });
        const SHORT nId = pMaster->GetId();
        if (SUCCEEDED(hr))
            hr = ForEachExtended(FALSE, [nId](IStepSeqPlugIn* p) { return p->SetTrackId(nId); });
    }
    if (SUCCEEDED(hr))
    {
        // Set only where the map keeps the wrapper; CreatePlugIn and CopyPlugIn compare against it
        // to decide whether they must destroy theirs.
        m_pLastAdded = pWrap;
        return hr;
    }
    // A track being loaded may not know its instrument or master yet: the plug-ins hear of them
    // when the instrument is set.
    if (m_bLoading)
    {
        m_pLastAdded = pWrap;
        return S_FALSE;
    }
    // A failed insertion leaves nothing behind: the wrapper goes back to whoever inserted it.
    m_map.CUndoMap<CNivoFilterWrap*, CNivoFilterWrap*>::Remove(pWrap);
    return hr;
}

HRESULT CNivoChain::OnMapRemove(CNivoFilterWrap* pWrap)
{
    if (!pWrap)
        return E_FAIL;
    // Without a track or document there is no pulse to update and the removal goes on. A failed
    // update returns before the property page is closed.
    if (CMidiDoc* pDocument = m_pTrack ? m_pTrack->GetDocument() : nullptr)
    {
        HRESULT hr = pDocument->UpdateInputPulse();
        if (FAILED(hr))
            return hr;
    }
    // A wrapper that leaves the chain keeps no window open.
    ClosePlugInPropertyPage(pWrap);
    return S_OK;
}

// ---- The passes.

template <typename Q, typename F>
HRESULT CNivoChain::Walk(Q** ppIn, Q** ppOut, F fn)
{
    // The pass is held until the function returns; as the publisher waits for running passes, the
    // entries stay valid during the walk.
    CNivoChainOrder::CPass pass = m_order.Enter();
    for (const CNivoChainOrder::CEntry& entry : pass)
    {
        // A wrapper whose plug-in was not created takes its turn and passes nothing on.
        if (entry.pPlugin)
        {
            HRESULT hr = fn(entry.pPlugin, *ppIn, *ppOut);
            // A failure leaves at once, without clearing the input or making the last swap, so
            // which queue each holder has then depends on the stages already run.
            if (FAILED(hr))
                return hr;
        }
        (*ppIn)->Clear();
        // What this stage wrote becomes the next stage's input, and the emptied queue its output.
        SwapQueues(ppIn, ppOut);
    }
    // This swap moves the result to *ppOut. With queues A in and B out, one stage writes B, the
    // loop's swap makes B the input, and this one makes it the output again. With no stages, A
    // itself becomes the output.
    SwapQueues(ppIn, ppOut);
    return S_OK;
}

HRESULT CNivoChain::ProcessEvents(LONG lFirst, LONG lLast, CNivoEventQueue** ppIn, CNivoEventQueue** ppOut)
{
    // Holders are passed rather than queues because the queue that ends up with the result depends
    // on the number of stages: the original input for an even number, the other one for an odd
    // number.
    if (!ppIn || !ppOut || !*ppIn || !*ppOut)
        return E_POINTER;
    return Walk(ppIn, ppOut, [lFirst, lLast](INivoEventFilter* p, CNivoEventQueue* pIn, CNivoEventQueue* pOut) {
        return p->OnEvents(lFirst, lLast, pIn, pOut);
    });
}

HRESULT CNivoChain::ProcessInput(CNivoDataQueue** ppIn, CNivoDataQueue** ppOut)
{
    if (!ppIn || !ppOut || !*ppIn || !*ppOut)
        return E_POINTER;
    return Walk(ppIn, ppOut,
                [](INivoEventFilter* p, CNivoDataQueue* pIn, CNivoDataQueue* pOut) { return p->OnInput(pIn, pOut); });
}

namespace
{
// Unlike Walk, this skips an entry without a plug-in and moves no queues. The first failure ends
// the walk, so later plug-ins are not called.
template <typename F>
HRESULT ForEachPlugIn(const CNivoChainOrder& order, F fn)
{
    CNivoChainOrder::CPass pass = order.Enter();
    for (const CNivoChainOrder::CEntry& entry : pass)
    {
        if (!entry.pPlugin)
            continue;
        HRESULT hr = fn(entry.pPlugin);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}
} // namespace

HRESULT CNivoChain::StartPlugIns(LONG lTick, CNivoEventQueue* pQueue)
{
    return ForEachPlugIn(m_order, [&](INivoEventFilter* p) { return p->OnStart(lTick, pQueue); });
}

HRESULT CNivoChain::LoopPlugIns(LONG lRestart, LONG lStop, CNivoEventQueue* pQueue)
{
    return ForEachPlugIn(m_order, [&](INivoEventFilter* p) { return p->OnLoop(lRestart, lStop, pQueue); });
}

HRESULT CNivoChain::StopPlugIns(LONG lTick, CNivoEventQueue* pQueue)
{
    return ForEachPlugIn(m_order, [&](INivoEventFilter* p) { return p->OnStop(lTick, pQueue); });
}

// ---- The step-sequencer plug-ins.

HRESULT CNivoChain::CountPlugInsWithInterface()
{
    CNivoChainOrder::CPass pass = m_order.Enter();
    LONG lCount = 0;
    for (const CNivoChainOrder::CEntry& entry : pass)
    {
        // One missing plug-in fails the whole count instead of giving a partial one.
        if (!entry.pPlugin)
            return E_UNEXPECTED;
        IStepSeqPlugIn* pExtended = nullptr;
        if (SUCCEEDED(entry.pPlugin->QueryInterface(IID_IStepSeqPlugIn, reinterpret_cast<void**>(&pExtended))) && pExtended)
        {
            // The query was only a test, so its reference is given back at once.
            pExtended->Release();
            ++lCount;
        }
    }
    // The count travels as the HRESULT itself: two step sequencers answer 2, so callers must test
    // with FAILED and not compare with S_OK.
    return lCount;
}

HRESULT CNivoChain::GetExtendedPlugIn(int n, IStepSeqPlugIn** ppOut)
{
    if (!ppOut)
        return E_POINTER;
    *ppOut = nullptr;
    // The count covers the whole published order, so a missing plug-in fails the call even when it
    // comes after the n-th step sequencer.
    const HRESULT hrCount = CountPlugInsWithInterface();
    if (FAILED(hrCount))
        return hrCount;
    if (n < 0 || n >= hrCount)
        return E_INVALIDARG;
    int nSeen = 0;
    for (CNivoFilterWrap* pWrap : m_vector)
    {
        INivoEventFilter* pPlugin = pWrap ? pWrap->GetPlugin() : nullptr;
        if (!pPlugin)
            return E_UNEXPECTED;
        IStepSeqPlugIn* pExtended = nullptr;
        if (FAILED(pPlugin->QueryInterface(IID_IStepSeqPlugIn, reinterpret_cast<void**>(&pExtended))) || !pExtended)
            continue;
        // Only plug-ins with the interface are counted: in a chain of one plain effect and two
        // step sequencers, n = 1 finds the third entry. Its reference from QueryInterface passes
        // to the caller; those before it are released.
        if (nSeen++ == n)
        {
            *ppOut = pExtended;
            return S_OK;
        }
        pExtended->Release();
    }
    return E_UNEXPECTED;
}

template <typename F>
HRESULT CNivoChain::ForEachExtended(BOOL bSkipMissing, F fn)
{
    // The keys are wrapper pointers, so the calls do not follow the chain's order. When fn fails,
    // the plug-ins already called keep what they were told.
    for (auto& pair : m_map)
    {
        INivoEventFilter* pPlugin = pair.second ? pair.second->GetPlugin() : nullptr;
        if (!pPlugin)
        {
            if (bSkipMissing)
                continue;
            return E_UNEXPECTED;
        }
        IStepSeqPlugIn* pExtended = nullptr;
        if (FAILED(pPlugin->QueryInterface(IID_IStepSeqPlugIn, reinterpret_cast<void**>(&pExtended))) || !pExtended)
            continue;
        HRESULT hr = fn(pExtended);
        // fn only borrows the pointer; the reference ends here whether fn succeeded or not.
        pExtended->Release();
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CNivoChain::ForwardToExtendedPlugIns(IBaseFilter* pSynthFilter)
{
    return ForEachExtended(FALSE, [pSynthFilter](IStepSeqPlugIn* p) { return p->SetSynthFilter(pSynthFilter); });
}

HRESULT CNivoChain::SetTrackIdOnExtendedPlugIns(SHORT nTrackId)
{
    return ForEachExtended(FALSE, [nTrackId](IStepSeqPlugIn* p) { return p->SetTrackId(nTrackId); });
}

HRESULT CNivoChain::SetDocumentAmount(float fSwing)
{
    // The negated range test also refuses a NaN, which fails both comparisons.
    if (!(fSwing >= 0.0f && fSwing <= 1.0f))
        return E_INVALIDARG;
    const LONG lPercent = SwingPercent(fSwing);
    // Wrappers without a plug-in are skipped here, whereas the instrument and track id notices
    // fail on them.
    return ForEachExtended(TRUE, [lPercent](IStepSeqPlugIn* p) { return p->SetSwingPercent(lPercent); });
}

// ---- The edits.

CString CNivoChain::TrackName() const
{
    return m_pTrack ? m_pTrack->GetName() : CString();
}

namespace
{
// Opens the edit's command, records its steps (fnSteps throws a failure as a long) and submits
// it: S_FALSE when another command is open; a recording failure cancels the command.
template <typename F>
HRESULT RunEdit(CMidiDoc* pDocument, const CString& label, int bUpdateViews, F fnSteps)
{
    CMvCommand* pCommand = nullptr;
    HRESULT hr = OpenOwnCommand(&pCommand, pDocument, label, kChainHint, bUpdateViews, 1, S_FALSE);
    // S_FALSE ends the edit here too, before any step is recorded.
    if (hr != S_OK)
        return hr;
    hr = UndoRecord::Catch([&] {
        fnSteps(pCommand);
        return S_OK;
    });
    return CMvCommand::FinishOwn(pCommand, hr);
}
} // namespace

HRESULT CNivoChain::CreatePlugIn(int nPosition, REFCLSID clsid, LPCWSTR pszName)
{
    // A position equal to the count is allowed and appends. The test comes before the wrapper is
    // made, so a bad position creates nothing.
    if (nPosition < 0 || nPosition > GetPlugInCount())
        return E_INVALIDARG;
    CNivoFilterWrap* pWrap = nullptr;
    HRESULT hr = CNivoFilterWrap::Create(clsid, pszName, GetAudioTransport()->GetNivoHostSite(), &pWrap);
    if (FAILED(hr))
        return hr;
    // Cleared first because a new wrapper may get the address of one destroyed earlier, and a
    // stale pointer would then pass for a successful insertion.
    m_pLastAdded = nullptr;
    hr = InsertPlugIn(nPosition, pWrap);
    // Unless the map took it (then the chain or a cancelled step owns it), it goes again.
    if (m_pLastAdded != pWrap)
        CNivoFilterWrap::Destroy(pWrap);
    // Reached whatever InsertPlugIn answered; only a bad position or a wrapper that could not be
    // made returns earlier.
    if (CMRUManager* pMru = CMRUManager::GetInstance())
        pMru->AddNivo(clsid);
    return hr;
}

HRESULT CNivoChain::InsertPlugIn(int nPosition, CNivoFilterWrap* pWrap)
{
    if (!pWrap || nPosition < 0 || nPosition > GetPlugInCount())
        return E_INVALIDARG;
    m_pLastAdded = nullptr;
    CString label;
    label.Format(LoadResText(16431, u"Insert %s in %s"), static_cast<LPCWSTR>(pWrap->GetDisplayName()),
                 static_cast<LPCWSTR>(TrackName()));
    return RunEdit(m_pTrack ? m_pTrack->GetDocument() : nullptr, label, 1, [&](CMvCommand* pCommand) {
        // The map step comes first: when OnMapInsert refuses the wrapper, it never enters the
        // vector or the order the passes walk.
        UndoRecord::Record(pCommand, new (std::nothrow) CUndoInsertPtrStep<CNivoFilterWrap*, CNivoFilterWrap>(&m_map, pWrap, pWrap));
        UndoRecord::Record(pCommand, new (std::nothrow) CUndoInsertStep<int, CNivoFilterWrap*>(&m_vector, nPosition, pWrap));
    });
}

HRESULT CNivoChain::RemovePlugIn(int nPosition)
{
    CNivoFilterWrap* pWrap = GetPlugIn(nPosition);
    if (!pWrap)
        return E_INVALIDARG;
    CString label;
    // Positions count from 0 in the code and from 1 in the label.
    label.Format(LoadResText(16432, u"Remove %s From %s, Position %d"), static_cast<LPCWSTR>(pWrap->GetDisplayName()),
                 static_cast<LPCWSTR>(TrackName()), nPosition + 1);
    return RunEdit(m_pTrack ? m_pTrack->GetDocument() : nullptr, label, 1, [&](CMvCommand* pCommand) {
        // This step owns the wrapper while it is out of the map; the vector step deals only with
        // its place in the order.
        UndoRecord::Record(pCommand, new (std::nothrow) CUndoRemovePtrStep<CNivoFilterWrap*, CNivoFilterWrap>(&m_map, pWrap));
        UndoRecord::Record(pCommand, new (std::nothrow) CUndoRemoveStep<int, CNivoFilterWrap*>(&m_vector, nPosition));
    });
}

HRESULT CNivoChain::MovePlugIn(int nFrom, int nTo)
{
    CNivoFilterWrap* pWrap = GetPlugIn(nFrom);
    if (!pWrap || !GetPlugIn(nTo))
        return E_INVALIDARG;
    CString label;
    label.Format(LoadResText(16433, u"Move %s From %d to %d in Track %s"), static_cast<LPCWSTR>(pWrap->GetDisplayName()),
                 nFrom + 1, nTo + 1, static_cast<LPCWSTR>(TrackName()));
    return RunEdit(m_pTrack ? m_pTrack->GetDocument() : nullptr, label, 0, [&](CMvCommand* pCommand) {
        // Only the vector changes, so the map goes on owning the wrapper. nTo counts after the
        // removal: moving 0 to 2 in A, B, C leaves B, C and then gives B, C, A.
        UndoRecord::Record(pCommand, new (std::nothrow) CUndoRemoveStep<int, CNivoFilterWrap*>(&m_vector, nFrom));
        UndoRecord::Record(pCommand, new (std::nothrow) CUndoInsertStep<int, CNivoFilterWrap*>(&m_vector, nTo, pWrap));
    });
}

HRESULT CNivoChain::CopyPlugIn(int nFrom, int nTo)
{
    CNivoFilterWrap* pSource = GetPlugIn(nFrom);
    if (!pSource || !GetPlugIn(nTo))
        return E_INVALIDARG;
    CString label;
    label.Format(LoadResText(16569, u"Copy %s From %d to %d in Track %s"), static_cast<LPCWSTR>(pSource->GetDisplayName()),
                 nFrom + 1, nTo + 1, static_cast<LPCWSTR>(TrackName()));
    CMvCommand* pCommand = nullptr;
    // The command is opened before the duplicate is made, so nothing is copied while another
    // command is open. From here on, each way out must go through FinishOwn.
    HRESULT hr = OpenOwnCommand(&pCommand, m_pTrack ? m_pTrack->GetDocument() : nullptr, label, kChainHint, 0, 1, S_FALSE);
    if (hr != S_OK)
        return hr;
    CNivoFilterWrap* pCopy = nullptr;
    hr = CNivoFilterWrap::Duplicate(pSource, &pCopy);
    if (FAILED(hr))
        return CMvCommand::FinishOwn(pCommand, hr);
    m_pLastAdded = nullptr;
    hr = UndoRecord::Catch([&] {
        UndoRecord::Record(pCommand, new (std::nothrow) CUndoInsertPtrStep<CNivoFilterWrap*, CNivoFilterWrap>(&m_map, pCopy, pCopy));
        // The copy pushes back what stood at nTo: copying 0 to 1 in A, B gives A, the copy, B. As
        // nTo must be an occupied position, a copy cannot be appended.
        UndoRecord::Record(pCommand, new (std::nothrow) CUndoInsertStep<int, CNivoFilterWrap*>(&m_vector, nTo, pCopy));
        return S_OK;
    });
    hr = CMvCommand::FinishOwn(pCommand, hr);
    // A copy the map never took is still this edit's.
    if (FAILED(hr) && m_pLastAdded != pCopy)
        CNivoFilterWrap::Destroy(pCopy);
    return hr;
}

HRESULT CNivoChain::ShowPlugInPage(int nPosition, LPCWSTR pszTitle)
{
    CNivoFilterWrap* pWrap = GetPlugIn(nPosition);
    if (!pWrap)
        return E_FAIL;
    CPropertyPageManager* pManager = GetPropertyPageManager();
    if (pManager == nullptr)
        return E_OUTOFMEMORY;
    return pManager->ShowPropertyPage(pszTitle, pWrap, FALSE, TRUE);
}

// ---- Queries.

CNivoFilterWrap* CNivoChain::GetPlugIn(int nPosition) const
{
    // The other calls that take the position of an existing plug-in rely on this null answer as
    // their range check.
    if (nPosition < 0 || nPosition >= static_cast<int>(m_vector.size()))
        return nullptr;
    return m_vector[static_cast<size_t>(nPosition)];
}

GUID CNivoChain::GetPlugInClassId(int nPosition) const
{
    CNivoFilterWrap* pWrap = GetPlugIn(nPosition);
    return pWrap ? pWrap->GetClassId() : GUID_NULL;
}

GUID CNivoChain::GetPlugInInstanceId(int nPosition) const
{
    CNivoFilterWrap* pWrap = GetPlugIn(nPosition);
    return pWrap ? pWrap->GetInstanceId() : GUID_NULL;
}

CString CNivoChain::GetPlugInName(int nPosition) const
{
    CNivoFilterWrap* pWrap = GetPlugIn(nPosition);
    return pWrap ? pWrap->GetDisplayName() : CString();
}

// ---- Persistence.

HRESULT CNivoChain::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    if (PersistTagVersion(dwTag) != 0)
        return JOV_E_UNKNOWNVERSION;
    LONG lCount = static_cast<LONG>(m_vector.size());
    HRESULT hr = pArchive->Serialize(lCount);
    if (FAILED(hr))
        return hr;
    if (pArchive->IsSaving())
    {
        for (CNivoFilterWrap* pWrap : m_vector)
        {
            // A null entry fails the save, since the count already written promises one chunk per
            // entry.
            hr = pWrap ? pArchive->SerializeObject(pWrap->AsPersistStreamInit()) : E_UNEXPECTED;
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }
    // With 40 bytes left at most 5 wrappers are accepted, and a count of 6 is refused. Dividing
    // the bytes, rather than multiplying the count, cannot overflow.
    if (lCount < 0 || static_cast<ULONGLONG>(lCount) > pArchive->GetBytesLeft() / kMinWrapperBytes)
        return STG_E_READFAULT;
    IUnknown* pHostSite = GetAudioTransport()->GetNivoHostSite();
    for (LONG i = 0; i < lCount && SUCCEEDED(hr); ++i)
    {
        CNivoFilterWrap* pWrap = nullptr;
        // The wrapper is made without a class; its content comes from the chunk read next.
        hr = CNivoFilterWrap::Create(GUID_NULL, u"", pHostSite, &pWrap);
        if (FAILED(hr))
            break;
        hr = pArchive->SerializeObject(pWrap->AsPersistStreamInit());
        if (SUCCEEDED(hr))
            hr = AppendPlugIn(pWrap);
        // Only the wrapper that failed is destroyed; those appended before it stay in the chain.
        if (FAILED(hr))
            CNivoFilterWrap::Destroy(pWrap);
    }
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CNivoChain::AppendPlugIn(CNivoFilterWrap* pWrap)
{
    if (!pWrap)
        return E_INVALIDARG;
    HRESULT hr = m_vector.Insert(static_cast<int>(m_vector.size()), pWrap);
    if (FAILED(hr))
        return hr;
    // Set for this one insertion, so that OnMapInsert accepts the wrapper even if the step
    // sequencers could not be told.
    m_bLoading = TRUE;
    hr = m_map.Insert(pWrap, pWrap);
    m_bLoading = FALSE;
    // The wrapper goes back to the caller, so its vector entry, the last one, must go too; that
    // also publishes an order without it.
    if (FAILED(hr))
        m_vector.Remove(static_cast<int>(m_vector.size()) - 1);
    // OnMapInsert may answer S_FALSE during a load, and callers get S_OK for it.
    return FAILED(hr) ? hr : S_OK;
}
