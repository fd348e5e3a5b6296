/*
 * Holds one project's patterns, tracks and buses with the lists that order them, and keeps what is
 * derived from them in step with edits. AddTrack, RemoveTrack and AddPattern record undo steps
 * against the document's own containers, and the containers' overridden Insert, Set and Remove do
 * the follow-up work: taking the locks, letting a track enter or leave, refreshing indexes and
 * solo states. Changes to the track map end in a topology dirty flag, which a lock count can hold
 * back until a group of edits is done. Documents are built by CreateMidiDoc, which runs Init, and
 * go through ReleaseMidiDoc, which runs Close before deleting. The ID counters belong to the
 * process rather than to one document, so NextId checks each candidate against the document that
 * asks.
 */
#include "CMidiDoc.h"

#include "CAppConfig.h"
#include "CCommand.h"
#include "CCommandHistory.h"
#include "CCritSecLock.h"
#include "CRenderSharedLock.h"
#include "CMvCommand.h"
#include "IBus.h"
#include "AudioEventHooks.h"
#include "CoreShellHooks.h"
#include "SoundActivity.h"
#include "WinReg.h"
#include "CGroovePaneList.h"
#include "IGroovePane.h"
#include "CPattern.h"
#include "CQuantizer.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "IAudioTransport.h"
#include "CUndoInsertPtrStep.h"
#include "CUndoInsertStep.h"
#include "CUndoRemovePtrStep.h"
#include "CUndoRemoveStep.h"
#include "CUndoSetStep.h"
#include "ResStrings.h"
#include "TrackInstanceWalk.h"
#include "UndoRecord.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
    // Borrowed, not owned: SetOpenDocument stores it as given, and the destructor clears it when
    // the document that goes is this one, so it does not dangle after a delete.
    CMidiDoc* g_pOpenDocument = nullptr;

    // Every document that exists; [ui] only.
    std::set<const CMidiDoc*>& LiveDocuments()
    {
        // A function-local static is built on the first call, so the set exists by the time the
        // first document registers, whatever the order of static initialisation.
        static std::set<const CMidiDoc*> s_live;
        return s_live;
    }

    // The program-wide ID counters: they only grow during a run.
    short g_nNextTrackId = MIDIDOC_FIRST_TRACK_ID;
    short g_nNextMainBusId = MIDIDOC_FIRST_MAINBUS_ID;
    short g_nNextAuxBusId = MIDIDOC_FIRST_AUXBUS_ID;

    // The largest value a short holds. The ID searches count in a LONG so that the loop variable
    // can pass this value and end the loop; a short could not.
    const short kTopId = 0x7FFF;

    // Records one step into the command, or does it without undo record.
    template <typename TStep>
    void RecordStep(CCommand* pCommand, TStep* pStep)
    {
        // The edit methods wrap their calls in a catch for long, which is how a failing step
        // reaches them as an HRESULT. The step comes from a nothrow new, so it may be null here.
        UndoRecord::Record(pCommand, pStep);
    }

    // Finds the instance with the ID in the container each track gives (its timeline or its groove
    // pane), with the track that holds it. S_FALSE when none has it.
    template <typename TInstance, typename TContainer>
    HRESULT FindInstanceInTracks(CTrackMap& trackMap, TContainer* (CTrack::*pfnContainer)() const, LONG lId,
                                 TInstance** ppInstance, CTrack** ppTrack)
    {
        // Either output may be null, but not both: a search with nowhere to put its result is
        // refused.
        if (!ppInstance && !ppTrack)
            return E_INVALIDARG;
        // Both outputs are cleared before the search, so a caller that gets S_FALSE reads null and
        // not an old pointer.
        if (ppInstance)
            *ppInstance = nullptr;
        if (ppTrack)
            *ppTrack = nullptr;
        for (auto& [id, pTrack] : trackMap)
        {
            // The member pointer picks the container, which lets one loop serve both the timeline
            // and the groove pane. A track that gives none is passed over.
            TContainer* pContainer = pTrack ? (pTrack->*pfnContainer)() : nullptr;
            if (!pContainer)
                continue;
            for (TInstance& instance : *pContainer)
            {
                // Instance IDs are compared as DWORD, so a negative LONG is matched by its bit
                // pattern: -1 would match only 0xFFFFFFFF.
                if (instance.GetInstanceId() == static_cast<DWORD>(lId))
                {
                    if (ppInstance)
                        *ppInstance = &instance;
                    if (ppTrack)
                        *ppTrack = pTrack;
                    return S_OK;
                }
            }
        }
        // S_FALSE passes SUCCEEDED, so callers have to compare with S_OK to know that something
        // was found.
        return S_FALSE;
    }

    // Gives the user's setting from the registry, or -1 when the key or value is missing, cannot
    // be read or has another type.
    LONG ReadPatchTiming()
    {
        HKEY hKey = nullptr;
        LONG lValue = -1;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Quillane Music Software\\Morvane\\2.0", 0, KEY_READ, &hKey) ==
            ERROR_SUCCESS)
        {
            DWORD dwValue = 0;
            DWORD cb = sizeof(dwValue);
            DWORD dwType = 0;
            // The size passed in is 4 bytes, so a longer value makes the query fail and leaves -1.
            // The type test is still needed, because a string or binary value of up to 4 bytes
            // would fit the buffer too.
            if (RegQueryValueEx(hKey, u"PatchTiming", nullptr, &dwType, reinterpret_cast<BYTE*>(&dwValue), &cb) ==
                    ERROR_SUCCESS &&
                dwType == REG_DWORD)
                lValue = static_cast<LONG>(dwValue);
            RegCloseKey(hKey);
        }
        return lValue;
    }
}

// ---------------------------------------------------------------------------------------------
// Maps and active-ID vectors

namespace
{
    // Whether Solo is on for one of the track's outputs (for a layer, its own Solo).
    bool HasSoloOn(CTrack* pTrack)
    {
        // The track must not be null; callers check that first. A layer is asked for output 0
        // only, the same rule IsNoTrackSoloed follows, and the two have to agree or the shortcuts
        // in the recalculations go wrong.
        const int nOutputs = pTrack->IsLayer() ? 1 : pTrack->GetOwnOutputCount();
        for (int i = 0; i < nOutputs; ++i)
        {
            if (pTrack->IsSoloed(i))
                return true;
        }
        return false;
    }
} // namespace

// Adds to the plain map insert a check of the audio format. It runs only once the pattern is in
// the map and only for an audio pattern, so a refused insert, a null entry or another pattern type
// leaves the format alone.
HRESULT CPatternMap::Insert(const short& nId, CPattern* const& pPattern)
{
    HRESULT hr = CUndoMap<short, CPattern*>::Insert(nId, pPattern);
    if (SUCCEEDED(hr) && pPattern && pPattern->GetType() == PATTERN_AUDIO)
        m_pDocument->FixAudioFormat();
    return hr;
}

// Replacing a pattern can bring audio in just as inserting can, so the same format step follows a
// successful Set.
HRESULT CPatternMap::Set(const short& nId, CPattern* const& pPattern)
{
    HRESULT hr = CUndoMap<short, CPattern*>::Set(nId, pPattern);
    if (SUCCEEDED(hr) && pPattern && pPattern->GetType() == PATTERN_AUDIO)
        m_pDocument->FixAudioFormat();
    return hr;
}

