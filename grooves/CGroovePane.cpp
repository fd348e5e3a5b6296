/*
 * Keeps the one groove-matrix model of the program and ties it to the cells, the open document and
 * the project file. Cells reach the model through hook functions that look up a global atomic
 * pointer; GetGroovePane publishes that pointer and installs the hooks, and ReleaseGroovePane
 * undoes both. Binding a document creates two remote-control parameter sets, and unbinding deletes
 * them and empties the trigger queues and names. Saving and loading share one routine that works
 * through numbered versions, and loading depends on the chunk size noted just before. Setters
 * called with a real change tell the listener, while values loaded from a project are stored
 * without telling it.
 */
#include "CGroovePane.h"

#include "CClipboard.h"
#include "CGroovePaneGrooveNames.h"
#include "CGroovePaneGroovesParams.h"
#include "CGroovePaneInstancesParams.h"
#include "CGroovePaneRecorder.h"
#include "CMidiDoc.h"
#include "IGroovePaneRecorder.h"
#include "CTransport.h"
#include "EngineServices.h"
#include "CTimeGrid.h"
#include "CoreShellHooks.h"
#include "IAudioTransport.h"
#include "IJovPersist.h"
#include "PatternInstanceHooks.h"

#include <algorithm>
#include <new>

namespace
{
    // Stored with release and loaded with acquire, so a thread that sees the pointer also sees the
    // fully constructed model behind it.
    std::atomic<CGroovePane*> g_pGroovePane{nullptr};

    // The cells' calls into the matrix. Each reads the global model, which lives from start-up
    // to exit; without it each answers the neutral value.
    LONG SnapTriggerTimeHook(LONG lTime)
    {
        CGroovePane* pPane = g_pGroovePane.load(std::memory_order_acquire);
        return pPane ? pPane->SnapTriggerTime(lTime) : lTime;
    }

    void EnsureTransportRunsHook()
    {
        if (CGroovePane* pPane = g_pGroovePane.load(std::memory_order_acquire))
            pPane->EnsureTransportRunning();
    }

    void QueueTriggerHook(DWORD dwInstanceId, LONG lTime, LONG lStart)
    {
        if (CGroovePane* pPane = g_pGroovePane.load(std::memory_order_acquire))
            pPane->QueueTrigger(GrooveTriggerRecord{dwInstanceId, lTime, lStart});
    }

    void RecordStopHook(short nTrackId, DWORD dwInstanceId, LONG lTime)
    {
        CGroovePane* pPane = g_pGroovePane.load(std::memory_order_acquire);
        // Two things can be absent here: the model, and its recorder, which DeleteRecorder sets to
        // null. Either one turns the call into a no-op.
        if (CGroovePaneRecorder* pRecorder = pPane ? pPane->GetRecorder() : nullptr)
            pRecorder->CloseEntry(nTrackId, dwInstanceId, lTime);
    }

    void RecordTriggerHook(DWORD dwInstanceId, LONG lTime)
    {
        CGroovePane* pPane = g_pGroovePane.load(std::memory_order_acquire);
        if (CGroovePaneRecorder* pRecorder = pPane ? pPane->GetRecorder() : nullptr)
            pRecorder->RecordTrigger(dwInstanceId, lTime);
    }

    void ProcessTriggersHook(short nTrackId, CGroovePaneList* pCells)
    {
        CGroovePane* pPane = g_pGroovePane.load(std::memory_order_acquire);
        if (CGroovePaneRecorder* pRecorder = pPane ? pPane->GetRecorder() : nullptr)
            pRecorder->ProcessTriggers(nTrackId, pCells);
    }

    void CellRemovedHook(DWORD dwInstanceId)
    {
        if (CGroovePane* pPane = g_pGroovePane.load(std::memory_order_acquire))
            pPane->OnCellRemoved(dwInstanceId);
    }

