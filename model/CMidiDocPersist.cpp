#include "CMidiDocPersist.h"
#include "IGroovePane.h"

#include "AudioEventHooks.h"
#include "CMeterKeySigMap.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "CPatternInstanceBase.h"
#include "IBus.h"
#include "IGroovePatternClips.h"
#include "IPersistTOC.h"
#include "PersistClassIds.h"
#include "CTempoMap.h"
#include "CTrack.h"
#include "InstrumentClassIds.h"

#include <cmath>
#include <set>

namespace
{

    constexpr LONG kPatternTypeGroove = 1;

    // The bytes every list entry takes at least: a 16-bit ID and a chunk header.
    constexpr ULONGLONG kMinEntryBytes = 2 + 12;

    HRESULT SerializeShort(CPersistArchive* pArchive, short* pn) { return pArchive->Serialize(*pn); }
    HRESULT SerializeLong(CPersistArchive* pArchive, LONG* pl) { return pArchive->Serialize(*pl); }

    // A list count read from a file: 0..lMax and no more entries than the chunk has bytes for.
    HRESULT CheckCount(CPersistArchive* pArchive, LONG lCount, LONG lMax)
    {
        if (lCount < 0 || lCount > lMax)
            return STG_E_DOCFILECORRUPT;
        if (static_cast<ULONGLONG>(lCount) * kMinEntryBytes > pArchive->GetBytesLeft())
            return STG_E_DOCFILECORRUPT;
        return S_OK;
    }

    // Reads a list: a count (0..lMax), then per entry a 16-bit ID and what fnLoadOne(nId)
    // reads for it, then the 16-bit word that closes the list into *pnAfter. Stops at the first
    // failure and returns it.
    template <typename TLoadOne>
    HRESULT LoadIdList(CPersistArchive* pArchive, LONG lMax, TLoadOne fnLoadOne, short* pnAfter)
    {
        LONG lCount = 0;
        HRESULT hr = SerializeLong(pArchive, &lCount);
        if (SUCCEEDED(hr))
            hr = CheckCount(pArchive, lCount, lMax);
        for (LONG i = 0; SUCCEEDED(hr) && i < lCount; ++i)
        {
            short nId = -1;
            hr = SerializeShort(pArchive, &nId);
            if (SUCCEEDED(hr))
                hr = fnLoadOne(nId);
        }
        if (SUCCEEDED(hr))
            hr = SerializeShort(pArchive, pnAfter);
        return hr;
    }

    // Writes a list: the count, then fnSaveOne(item) for each item (its 16-bit ID and its
    // data), then the 16-bit word that closes the list. Stops at the first failure.
    template <typename TItems, typename TSaveOne>
    HRESULT SaveIdList(CPersistArchive* pArchive, LONG lCount, const TItems& items, TSaveOne fnSaveOne, short nAfter)
    {
        HRESULT hr = SerializeLong(pArchive, &lCount);
        for (const auto& item : items)
        {
            if (FAILED(hr))
                return hr;
            hr = fnSaveOne(item);
        }
        if (SUCCEEDED(hr))
            hr = SerializeShort(pArchive, &nAfter);
        return hr;
    }

    bool IsSoundBitDepth(LONG l) { return l == 8 || l == 16 || l == 24 || l == 32; }
    bool IsSoundSampleRate(LONG l) { return l >= 8000 && l <= 768000; }
}

CMidiDocPersist::CMidiDocPersist(CMidiDoc* pDocument, CTempoMap* pSongTempoMap, CMeterKeySigMap* pMeterMap)
    : CJovPersistObject(MIDIDOC_PERSIST_VERSION, MIDIDOC_PERSIST_CLASSID, nullptr, 0),
      m_pDocument(pDocument),
      m_pTempoMap(pSongTempoMap),
      m_pMeterMap(pMeterMap)
{
    if (m_pDocument)
        m_fSwing = m_pDocument->GetSwing();
}

CMidiDocPersist::~CMidiDocPersist()
{
    DeleteAudioBlock();
}

void CMidiDocPersist::DeleteAudioBlock()
{
    if (m_pAudioBlock)
        GetAudioEventHooks().pfnDeleteAudioBlock(m_pAudioBlock);
    m_pAudioBlock = nullptr;
}