// Brings a track into the document in a fixed order: locks, duplicate check, the track's own
// entry, the map, the layer link, then the derived state. Later steps look the track up in the
// map, so they cannot move ahead of the base Insert.
HRESULT CTrackMap::Insert(const short& nId, CTrack* const& pTrack)
{
    if (!pTrack)
        return E_POINTER;
    // The graph lock comes before the input lock, as in Set and Remove. Taking them the other way
    // round in one place could deadlock two threads. Both are held until the method returns, so
    // the follow-up steps run under them.
    CRenderSharedLock graph(m_pDocument->m_csGraph.GetSection());
    CCritSecLock lock(m_pDocument->m_csInput.GetSection());
    // Checked before the track is told it was added, so a duplicate ID is refused with nothing to
    // take back.
    if (find(nId) != end())
        return E_INVALIDARG;
    HRESULT hr = pTrack->OnAddedToDocument();
    if (FAILED(hr))
        return hr;
    hr = CUndoMap<short, CTrack*>::Insert(nId, pTrack);
    if (FAILED(hr))
    {
        // The track has already been told that it entered; when the map refuses it, this takes
        // that back.
        pTrack->OnRemovedFromDocument();
        return hr;
    }
    // A layer joins its master's layer set as it enters (and leaves it as it goes).
    if (pTrack->IsLayer())
    {
        // Works only when the master is already in the map. A layer that enters before its master
        // is not linked here; RepairLayerLinks adds such missing links. The last test keeps a
        // track from becoming its own layer.
        auto itMaster = find(pTrack->GetMasterTrackId());
        if (itMaster != end() && itMaster->second && itMaster->second != pTrack)
            itMaster->second->AddLayerId(nId);
    }
    m_pDocument->UpdateTrackIndexes();
    // The automation it brings (a track restored by undo, a copy; a layer's, its root's) plays
    // from its first window without the render path allocating for it. A track that gets no
    // room still plays, its points asked for again by the render path.
    pTrack->PrepareAutomationTargets();
    // A track that enters while another is soloed is muted for solo at once.
    m_pDocument->RecalcTrackStatesFor(pTrack);
    // S_FALSE here means that a change of the track map was already noted; it becomes S_OK, so
    // callers see one success value.
    HRESULT hrChanged = m_pDocument->OnTrackMapChanged(pTrack);
    return FAILED(hrChanged) ? hrChanged : S_OK;
}

// Swaps the track under an ID that is already in the map; a missing ID gets E_INVALIDARG. The old
// track leaves before the new one enters, and the steps go on after a failure, with the first
// failure returned at the end. The replaced track is not destroyed here.
HRESULT CTrackMap::Set(const short& nId, CTrack* const& pTrack)
{
    if (!pTrack)
        return E_POINTER;
    CRenderSharedLock graph(m_pDocument->m_csGraph.GetSection());
    auto it = find(nId);
    if (it == end())
        return E_INVALIDARG;
    CCritSecLock lock(m_pDocument->m_csInput.GetSection());
    HRESULT hr = m_pDocument->OnTrackMapChanged(pTrack);
    HRESULT hrStep = it->second ? it->second->OnRemovedFromDocument() : S_OK;
    if (SUCCEEDED(hr))
        hr = hrStep;
    hrStep = pTrack->OnAddedToDocument();
    if (SUCCEEDED(hr))
        hr = hrStep;
    it->second = pTrack;
    return hr;
}

HRESULT CTrackMap::Remove(const short& nId)
{
    // The first failure is kept while the removal goes on, so a failing step does not leave the
    // track in the map.
    HRESULT hr = S_OK;
    bool bRemovedSoloed = true;
    {
        // The locks last only for this block. The recalculation below visits the remaining tracks
        // after both are released.
        CRenderSharedLock graph(m_pDocument->m_csGraph.GetSection());
        CCritSecLock lock(m_pDocument->m_csInput.GetSection());
        auto it = find(nId);
        if (it == end())
            return E_INVALIDARG;
        CTrack* pTrack = it->second;
        // Read while the track still has its parameters.
        bRemovedSoloed = pTrack && HasSoloOn(pTrack);
        HRESULT hrStep = m_pDocument->OnTrackMapChanged(pTrack);
        if (FAILED(hrStep))
            hr = hrStep;
        hrStep = pTrack ? pTrack->OnRemovedFromDocument() : S_OK;
        if (FAILED(hrStep) && SUCCEEDED(hr))
            hr = hrStep;
        if (pTrack && pTrack->IsLayer())
        {
            // Uses the layer's master link while it can still be read; after this the master's
            // layer set no longer names an ID that is about to leave the map.
            auto itMaster = find(pTrack->GetMasterTrackId());
            if (itMaster != end() && itMaster->second && itMaster->second != pTrack)
                itMaster->second->RemoveLayerId(nId);
        }
        // Drops the pointer without destroying the track. The indexes are updated after the erase,
        // so they are built without it.
        erase(it);
        m_pDocument->UpdateTrackIndexes();
    }
    HRESULT hrStates = m_pDocument->RecalcTrackStatesAfterRemoving(bRemovedSoloed);
    if (FAILED(hrStates) && SUCCEEDED(hr))
        hr = hrStates;
    return hr;
}

// The active ID is a vector of one element, so that an undo step can treat it like any other
// container. Only position 0 is accepted, and an ID that is no track or bus is stored as -1
// instead of being refused.
HRESULT CActiveContainerID::Set(const int& nPos, const short& nId)
{
    if (nPos != 0 || empty())
        return E_INVALIDARG;
    short nStore = m_pDocument->IsContainerId(nId) ? nId : -1;
    // Setting the same ID again ends here, with no validation and no call to the listeners.
    if ((*this)[0] == nStore)
        return S_OK;
    (*this)[0] = nStore;
    CTrack* pTrack = nullptr;
    // Only a track moves the last active track; making a bus active leaves the previous one in
    // place.
    if (nStore != -1 && SUCCEEDED(m_pDocument->GetTrack(nStore, &pTrack)))
        m_pDocument->m_nLastActiveTrack = nStore;
    m_pDocument->ValidateActiveIds();
    // SetActiveContainer tells the listeners by its own rule; an undo or redo tells them here.
    if (!m_pDocument->m_bQuietContainerSet && nStore != -1)
        m_pDocument->NotifyActiveContainerListeners(nStore);
    return S_OK;
}

// The graph lock spans both the list edit and the index update, so code that waits for that lock
// meets the two in step. A refused edit leaves the indexes as they were. Set and Remove follow the
// same pattern.
HRESULT CTrackIdList::Insert(const int& nPos, const short& nId)
{
    CRenderSharedLock graph(m_pDocument->m_csGraph.GetSection());
    HRESULT hr = CUndoVector<short>::Insert(nPos, nId);
    if (SUCCEEDED(hr))
        m_pDocument->UpdateTrackIndexes();
    return hr;
}

HRESULT CTrackIdList::Set(const int& nPos, const short& nId)
{
    CRenderSharedLock graph(m_pDocument->m_csGraph.GetSection());
    HRESULT hr = CUndoVector<short>::Set(nPos, nId);
    if (SUCCEEDED(hr))
        m_pDocument->UpdateTrackIndexes();
    return hr;
}

HRESULT CTrackIdList::Remove(const int& nPos)
{
    CRenderSharedLock graph(m_pDocument->m_csGraph.GetSection());
    HRESULT hr = CUndoVector<short>::Remove(nPos);
    if (SUCCEEDED(hr))
        m_pDocument->UpdateTrackIndexes();
    return hr;
}

// Same one-element rule as for the active container: an ID with no pattern behind it becomes -1,
// and an unchanged value returns before anything is published or validated.
HRESULT CActivePatternID::Set(const int& nPos, const short& nId)
{
    if (nPos != 0 || empty())
        return E_INVALIDARG;
    CPattern* pPattern = nullptr;
    short nStore = (nId != -1 && SUCCEEDED(m_pDocument->GetPattern(nId, &pPattern))) ? nId : -1;
    if ((*this)[0] == nStore)
        return S_OK;
    (*this)[0] = nStore;
    Publish();
    m_pDocument->ValidateActiveIds();
    return S_OK;
}