    void InstallCellHooks(BOOL bOn)
    {
        // Starts from the table already installed and overwrites only the entries below, so other
        // entries in the structure survive both switching on and switching off.
        PatternInstanceHooks hooks = GetPatternInstanceHooks();
        hooks.pfnSnapTriggerTime = bOn ? SnapTriggerTimeHook : nullptr;
        hooks.pfnEnsureTransportRuns = bOn ? EnsureTransportRunsHook : nullptr;
        hooks.pfnQueueTrigger = bOn ? QueueTriggerHook : nullptr;
        hooks.pfnRecordStop = bOn ? RecordStopHook : nullptr;
        hooks.pfnRecordTrigger = bOn ? RecordTriggerHook : nullptr;
        hooks.pfnProcessTriggers = bOn ? ProcessTriggersHook : nullptr;
        hooks.pfnCellRemoved = bOn ? CellRemovedHook : nullptr;
        SetPatternInstanceHooks(&hooks);
    }
}

CGroovePane::CGroovePane() : CJovPersistObject(kCurrentVersion, kClassId, nullptr, 0)
{
    m_pNames = new CGroovePaneGrooveNames;
    m_pRecorder = new CGroovePaneRecorder;
    // Reserving the queue's capacity up front lets a full queue be moved into the empty list
    // without reallocating.
    m_pending.reserve(CGrooveTriggerQueue::kCapacity);
}

// The parameter sets were built with a pointer to this model, so they go first, while the recorder
// and the names still exist.
CGroovePane::~CGroovePane()
{
    DeleteParamSets();
    DeleteRecorder();
    delete m_pNames;
}

int CGroovePane::GetCurrentGroove()
{
    return m_nCurrentGroove;
}

// With no names stored, a caller passing TRUE gets 64 and a caller passing FALSE gets 0. With
// three names both get 3, because the default replaces only an empty list and is not a minimum.
int CGroovePane::GetGrooveCount(BOOL bWithDefault)
{
    const int nCount = static_cast<int>(m_pNames->size());
    if (nCount == 0 && bWithDefault)
        return kDefaultGrooveCount;
    return nCount;
}

CString CGroovePane::GetGrooveName(int nIndex)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_pNames->size()))
        return CString();
    return (*m_pNames)[static_cast<size_t>(nIndex)];
}

// GetGrooveName gives an empty string for a missing index and also for a groove whose name is
// empty; this test tells the two apart.
BOOL CGroovePane::HasGrooveName(int nIndex)
{
    return nIndex >= 0 && nIndex < static_cast<int>(m_pNames->size());
}

void CGroovePane::AppendGrooveName(const CString& name)
{
    m_pNames->Insert(static_cast<int>(m_pNames->size()), name);
}

void CGroovePane::SetCurrentGroove(int nGroove)
{
    if (nGroove == m_nCurrentGroove)
        return;
    const int nOld = m_nCurrentGroove;
    // Changed before the listener is told, so a listener that asks for the current groove during
    // either call already gets the new one.
    m_nCurrentGroove = nGroove;
    Notify([&](IGrooveMatrixListener* pListener) {
        pListener->OnGrooveChanged(nOld);
        pListener->OnGrooveChanged(nGroove);
    });
}

void CGroovePane::SetCellWidth(int nPixels)
{
    // The fallback is applied before the comparison, so a request for 0 pixels while the width is
    // 73 counts as unchanged and causes no new layout.
    const int nWidth = nPixels > 0 ? nPixels : kDefaultCellWidth;
    if (nWidth == m_nCellWidth)
        return;
    m_nCellWidth = nWidth;
    Notify([](IGrooveMatrixListener* pListener) { pListener->OnGrooveColumnsChanged(TRUE); });
}

// Because this also turns snapping on, a caller that wants a grid with snapping off must call
// SetTriggerSnapOn after it, not before.
void CGroovePane::SetTriggerGrid(LONG lKind)
{
    if (lKind < 0 || lKind >= CTimeGrid::kKindCount)
        lKind = 0;
    m_lTriggerGrid.store(lKind, std::memory_order_relaxed);
    m_bTriggerSnapOn.store(TRUE, std::memory_order_relaxed);
}