HRESULT CMidiDocPersist::BeginPersist(CPersistArchive* pArchive)
{
    m_bLoading = pArchive && !pArchive->IsSaving();
    DeleteAudioBlock();
    if (m_bLoading)
    {
        m_nLoadActiveContainer = -1;
        m_nLoadActivePattern = -1;
        m_lLoadActiveInstance = -1;
        m_bSwingLoaded = FALSE;
        m_lMidiSyncOut = 0;
        m_bAudioEventsRead = FALSE;
    }
    return S_OK;
}

HRESULT CMidiDocPersist::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    if (!m_pDocument)
        return E_UNEXPECTED;
    const BOOL bSaving = pArchive->IsSaving();
    // Before each version a load reads: the graph follows the project's rate (once version 7
    // has set the project's format, the graph takes that).
    if (!bSaving && PersistTagVersion(dwTag) <= MIDIDOC_PERSIST_VERSION)
        m_pDocument->FollowProjectSampleRate();
    switch (PersistTagVersion(dwTag))
    {
    case 0:
        return PersistVersion0(pArchive);
    case 1:
    {
        short nPattern = bSaving ? m_pDocument->GetActivePatternId() : -1;
        LONG lInstance = bSaving ? m_pDocument->GetActivePatternInstanceId() : -1;
        HRESULT hr = SerializeShort(pArchive, &nPattern);
        if (SUCCEEDED(hr))
            hr = SerializeLong(pArchive, &lInstance);
        if (SUCCEEDED(hr) && !bSaving)
        {
            m_nLoadActivePattern = nPattern;
            m_lLoadActiveInstance = lInstance;
        }
        return hr;
    }
    case 2:
    {
        LONG lCounter = bSaving ? static_cast<LONG>(CPatternInstanceBase::GetInstanceCounter()) : 0;
        HRESULT hr = SerializeLong(pArchive, &lCounter);
        // Only the counter's low 16 bits build instance IDs; any value is usable.
        if (SUCCEEDED(hr) && !bSaving)
            CPatternInstanceBase::SetInstanceCounter(static_cast<DWORD>(lCounter) & 0xFFFF);
        return hr;
    }
    case 3:
        return pArchive->SerializeObject(m_pDocument->GetRemoteControlPersist());
    case 4:
        return PersistSongInfo(pArchive);
    case 5:
    {
        // The audio-event set, indexed in the table of contents. Loading passes over it when it
        // was read through the table at the start; a stream without table reads it here (after
        // the patterns, whose events then stay empty). Without the audio layer the document
        // keeps the set's bytes.
        CPlaceholderChunk& chunk = m_pDocument->GetAudioEventsChunk();
        if (!bSaving && m_bAudioEventsRead)
            return chunk.Skip(pArchive->GetStream());
        CJovPersistObject* pSet = m_pAudioBlock ? m_pAudioBlock : &chunk;
        return pArchive->SerializeObject(pSet->AsPersistStreamInit());
    }
    case 6:
    {
        // The groove matrix bound to this document stores its settings here; without one the
        // document keeps the chunk's bytes.
        IGroovePane* pMatrix = GetGrooveMatrix();
        if (pMatrix && pMatrix->GetDocument() == m_pDocument && pMatrix->GetPersist())
            return pArchive->SerializeObject(pMatrix->GetPersist());
        return pArchive->SerializeObject(m_pDocument->GetGrooveMatrixChunk().AsPersistStreamInit());
    }
    case 7:
        return PersistAudioFormat(pArchive);
    case 8:
    {
        // The groove patterns' clip settings, in ID order.
        for (auto& [id, pPattern] : m_pDocument->GetPatternMap())
        {
            if (!pPattern)
                return E_UNEXPECTED;
            if (pPattern->GetType() != kPatternTypeGroove)
                continue;
            IGroovePatternClips* pClips = GetGroovePatternClips();
            HRESULT hr = pClips ? pClips->PersistClipSettings(id, pArchive) : E_UNEXPECTED;
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }
    default:
        return JOV_E_UNKNOWNVERSION;
    }
}