HRESULT CActivePatternInstanceID::Set(const int& nPos, const LONG& lId)
{
    if (nPos != 0 || empty())
        return E_INVALIDARG;
    // The ID is kept only while some track holds the instance; a stale one, say from an instance
    // since deleted, turns into -1.
    LONG lStore = (lId != -1 && m_pDocument->InstanceExistsOnSomeTrack(lId)) ? lId : -1;
    if ((*this)[0] == lStore)
        return S_OK;
    (*this)[0] = lStore;
    m_pDocument->ValidateActiveIds();
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

CMidiDoc::CMidiDoc()
    : m_patternMap(this), m_trackMap(this), m_trackIds(this), m_activeContainer(this), m_activePattern(this), m_activeInstance(this)
{
    // A constructor cannot return a failure, so CreateMidiDoc looks afterwards at whether the
    // graph and input sections exist.
    m_csGraph.Create();
    m_csInput.Create();
    m_csEndedEdits.Create();
    // The constructing thread is recorded as the UI thread, so a document has to be created there.
    m_dwUiThread = GetCurrentThreadId();
    // The maps' own commands are this document's.
    m_songTempo.SetDocument(this);
    m_liveTempo.SetDocument(this);
    m_meterKeys.SetDocument(this);
    m_lPatchTiming = ReadPatchTiming();
    try
    {
        // The insert can throw for lack of memory. The exception is kept inside the constructor;
        // the document then exists, but IsLiveDocument answers FALSE for it.
        LiveDocuments().insert(this);
    }
    catch (...)
    {
    }
}

// Looks the pointer up by value and does not read through it, so it may be asked about a document
// that is already gone. A new document placed at the same address would also answer TRUE.
BOOL CMidiDoc::IsLiveDocument(const CMidiDoc* pDocument)
{
    return pDocument && LiveDocuments().count(pDocument) ? TRUE : FALSE;
}

// Repeats much of Close, so that a document deleted without it still frees its contents. After
// Close the containers are empty and the pointers null, which makes these steps harmless repeats.
// The critical sections go last because the steps before may still need them.
CMidiDoc::~CMidiDoc()
{
    if (g_pOpenDocument == this)
        g_pOpenDocument = nullptr;
    StopListeningToMidiInput();
    DestroyContents();
    // With FALSE no file is marked to be kept. After Close the set is already empty, so this
    // matters only when the document is deleted directly.
    ReleaseDeferredPatterns(FALSE);
    ReleaseEngineFilters();
    delete m_pQuantizer;
    m_pQuantizer = nullptr;
    delete m_pRCCommands;
    m_pRCCommands = nullptr;
    LiveDocuments().erase(this);
    m_csGraph.Destroy();
    m_csInput.Destroy();
    m_csEndedEdits.Destroy();
}

CMidiDoc* CMidiDoc::GetOpenDocument()
{
    return g_pOpenDocument;
}

void CMidiDoc::SetOpenDocument(CMidiDoc* pDocument)
{
    g_pOpenDocument = pDocument;
}

// Construction has two phases because only Init can report a failure. The output stays null until
// the document is complete, so a caller does not get a half-built one.
HRESULT CMidiDoc::CreateMidiDoc(CMidiDoc** ppOut)
{
    if (!ppOut)
        return E_POINTER;
    *ppOut = nullptr;
    CMidiDoc* pDocument = new (std::nothrow) CMidiDoc();
    if (!pDocument)
        return E_OUTOFMEMORY;
    if (!pDocument->m_csGraph.GetSection() || !pDocument->m_csInput.GetSection())
    {
        // Init has not run yet, so there is nothing to close, and a plain delete is enough.
        delete pDocument;
        return E_OUTOFMEMORY;
    }
    HRESULT hr = pDocument->Init();
    if (FAILED(hr))
    {
        // Init may have stopped midway, with buses created or the transport attached; going
        // through Close undoes whatever part was done.
        ReleaseMidiDoc(&pDocument);
        return hr;
    }
    *ppOut = pDocument;
    return S_OK;
}

// Closes, deletes and sets the caller's pointer to null, so a second call with the same variable
// gets E_INVALIDARG. The result of Close is not passed on.
HRESULT CMidiDoc::ReleaseMidiDoc(CMidiDoc** ppDocument)
{
    if (!ppDocument || !*ppDocument)
        return E_INVALIDARG;
    (*ppDocument)->Close();
    delete *ppDocument;
    *ppDocument = nullptr;
    return S_OK;
}

HRESULT CMidiDoc::Init()
{
    // The remote-control command map (when remote control is built in) and the quantizer.
    IRCFactory* pFactory = GetRCFactory();
    // No factory means no remote control, which is not an error: the map stays null, and the other
    // methods that use it test for that.
    if (pFactory && !m_pRCCommands && FAILED(pFactory->CreateCommandMap(&m_pRCCommands)))
        return E_OUTOFMEMORY;
    if (!m_pQuantizer)
    {
        m_pQuantizer = new (std::nothrow) CQuantizer(this);
        if (!m_pQuantizer)
            return E_OUTOFMEMORY;
    }
    // A document needs exactly one main bus, since GetMainBus fails for any other count.
    short nMainId = NextMainBusId();
    if (nMainId == -1)
        return E_UNEXPECTED;
    IBus* pMain = nullptr;
    HRESULT hr = CreateBus(PersistClassId::MainBus, this, nMainId, &pMain);
    if (FAILED(hr))
        return hr;
    hr = m_mainBuses.Insert(0, pMain);
    if (FAILED(hr))
    {
        // No container holds the bus yet, so it has to be destroyed here; once inserted,
        // DestroyContents takes care of it.
        pMain->Destroy();
        return hr;
    }
    // Has to follow the insert: Set asks IsContainerId, which finds the main bus only in
    // m_mainBuses, and would store -1 before that.
    m_activeContainer.Set(0, nMainId);

    for (int i = 0; i < MIDIDOC_AUX_BUS_COUNT; ++i)
    {
        // Each bus is in the map before the next ID is asked for, so the search sees it as taken.
        short nAuxId = NextAuxBusId();
        if (nAuxId == -1)
            return E_UNEXPECTED;
        IBus* pAux = nullptr;
        hr = CreateBus(PersistClassId::AuxBus, this, nAuxId, &pAux);
        if (FAILED(hr))
            return hr;
        hr = m_auxBusMap.Insert(nAuxId, pAux);
        if (FAILED(hr))
        {
            pAux->Destroy();
            return hr;
        }
        // The map finds a bus by its ID; this list gives the buses their order and their index.
        hr = m_auxBusIds.Insert(static_cast<int>(m_auxBusIds.size()), nAuxId);
        if (FAILED(hr))
            return hr;
    }

    // The program's groove matrix (when there is one) binds to this document.
    if (IGroovePane* pMatrix = GetGrooveMatrix())
    {
        // From here on the groove matrix refers to this document, which is why Close detaches it
        // before the tracks and buses go.
        hr = pMatrix->AttachDocument(this);
        if (FAILED(hr))
            return hr;
    }

    // The engine's MIDI input, the transport, the MIDI clock. Without an engine there is
    // nothing to listen to or attach to (S_FALSE) and no clock to switch.
    ListenToMidiInput();
    hr = GetAudioTransport()->SetDocument(this);
    if (FAILED(hr))
        return hr;
    hr = EnableMidiSyncOut(m_lMidiSyncOut);
    if (FAILED(hr))
        return hr;
    // Reached only when each step above succeeded.
    m_bInitialised = TRUE;
    return S_OK;
}

void CMidiDoc::DestroyContents()
{
    // Tracks leave the document one by one (layers first lose their master links).
    std::vector<short> ids(m_trackIds.begin(), m_trackIds.end());
    for (auto& [id, pTrack] : m_trackMap)
    {
        // A track that is in the map but missing from the order list is added, so it is destroyed
        // too. Listed tracks go in list order, the others after them.
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    }
    for (short id : ids)
    {
        auto it = m_trackMap.find(id);
        if (it == m_trackMap.end())
            continue;
        // The pointer is copied first, because erasing makes the iterator invalid.
        CTrack* pTrack = it->second;
        // The erase works on the map directly and bypasses CTrackMap::Remove, so the locks, index
        // updates and solo recalculation of a normal removal are skipped while everything is being
        // torn down.
        m_trackMap.erase(it);
        if (pTrack)
        {
            pTrack->OnRemovedFromDocument();
            CTrack::Delete(&pTrack);
        }
    }
    m_trackMap.clear();
    m_trackIds.clear();
    // Buses go after the tracks, and patterns last, since the instances on a track's timeline name
    // their pattern by ID.
    for (IBus* pMain : m_mainBuses)
    {
        if (pMain)
            pMain->Destroy();
    }
    m_mainBuses.clear();
    for (auto& [id, pAux] : m_auxBusMap)
    {
        if (pAux)
            pAux->Destroy();
    }
    m_auxBusMap.clear();
    m_auxBusIds.clear();
    for (auto& [id, pPattern] : m_patternMap)
        CPattern::Destroy(pPattern);
    m_patternMap.clear();
    m_patternIds.clear();
}

// Cuts the document off from outside callers first (remote control, MIDI input, groove matrix,
// transport) and destroys the contents after that, so that none of them reaches a track that is
// going. The return value is the outcome of switching the MIDI sync output off.
HRESULT CMidiDoc::Close()
{
    // Set before anything else; UpdateInputPulse returns at once while it is set, so closing does
    // not start or stop playback through it.
    m_bClosing = TRUE;
    // No remote-control command stays bound; MIDI sync output off (its failure is reported
    // once the document is closed; with no output device chosen there is nothing to switch);
    // no message reaches the tracks once they begin to go.
    if (m_pRCCommands)
        m_pRCCommands->DeleteAllCommands();
    HRESULT hr = EnableMidiSyncOut(0);
    if (hr == S_FALSE)
        hr = S_OK;
    StopListeningToMidiInput();
    // The groove matrix lets go of this document first: from then on no render window snaps a
    // trigger against it.
    if (IGroovePane* pMatrix = GetGrooveMatrix(); pMatrix && pMatrix->GetDocument() == this)
        pMatrix->DetachDocument();
    IAudioTransport* pTransport = GetAudioTransport();
    CMidiDoc* pAttached = nullptr;
    // The transport may already belong to another document, so it is detached only when it still
    // points to this one.
    if (SUCCEEDED(pTransport->GetDocument(&pAttached)) && pAttached == this)
        pTransport->SetDocument(nullptr);
    // The contents, the document's filters and its part of the graph.
    DestroyContents();
    ReleaseEngineFilters();
    m_listeners.clear();
    delete m_pRCCommands;
    m_pRCCommands = nullptr;
    delete m_pQuantizer;
    m_pQuantizer = nullptr;
    // Written straight into the element and not through Set, so no listener is called and no
    // validation runs against the emptied document.
    m_activeContainer[0] = -1;
    m_activePattern.Clear();
    m_activeInstance[0] = -1;
    // The audio the output branches handed over: the file of each such pattern is kept on
    // disk (a recording the closing project no longer uses is not thrown away).
    ReleaseDeferredPatterns(TRUE);
    // A project folder nothing was put into goes.
    RemoveProjectFolder();
    return hr;
}

// Gives the live command map when there is one and otherwise the chunk object, so a caller can
// load and save this part of a project without asking whether remote control is built in.
IPersistStreamInit* CMidiDoc::GetRemoteControlPersist()
{
    return m_pRCCommands ? m_pRCCommands->GetPersist() : m_rcCommandMapChunk.AsPersistStreamInit();
}

void CMidiDoc::ReleaseDeferredPatterns(BOOL bKeepFiles)
{
    std::set<CPattern*> patterns;
    // The member set is emptied before the first pattern is destroyed, so a second call, or one
    // made while patterns are going, finds nothing left to destroy twice.
    patterns.swap(m_deferredPatterns);
    for (CPattern* pPattern : patterns)
    {
        if (!pPattern)
            continue;
        // The file is marked while the audio event still exists; after Destroy the event could not
        // be asked for.
        if (bKeepFiles && pPattern->GetType() == PATTERN_AUDIO && pPattern->GetAudioEvent())
            GetAudioEventHooks().pfnKeepFirstFile(pPattern->GetAudioEvent());
        CPattern::Destroy(pPattern);
    }
}

// ---------------------------------------------------------------------------------------------
// ID counters

short CMidiDoc::NextId(short* pnCounter, short nFirst)
{
    // The counter's value when free; IDs held by any container of the document are skipped.
    for (LONG l = std::max<LONG>(*pnCounter, nFirst); l <= kTopId; ++l)
    {
        // With the counter at 100 and IDs 100 and 101 held, this returns 102 and leaves the
        // counter at 103. At 32767 the counter stays where it is, because one more would not fit a
        // short.
        if (!IsContainerId(static_cast<short>(l)))
        {
            *pnCounter = static_cast<short>(std::min<LONG>(l + 1, kTopId));
            return static_cast<short>(l);
        }
    }
    // The counter has reached the top of the range: the lowest free ID from the kind's first on.
    for (LONG l = nFirst; l <= kTopId; ++l)
    {
        // This second search leaves the counter alone, so once the range is used up each call
        // starts again from the kind's first ID.
        if (!IsContainerId(static_cast<short>(l)))
            return static_cast<short>(l);
    }
    // -1 marks "no ID" throughout the document; Init refuses to go on when it gets it.
    return -1;
}

// Hands out an ID without reserving it in the document. Two calls in a row differ because the
// counter moves on; at the top of the range they differ only if the first ID has been put to use
// in between.
short CMidiDoc::NextTrackId()
{
    return NextId(&g_nNextTrackId, MIDIDOC_FIRST_TRACK_ID);
}

short CMidiDoc::NextMainBusId()
{
    return NextId(&g_nNextMainBusId, MIDIDOC_FIRST_MAINBUS_ID);
}

short CMidiDoc::NextAuxBusId()
{
    return NextId(&g_nNextAuxBusId, MIDIDOC_FIRST_AUXBUS_ID);
}

// Call it after the tracks and buses are loaded, because the highest IDs are read from the
// containers. The results replace the process-wide counters whatever value those had reached.
void CMidiDoc::RestoreIdCounters(LONG lTrackCounter, LONG lMainBusCounter, LONG lAuxBusCounter)
{
    LONG lMaxTrack = -1;
    for (auto& [id, p] : m_trackMap)
        lMaxTrack = std::max<LONG>(lMaxTrack, id);
    LONG lMaxAux = -1;
    for (auto& [id, p] : m_auxBusMap)
        lMaxAux = std::max<LONG>(lMaxAux, id);
    LONG lMaxMain = -1;
    for (IBus* pMain : m_mainBuses)
    {
        if (pMain)
            lMaxMain = std::max<LONG>(lMaxMain, pMain->GetId());
    }
    // Takes the largest of the stored counter, the kind's first ID and the highest loaded ID plus
    // one. With a stored 40, a first ID of 1 and a highest loaded ID of 57, the result is 58. A
    // maximum of -1 means that none was loaded, and the cap keeps the result within a short.
    auto restore = [](LONG lStored, LONG lMaxLoaded, LONG lFirst) {
        LONG l = std::max(lStored, lFirst);
        if (lMaxLoaded >= 0)
            l = std::max(l, lMaxLoaded + 1);
        return static_cast<short>(std::min<LONG>(l, kTopId));
    };
    g_nNextTrackId = restore(lTrackCounter, lMaxTrack, MIDIDOC_FIRST_TRACK_ID);
    g_nNextMainBusId = restore(lMainBusCounter, lMaxMain, MIDIDOC_FIRST_MAINBUS_ID);
    g_nNextAuxBusId = restore(lAuxBusCounter, lMaxAux, MIDIDOC_FIRST_AUXBUS_ID);
}

// Each output is optional; a null one is passed over.
void CMidiDoc::GetIdCounters(short* pnTrack, short* pnMainBus, short* pnAuxBus)
{
    if (pnTrack)
        *pnTrack = g_nNextTrackId;
    if (pnMainBus)
        *pnMainBus = g_nNextMainBusId;
    if (pnAuxBus)
        *pnAuxBus = g_nNextAuxBusId;
}

// Goes back to the first IDs even if documents still exist. NextId skips those held by the
// document that asks, so a repeat inside one document is still avoided.
void CMidiDoc::ResetIdCounters()
{
    g_nNextTrackId = MIDIDOC_FIRST_TRACK_ID;
    g_nNextMainBusId = MIDIDOC_FIRST_MAINBUS_ID;
    g_nNextAuxBusId = MIDIDOC_FIRST_AUXBUS_ID;
}

// ---------------------------------------------------------------------------------------------
// Lookups

HRESULT CMidiDoc::GetPattern(short nId, CPattern** ppPattern)
{
    return m_patternMap.Get(nId, ppPattern);
}

// The index counts positions in the order list, not in the map, which sorts by ID. The list turns
// it into an ID and the map gives the object; the track and aux bus versions work the same way.
HRESULT CMidiDoc::GetPatternByIndex(int nIndex, CPattern** ppPattern)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_patternIds.size()))
        return E_INVALIDARG;
    return GetPattern(m_patternIds[nIndex], ppPattern);
}