void CGroovePane::PostViewUpdate()
{
    const CoreShellHooks& hooks = GetCoreShellHooks();
    if (hooks.pfnPostMainWindowMessage)
        hooks.pfnPostMainWindowMessage(kMsgUpdateViews, 0x10, 0);
}

// The old sets go first because they were made for the previous document. Passing null stops after
// the unbinding and, unlike DetachDocument, leaves the names and the queued triggers alone.
HRESULT CGroovePane::AttachDocument(CMidiDoc* pDoc)
{
    DeleteParamSets();
    m_pDocument.store(pDoc, std::memory_order_release);
    if (!pDoc)
        return S_OK;
    m_pGrooveParams = new (std::nothrow) CGroovePaneGroovesParams(this, pDoc);
    m_pCellParams = new (std::nothrow) CGroovePaneInstancesParams(this, pDoc);
    if (!m_pGrooveParams || !m_pCellParams)
    {
        // One of the two allocations may have succeeded. Deleting both keeps the rule that the
        // sets exist as a pair or not at all; deleting the null one does nothing.
        DeleteParamSets();
        return E_OUTOFMEMORY;
    }
    // A new project offers a parameter per groove.
    return SUCCEEDED(m_pGrooveParams->RebuildParams()) ? S_OK : E_FAIL;
}

// Setting the pointers to null makes this repeatable, which matters because attaching, detaching
// and the destructor all call it.
void CGroovePane::DeleteParamSets()
{
    delete m_pGrooveParams;
    m_pGrooveParams = nullptr;
    delete m_pCellParams;
    m_pCellParams = nullptr;
}

HRESULT CGroovePane::DetachDocument()
{
    m_pDocument.store(nullptr, std::memory_order_release);
    GrooveTriggerRecord record;
    while (m_queue.Pop(&record))
    {
    }
    // The count is thrown away on purpose of the reset: records dropped under the old document
    // must not be reported under the next one.
    m_queue.TakeDropped();
    while (m_remote.Pop(&record))
    {
    }
    m_remote.TakeDropped();
    m_pending.clear();
    m_pNames->clear();
    DeleteParamSets();
    return S_OK;
}

// Gives the state of a project that stored no matrix settings. Resetting the grid turns snapping
// on as well; cell width, trigger mode and record arm are not touched.
void CGroovePane::ResetSettings()
{
    m_nCurrentGroove = 0;
    m_nFirstVisibleGroove = 0;
    m_pNames->clear();
    SetTriggerGrid(0);
}

HRESULT CGroovePane::LoadVersion(DWORD dwTag, IStream* pStm, ULONGLONG cbSize)
{
    // PersistData receives only the tag and the archive, so the chunk size has to be noted here
    // before the base class takes over. The checks for empty, short and damaged chunks all rely on
    // it.
    m_cbLoadingVersion = cbSize;
    return CJovPersistObject::LoadVersion(dwTag, pStm, cbSize);
}