HRESULT CMidiDocPersist::LoadAudioEventsAhead(CPersistArchive* pArchive)
{
    IStream* pStm = pArchive->GetStream();
    void* pv = nullptr;
    if (!pStm || FAILED(pStm->QueryInterface(IID_IPersistTOC, &pv)) || !pv)
        return S_FALSE;
    IPersistTOC* pToc = static_cast<IPersistTOC*>(pv);
    ULONGLONG ullPos = 0;
    const HRESULT hrLookup = pToc->Lookup(PersistClassId::AudPersist, 0, &ullPos);
    pToc->Release();
    if (FAILED(hrLookup))
        return S_FALSE;
    CJovPersistObject* pSet = m_pAudioBlock ? m_pAudioBlock : &m_pDocument->GetAudioEventsChunk();
    HRESULT hr = pSet->LoadIndexed(pStm, 0, TRUE);
    if (SUCCEEDED(hr))
        m_bAudioEventsRead = TRUE;
    return hr;
}

HRESULT CMidiDocPersist::PersistVersion0(CPersistArchive* pArchive)
{
    // A failure an earlier file operation left behind is not this save's or load's.
    GetAudioEventHooks().pfnClearLastError();
    // The audio block of this save or load (none without the audio layer).
    DeleteAudioBlock();
    m_pAudioBlock = GetAudioEventHooks().pfnCreateAudioBlock(m_pDocument, m_pDocument);
    // The song tempo map, then the meter/key map (a local one stands in for a missing map).
    CTempoMap tempoLocal;
    CMeterKeySigMap meterLocal;
    CTempoMap* pTempo = m_pTempoMap ? m_pTempoMap : &tempoLocal;
    CMeterKeySigMap* pMeter = m_pMeterMap ? m_pMeterMap : &meterLocal;
    HRESULT hr = pArchive->SerializeObject(pTempo->AsPersistStreamInit());
    if (SUCCEEDED(hr))
        hr = pArchive->SerializeObject(pMeter->AsPersistStreamInit());
    if (SUCCEEDED(hr) && !pArchive->IsSaving())
        hr = LoadAudioEventsAhead(pArchive);
    // The audio events' keys, counted for this save, before the patterns write them.
    if (SUCCEEDED(hr) && pArchive->IsSaving() && m_pAudioBlock)
        hr = GetAudioEventHooks().pfnNumberAudioEvents(m_pAudioBlock);
    if (FAILED(hr))
        return hr;
    return pArchive->IsSaving() ? SaveVersion0(pArchive) : LoadVersion0(pArchive);
}

HRESULT CMidiDocPersist::SaveVersion0(CPersistArchive* pArchive)
{
    CMidiDoc* pDoc = m_pDocument;
    // Patterns in list order, then the reserved word.
    HRESULT hr = SaveIdList(pArchive, pDoc->GetPatternCount(), pDoc->GetPatternIds(), [&](short nId) -> HRESULT {
        CPattern* pPattern = nullptr;
        if (pDoc->GetPattern(nId, &pPattern) != S_OK || !pPattern)
            return E_UNEXPECTED;
        // A groove pattern's clip follows the patterns: without the grooves it would be lost.
        if (pPattern->GetType() == kPatternTypeGroove && !GetGroovePatternClips())
            return E_UNEXPECTED;
        short n = nId;
        HRESULT hrItem = SerializeShort(pArchive, &n);
        if (SUCCEEDED(hrItem))
            hrItem = pArchive->SerializeObject(pPattern->AsPersistStreamInit());
        return hrItem;
    }, -1);
    if (FAILED(hr))
        return hr;
    // The groove patterns' clips with their audio, in list order (the order names them).
    for (short nId : pDoc->GetPatternIds())
    {
        CPattern* pPattern = nullptr;
        if (pDoc->GetPattern(nId, &pPattern) != S_OK || !pPattern)
            return E_UNEXPECTED;
        if (pPattern->GetType() != kPatternTypeGroove)
            continue;
        hr = GetGroovePatternClips()->SaveClipStream(nId, pArchive->GetStream());
        if (FAILED(hr))
            return hr;
    }

    short nNextTrack = 0, nNextMain = 0, nNextAux = 0;
    CMidiDoc::GetIdCounters(&nNextTrack, &nNextMain, &nNextAux);

    // Tracks in list order, then the next track ID.
    hr = SaveIdList(pArchive, pDoc->GetTrackCount(), pDoc->GetTrackIds(), [&](short nId) -> HRESULT {
        CTrack* pTrack = nullptr;
        if (pDoc->GetTrack(nId, &pTrack) != S_OK || !pTrack)
            return E_UNEXPECTED;
        short n = nId;
        HRESULT hrItem = SerializeShort(pArchive, &n);
        if (SUCCEEDED(hrItem))
            hrItem = pArchive->SerializeObject(pTrack->AsPersistStreamInit());
        return hrItem;
    }, nNextTrack);
    if (FAILED(hr))
        return hr;

    // Aux buses, then the next aux-bus ID.
    hr = SaveIdList(pArchive, pDoc->GetAuxBusCount(), pDoc->GetAuxBusIds(), [&](short nId) -> HRESULT {
        IBus* pBus = nullptr;
        if (pDoc->GetAuxBus(nId, &pBus) != S_OK || !pBus)
            return E_UNEXPECTED;
        short n = nId;
        HRESULT hrItem = SerializeShort(pArchive, &n);
        if (SUCCEEDED(hrItem))
            hrItem = pArchive->SerializeObject(pBus->GetPersist());
        return hrItem;
    }, nNextAux);
    if (FAILED(hr))
        return hr;

    // Main buses, the next main-bus ID and the active container.
    hr = SaveIdList(pArchive, static_cast<LONG>(pDoc->GetMainBuses().size()), pDoc->GetMainBuses(),
                    [&](IBus* pMain) -> HRESULT {
                        if (!pMain)
                            return E_UNEXPECTED;
                        short n = pMain->GetId();
                        HRESULT hrItem = SerializeShort(pArchive, &n);
                        if (SUCCEEDED(hrItem))
                            hrItem = pArchive->SerializeObject(pMain->GetPersist());
                        return hrItem;
                    },
                    nNextMain);
    short nActive = pDoc->GetActiveContainerId();
    if (SUCCEEDED(hr))
        hr = SerializeShort(pArchive, &nActive);
    return hr;
}