HRESULT CMidiDoc::GetTrack(short nId, CTrack** ppTrack)
{
    return m_trackMap.Get(nId, ppTrack);
}

HRESULT CMidiDoc::GetTrackByIndex(int nIndex, CTrack** ppTrack)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_trackIds.size()))
        return E_INVALIDARG;
    return GetTrack(m_trackIds[nIndex], ppTrack);
}

HRESULT CMidiDoc::GetAuxBus(short nId, IBus** ppBus)
{
    return m_auxBusMap.Get(nId, ppBus);
}

HRESULT CMidiDoc::GetAuxBusByIndex(int nIndex, IBus** ppBus)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_auxBusIds.size()))
        return E_INVALIDARG;
    return GetAuxBus(m_auxBusIds[nIndex], ppBus);
}

// On failure the index is set to -1, which must not be used on the list; a null output is refused
// before the search.
HRESULT CMidiDoc::GetAuxBusIndex(short nId, int* pnIndex)
{
    if (!pnIndex)
        return E_POINTER;
    auto it = std::find(m_auxBusIds.begin(), m_auxBusIds.end(), nId);
    if (it == m_auxBusIds.end())
    {
        *pnIndex = -1;
        return E_FAIL;
    }
    *pnIndex = static_cast<int>(it - m_auxBusIds.begin());
    return S_OK;
}