// Serialize works in both directions, so each value goes through a local that starts with the
// current setting and is copied back only when loading.
HRESULT CGroovePane::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    const BOOL bSaving = pArchive->IsSaving();
    HRESULT hr = S_OK;
    switch (PersistTagVersion(dwTag))
    {
    case 0:
    {
        // The short version-0 chunk that projects saved before the matrix existed hold (one
        // reserved word, or nothing) leaves a matrix without settings of its own.
        if (!bSaving && m_cbLoadingVersion <= sizeof(DWORD))
        {
            // The full form cannot be mistaken for this one: its five LONGs alone take 20 bytes,
            // and this branch takes at most 4. An empty chunk reads nothing; otherwise one word is
            // consumed.
            ResetSettings();
            DWORD dwReserved = 0;
            return m_cbLoadingVersion == 0 ? S_OK : pArchive->Serialize(dwReserved);
        }
        LONG lCurrent = m_nCurrentGroove;
        // Holds a place in the stored layout. It is written as 0 and its loaded value is ignored,
        // but removing it would shift the values after it.
        LONG lReserved = 0;
        LONG lFirst = m_nFirstVisibleGroove;
        LONG lSnapOn = IsTriggerSnapOn() ? 1 : 0;
        LONG lGrid = GetTriggerGrid();
        // The order of this list is the stored order. A failure returns before any setting is
        // changed, so a partly read group is never applied.
        for (LONG* p : {&lCurrent, &lReserved, &lFirst, &lSnapOn, &lGrid})
        {
            hr = pArchive->Serialize(*p);
            if (FAILED(hr))
                return hr;
        }
        if (!bSaving)
        {
            m_nCurrentGroove = lCurrent;
            SetFirstVisibleGroove(lFirst);
            // The grid first (which turns snapping on), then the switch.
            SetTriggerGrid(lGrid);
            SetTriggerSnapOn(lSnapOn);
        }
        return pArchive->SerializeObject(m_pNames->AsPersistStreamInit());
    }
    case 1:
        return PersistCellParams(pArchive);
    case 2:
        // The groove parameters; nothing while no document is bound, nor from the empty chunk
        // of a project saved before the matrix had remote control. The set's own result is not
        // passed on: a damaged set loses its bindings, not the project.
        if (m_pGrooveParams && (bSaving || m_cbLoadingVersion > 0))
            m_pGrooveParams->PersistParams(pArchive, 0);
        return S_OK;
    case 3:
    {
        LONG lWidth = m_nCellWidth;
        hr = pArchive->Serialize(lWidth);
        if (FAILED(hr))
            return hr;
        // A width of 0 or less would divide by zero in every column computation.
        if (!bSaving)
            m_nCellWidth = lWidth > 0 ? lWidth : kDefaultCellWidth;
        return S_OK;
    }
    // Tags above version 3 are refused instead of being skipped silently.
    default:
        return JOV_E_UNKNOWNVERSION;
    }
}

HRESULT CGroovePane::PersistCellParams(CPersistArchive* pArchive)
{
    // The cell keys, then the cell set's own data; nothing while no document is bound, nor from
    // the empty chunk of a project saved before the matrix had remote control.
    const BOOL bSaving = pArchive->IsSaving();
    if (!m_pCellParams || (!bSaving && m_cbLoadingVersion == 0))
        return S_OK;
    // When saving, this is the number of keys to write; when loading, the next call replaces it
    // with the stored number.
    DWORD dwCount = static_cast<DWORD>(m_pCellParams->GetKeys().size());
    HRESULT hr = pArchive->Serialize(dwCount);
    if (FAILED(hr))
        return hr;
    if (bSaving)
    {
        for (DWORD dwKey : m_pCellParams->GetKeys())
        {
            hr = pArchive->Serialize(dwKey);
            if (FAILED(hr))
                return hr;
        }
    }
    else
    {
        // A count the chunk cannot hold is a damaged chunk.
        if (m_cbLoadingVersion < sizeof(DWORD) || dwCount > (m_cbLoadingVersion - sizeof(DWORD)) / sizeof(DWORD))
            return STG_E_DOCFILECORRUPT;
        // Reached only once the count has passed the check, so an impossible count leaves the
        // existing keys alone. For a 20-byte chunk, 4 bytes go to the count and (20 - 4) / 4
        // allows at most 4 keys; a count of 5 is refused.
        m_pCellParams->ClearKeys();
        for (DWORD i = 0; i < dwCount; ++i)
        {
            DWORD dwKey = CGroovePaneInstancesParams::kNoKey;
            hr = pArchive->Serialize(dwKey);
            if (FAILED(hr))
                return hr;
            hr = m_pCellParams->AppendKey(dwKey);
            if (FAILED(hr))
                return hr;
        }
    }
    // The set's own result is not passed on: a damaged set loses its bindings, not the project.
    m_pCellParams->PersistParams(pArchive, 0);
    return S_OK;
}

CGroovePaneGroovesParams* CGroovePane::GetGrooveParams()
{
    return m_pGrooveParams;
}