HRESULT CMidiDocPersist::LoadVersion0(CPersistArchive* pArchive)
{
    HRESULT hr = LoadPatterns(pArchive);
    // The tracks' frozen audio patterns find their events' data in the block too.
    if (SUCCEEDED(hr))
        hr = LoadTracks(pArchive);
    // The patterns' events hold their data now: the audio block read ahead lets go of it.
    if (m_bAudioEventsRead)
        DeleteAudioBlock();
    if (SUCCEEDED(hr))
        hr = LoadBuses(pArchive);
    return hr;
}

HRESULT CMidiDocPersist::LoadPatterns(CPersistArchive* pArchive)
{
    CMidiDoc* pDoc = m_pDocument;
    short nReserved = 0;
    std::vector<short> loaded;   // the file's patterns, in its order
    HRESULT hrList = LoadIdList(pArchive, kMaxPatterns, [&](short nId) -> HRESULT {
        // Pattern IDs are 0..32767 and unique: anything else cannot key the pattern map.
        CPattern* pExisting = nullptr;
        if (nId < 0 || pDoc->GetPattern(nId, &pExisting) == S_OK)
            return STG_E_DOCFILECORRUPT;
        CPattern* pPattern = nullptr;
        HRESULT hr = CPattern::Create(nId, 2, &pPattern);
        if (FAILED(hr))
            return hr;
        try
        {
            loaded.push_back(nId);
        }
        catch (const std::bad_alloc&)
        {
            CPattern::Destroy(pPattern);
            return E_OUTOFMEMORY;
        }
        hr = pArchive->SerializeObject(pPattern->AsPersistStreamInit());
        if (SUCCEEDED(hr) && pPattern->GetType() == kPatternTypeGroove && !GetGroovePatternClips())
            hr = E_UNEXPECTED;   // its clip stream follows, and nothing could read it
        if (SUCCEEDED(hr))
            hr = pDoc->AddPattern(pPattern, nullptr);
        if (FAILED(hr))
            CPattern::Destroy(pPattern);
        return hr;
    }, &nReserved);
    if (FAILED(hrList))
        return hrList;
    // The groove patterns' clips follow, in the file's pattern order.
    for (short nId : loaded)
    {
        CPattern* pPattern = nullptr;
        if (pDoc->GetPattern(nId, &pPattern) != S_OK || !pPattern)
            return E_UNEXPECTED;
        if (pPattern->GetType() != kPatternTypeGroove)
            continue;
        const HRESULT hr = GetGroovePatternClips()->LoadClipStream(nId, pArchive->GetStream(), TRUE);
        if (FAILED(hr))
            return hr;
    }
    return hrList;
}