HRESULT CMidiDoc::GetMainBus(IBus** ppBus)
{
    if (!ppBus)
        return E_POINTER;
    // Any count but one is an error, including zero after Close. The output is left untouched in
    // that case, so callers should set it to null beforehand.
    if (m_mainBuses.size() != 1)
        return E_UNEXPECTED;
    *ppBus = m_mainBuses[0];
    return S_OK;
}

HRESULT CMidiDoc::GetMainBusByIndex(int nIndex, IBus** ppBus)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_mainBuses.size()))
        return E_INVALIDARG;
    // While there is exactly one main bus, the range check leaves 0 as the only index, so the
    // general lookup gives the right bus.
    return GetMainBus(ppBus);
}

BOOL CMidiDoc::IsContainerId(short nId) const
{
    // -1 is the "no ID" value and is answered before any container is searched.
    if (nId == -1)
        return FALSE;
    if (m_trackMap.count(nId) || m_auxBusMap.count(nId))
        return TRUE;
    for (IBus* pMain : m_mainBuses)
    {
        if (pMain && pMain->GetId() == nId)
            return TRUE;
    }
    return FALSE;
}

// Tries the active ID as a track, then as an aux bus, then as the main bus. S_FALSE with a null
// output means that nothing is active or that the container has no parameter set; E_UNEXPECTED
// means that the ID belongs to nothing in the document.
HRESULT CMidiDoc::GetActiveContainerParamSet(CControlParamSet** ppSet)
{
    if (!ppSet)
        return E_POINTER;
    *ppSet = nullptr;
    short nId = GetActiveContainerId();
    if (nId == -1)
        return S_FALSE;
    CTrack* pTrack = nullptr;
    if (SUCCEEDED(GetTrack(nId, &pTrack)))
    {
        *ppSet = pTrack->GetParamView();
        return *ppSet ? S_OK : S_FALSE;
    }
    IBus* pBus = nullptr;
    if ((SUCCEEDED(GetAuxBus(nId, &pBus)) && pBus) || (IsMainBusId(nId) && SUCCEEDED(GetMainBus(&pBus)) && pBus))
    {
        *ppSet = pBus->GetParamSet();
        return *ppSet ? S_OK : S_FALSE;
    }
    if (IsContainerId(nId))
        return S_FALSE;
    return E_UNEXPECTED;
}

// ---------------------------------------------------------------------------------------------
// Edits

HRESULT CMidiDoc::AddTrack(CTrack* pTrack, CCommand* pCommand)
{
    if (!pTrack)
        return E_POINTER;
    if (m_trackMap.size() >= MIDIDOC_MAX_TRACKS)
        return E_UNEXPECTED;
    short nId = pTrack->GetId();
    // The caller gives the track its ID beforehand, for instance from NextTrackId; no ID or one
    // already in the map is refused before a step is recorded.
    if (nId == -1 || m_trackMap.count(nId))
        return E_INVALIDARG;
    try
    {
        // The map comes first, so that the index update set off by the list insert finds the track
        // behind the new ID. RemoveTrack works in the opposite order for the same reason.
        RecordStep(pCommand, new (std::nothrow) CUndoInsertPtrStep<short, CTrack>(&m_trackMap, nId, pTrack));
        RecordStep(pCommand, new (std::nothrow)
                                 CUndoInsertStep<int, short>(&m_trackIds, static_cast<int>(m_trackIds.size()), nId));
    }
    catch (long hr)
    {
        return hr;
    }
    return S_OK;
}

HRESULT CMidiDoc::RemoveTrack(short nId, CCommand* pCommand)
{
    // The track must be in both the list and the map; a half-registered one is refused before
    // anything changes.
    auto it = std::find(m_trackIds.begin(), m_trackIds.end(), nId);
    if (it == m_trackIds.end() || !m_trackMap.count(nId))
        return E_INVALIDARG;
    int nIndex = static_cast<int>(it - m_trackIds.begin());
    // Both removals can invalidate the topology. While the lock is held the request is only noted,
    // so it is carried out at most once, when the lock goes at the end of the method.
    CTopologyInvalidationLock lock(this);
    try
    {
        RecordStep(pCommand, new (std::nothrow) CUndoRemoveStep<int, short>(&m_trackIds, nIndex));
        RecordStep(pCommand, new (std::nothrow) CUndoRemovePtrStep<short, CTrack>(&m_trackMap, nId));
    }
    catch (long hr)
    {
        return hr;
    }
    return S_OK;
}

HRESULT CMidiDoc::AddPattern(CPattern* pPattern, CCommand* pCommand)
{
    if (!pPattern)
        return E_POINTER;
    short nId = pPattern->GetId();
    // Negative IDs are refused, not just -1, as are IDs already taken. Nothing has been recorded
    // at this point.
    if (nId < 0 || m_patternMap.count(nId))
        return E_INVALIDARG;
    try
    {
        // As with tracks, the pattern is in the map before its ID is listed, since
        // GetPatternByIndex goes from the list to the map.
        RecordStep(pCommand, new (std::nothrow) CUndoInsertPtrStep<short, CPattern>(&m_patternMap, nId, pPattern));
        RecordStep(pCommand, new (std::nothrow) CUndoInsertStep<int, short>(
                                 &m_patternIds, static_cast<int>(m_patternIds.size()), nId));
    }
    catch (long hr)
    {
        return hr;
    }
    return S_OK;
}