CGroovePaneInstancesParams* CGroovePane::GetCellParams()
{
    return m_pCellParams;
}

void CGroovePane::OnCellRemoved(DWORD dwInstanceId)
{
    if (!m_pCellParams
        || std::find(m_keptBindings.begin(), m_keptBindings.end(), dwInstanceId) != m_keptBindings.end())
        return;
    m_pCellParams->DetachCellBinding(dwInstanceId);
}

CGroovePane::CKeepCellBindings::CKeepCellBindings(CGroovePane* pPane, std::vector<DWORD> ids) : m_pPane(pPane)
{
    // This replaces the list instead of adding to it, and the destructor clears the whole list, so
    // two guards on one model must not overlap. A null model makes the guard do nothing.
    if (m_pPane)
        m_pPane->m_keptBindings = std::move(ids);
}

CGroovePane::CKeepCellBindings::~CKeepCellBindings()
{
    if (m_pPane)
        m_pPane->m_keptBindings.clear();
}

CControlParamSet* CGroovePane::GetRemoteControlSet(int nIndex)
{
    if (nIndex == 0)
        return m_pGrooveParams;
    return nIndex == 1 ? m_pCellParams : nullptr;
}

// Acts only on a change of state: armed to disarmed stops a running pass, and disarmed to armed
// begins one if the MIDI recorder is already running. The recorder must still exist.
void CGroovePane::SetRecordArm(BOOL bArm)
{
    CGroovePaneRecorder* pRecorder = GetRecorder();
    if (IsRecordArmed())
    {
        if (!bArm && pRecorder->IsRecording())
            pRecorder->StopAtCurrentTime();
    }
    else if (bArm)
    {
        IMidiRecorder* pMidiRecorder = GetTransport()->GetMidiRecorder();
        if (pMidiRecorder && pMidiRecorder->IsRecording())
            pRecorder->BeginRecording();
    }
    // Stored last, so IsRecordArmed still gives the old state while the pass is being stopped or
    // begun above.
    m_bRecordArm.store(bArm ? TRUE : FALSE, std::memory_order_relaxed);
}

void CGroovePane::DeleteRecorder()
{
    delete m_pRecorder;
    // Cleared so that the recorder hooks find nothing to call and the destructor's own call does
    // not delete it twice.
    m_pRecorder = nullptr;
}

CGroovePane* GetGroovePane()
{
    CGroovePane* pPane = g_pGroovePane.load(std::memory_order_acquire);
    if (!pPane)
    {
        pPane = new CGroovePane;
        // Published before the hooks are installed, since each hook finds the model through this
        // pointer and would otherwise give its neutral answer.
        g_pGroovePane.store(pPane, std::memory_order_release);
        CClipboard::SetGroovePane(pPane);
        SetGrooveMatrix(pPane);
        SetGroovePaneRecorder(pPane->GetRecorder());
        InstallCellHooks(TRUE);
        // A document already open binds to the new model.
        if (CMidiDoc* pOpen = CMidiDoc::GetOpenDocument())
            pPane->AttachDocument(pOpen);
    }
    return pPane;
}

CGroovePane* FindGroovePane()
{
    return g_pGroovePane.load(std::memory_order_acquire);
}

void ReleaseGroovePane()
{
    CGroovePane* pPane = g_pGroovePane.load(std::memory_order_acquire);
    if (!pPane)
        return;
    // The ways into the model are closed before it is deleted: first the cells' hooks, then the
    // registered pointers, then the global one.
    InstallCellHooks(FALSE);
    SetGroovePaneRecorder(nullptr);
    SetGrooveMatrix(nullptr);
    CClipboard::SetGroovePane(nullptr);
    g_pGroovePane.store(nullptr, std::memory_order_release);
    delete pPane;
}

int GetGrooveCellWidth()
{
    // Goes through GetGroovePane, so asking for the width creates the model if there is none yet;
    // FindGroovePane would not.
    return GetGroovePane()->GetCellWidth();
}