HRESULT CMidiDocPersist::LoadTracks(CPersistArchive* pArchive)
{
    CMidiDoc* pDoc = m_pDocument;
    // The loaded tracks replace every track of the document.
    std::vector<short> existing(pDoc->GetTrackIds().begin(), pDoc->GetTrackIds().end());
    for (short nId : existing)
    {
        HRESULT hrRemove = pDoc->RemoveTrack(nId, nullptr);
        if (FAILED(hrRemove))
            return hrRemove;
    }

    short nNext = 0;
    HRESULT hr = LoadIdList(pArchive, MIDIDOC_MAX_TRACKS, [&](short nId) -> HRESULT {
        if (nId < 0 || pDoc->IsContainerId(nId))
            return STG_E_DOCFILECORRUPT;
        CTrack* pTrack = nullptr;
        HRESULT hrTrack = CTrack::CreateWithInstrument(pDoc, nId, &CLSID_SynthlessTrack, u"", &pTrack);
        if (FAILED(hrTrack))
            return hrTrack;
        if (!pTrack)
            return E_OUTOFMEMORY;
        hrTrack = pArchive->SerializeObject(pTrack->AsPersistStreamInit());
        if (SUCCEEDED(hrTrack))
            hrTrack = pDoc->AddTrack(pTrack, nullptr);
        if (FAILED(hrTrack))
            CTrack::Delete(&pTrack);
        return hrTrack;
    }, &nNext);
    if (SUCCEEDED(hr))
        m_lTrackCounter = nNext;
    return hr;
}

HRESULT CMidiDocPersist::LoadBuses(CPersistArchive* pArchive)
{
    CMidiDoc* pDoc = m_pDocument;
    // Aux buses replace the document's.
    auto& auxMap = pDoc->GetAuxBusMap();
    for (auto& [id, pBus] : auxMap)
    {
        if (pBus)
            pBus->Destroy();
    }
    auxMap.clear();
    pDoc->GetAuxBusIds().clear();

    short nNext = 0;
    HRESULT hr = LoadIdList(pArchive, kMaxAuxBuses, [&](short nId) -> HRESULT {
        if (nId < 0 || pDoc->IsContainerId(nId))
            return STG_E_DOCFILECORRUPT;
        IBus* pBus = nullptr;
        HRESULT hrBus = CreateBus(PersistClassId::AuxBus, pDoc, nId, &pBus);
        if (FAILED(hrBus))
            return hrBus;
        hrBus = pArchive->SerializeObject(pBus->GetPersist());
        if (SUCCEEDED(hrBus))
            hrBus = auxMap.Insert(nId, pBus);
        if (FAILED(hrBus))
        {
            pBus->Destroy();
            return hrBus;
        }
        pDoc->GetAuxBusIds().push_back(nId);
        return hrBus;
    }, &nNext);
    if (FAILED(hr))
        return hr;
    m_lAuxBusCounter = nNext;
    LONG lCount = 0;

    // The main bus replaces the document's; a project has exactly one.
    auto& mainBuses = pDoc->GetMainBuses();
    for (IBus* pMain : mainBuses)
    {
        if (pMain)
            pMain->Destroy();
    }
    mainBuses.clear();
    hr = SerializeLong(pArchive, &lCount);
    if (SUCCEEDED(hr) && lCount != 1)
        hr = STG_E_DOCFILECORRUPT;
    if (SUCCEEDED(hr))
    {
        short nId = -1;
        hr = SerializeShort(pArchive, &nId);
        if (SUCCEEDED(hr) && (nId < 0 || pDoc->IsContainerId(nId)))
            hr = STG_E_DOCFILECORRUPT;
        if (SUCCEEDED(hr))
        {
            IBus* pMain = nullptr;
            hr = CreateBus(PersistClassId::MainBus, pDoc, nId, &pMain);
            if (FAILED(hr))
                return hr;
            hr = pArchive->SerializeObject(pMain->GetPersist());
            if (SUCCEEDED(hr))
                hr = mainBuses.Insert(0, pMain);
            if (FAILED(hr))
                pMain->Destroy();
        }
    }
    short nNextMain = 0;
    short nActive = -1;
    if (SUCCEEDED(hr))
        hr = SerializeShort(pArchive, &nNextMain);
    if (SUCCEEDED(hr))
        hr = SerializeShort(pArchive, &nActive);
    if (FAILED(hr))
        return hr;
    m_lMainBusCounter = nNextMain;
    m_nLoadActiveContainer = nActive;
    // The counters: at least one above every ID now loaded, never below their first IDs.
    pDoc->RestoreIdCounters(m_lTrackCounter, m_lMainBusCounter, m_lAuxBusCounter);
    return S_OK;
}