// Gives the 1-based number of a track counted without layers. For the list A, layer L, B, track B
// is at position 2 with one layer before it, so it gets 2 - 1 + 1 = 2. A layer gets the number the
// next ordinary track would have, here also 2 for L. An ID that is not listed gets 0, which is no
// track's number.
int CMidiDoc::GetTrackLabelNumber(short nTrackId) const
{
    int nLayersBelow = 0;
    for (size_t p = 0; p < m_trackIds.size(); ++p)
    {
        if (m_trackIds[p] == nTrackId)
            return static_cast<int>(p) - nLayersBelow + 1;
        auto it = m_trackMap.find(m_trackIds[p]);
        if (it != m_trackMap.end() && it->second && it->second->IsLayer())
            ++nLayersBelow;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Active IDs

// ---------------------------------------------------------------------------------------------
// Derived state and topology

HRESULT CMidiDoc::FindPatternInstance(LONG lId, CPatternInstance** ppInstance, CTrack** ppTrack)
{
    return FindInstanceInTracks(m_trackMap, &CTrack::GetTimeline, lId, ppInstance, ppTrack);
}

HRESULT CMidiDoc::FindGrooveInstance(LONG lId, CPatternInstanceGroove** ppInstance, CTrack** ppTrack)
{
    return FindInstanceInTracks(m_trackMap, &CTrack::GetGroovePane, lId, ppInstance, ppTrack);
}

// Searches the timelines first and the groove panes only when they hold no match, so a timeline
// instance wins if both have the ID.
HRESULT CMidiDoc::FindAnyInstance(LONG lId, CPatternInstanceBase** ppInstance, CTrack** ppTrack)
{
    if (!ppInstance && !ppTrack)
        return E_INVALIDARG;
    CPatternInstance* pInstance = nullptr;
    // A local pointer receives the instance, so the search works even when the caller wants only
    // the track.
    HRESULT hr = FindPatternInstance(lId, &pInstance, ppTrack);
    if (hr == S_OK)
    {
        if (ppInstance)
            *ppInstance = pInstance;
        return S_OK;
    }
    CPatternInstanceGroove* pCell = nullptr;
    hr = FindGrooveInstance(lId, &pCell, ppTrack);
    // The second search clears both results before it starts, so when nothing matches the caller
    // gets null in each output it passed, with S_FALSE.
    if (ppInstance)
        *ppInstance = pCell;
    return hr;
}

HRESULT CMidiDoc::CountTracksUsingPattern(short nPatternId, int* pnCount)
{
    if (!pnCount)
        return E_POINTER;
    int nCount = 0;
    for (auto& [id, pTrack] : m_trackMap)
    {
        CTimeline* pTimeline = pTrack ? pTrack->GetTimeline() : nullptr;
        if (!pTimeline)
            continue;
        for (CPatternInstance& instance : *pTimeline)
        {
            if (instance.GetPatternId() == nPatternId)
            {
                // Counts the track once and leaves its timeline, so three instances of the pattern
                // on one track add 1, not 3. Groove panes are not looked at here.
                ++nCount;
                break;
            }
        }
    }
    *pnCount = nCount;
    return S_OK;
}

// Adds to both sets without clearing them, so a caller who wants only this document's result
// passes empty ones. Unused patterns are those in the order list that no track reported.
HRESULT CMidiDoc::CollectUnusedPatterns(std::set<short>* pInUse, std::set<short>* pNotInUse)
{
    if (!pInUse || !pNotInUse)
        return E_POINTER;
    try
    {
        for (auto& [id, pTrack] : m_trackMap)
        {
            if (pTrack)
                pTrack->CollectPatternUse(pInUse);
        }
        for (short nId : m_patternIds)
        {
            if (!pInUse->count(nId))
                pNotInUse->insert(nId);
        }
    }
    catch (...)
    {
        // Filling a set can throw. The sets may then be partly filled and should not be used.
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CMidiDoc::InvalidateTopology()
{
    return MarkTopologyDirty(TRUE);
}

// Sets the dirty flag that asks for a rebuild. S_OK means that this call set it; S_FALSE means
// that it was already set or that the request was put off by the lock count. Passing FALSE ignores
// the lock count.
HRESULT CMidiDoc::MarkTopologyDirty(BOOL bDeferWhileLocked)
{
    // A change made on another thread while a rebuild runs (which clears the flag when it ends)
    // may be one the rebuild did not see.
    const DWORD dwRebuilding = m_dwRebuildThread.load(std::memory_order_acquire);
    // Noted before the dirty flag is tested: the flag may still be set from the change that
    // started the rebuild, and the early return would then lose this one. Changes made by the
    // rebuilding thread itself are left out.
    if (dwRebuilding != 0 && dwRebuilding != GetCurrentThreadId())
        m_bInvalidatedDuringRebuild.store(TRUE, std::memory_order_release);
    if (m_bTopologyDirty.load(std::memory_order_acquire))
        return S_FALSE;
    // Comparing and exchanging 0 with 0 changes nothing; it is an atomic read of the count.
    if (bDeferWhileLocked && InterlockedCompareExchange(&m_lTopologyLockCount, 0, 0) > 0)
    {
        m_bPendingInvalidation.store(TRUE, std::memory_order_release);
        return S_FALSE;
    }
    // Two threads can both pass the test above. The exchange lets only one of them see FALSE, so
    // the invalidation is counted once.
    if (m_bTopologyDirty.exchange(TRUE, std::memory_order_acq_rel))
        return S_FALSE;
    ++m_lTopologyInvalidations;
    return S_OK;
}

// Calls nest: each needs its own unlock, and only the last unlock releases a waiting request.
void CMidiDoc::LockTopologyInvalidation()
{
    InterlockedIncrement(&m_lTopologyLockCount);
}

void CMidiDoc::UnlockTopologyInvalidation()
{
    // With two nested locks and three changes in between, the first unlock leaves the count at 1
    // and does nothing, and the second brings it to 0 and invalidates once. The exchange also
    // clears the request, so it is not carried out twice.
    if (InterlockedDecrement(&m_lTopologyLockCount) <= 0 && m_bPendingInvalidation.exchange(FALSE, std::memory_order_acq_rel))
        InvalidateTopology();
}

// Drops the caches that depend on which tracks exist, then asks for a rebuild. CTrackMap calls it
// with the track that enters or leaves; null is allowed and skips the parts that concern one
// track.
HRESULT CMidiDoc::OnTrackMapChanged(CTrack* pTrack)
{
    try
    {
        // The master's caches (the layer relation may have changed), and the track's own.
        if (pTrack)
        {
            pTrack->RefreshMasterState();
            pTrack->InvalidateSoloCache();
            pTrack->InvalidateLayerInputCache();
        }
        // These flags only mark the cached answers as stale; IsNoTrackSoloed, for one, works its
        // answer out again when next asked.
        m_bNothingMutedValid = FALSE;
        m_bNothingSoloedValid = FALSE;
        m_bNoTrackSelectedValid = FALSE;
        InvalidateTrackCaches();
        UpdateTrackIndexes();
        // The track's outputs connect again at the next rebuild.
        if (pTrack && !pTrack->IsLayer())
            pTrack->InvalidateGraph();
        // Once the flag is set, later changes return S_FALSE without a further invalidation, until
        // the flag is cleared again. The caches above are dropped either way.
        if (m_bTrackMapChanged.exchange(TRUE, std::memory_order_acq_rel))
            return S_FALSE;
        InvalidateTopology();
        return S_OK;
    }
    catch (...)
    {
        return E_FAIL;
    }
}

HRESULT CMidiDoc::RecalcTrackStates()
{
    m_bNothingSoloedValid = FALSE;
    // 1 records that nothing was soloed at this moment, 0 that something was. The two shorter
    // recalculations below may skip the other tracks only when this is 1.
    m_nSoloSummary = IsNoTrackSoloed() ? 1 : 0;
    HRESULT hr = S_OK;
    for (auto& [id, pTrack] : m_trackMap)
    {
        if (!pTrack)
            continue;
        // The first failure is kept for the return value, and the remaining tracks are still
        // updated.
        HRESULT hrTrack = pTrack->UpdateMuteForSolo();
        if (FAILED(hrTrack) && SUCCEEDED(hr))
            hr = hrTrack;
    }
    return hr;
}

// Call it after the track has left the map, because the full recalculation goes through the tracks
// still there. Removing a soloed track may unmute the others, so that case takes the long way.
HRESULT CMidiDoc::RecalcTrackStatesAfterRemoving(bool bRemovedSoloed)
{
    if (bRemovedSoloed || m_nSoloSummary != 1)
        return RecalcTrackStates();
    // Nothing was soloed and the track that left had no solo on: nothing is soloed still, and
    // every other track keeps its state.
    m_bNothingSoloed = TRUE;
    m_bNothingSoloedValid = TRUE;
    return S_OK;
}

HRESULT CMidiDoc::RecalcTrackStatesFor(CTrack* pChanged)
{
    // Starts at the root so that a layer's change is judged together with its master and the other
    // layers. With a null track or no root the full recalculation is done.
    CTrack* pRoot = pChanged ? pChanged->GetRootTrack() : nullptr;
    if (!pRoot || m_nSoloSummary != 1)
        return RecalcTrackStates();
    // Nothing was soloed at the last recalculation: only this track and its layers can have
    // changed that. While nothing is soloed still, the other tracks keep their state.
    std::vector<CTrack*> changed{pRoot};
    for (short nLayer : pRoot->GetLayerSet())
    {
        CTrack* pLayer = nullptr;
        if (SUCCEEDED(GetTrack(nLayer, &pLayer)) && pLayer)
            changed.push_back(pLayer);
    }
    for (CTrack* pTrack : changed)
    {
        // One solo is enough to change the mute state of tracks outside this group, so each track
        // in the document has to be updated.
        if (HasSoloOn(pTrack))
            return RecalcTrackStates();
    }
    m_bNothingSoloed = TRUE;
    m_bNothingSoloedValid = TRUE;
    HRESULT hr = S_OK;
    for (CTrack* pTrack : changed)
    {
        const HRESULT hrTrack = pTrack->UpdateMuteForSolo();
        if (FAILED(hrTrack) && SUCCEEDED(hr))
            hr = hrTrack;
    }
    return hr;
}

// Answers from a cache and goes through the tracks only when the cache was marked stale. Code that
// changes a solo state has to clear m_bNothingSoloedValid, or the old answer is returned.
BOOL CMidiDoc::IsNoTrackSoloed()
{
    if (!m_bNothingSoloedValid)
    {
        BOOL bNothing = TRUE;
        for (auto& [id, pTrack] : m_trackMap)
        {
            if (!pTrack)
                continue;
            if (pTrack->IsLayer())
            {
                if (pTrack->IsSoloed(0))
                    bNothing = FALSE;
                // A layer has only its own Solo to look at, so its outputs are skipped. The result
                // can go from TRUE to FALSE but not back, so moving on after a match does no harm.
                continue;
            }
            for (int i = 0; i < pTrack->GetOwnOutputCount() && bNothing; ++i)
            {
                if (pTrack->IsSoloed(i))
                    bNothing = FALSE;
            }
            if (!bNothing)
                break;
        }
        m_bNothingSoloed = bNothing;
        m_bNothingSoloedValid = TRUE;
    }
    return m_bNothingSoloed;
}

// Makes the two sides of the layer relation agree: the master ID that a layer names and the layer
// set that a master keeps. The layer's side decides once bad links are cut. Returns S_OK when
// something was changed and S_FALSE when it was already consistent.
HRESULT CMidiDoc::RepairLayerLinks()
{
    HRESULT hr = S_FALSE;
    // Masters must be ordinary tracks of this document: any other link is cut.
    for (auto& [id, pTrack] : m_trackMap)
    {
        if (!pTrack || !pTrack->IsLayer())
            continue;
        short nMaster = pTrack->GetMasterTrackId();
        auto itMaster = m_trackMap.find(nMaster);
        bool bValid = nMaster != id && itMaster != m_trackMap.end() && itMaster->second &&
                      !itMaster->second->IsLayer();
        if (!bValid)
        {
            // Cutting the link makes an ordinary track of the layer. If A names B and B names a
            // missing track, the outcome for A depends on map order: visited before B, it is cut
            // too; visited after, B is already ordinary and the link stands.
            pTrack->SetMasterTrackIdRaw(-1);
            hr = S_OK;
        }
    }
    // A second pass: layers whose master was cut above are masters no longer.
    for (auto& [id, pTrack] : m_trackMap)
    {
        if (!pTrack || !pTrack->IsLayer())
            continue;
        auto itMaster = m_trackMap.find(pTrack->GetMasterTrackId());
        if (itMaster == m_trackMap.end() || itMaster->second->IsLayer())
        {
            pTrack->SetMasterTrackIdRaw(-1);
            hr = S_OK;
        }
    }
    // Layer sets keep exactly the layers that name their master.
    for (auto& [id, pTrack] : m_trackMap)
    {
        if (!pTrack)
            continue;
        // Collected first and removed afterwards, because removing from the set while going
        // through it would upset the loop.
        std::vector<short> drop;
        for (short nLayer : pTrack->GetLayerSet())
        {
            auto itLayer = m_trackMap.find(nLayer);
            if (pTrack->IsLayer() || itLayer == m_trackMap.end() || itLayer->second->GetMasterTrackId() != id)
                drop.push_back(nLayer);
        }
        for (short nLayer : drop)
        {
            pTrack->RemoveLayerId(nLayer);
            hr = S_OK;
        }
    }
    for (auto& [id, pTrack] : m_trackMap)
    {
        if (pTrack && pTrack->IsLayer())
        {
            auto itMaster = m_trackMap.find(pTrack->GetMasterTrackId());
            // The iterator is used without a test: the passes above have cut each link whose
            // master is missing, so a track that is still a layer has its master in the map.
            if (!itMaster->second->GetLayerSet().count(id))
            {
                itMaster->second->AddLayerId(id);
                hr = S_OK;
            }
        }
    }
    UpdateTrackIndexes();
    return hr;
}

// ---------------------------------------------------------------------------------------------
// Misc

void CMidiDoc::SetProjectAudioFormat(LONG lBitDepth, LONG lSampleRate)
{
    m_lBitDepth = lBitDepth;
    m_lSampleRate = lSampleRate;
}

// The tracks let go of the engine but stay in the document, with map and order unchanged.
void CMidiDoc::DetachTracks()
{
    for (auto& [id, pTrack] : m_trackMap)
    {
        if (pTrack)
            pTrack->DetachFromEngine();
    }
}

void CMidiDoc::StampTime()
{
    // GetTickCount counts milliseconds and wraps to 0 after about 49.7 days, so two stamps are
    // best compared by their unsigned difference.
    m_dwTimeStamp = GetTickCount();
}

// ---------------------------------------------------------------------------------------------
// Automation and selection

HRESULT CMidiDoc::GetContainerAutomation(short nId, CPattern** ppPattern, CString* pLabel)
{
    // The label works both ways: if it is not empty on entry, the long form with the pattern's
    // name is asked for; the text passed in is itself discarded. A null label means that only the
    // pattern is wanted.
    if (!ppPattern)
        return E_POINTER;
    *ppPattern = nullptr;
    CTrack* pTrack = nullptr;
    CString name;
    IBus* pBus = nullptr;
    if (SUCCEEDED(GetTrack(nId, &pTrack)) && pTrack)
    {
        // A layer has its automation in its root track, so the root's pattern is returned, while
        // the label carries the number of the track that was asked for. A track without automation
        // fails here; the ID is not tried as a bus.
        CTrack* pMaster = pTrack->GetRootTrack();
        if (!pMaster || !pMaster->GetAutomationPattern())
            return E_UNEXPECTED;
        *ppPattern = pMaster->GetAutomationPattern();
        LPCWSTR psz = LoadResString(17058);
        name.Format((psz && *psz) ? psz : u"Track %s", static_cast<LPCWSTR>(pTrack->GetNumberText()));
    }
    else if (SUCCEEDED(GetAuxBus(nId, &pBus)) && pBus && pBus->GetAutomationPattern())
    {
        *ppPattern = pBus->GetAutomationPattern();
        LPCWSTR psz = LoadResString(16429);
        // The index starts at 0 and the label at 1, so the first aux bus reads "Aux 1" with the
        // built-in text. That text is used when the resource string is missing or empty.
        name.Format((psz && *psz) ? psz : u"Aux %d", IndexOfAuxBus(nId) + 1);
    }
    else if (IsMainBusId(nId) && SUCCEEDED(GetMainBus(&pBus)) && pBus && pBus->GetAutomationPattern())
    {
        *ppPattern = pBus->GetAutomationPattern();
        LPCWSTR psz = LoadResString(16428);
        name = (psz && *psz) ? psz : u"Master Bus";
    }
    else
    {
        return E_UNEXPECTED;
    }
    if (pLabel)
    {
        // With a pattern named Volume on the second aux bus, a label that was not empty becomes
        // "Volume - Aux 2" and an empty one "Aux 2", given the built-in text.
        if (!pLabel->IsEmpty())
        {
            CString text;
            text.Format(u"%s - %s", static_cast<LPCWSTR>((*ppPattern)->GetName()), static_cast<LPCWSTR>(name));
            *pLabel = text;
        }
        else
            *pLabel = name;
    }
    return S_OK;
}

void CMidiDoc::SelectAllPatterns(BOOL bSelected)
{
    for (auto& [id, pPattern] : m_patternMap)
    {
        if (pPattern)
            pPattern->SetSelected(bSelected);
    }
    // Done once after the loop and not per pattern, so the active IDs are checked against the
    // final selection.
    ValidateActiveIds();
}

HRESULT CMidiDoc::TogglePatternSelected(short nId)
{
    CPattern* pPattern = nullptr;
    HRESULT hr = GetPattern(nId, &pPattern);
    if (FAILED(hr))
        return hr;
    pPattern->SetSelected(!pPattern->IsSelected());
    ValidateActiveIds();
    return S_OK;
}

void CMidiDoc::SelectAllInstances(BOOL bSelected)
{
    ForEachTrackInstance(m_trackMap, &CTrack::GetTimeline, TRUE,
                         [&](CTrack*, CPatternInstance& instance) { instance.SetSelected(bSelected); });
    ValidateActiveIds();
}

void CMidiDoc::SelectPatternInstance(LONG lId, BOOL bSelected)
{
    SelectTrackInstance(m_trackMap, &CTrack::GetTimeline, lId, bSelected);
    ValidateActiveIds();
}

HRESULT CMidiDoc::ToggleInstanceSelected(LONG lId, int* pnSelected)
{
    if (!pnSelected)
        return E_POINTER;
    HRESULT hr = ToggleTrackInstance(m_trackMap, &CTrack::GetTimeline, lId, pnSelected);
    // Runs whether or not the toggle found the instance; the result of the toggle is what the
    // caller gets.
    ValidateActiveIds();
    return hr;
}

BOOL CMidiDoc::AnyInstanceSelected()
{
    return AnyTrackInstanceSelected(m_trackMap, &CTrack::GetTimeline);
}

HRESULT CMidiDoc::GetSelectedInstancesRange(LONG* plStart, LONG* plEnd)
{
    if (!plStart || !plEnd)
        return E_POINTER;
    BOOL bAny = FALSE;
    LONG lStart = 0;
    LONG lEnd = 0;
    for (auto& [id, pTrack] : m_trackMap)
    {
        if (!pTrack || !pTrack->GetTimeline())
            continue;
        for (CPatternInstance& instance : *pTrack->GetTimeline())
        {
            if (!instance.IsSelected())
                continue;
            // The first selected instance sets both ends; starting the minimum from 0 would pin
            // the range to 0. Instances from 960 to 1920 and from 480 to 1440 give 480 to 1920.
            // With nothing selected both outputs are 0 and the result is S_FALSE.
            lStart = bAny ? std::min(lStart, instance.GetStart()) : instance.GetStart();
            lEnd = bAny ? std::max(lEnd, instance.GetEnd()) : instance.GetEnd();
            bAny = TRUE;
        }
    }
    *plStart = lStart;
    *plEnd = lEnd;
    return bAny ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------------------------------------
// Input pulses

HRESULT CMidiDoc::SetTrackInputPulse(short nTrackId, BOOL bOn)
{
    if (nTrackId == -1)
        return E_INVALIDARG;
    CTrack* pTrack = nullptr;
    HRESULT hr = GetTrack(nTrackId, &pTrack);
    if (FAILED(hr))
        return hr;
    // The request is stored on the track first, because UpdateInputPulse polls the tracks to
    // decide what the transport has to do.
    pTrack->SetInputPulseRequest(bOn);
    // The render pass visits the tracks again, stopped or not, to pulse this one.
    if (bOn)
        NoteSoundActivity();
    return UpdateInputPulse();
}

// Starts playback when a track asks for an input pulse and stops it again when none does. Returns
// S_OK when a track asks and S_FALSE otherwise, including while the document closes.
HRESULT CMidiDoc::UpdateInputPulse()
{
    if (m_bClosing)
        return S_FALSE;
    const LONG kPulseBit = 2;
    const UINT kPlayStopCommand = 32801;
    const UINT kWmCommand = 0x0111;
    IAudioTransport* pTransport = GetAudioTransport();
    BOOL bAsks = FALSE;
    for (auto& [id, pTrack] : m_trackMap)
    {
        // A poll result of 0 means that the track asks; other values do not count as a request.
        if (pTrack && pTrack->PollInputPulseRequest() == 0)
        {
            bAsks = TRUE;
            break;
        }
    }
    const CoreShellHooks& hooks = GetCoreShellHooks();
    if (bAsks)
    {
        // The bit is set before the command is posted, so the play mode already includes it when
        // the main window handles the message. A transport that is already playing only gets the
        // bit, since the same command would stop it.
        pTransport->SetPlayMode(pTransport->GetPlayMode() | kPulseBit);
        if (!pTransport->IsPlaying() && hooks.pfnPostMainWindowMessage)
            hooks.pfnPostMainWindowMessage(kWmCommand, kPlayStopCommand, 0);
        return S_OK;
    }
    // Stops only playback that runs for the pulse alone: the mode must equal the pulse bit exactly
    // and no song may be playing. With mode 3 another bit is set as well, so playback goes on and
    // only the pulse bit is cleared, leaving 1. The test has to come before that clearing.
    if (pTransport->IsPlaying() && !pTransport->IsSongPlay() && pTransport->GetPlayMode() == kPulseBit &&
        hooks.pfnPostMainWindowMessage)
        hooks.pfnPostMainWindowMessage(kWmCommand, kPlayStopCommand, 0);
    pTransport->SetPlayMode(pTransport->GetPlayMode() & ~kPulseBit);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Track-wide flags

HRESULT CMidiDoc::DeselectAllTracks()
{
    // A null entry ends the loop with E_UNEXPECTED; the tracks visited before it stay deselected.
    for (auto& [id, pTrack] : m_trackMap)
    {
        if (!pTrack)
            return E_UNEXPECTED;
        pTrack->SetSelected(FALSE);
    }
    return S_OK;
}

HRESULT CMidiDoc::DisarmAllTracks()
{
    for (auto& [id, pTrack] : m_trackMap)
    {
        if (!pTrack)
            return E_UNEXPECTED;
        HRESULT hr = pTrack->SetArmed(FALSE, FALSE);
        // Stops at the first track that cannot be disarmed, so on failure the tracks later in the
        // map keep their state.
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Goes through the tracks, then the aux buses, then the main bus, and stops at the first failure.
// A null track is an error, whereas a null aux bus or an absent main bus is passed over.
HRESULT CMidiDoc::ClearAllMidiInput()
{
    for (auto& [id, pTrack] : m_trackMap)
    {
        if (!pTrack)
            return E_UNEXPECTED;
        HRESULT hr = pTrack->SetMidiInputActive(FALSE);
        if (FAILED(hr))
            return hr;
    }
    for (auto& [id, pBus] : m_auxBusMap)
    {
        HRESULT hr = pBus ? pBus->ClearMidiInput() : S_OK;
        if (FAILED(hr))
            return hr;
    }
    IBus* pMain = nullptr;
    if (SUCCEEDED(GetMainBus(&pMain)) && pMain)
    {
        HRESULT hr = pMain->ClearMidiInput();
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}