HRESULT CMidiDocPersist::PersistSongInfo(CPersistArchive* pArchive)
{
    const BOOL bSaving = pArchive->IsSaving();
    // Loading fills the document's fields as it reads them.
    MidiDocSongInfo& info = m_pDocument->GetSongInfo();
    CString* apText[] = {&info.strTitle, &info.strSubtitle, &info.strAuthor, &info.strCopyright, &info.strNotes};
    HRESULT hr = S_OK;
    for (CString* p : apText)
    {
        hr = pArchive->SerializeString(p);
        if (FAILED(hr))
            return hr;
    }
    LONG lSync = bSaving && m_pDocument->GetMidiSyncOutSwitch() ? 1 : 0;
    float fSwing = bSaving && m_pDocument ? m_pDocument->GetSwing() : 0.0f;
    hr = SerializeLong(pArchive, &lSync);
    if (SUCCEEDED(hr))
        hr = pArchive->Serialize(fSwing);
    for (int i = 0; SUCCEEDED(hr) && i < 4; ++i)
    {
        LONG lReserved = 0;
        hr = SerializeLong(pArchive, &lReserved);
    }
    if (SUCCEEDED(hr) && !bSaving)
    {
        m_lMidiSyncOut = lSync ? 1 : 0;
        m_fSwing = fSwing;
        m_bSwingLoaded = TRUE;
    }
    return hr;
}

HRESULT CMidiDocPersist::PersistAudioFormat(CPersistArchive* pArchive)
{
    LONG lBits = m_pDocument->GetStoredBitDepth();
    LONG lRate = m_pDocument->GetStoredSampleRate();
    HRESULT hr = SerializeLong(pArchive, &lBits);
    if (SUCCEEDED(hr))
        hr = SerializeLong(pArchive, &lRate);
    if (SUCCEEDED(hr) && !pArchive->IsSaving())
    {
        // A format the engine cannot run at is no format: the project takes the settings'.
        if (IsSoundBitDepth(lBits) && IsSoundSampleRate(lRate))
            m_pDocument->SetProjectAudioFormat(lBits, lRate);
        else
            m_pDocument->SetProjectAudioFormat(-1, -1);
    }
    return hr;
}

HRESULT CMidiDocPersist::EndPersist(CPersistArchive* pArchive)
{
    if (!pArchive || pArchive->IsSaving() || !m_pDocument)
        return S_OK;
    CMidiDoc* pDoc = m_pDocument;
    // The active container, when it names a container of this project.
    if (m_nLoadActiveContainer != -1 && pDoc->IsContainerId(m_nLoadActiveContainer))
    {
        HRESULT hr = pDoc->SetActiveContainer(m_nLoadActiveContainer, FALSE, nullptr);
        if (FAILED(hr))
            return hr;
    }
    // Layer links: no loops, no layer of a layer, no missing master.
    pDoc->RepairLayerLinks();
    // The active pattern, when it exists.
    CPattern* pPattern = nullptr;
    if (m_nLoadActivePattern != -1 && pDoc->GetPattern(m_nLoadActivePattern, &pPattern) == S_OK)
        pDoc->SetActivePattern(m_nLoadActivePattern, nullptr);
    // The active instance (with its pattern), when some track holds it.
    if (m_lLoadActiveInstance != -1)
        pDoc->SetActivePatternInstance(m_lLoadActiveInstance, nullptr);
    // Derived state.
    pDoc->RecalcSongLength();
    pDoc->RecalcTrackStates();
    // MIDI sync output and swing, as the project was saved (a file without song information
    // keeps the new document's); the document refuses swing outside 0..1 (NaN too).
    if (m_bSwingLoaded)
    {
        pDoc->EnableMidiSyncOut(m_lMidiSyncOut);
        pDoc->SetSwing(m_fSwing);
    }
    // The load holders.
    m_nLoadActiveContainer = -1;
    m_nLoadActivePattern = -1;
    m_lLoadActiveInstance = -1;
    m_bSwingLoaded = FALSE;
    // A format nothing in the project uses is forgotten.
    pDoc->ForgetUnusedAudioFormat();
    return S_OK;
}
