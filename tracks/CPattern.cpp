/*
 * Holds a pattern's events in time order and lets callers edit, search, copy and persist them.
 * Event edits run through RunEdit, which takes the pattern's lock and either records undo steps in
 * a command or a caller's multi-step, or changes the list directly. The bisection searches depend
 * on the sort order, so new events get their index from FindLastNotAfter or PlaceEvents. Groove
 * patterns forward their groove settings by pattern id to the installed clips object, while an
 * audio event is owned by the pattern and reached through a table of hooks. Persistence is split
 * into one block per stored version.
 */
#include "CPattern.h"

#include "AudioEventHooks.h"

#include "CCommand.h"
#include "CCommandHistory.h"
#include "CCritSecLock.h"
#include "CMidiDoc.h"
#include "CUndoInsertStep.h"
#include "CUndoRemoveStep.h"
#include "CUndoReplaceEventsStep.h"
#include "CUndoSetStep.h"
#include "CWaitCursorScope.h"
#include "IAudioTransport.h"
#include "IGroovePatternClips.h"
#include "CPersistArchive.h"
#include "UndoRecord.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace
{
    // RunEdit formats each of these texts with the pattern's name, so a text resource has to keep
    // the single %s that the fallback strings show.
    const UINT IDS_INSERT_EVENT = 16476;
    const UINT IDS_CLEAR_PATTERN = 16584;
    const UINT IDS_DELETE_EVENT = 16616;
    const UINT IDS_CHANGE_EVENT = 16617;
    // The view hint of pattern changes.
    const int kPatternHint = 2;

    // In use until a provider is installed, and again after null is given to SetSkinColorProvider,
    // so the constructor can call the pointer without checking it.
    COLORREF DefaultSkinColor(int)
    {
        return RGB(128, 128, 128);
    }
    CPattern::PFN_GETSKINCOLOR g_pfnGetSkinColor = DefaultSkinColor;

    // Live pattern ids and their use counts ([ui] only).
    std::map<short, int>& IdRegistry()
    {
        // A function-local static exists from its first use on, so a pattern built during another
        // file's static initialisation already finds the map constructed.
        static std::map<short, int> s_registry;
        return s_registry;
    }

    template <typename T>
    T Clamp(T v, T lo, T hi)
    {
        return v < lo ? lo : (v > hi ? hi : v);
    }

    // A missing text resource costs only the translation: the built-in English text takes its
    // place, so an undo entry still gets a name.
    CString LoadText(UINT nId, LPCWSTR pszFallback)
    {
        CString text;
        if (!text.LoadString(nId))
            text = pszFallback;
        return text;
    }
}

// Lower bound of the end that GetEndTime reports for an unbounded pattern; it counts only while a
// document is open.
LONG CPattern::s_lMinUnboundedEnd = 61440;

// Affects patterns made from now on; those already made keep the colour their constructor took.
void CPattern::SetSkinColorProvider(PFN_GETSKINCOLOR pfn)
{
    g_pfnGetSkinColor = pfn ? pfn : DefaultSkinColor;
}

// The 7 handed to the base matches the last index of the block table in PersistData, so a new
// block needs a higher number here as well.
CPattern::CPattern(short nId, LONG lType)
    : CJovPersistObject(7, kClassId, nullptr, 0), m_lType(lType), m_nId(nId)
{
    m_lock.Create();
    // Ids repeat through 15 colour slots starting at 60: id 17 gives 17 % 15 = 2 and slot 62.
    // Negative ids use slot 60, which keeps the remainder from going below the range.
    m_crColor = g_pfnGetSkinColor((nId >= 0 ? nId % 15 : 0) + 60);
    if (m_nId != -1)
    {
        // The stored value counts the users beyond the first: one pattern with id 4 gives 0, a
        // second one gives 1. Several live patterns may therefore share an id, and -1 stays out of
        // the registry altogether.
        auto& registry = IdRegistry();
        auto it = registry.find(m_nId);
        if (it == registry.end())
            registry.emplace(m_nId, 0);
        else
            ++it->second;
    }
}

CPattern::~CPattern()
{
    // The pattern owns its audio event and knows it only through the hooks, so the deletion goes
    // through them too.
    if (m_pAudioEvent)
        GetAudioEventHooks().pfnDelete(m_pAudioEvent);
    if (m_nId != -1)
    {
        auto& registry = IdRegistry();
        auto it = registry.find(m_nId);
        if (it != registry.end())
        {
            // 0 means this was the last user, so the entry goes and GetNextFreeId can hand the id
            // out again. Otherwise another live pattern still holds the id and only the count
            // drops.
            if (it->second == 0)
                registry.erase(it);
            else
                --it->second;
        }
    }
    clear();
    m_lock.Destroy();
}

HRESULT CPattern::Create(short nId, LONG lType, CPattern** ppPattern)
{
    if (!ppPattern)
        return E_POINTER;
    *ppPattern = nullptr;
    CPattern* pPattern = nullptr;
    try
    {
        pPattern = new CPattern(nId, lType);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    // The constructor has no way to return a failure of m_lock.Create, so a missing lock is
    // detected here. Deleting the object also takes its id out of the registry again.
    if (!pPattern->GetLock())
    {
        delete pPattern;
        return E_OUTOFMEMORY;
    }
    *ppPattern = pPattern;
    return S_OK;
}

namespace
{
    // The groove clips' object for a groove pattern; null for any other pattern or while
    // nothing is installed.
    IGroovePatternClips* GrooveClipsOf(LONG lType)
    {
        return lType == PATTERN_GROOVE ? GetGroovePatternClips() : nullptr;
    }

    // Answers the neutral value in three cases: the pattern is not a groove pattern, no clips
    // object is installed, or that object has no setting for this id.
    LONG GrooveSettingOf(LONG lType, short nId, IGroovePatternClips::Setting setting, LONG lNeutral)
    {
        IGroovePatternClips* pClips = GrooveClipsOf(lType);
        LONG lValue = 0;
        return (pClips && pClips->GetSetting(nId, setting, &lValue)) ? lValue : lNeutral;
    }

    // The two results differ on purpose: S_FALSE means the setting does not apply to this type of
    // pattern, E_UNEXPECTED means it applies but no clips object is installed to take it.
    HRESULT SetGrooveSettingOf(LONG lType, short nId, IGroovePatternClips::Setting setting, LONG lValue)
    {
        if (lType != PATTERN_GROOVE)
            return S_FALSE;
        IGroovePatternClips* pClips = GetGroovePatternClips();
        return pClips ? pClips->SetSetting(nId, setting, lValue) : E_UNEXPECTED;
    }
}

void CPattern::Destroy(CPattern* pPattern)
{
    // A groove pattern's clip lives in the transport's groove-clip manager: it goes first.
    if (pPattern)
    {
        // The destructor does not release the clip, so a groove pattern has to end through
        // Destroy; a plain delete would leave its clip behind under the id.
        if (IGroovePatternClips* pClips = GrooveClipsOf(pPattern->m_lType))
            pClips->ReleaseClip(pPattern->m_nId);
    }
    delete pPattern;
}

// Finds the lowest unused id from 0 up, relying on the map's ascending order. With ids 0, 1 and 3
// in use, nId climbs to 2, meets entry 3 and stops, giving 2. Nothing is reserved: until a pattern
// is constructed with the id, a second call gives the same answer.
short CPattern::GetNextFreeId()
{
    short nId = 0;
    for (const auto& entry : IdRegistry())
    {
        if (entry.first < nId)
            continue;
        if (entry.first != nId)
            break;
        // The highest short is itself in use, so no id is left; stopping here also keeps the
        // increment from overflowing.
        if (nId == SHRT_MAX)
            return -1;
        ++nId;
    }
    return nId;
}

// ---------------------------------------------------------------- accessors

HRESULT CPattern::SetDuration(LONG lTicks)
{
    if (lTicks < 1)
        return E_INVALIDARG;
    {
        // The inner scope ends the lock before the clips object is called, so SetLengthTicks does
        // not run inside this method's hold on the pattern's lock.
        CCritSecLock lock(GetLock());
        m_lDuration = lTicks;
    }
    // A groove pattern's clip takes the length (a pattern without its clip has none to set).
    if (IGroovePatternClips* pClips = GrooveClipsOf(m_lType))
        pClips->SetLengthTicks(m_nId, lTicks);
    return S_OK;
}

CString CPattern::GetName() const
{
    if (!m_strName.IsEmpty())
        return m_strName;
    // The generated name is not stored: m_strName stays empty, is saved empty, and the name keeps
    // following the id (id 4 reads "Pat 4").
    CString text;
    text.Format(u"Pat %d", static_cast<int>(m_nId));
    return text;
}

void CPattern::SetName(LPCWSTR pszName)
{
    // Null or an empty text brings back the generated name of GetName. Longer texts are cut to
    // kMaxNameLength rather than refused.
    CString name(pszName ? pszName : u"");
    if (name.GetLength() > kMaxNameLength)
        name = name.Left(kMaxNameLength);
    m_strName = name;
}

HRESULT CPattern::SetSwing(LONG lSwing)
{
    // A value outside the range is refused and the old swing stays, whereas PersistStepSettings
    // clamps a stored value so that loading can go on.
    if (lSwing < kMinSwing || lSwing > kMaxSwing)
        return E_INVALIDARG;
    CCritSecLock lock(GetLock());
    m_lSwing = lSwing;
    return S_OK;
}

HRESULT CPattern::SetEditMarker(LONG lTick)
{
    CCritSecLock lock(GetLock());
    m_lEditMarker = lTick;
    return S_OK;
}

HRESULT CPattern::SetStepMult(EStepMult lMult)
{
    if (lMult < kMinStepMult || lMult > kMaxStepMult)
        return E_INVALIDARG;
    CCritSecLock lock(GetLock());
    m_lStepMult = lMult;
    return S_OK;
}

HRESULT CPattern::SetStepMod(EStepMod lMod)
{
    if (lMod < 0 || lMod > 2)
        return E_INVALIDARG;
    CCritSecLock lock(GetLock());
    m_lStepMod = lMod;
    return S_OK;
}

HRESULT CPattern::SetStepFlam(BYTE bFlam)
{
    CCritSecLock lock(GetLock());
    m_bStepFlam = bFlam;
    return S_OK;
}

HRESULT CPattern::SetStepGate(BYTE bGate)
{
    CCritSecLock lock(GetLock());
    m_bStepGate = bGate;
    return S_OK;
}

// Changes the type field only. No clip or audio event is made or released here, and lanes without
// an entry of their own switch to the new type's defaults.
HRESULT CPattern::SetType(LONG lType)
{
    if (lType < PATTERN_MIDI || lType > PATTERN_AUDIO)
        return E_INVALIDARG;
    CCritSecLock lock(GetLock());
    m_lType = lType;
    return S_OK;
}

LONG CPattern::GetEndTime(BOOL bSelectedOnly) const
{
    CCritSecLock lock(GetLock());
    if (m_lDuration != kUnbounded)
    {
        // The duration is the least possible end, and events may push it out: with a duration of
        // 1920, a note at 1800 lasting 240 gives 2040. bSelectedOnly narrows the events but not
        // the duration. The sum is 64 bits wide because start plus length can exceed a LONG; the
        // result is capped at INT32_MAX.
        long long end = m_lDuration;
        for (const CNivoEvent& e : *this)
        {
            if (bSelectedOnly && !e.IsSelected())
                continue;
            long long t = e.lTime;
            if (e.lKind == NIVO_NOTE)
                t += e.note.dwDuration;
            end = std::max(end, t);
        }
        return static_cast<LONG>(std::min<long long>(end, INT32_MAX));
    }
    // Without a duration the start of the last event counts, which is the latest start because the
    // list is sorted. Note lengths and bSelectedOnly play no part in this branch.
    LONG end = empty() ? 0 : back().lTime;
    if (CMidiDoc* pDoc = CMidiDoc::GetOpenDocument())
    {
        end = std::max<LONG>(end, pDoc->GetSongLength());
        end = std::max<LONG>(end, s_lMinUnboundedEnd);
    }
    return end;
}

// ---------------------------------------------------------------- groove clips

LONG CPattern::GetGrooveTransient() const
{
    return GrooveSettingOf(m_lType, m_nId, IGroovePatternClips::SETTING_TRANSIENT, 0);
}

HRESULT CPattern::SetGrooveTransient(LONG lValue)
{
    // Out-of-range values are pulled to the nearest end instead of refused, so 150 is stored as
    // 100 and -5 as 0.
    return SetGrooveSettingOf(m_lType, m_nId, IGroovePatternClips::SETTING_TRANSIENT, std::clamp<LONG>(lValue, 0, 100));
}

LONG CPattern::GetGrooveDivisions() const
{
    return GrooveSettingOf(m_lType, m_nId, IGroovePatternClips::SETTING_DIVISIONS, 0);
}

HRESULT CPattern::SetGrooveDivisions(LONG lValue)
{
    return SetGrooveSettingOf(m_lType, m_nId, IGroovePatternClips::SETTING_DIVISIONS, std::clamp<LONG>(lValue, 0, 6));
}

LONG CPattern::GetGrooveBeats() const
{
    return GrooveSettingOf(m_lType, m_nId, IGroovePatternClips::SETTING_BEATS, 0);
}

LONG CPattern::GetGrooveMaxBeats() const
{
    // The neutral answer is 1 rather than 0 because SetGrooveBeats uses it as the upper limit, and
    // a limit of 0 would turn valid requests into 0 beats.
    return GrooveSettingOf(m_lType, m_nId, IGroovePatternClips::SETTING_MAX_BEATS, 1);
}

HRESULT CPattern::SetGrooveBeats(LONG lValue)
{
    // Only a groove pattern gets the range error; other types go on and receive S_FALSE, as from
    // the other groove setters.
    if (m_lType == PATTERN_GROOVE && lValue < 1)
        return E_INVALIDARG;
    // The request is capped by what the clip allows: 16 beats with a maximum of 8 are stored as 8.
    return SetGrooveSettingOf(m_lType, m_nId, IGroovePatternClips::SETTING_BEATS, std::min(lValue, GetGrooveMaxBeats()));
}

LONG CPattern::GetGrooveChannels() const
{
    return GrooveSettingOf(m_lType, m_nId, IGroovePatternClips::SETTING_CHANNELS, 2);
}

HRESULT CPattern::SyncGrooveClipEdit(CUndoMultiStep* pMultiStep)
{
    if (m_lType != PATTERN_GROOVE)
        return S_FALSE;
    IGroovePatternClips* pClips = GetGroovePatternClips();
    if (!pClips)
        return E_UNEXPECTED;
    // Markers come before slices, and a failure there stops the slices from being synced against
    // markers that were not brought up to date. Both calls get the same multi-step, so one undo
    // can cover them.
    HRESULT hr = pClips->SyncMarkers(m_nId, pMultiStep);
    return FAILED(hr) ? hr : SyncGrooveClipSlices(pMultiStep);
}

HRESULT CPattern::SyncGrooveClipSlices(CUndoMultiStep* pMultiStep)
{
    if (m_lType != PATTERN_GROOVE)
        return S_FALSE;
    IGroovePatternClips* pClips = GetGroovePatternClips();
    return pClips ? pClips->SyncSlices(m_nId, pMultiStep) : E_UNEXPECTED;
}

HRESULT CPattern::CopyGrooveClipFrom(CPattern* pSource, CGrooveClip** ppClip)
{
    if (ppClip)
        *ppClip = nullptr;
    IGroovePatternClips* pClips = GetGroovePatternClips();
    if (!pSource || !pClips)
        return E_UNEXPECTED;
    CWaitCursorScope wait;
    LONG lTicks = 0;
    // The clone is filed under this pattern's id and current name, and its length comes back in
    // lTicks. The file name and duration below are taken over only once the clone exists.
    HRESULT hr = pClips->CloneClip(pSource->GetId(), m_nId, GetName(), &lTicks, ppClip);
    if (FAILED(hr))
        return hr;
    SetFileName(pSource->GetFileName());
    if (lTicks >= 1)
    {
        // The field is written directly, since SetDuration would send the length back to the clip
        // it just came from. A length below 1 leaves the old duration in place.
        CCritSecLock lock(GetLock());
        m_lDuration = lTicks;
    }
    return S_OK;
}

HRESULT CPattern::ConvertGrooveClipFormat(const WAVEFORMATEX* pFormat)
{
    if (!pFormat)
        return E_POINTER;
    if (m_lType != PATTERN_GROOVE)
        return S_OK;   // only a groove pattern has audio of its own
    IGroovePatternClips* pClips = GetGroovePatternClips();
    return pClips ? pClips->ConvertFormat(m_nId, pFormat) : E_UNEXPECTED;
}

// ---------------------------------------------------------------- audio events

HRESULT CPattern::LoadAudioFile(LPCWSTR pszPath)
{
    if (!pszPath)
        return E_POINTER;
    // An existing event is never replaced here; the caller has to remove it first, for example
    // with SetAudioEvent(nullptr).
    if (m_pAudioEvent)
        return E_FAIL;
    CMidiDoc* pDocument = CMidiDoc::GetOpenDocument();
    if (!pDocument)
        return E_UNEXPECTED;
    const AudioEventHooks& events = GetAudioEventHooks();
    CAudEvent* pEvent = nullptr;
    const HRESULT hr = events.pfnCreateFromFile(pDocument, pszPath, 0, &pEvent);
    if (FAILED(hr))
        return hr;
    if (!pEvent)
        return E_OUTOFMEMORY;
    // The event has to be installed first, because SetDurationFromAudio measures m_pAudioEvent.
    // From here on the pattern owns it, so the failure branch below needs no separate delete.
    SetAudioEvent(pEvent);
    const HRESULT hrDuration = SetDurationFromAudio();
    // Without the tempo map's conversion the pattern keeps no event it cannot place.
    if (FAILED(hrDuration))
        SetAudioEvent(nullptr);
    return hrDuration;
}

HRESULT CPattern::SetDurationFromAudio()
{
    if (!m_pAudioEvent)
        return S_FALSE;
    LONG lTicks = 0;
    const HRESULT hr = GetAudioTransport()->SampleToTick(GetAudioEventHooks().pfnGetLength(m_pAudioEvent), &lTicks);
    if (FAILED(hr))
        return hr;
    // SetDuration refuses anything below 1, so audio so short that it converts to 0 ticks still
    // gets a duration of 1.
    return SetDuration(std::max<LONG>(lTicks, 1));
}

// Takes ownership of the event and deletes the previous one; null just removes it.
HRESULT CPattern::SetAudioEvent(CAudEvent* pEvent)
{
    // Without this return, storing the same pointer again would delete the very event the pattern
    // keeps.
    if (m_pAudioEvent == pEvent)
        return S_OK;
    CAudEvent* pOld = m_pAudioEvent;
    {
        CCritSecLock lock(GetLock());
        m_pAudioEvent = pEvent;
    }
    // The old event is deleted only after the swap. A reader using it under the lock holds the
    // swap back until it is done, and later readers find the new pointer.
    if (pOld)
        GetAudioEventHooks().pfnDelete(pOld);
    return S_OK;
}

// ---------------------------------------------------------------- lanes

LONG CPattern::GetLaneParam(short nTarget) const
{
    auto it = m_lanes.find(nTarget);
    if (it != m_lanes.end())
        return it->second.lParam;
    // Reading a lane that has no entry adds none, so the default keeps following the pattern's
    // type.
    return m_lType == PATTERN_GROOVE ? 512 : 128;
}

void CPattern::SetLaneParam(short nTarget, LONG lValue)
{
    auto it = m_lanes.find(nTarget);
    // A new entry needs both halves, so the kind is fixed at its present default. For a pattern
    // that is not a groove, SetLaneParam(2, 7) stores kind 4 with parameter 7, and a later change
    // of type no longer alters that lane.
    if (it == m_lanes.end())
        m_lanes.emplace(nTarget, LaneSetting{GetLaneKind(nTarget), lValue});
    else
        it->second.lParam = lValue;
}

LONG CPattern::GetLaneKind(short nTarget) const
{
    auto it = m_lanes.find(nTarget);
    if (it != m_lanes.end())
        return it->second.lKind;
    return m_lType == PATTERN_GROOVE ? 5 : 4;
}

void CPattern::SetLaneKind(short nTarget, LONG lValue)
{
    auto it = m_lanes.find(nTarget);
    // The counterpart of SetLaneParam: the parameter's present default is stored along with the
    // new kind.
    if (it == m_lanes.end())
        m_lanes.emplace(nTarget, LaneSetting{lValue, GetLaneParam(nTarget)});
    else
        it->second.lKind = lValue;
}

void CPattern::CopyLaneMap(const CPattern* pSource)
{
    if (pSource && pSource != this)
        m_lanes = pSource->m_lanes;
}

// Points a lane at something the pattern contains. S_FALSE means the lane already did and nothing
// changed; S_OK means a choice was written, even if the pattern is empty and there was nothing to
// choose from.
HRESULT CPattern::ValidateLane(short nTarget)
{
    std::set<LONG> kinds, params, controllers;
    CollectEventKinds(&kinds);
    CollectAutomationParams(&params);
    CollectControllerNumbers(&controllers);
    const bool bNotes = kinds.count(NIVO_NOTE) != 0;
    const bool bWheel = kinds.count(NIVO_WHEEL) != 0;
    LONG p = GetLaneParam(nTarget);
    LONG k = GetLaneKind(nTarget);
    if (k == 4)
    {
        // In kind 4 the parameter 128 stands for notes, 129 for the wheel and 0 to 127 for a
        // controller number. The lane is left alone if the pattern has such events.
        if ((p == 128 && bNotes) || (p <= 127 && p >= 0 && controllers.count(p)) || (p == 129 && bWheel))
            return S_FALSE;
        // Order of preference: notes, the lowest controller, the wheel, then the lowest automation
        // parameter, which also needs kind 0. A lane on controller 7 in a pattern holding notes
        // and controller 10 therefore moves to 128, the notes.
        if (bNotes)
            p = 128;
        else if (!controllers.empty())
            p = *controllers.begin();
        else if (bWheel)
            p = 129;
        else if (!params.empty())
        {
            p = *params.begin();
            k = 0;
        }
    }
    else
    {
        // For the other kinds the parameter is looked up among the automation parameters. If it is
        // missing, the lowest one present replaces it and the kind stays.
        if (params.count(p))
            return S_FALSE;
        if (!params.empty())
            p = *params.begin();
        else
        {
            if (bNotes)
                p = 128;
            else if (!controllers.empty())
                p = *controllers.begin();
            else if (bWheel)
                p = 129;
            // Without any automation the lane turns to kind 4. If there are no notes, controllers
            // or wheel events either, the parameter keeps its old value.
            k = 4;
        }
    }
    SetLaneParam(nTarget, p);
    SetLaneKind(nTarget, k);
    return S_OK;
}

// ---------------------------------------------------------------- container operations

HRESULT CPattern::Insert(const int& nIndex, const CNivoEvent& event)
{
    // RunEdit calls this with the lock already held, so the lock must let the same thread enter it
    // again; Set, Remove and Get depend on that too. The index is not checked against the event's
    // time, so the caller keeps the list sorted.
    CCritSecLock lock(GetLock());
    return CUndoVector<CNivoEvent>::Insert(nIndex, event);
}

HRESULT CPattern::Set(const int& nIndex, const CNivoEvent& event)
{
    CCritSecLock lock(GetLock());
    return CUndoVector<CNivoEvent>::Set(nIndex, event);
}

HRESULT CPattern::Remove(const int& nIndex)
{
    {
        CCritSecLock lock(GetLock());
        HRESULT hr = CUndoVector<CNivoEvent>::Remove(nIndex);
        if (FAILED(hr))
            return hr;
    }
    // The document is told after this method's own hold on the lock has ended, and only if an
    // event was really removed.
    if (CMidiDoc* pDoc = CMidiDoc::GetOpenDocument())
        pDoc->InvalidateInstancesOfPattern(m_nId);
    return S_OK;
}

HRESULT CPattern::Get(const int& nIndex, CNivoEvent* pOut)
{
    CCritSecLock lock(GetLock());
    return CUndoVector<CNivoEvent>::Get(nIndex, pOut);
}

HRESULT CPattern::CopyEventAt(int nIndex, CNivoEvent* pOut)
{
    if (!pOut)
        return E_POINTER;
    CCritSecLock lock(GetLock());
    // An empty pattern answers S_FALSE whatever the index, with *pOut untouched, so callers must
    // not treat every success code as a delivered event.
    if (empty())
        return S_FALSE;
    if (nIndex < 0 || nIndex >= GetEventCount())
        return E_INVALIDARG;
    *pOut = (*this)[static_cast<size_t>(nIndex)];
    return S_OK;
}

// ---------------------------------------------------------------- searches

int CPattern::FindLastNotAfter(const CNivoEvent& event) const
{
    // The first index whose event sorts after the new one, by bisection; the relation is
    // used only as "sorts after", so a run of equivalent events at one time is passed over.
    int lo = 0;
    int hi = GetEventCount();
    while (lo < hi)
    {
        int mid = lo + (hi - lo) / 2;
        if (CompareNivoEvents(event, (*this)[static_cast<size_t>(mid)]))
            hi = mid;
        else
            lo = mid + 1;
    }
    // Gives -1 for an empty list or when every event sorts after the new one; in each case the
    // result plus 1 is the place to insert.
    return lo - 1;
}

// Bisection over the sorted times; the caller holds the lock. For times 0, 480, 480, 960 and t =
// 480 it passes both equal events and returns index 2, the last of them. If nothing starts that
// early, the result is -1.
int CPattern::FindLastAtOrBefore(LONG t) const
{
    int lo = 0;
    int hi = GetEventCount();
    while (lo < hi)
    {
        int mid = lo + (hi - lo) / 2;
        if ((*this)[static_cast<size_t>(mid)].lTime <= t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

// The mirror of FindLastAtOrBefore: for times 0, 480, 480, 960 and t = 480 it returns index 1, the
// first of the equal events. If every event is earlier it returns the event count, so callers test
// the index before using it.
int CPattern::FindFirstAtOrAfter(LONG t) const
{
    int lo = 0;
    int hi = GetEventCount();
    while (lo < hi)
    {
        int mid = lo + (hi - lo) / 2;
        if ((*this)[static_cast<size_t>(mid)].lTime < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// ---------------------------------------------------------------- event-list edits

template <typename F>
HRESULT CPattern::RunEdit(UINT nNameId, LPCWSTR pszNameFallback, BOOL bWithUndo, CUndoMultiStep* pMultiStep, F edit)
{
    // A multi-step decides on its own: steps are recorded into it even when bWithUndo is FALSE,
    // and submitting or cancelling it is left to the caller. With neither, the edit gets two null
    // pointers and has to change the list directly.
    if (pMultiStep || !bWithUndo)
    {
        CCritSecLock lock(GetLock());
        try
        {
            return edit(pMultiStep, static_cast<CCommand*>(nullptr));
        }
        catch (long hr)
        {
            // An error thrown as a long is taken as an HRESULT and passed on; any other exception
            // becomes E_UNEXPECTED, so none leaves RunEdit from the edit.
            return static_cast<HRESULT>(hr);
        }
        catch (...)
        {
            return E_UNEXPECTED;
        }
    }
    CString name;
    name.Format(LoadText(nNameId, pszNameFallback).GetString(), GetName());
    CCommand* pCommand = nullptr;
    try
    {
        pCommand = new CCommand(name.GetString(), kPatternHint, 1, 1, 0, 0);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    HRESULT hr;
    {
        // The lock covers the edit only: the views are refreshed by the submit below after it
        // is released, so rendering never waits for them.
        CCritSecLock lock(GetLock());
        try
        {
            hr = edit(static_cast<CUndoMultiStep*>(nullptr), pCommand);
        }
        catch (long thrown)
        {
            hr = static_cast<HRESULT>(thrown);
        }
        catch (...)
        {
            hr = E_UNEXPECTED;
        }
    }
    if (FAILED(hr))
    {
        // A failed edit never reaches the history: its command is cancelled and deleted here, and
        // the edit's own error is what the caller sees.
        pCommand->CancelAndDelete();
        return hr;
    }
    // An edit that found nothing to do, such as clearing a range without events, recorded no step.
    // Submitting its command would leave an undo entry that does nothing.
    if (pCommand->GetStepCount() == 0)
    {
        delete pCommand;
        return hr;
    }
    HRESULT hrSubmit = pCommand->Submit(GetCommandHistory());
    if (FAILED(hrSubmit))
    {
        pCommand->CancelAndDelete();
        return hrSubmit;
    }
    return hr;
}

namespace
{
    // Records a step into the multi-step or command given (or runs it without a record).
    void RecordPatternStep(CUndoMultiStep* pMultiStep, CCommand* pCommand, CUndoStep* pStep)
    {
        if (pMultiStep)
            UndoRecord::Record(pMultiStep, pStep);
        else
            UndoRecord::Record(pCommand, pStep);
    }
}

HRESULT CPattern::InsertEvent(const CNivoEvent& event, BOOL bWithUndo, CUndoMultiStep* pMultiStep, BOOL bReplaceSame, int* pnIndex)
{
    return RunEdit(IDS_INSERT_EVENT, u"Insert Event into %s", bWithUndo, pMultiStep,
                   [&](CUndoMultiStep* pMulti, CCommand* pCommand) -> HRESULT {
                       const bool bRecord = pMulti || pCommand;
                       // k + 1 is the insertion index behind all events that do not sort after the
                       // new one, so events of equal rank keep the order in which they were
                       // inserted.
                       const int k = FindLastNotAfter(event);
                       const int count = GetEventCount();
                       // Notes are never replaced here, so two equal notes can stand side by side;
                       // DeleteCoveredEvents and ReplaceEvents are the ways to take out overlapped
                       // ones.
                       if (bReplaceSame && event.lKind != NIVO_NOTE && count > 0)
                       {
                           // Scans backwards and stops at the first earlier event. Starting at k +
                           // 1 includes the event just behind the insertion point, and the cap
                           // keeps the index in the list: with 4 events and k = 3 the scan starts
                           // at 3, not 4.
                           for (int i = std::min(k + 1, count - 1); i >= 0; --i)
                           {
                               const CNivoEvent& e = (*this)[static_cast<size_t>(i)];
                               if (e.lTime < event.lTime)
                                   break;
                               if (e.IsSameEvent(event))
                               {
                                   if (bRecord)
                                       RecordPatternStep(pMulti, pCommand, new CUndoSetStep<int, CNivoEvent>(this, i, event));
                                   else
                                   {
                                       HRESULT hr = Set(i, event);
                                       if (FAILED(hr))
                                           return hr;
                                   }
                                   // On a replacement the index reported is that of the
                                   // overwritten event, not the insertion point, and the event
                                   // count stays the same.
                                   if (pnIndex)
                                       *pnIndex = i;
                                   return S_OK;
                               }
                           }
                       }
                       if (bRecord)
                           RecordPatternStep(pMulti, pCommand, new CUndoInsertStep<int, CNivoEvent>(this, k + 1, event));
                       else
                       {
                           HRESULT hr = Insert(k + 1, event);
                           if (FAILED(hr))
                               return hr;
                       }
                       if (pnIndex)
                           *pnIndex = k + 1;
                       return S_OK;
                   });
}

HRESULT CPattern::DeleteEvent(int nIndex, BOOL bWithUndo, CUndoMultiStep* pMultiStep)
{
    return RunEdit(IDS_DELETE_EVENT, u"Delete Event from %s", bWithUndo, pMultiStep,
                   [&](CUndoMultiStep* pMulti, CCommand* pCommand) -> HRESULT {
                       // Checked inside the edit, hence under the lock, so the count cannot change
                       // between this test and the removal.
                       if (nIndex < 0 || nIndex >= GetEventCount())
                           return E_INVALIDARG;
                       if (pMulti || pCommand)
                       {
                           RecordPatternStep(pMulti, pCommand, new CUndoRemoveStep<int, CNivoEvent>(this, nIndex));
                           return S_OK;
                       }
                       return Remove(nIndex);
                   });
}

HRESULT CPattern::Clear(BOOL bWithUndo, CUndoMultiStep* pMultiStep)
{
    // The widest LONG range with no filter reaches every event, because ClearRange includes both
    // of its ends.
    return ClearRange(INT32_MIN, INT32_MAX, nullptr, bWithUndo, pMultiStep);
}

HRESULT CPattern::ClearRange(LONG t0, LONG t1, const CNivoEvent* pFilter, BOOL bWithUndo, CUndoMultiStep* pMultiStep)
{
    return RunEdit(IDS_CLEAR_PATTERN, u"Clear Pattern %s", bWithUndo, pMultiStep,
                   [&](CUndoMultiStep* pMulti, CCommand* pCommand) -> HRESULT {
                       // Events at t1 itself are removed as well, unlike in FindEventsInRange,
                       // where the end is excluded. Going from the back means that taking out
                       // event i does not shift the indexes still to be visited.
                       for (int i = FindLastAtOrBefore(t1); i >= 0; --i)
                       {
                           const CNivoEvent& e = (*this)[static_cast<size_t>(i)];
                           if (e.lTime < t0)
                               break;
                           // With a filter, only events of the same target go; the scan still has
                           // to pass the others, as they are interleaved by time.
                           if (pFilter && !pFilter->HasSameTarget(e))
                               continue;
                           if (pMulti || pCommand)
                               RecordPatternStep(pMulti, pCommand, new CUndoRemoveStep<int, CNivoEvent>(this, i));
                           else
                           {
                               HRESULT hr = Remove(i);
                               if (FAILED(hr))
                                   return hr;
                           }
                       }
                       return S_OK;
                   });
}

// Overwrites the event at its index and does not move it, so a changed time must still fit between
// the neighbours. ReplaceEvents is the call for events that have to change place.
HRESULT CPattern::ChangeEvent(int nIndex, const CNivoEvent& event, BOOL bWithUndo, CUndoMultiStep* pMultiStep)
{
    return RunEdit(IDS_CHANGE_EVENT, u"Change Event in %s", bWithUndo, pMultiStep,
                   [&](CUndoMultiStep* pMulti, CCommand* pCommand) -> HRESULT {
                       if (nIndex < 0 || nIndex >= GetEventCount())
                           return E_INVALIDARG;
                       if (pMulti || pCommand)
                       {
                           RecordPatternStep(pMulti, pCommand, new CUndoSetStep<int, CNivoEvent>(this, nIndex, event));
                           return S_OK;
                       }
                       return Set(nIndex, event);
                   });
}

HRESULT CPattern::DeleteCoveredEvents(const CNivoEvent& note, BOOL bWithUndo, CUndoMultiStep* pMultiStep)
{
    if (note.lKind != NIVO_NOTE)
        return S_FALSE;
    std::vector<int> covered;
    {
        CCritSecLock lock(GetLock());
        // The covered span includes its start but not its end: a note at 480 lasting 240 covers
        // starts from 480 to 719. A note that began earlier and still sounds at 480 is not
        // touched. 64 bits keep a long note near the LONG limit from wrapping.
        const long long end = static_cast<long long>(note.lTime) + note.note.dwDuration;
        for (int i = FindFirstAtOrAfter(note.lTime); i < GetEventCount(); ++i)
        {
            const CNivoEvent& e = (*this)[static_cast<size_t>(i)];
            if (e.lTime >= end)
                break;
            if (e.lKind == NIVO_NOTE && e.note.bKey == note.note.bKey)
                covered.push_back(i);
        }
    }
    try
    {
        // Deleting from the highest index down keeps the collected lower indexes valid. Each
        // deletion is an edit of its own, so with undo but no multi-step every note becomes a
        // separate undo entry.
        for (auto it = covered.rbegin(); it != covered.rend(); ++it)
        {
            HRESULT hr = DeleteEvent(*it, bWithUndo, pMultiStep);
            if (FAILED(hr))
                return hr;
        }
    }
    catch (...)
    {
        return E_UNEXPECTED;
    }
    return S_OK;
}

namespace
{
    // Requires strictly rising indexes from 0 to below nLimit, as the merge loops step through
    // them only once. {1, 3, 4} passes with limit 5, {1, 1} and {3, 1} fail, and an empty list
    // passes.
    bool IsAscending(const std::vector<int>& indexes, int nLimit)
    {
        for (size_t i = 0; i < indexes.size(); ++i)
        {
            if (indexes[i] < 0 || indexes[i] >= nLimit)
                return false;
            if (i > 0 && indexes[i] <= indexes[i - 1])
                return false;
        }
        return true;
    }
}

// Works out where new events would land without changing the pattern. The positions in pInsertAt
// count in the finished list, as SpliceEvents expects, and pair one to one with the values in
// their new sorted order.
HRESULT CPattern::PlaceEvents(const std::vector<int>& removeAt, std::vector<CNivoEvent>* pValues, std::vector<int>* pInsertAt)
{
    if (!pValues || !pInsertAt)
        return E_POINTER;
    CCritSecLock lock(GetLock());
    const int nCount = GetEventCount();
    if (!IsAscending(removeAt, nCount))
        return E_INVALIDARG;
    // The caller's own vector is reordered. A stable sort keeps values of equal rank in the order
    // they were given.
    std::stable_sort(pValues->begin(), pValues->end(), CompareNivoEventsStrict);
    pInsertAt->clear();
    pInsertAt->reserve(pValues->size());
    // A merge of the remaining events with the sorted values: a value goes before the next
    // remaining event only when it sorts before it, as InsertEvent places one event.
    size_t nRemove = 0;
    // nKept walks the present list and nOut the finished one. With events at 0, 480 and 960, index
    // 1 being removed and a value at 500: event 0 passes (both become 1), the removed event raises
    // only nKept to 2, and 500 sorts before 960, so the value gets position 1.
    int nOut = 0;
    int nKept = 0;
    for (const CNivoEvent& value : *pValues)
    {
        for (;;)
        {
            while (nRemove < removeAt.size() && removeAt[nRemove] == nKept)
            {
                ++nRemove;
                ++nKept;
            }
            if (nKept >= nCount || CompareNivoEvents(value, (*this)[static_cast<size_t>(nKept)]))
                break;
            ++nKept;
            ++nOut;
        }
        // Counting the value itself puts the next one behind it, which keeps the positions
        // strictly ascending.
        pInsertAt->push_back(nOut++);
    }
    return S_OK;
}

// Removes and inserts in one pass. removeAt refers to the present list, insertAt to the finished
// one. Calling it again with insertAt as the removals, and removeAt with the removed events as the
// insertions, therefore restores the former list.
HRESULT CPattern::SpliceEvents(const std::vector<int>& removeAt, std::vector<CNivoEvent>* pRemoved, const std::vector<int>& insertAt,
                               const std::vector<CNivoEvent>& values)
{
    if (insertAt.size() != values.size())
        return E_INVALIDARG;
    if (removeAt.empty() && values.empty())
        return S_OK;
    {
        CCritSecLock lock(GetLock());
        const int nCount = GetEventCount();
        if (!IsAscending(removeAt, nCount))
            return E_INVALIDARG;
        // Size of the finished list: 10 events with 3 removed and 2 added leave 9, so valid insert
        // positions run from 0 to 8.
        const int nFinal = nCount - static_cast<int>(removeAt.size()) + static_cast<int>(values.size());
        if (!IsAscending(insertAt, nFinal))
            return E_INVALIDARG;
        try
        {
            // Copied in the order of removeAt and before the swap, while the indexes still refer
            // to the old list.
            if (pRemoved)
            {
                pRemoved->clear();
                pRemoved->reserve(removeAt.size());
                for (int i : removeAt)
                    pRemoved->push_back((*this)[static_cast<size_t>(i)]);
            }
            std::vector<CNivoEvent> result;
            result.reserve(static_cast<size_t>(nFinal));
            size_t nRemove = 0;
            size_t nInsert = 0;
            int nSource = 0;
            // Each final position takes either the value meant for it or the next event that
            // stays. Removed events are skipped only when a staying event is needed, so any left
            // over at the end simply are not copied.
            for (int nPos = 0; nPos < nFinal; ++nPos)
            {
                if (nInsert < insertAt.size() && insertAt[nInsert] == nPos)
                {
                    result.push_back(values[nInsert++]);
                    continue;
                }
                while (nRemove < removeAt.size() && removeAt[nRemove] == nSource)
                {
                    ++nRemove;
                    ++nSource;
                }
                result.push_back((*this)[static_cast<size_t>(nSource++)]);
            }
            // The pattern changes only here, after everything that can run out of memory, so a
            // failure leaves the old events intact. References and pointers to events taken
            // earlier do not survive in the pattern.
            std::vector<CNivoEvent>::swap(result);
        }
        catch (...)
        {
            return E_OUTOFMEMORY;
        }
    }
    if (CMidiDoc* pDoc = CMidiDoc::GetOpenDocument())
        pDoc->InvalidateInstancesOfPattern(m_nId);
    return S_OK;
}

HRESULT CPattern::ReplaceEvents(const std::vector<int>& removeAt, const std::vector<CNivoEvent>& events, BOOL bReplaceCovered,
                                BOOL bWithUndo, CUndoMultiStep* pMultiStep)
{
    return RunEdit(IDS_CHANGE_EVENT, u"Change Event in %s", bWithUndo, pMultiStep,
                   [&](CUndoMultiStep* pMulti, CCommand* pCommand) -> HRESULT {
                       const int nCount = GetEventCount();
                       // Has to precede the marking below, which uses these indexes directly as
                       // positions in gone.
                       if (!IsAscending(removeAt, nCount))
                           return E_INVALIDARG;
                       std::vector<int> removing = removeAt;
                       std::vector<CNivoEvent> values = events;
                       if (bReplaceCovered)
                       {
                           // Every new note, in the order given, takes out the notes of its key
                           // that start within it: remaining events and earlier new ones.
                           std::vector<char> gone(static_cast<size_t>(nCount), 0);
                           for (int i : removeAt)
                               gone[static_cast<size_t>(i)] = 1;
                           std::vector<char> dropped(values.size(), 0);
                           for (size_t n = 0; n < values.size(); ++n)
                           {
                               const CNivoEvent& note = values[n];
                               if (note.lKind != NIVO_NOTE)
                                   continue;
                               const long long end = static_cast<long long>(note.lTime) + note.note.dwDuration;
                               for (int i = FindFirstAtOrAfter(note.lTime); i < nCount; ++i)
                               {
                                   const CNivoEvent& e = (*this)[static_cast<size_t>(i)];
                                   if (e.lTime >= end)
                                       break;
                                   if (e.lKind == NIVO_NOTE && e.note.bKey == note.note.bKey)
                                       gone[static_cast<size_t>(i)] = 1;
                               }
                               // Only earlier new notes are tested, so the later one wins. Given a
                               // note at 480 and then one of the same key at 0 lasting 960, the
                               // first is dropped; in the opposite order both stay, as the note at
                               // 480 does not cover a start at 0.
                               for (size_t m = 0; m < n; ++m)
                               {
                                   const CNivoEvent& e = values[m];
                                   if (!dropped[m] && e.lKind == NIVO_NOTE && e.note.bKey == note.note.bKey &&
                                       e.lTime >= note.lTime && e.lTime < end)
                                       dropped[m] = 1;
                               }
                           }
                           // Rebuilding the list from the flags gives ascending indexes without
                           // duplicates, even where a note was both named in removeAt and covered
                           // by a new one.
                           removing.clear();
                           for (int i = 0; i < nCount; ++i)
                               if (gone[static_cast<size_t>(i)])
                                   removing.push_back(i);
                           std::vector<CNivoEvent> kept;
                           kept.reserve(values.size());
                           for (size_t n = 0; n < values.size(); ++n)
                               if (!dropped[n])
                                   kept.push_back(values[n]);
                           values.swap(kept);
                       }
                       if (removing.empty() && values.empty())
                           return S_OK;
                       if (pMulti || pCommand)
                       {
                           RecordPatternStep(pMulti, pCommand, new CUndoReplaceEventsStep(this, std::move(removing), std::move(values)));
                           return S_OK;
                       }
                       std::vector<int> insertAt;
                       // PlaceEvents sorts values to match insertAt, so the two must go on
                       // together. RunEdit holds the lock across both calls, which keeps the
                       // positions valid until the splice.
                       HRESULT hr = PlaceEvents(removing, &values, &insertAt);
                       if (FAILED(hr))
                           return hr;
                       return SpliceEvents(removing, nullptr, insertAt, values);
                   });
}

// Neither records undo nor tells the document; LoadEvents uses it to empty the list before
// reading.
void CPattern::ClearEventsNoUndo()
{
    CCritSecLock lock(GetLock());
    clear();
}

// ---------------------------------------------------------------- queries

void CPattern::SelectAllEvents(BOOL bSelect)
{
    CCritSecLock lock(GetLock());
    for (CNivoEvent& e : *this)
        e.SetSelected(bSelect);
}

HRESULT CPattern::GetSelectedEventIndexes(std::vector<int>* pIndexes, const LONG* plKindFilter)
{
    if (!pIndexes)
        return E_POINTER;
    // Results are not appended to earlier ones: a filled vector is refused. S_FALSE means the
    // pattern has no events, while S_OK with an empty vector means none matched.
    if (!pIndexes->empty())
        return E_INVALIDARG;
    CCritSecLock lock(GetLock());
    if (empty())
        return S_FALSE;
    for (int i = 0; i < GetEventCount(); ++i)
    {
        const CNivoEvent& e = (*this)[static_cast<size_t>(i)];
        if (e.IsSelected() && (!plKindFilter || e.lKind == *plKindFilter))
            pIndexes->push_back(i);
    }
    return S_OK;
}

BOOL CPattern::GetFirstSelectedTime(LONG* plTime)
{
    CCritSecLock lock(GetLock());
    // The list is in time order, so the first selected event found is also the earliest. If there
    // is none, *plTime stays as it was.
    for (const CNivoEvent& e : *this)
    {
        if (e.IsSelected())
        {
            if (plTime)
                *plTime = e.lTime;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CPattern::FindFirstSelected(const LONG* plKindFilter, int* pnIndex)
{
    CCritSecLock lock(GetLock());
    for (int i = 0; i < GetEventCount(); ++i)
    {
        const CNivoEvent& e = (*this)[static_cast<size_t>(i)];
        if (e.IsSelected() && (!plKindFilter || e.lKind == *plKindFilter))
        {
            if (pnIndex)
                *pnIndex = i;
            return TRUE;
        }
    }
    return FALSE;
}

HRESULT CPattern::FindEventsInRange(LONG t0, LONG t1, std::vector<int>* pIndexes, const LONG* plKindFilter, const int* pnKeyFilter)
{
    if (!pIndexes)
        return E_POINTER;
    if (!pIndexes->empty())
        return E_INVALIDARG;
    CCritSecLock lock(GetLock());
    // The range includes t0 and excludes t1, so ranges 0 to 480 and 480 to 960 share no event.
    // Bisection finds the start, and the sort order allows stopping at the first event past the
    // end.
    for (int i = FindFirstAtOrAfter(t0); i < GetEventCount(); ++i)
    {
        const CNivoEvent& e = (*this)[static_cast<size_t>(i)];
        if (e.lTime >= t1)
            break;
        if (plKindFilter && e.lKind != *plKindFilter)
            continue;
        // The key filter applies to notes only; controllers and other events pass it, so a caller
        // wanting just notes has to add the kind filter.
        if (pnKeyFilter && e.lKind == NIVO_NOTE && e.note.bKey != *pnKeyFilter)
            continue;
        pIndexes->push_back(i);
    }
    return S_OK;
}

BOOL CPattern::HasNoEventsInRange(LONG t0, LONG t1)
{
    CCritSecLock lock(GetLock());
    int i = FindFirstAtOrAfter(t0);
    // Only the first event from t0 on needs a look: if it starts at t1 or later, so do all that
    // follow.
    return !(i < GetEventCount() && (*this)[static_cast<size_t>(i)].lTime < t1);
}

BOOL CPattern::ContainsEvent(const CNivoEvent& event)
{
    CCritSecLock lock(GetLock());
    // Compares what the events act on, not when, so a match anywhere in the pattern counts.
    for (const CNivoEvent& e : *this)
        if (e.HasSameTarget(event))
            return TRUE;
    return FALSE;
}

namespace
{
    template <typename F>
    HRESULT Collect(const CPattern& pattern, std::set<LONG>* pSet, F take)
    {
        if (!pSet)
            return E_POINTER;
        // Refusing a filled set keeps the values of two patterns from being mixed, so each call
        // needs a fresh set.
        if (!pSet->empty())
            return E_INVALIDARG;
        CCritSecLock lock(pattern.GetLock());
        for (const CNivoEvent& e : pattern)
            take(e, *pSet);
        return S_OK;
    }
}

HRESULT CPattern::CollectAutomationParams(std::set<LONG>* pSet)
{
    return Collect(*this, pSet, [](const CNivoEvent& e, std::set<LONG>& s) {
        if (e.lKind == NIVO_AUTOMATION)
            s.insert(static_cast<LONG>(e.automation.lParam));
    });
}

HRESULT CPattern::CountAutomationPoints(std::map<DWORD, size_t>* pCounts)
{
    if (!pCounts)
        return E_POINTER;
    CCritSecLock lock(GetLock());
    for (const CNivoEvent& e : *this)
    {
        // Unlike the Collect functions this adds to counts already in the map, so one map can
        // total several patterns.
        if (e.lKind == NIVO_AUTOMATION)
            ++(*pCounts)[static_cast<DWORD>(e.automation.lParam)];
    }
    return S_OK;
}

HRESULT CPattern::CollectControllerNumbers(std::set<LONG>* pSet)
{
    return Collect(*this, pSet, [](const CNivoEvent& e, std::set<LONG>& s) {
        if (e.lKind == NIVO_CONTROLLER)
            s.insert(e.controller.bNumber);
    });
}

HRESULT CPattern::CollectGrooveParams(std::set<LONG>* pSet)
{
    return Collect(*this, pSet, [](const CNivoEvent& e, std::set<LONG>& s) {
        if (e.lKind == NIVO_GROOVEPARAM)
            s.insert(static_cast<LONG>(e.other.dwWord));
    });
}

HRESULT CPattern::CollectEventKinds(std::set<LONG>* pSet)
{
    return Collect(*this, pSet, [](const CNivoEvent& e, std::set<LONG>& s) { s.insert(static_cast<LONG>(e.lKind)); });
}

BOOL CPattern::IsSortedByTime() const
{
    CCritSecLock lock(GetLock());
    // Compares neighbours starting from the second event, so empty and single-event lists count as
    // sorted, and equal times are allowed.
    for (size_t i = 1; i < size(); ++i)
        if ((*this)[i].lTime < (*this)[i - 1].lTime)
            return FALSE;
    return TRUE;
}

// ---------------------------------------------------------------- copying

HRESULT CPattern::CopyFrom(CPattern* pSource)
{
    if (!pSource)
        return E_POINTER;
    if (pSource == this)
        return S_OK;
    // The source stays locked through the whole copy, so its settings and events belong to one
    // state. The pattern's own lock is taken inside that hold.
    CCritSecLock lockSource(pSource->GetLock());
    HRESULT hr = SetDuration(pSource->m_lDuration);
    if (FAILED(hr))
        return hr;
    {
        CCritSecLock lock(GetLock());
        m_lType = pSource->m_lType;
        m_lStepMult = pSource->m_lStepMult;
        m_lStepMod = pSource->m_lStepMod;
        m_bStepFlam = pSource->m_bStepFlam;
        m_bStepGate = pSource->m_bStepGate;
        m_lSwing = pSource->m_lSwing;
        SetTriggerKey(pSource->m_lTriggerKey);
        m_lEditMarker = pSource->m_lEditMarker;
    }
    // GetName is never empty here, so copying an unnamed pattern with id 4 gives the copy the
    // fixed name "Pat 4", which no longer follows its own id.
    SetName(pSource->GetName().GetString());
    CopyLaneMap(pSource);
    for (const CNivoEvent& e : *pSource)
    {
        // Events already in this pattern are not cleared; the source's are merged in. With
        // bReplaceSame set, a matching event other than a note is overwritten instead of doubled.
        hr = InsertEvent(e, FALSE, nullptr, TRUE, nullptr);
        if (FAILED(hr))
            return hr;
    }
    if (pSource->m_pAudioEvent)
    {
        if (m_pAudioEvent)
            return E_FAIL;
        CAudEvent* pCopy = nullptr;
        // Each pattern deletes the audio event it holds, so the copy needs a clone of its own
        // rather than the source's pointer.
        hr = GetAudioEventHooks().pfnClone(pSource->m_pAudioEvent, &pCopy);
        if (FAILED(hr))
            return hr;
        if (!pCopy)
            return E_OUTOFMEMORY;
        SetAudioEvent(pCopy);
    }
    return S_OK;
}

// ---------------------------------------------------------------- persistence

HRESULT CPattern::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    // The block of each stored version.
    static constexpr HRESULT (CPattern::*s_blocks[])(CPersistArchive*) = {
        &CPattern::PersistEventList,      // 0: ID, duration, name, events
        &CPattern::PersistSelected,       // 1
        &CPattern::PersistColor,          // 2
        &CPattern::PersistTriggerAndType, // 3: trigger key, type, edit marker
        &CPattern::PersistFileName,       // 4
        &CPattern::PersistStepSettings,   // 5: swing, step multiplier, flam and gate, mode
        &CPattern::PersistAudioEvent,     // 6
        &CPattern::PersistLaneMap,        // 7
    };
    // The version in the tag is the index into the table. Stored data depends on these positions,
    // so a new block belongs at the end and the existing ones must keep their order.
    const WORD wVersion = PersistTagVersion(dwTag);
    if (wVersion >= std::size(s_blocks))
        return JOV_E_UNKNOWNVERSION;
    return (this->*s_blocks[wVersion])(pArchive);
}

HRESULT CPattern::PersistEventList(CPersistArchive* pArchive)
{
    const BOOL bSaving = pArchive->IsSaving();
    HRESULT hr = S_OK;
    SHORT nId = m_nId;
    PERSIST_IO(nId);   // the pattern keeps the id it was made with
    LONG lDuration = m_lDuration;
    PERSIST_IO(lDuration);
    // A stored duration below 1 is raised to 1 rather than refused, which keeps the lower limit of
    // SetDuration.
    if (!bSaving)
        m_lDuration = lDuration < 1 ? 1 : lDuration;
    CString name = m_strName;
    hr = pArchive->SerializeString(&name);
    if (FAILED(hr))
        return hr;
    if (bSaving)
        return SaveEvents(pArchive);
    // Going through SetName applies the length limit to stored names as well.
    SetName(name.GetString());
    return LoadEvents(pArchive);
}

HRESULT CPattern::SaveEvents(CPersistArchive* pArchive)
{
    HRESULT hr = S_OK;
    // One hold of the lock covers the count and the events, so the number written matches the
    // events that follow it.
    CCritSecLock lock(GetLock());
    LONG lCount = GetEventCount();
    PERSIST_IO(lCount);
    for (CNivoEvent& e : *this)
    {
        hr = pArchive->SerializeObject(e.AsPersistStreamInit());
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CPattern::LoadEvents(CPersistArchive* pArchive)
{
    HRESULT hr = S_OK;
    ClearEventsNoUndo();
    LONG lCount = 0;
    PERSIST_IO(lCount);
    if (lCount < 0)
        return STG_E_DOCFILECORRUPT;
    CNivoEvent e;
    for (LONG i = 0; i < lCount; ++i)
    {
        // The same object serves for every event, so it is reset each time to keep fields of the
        // previous one from carrying over.
        e.SetDefaults();
        hr = pArchive->SerializeObject(e.AsPersistStreamInit());
        if (FAILED(hr))
            return hr;
        // Inserting by sort order puts events right even if they were stored out of order, and
        // bReplaceSame is off so that stored duplicates are all kept.
        hr = InsertEvent(e, FALSE, nullptr, FALSE, nullptr);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CPattern::PersistSelected(CPersistArchive* pArchive)
{
    HRESULT hr = S_OK;
    LONG lSelected = m_bSelected;
    PERSIST_IO(lSelected);
    if (!pArchive->IsSaving())
        m_bSelected = lSelected ? 1 : 0;
    return S_OK;
}

HRESULT CPattern::PersistColor(CPersistArchive* pArchive)
{
    HRESULT hr = S_OK;
    PERSIST_IO(m_crColor);
    return S_OK;
}

HRESULT CPattern::PersistTriggerAndType(CPersistArchive* pArchive)
{
    HRESULT hr = S_OK;
    PERSIST_IO(m_lTriggerKey);
    // The key was read straight into the member, so the change has to be announced here. Release
    // order lets a thread that reads the counter with acquire see the new key too.
    if (!pArchive->IsSaving())
        s_ulTriggerKeyChanges.fetch_add(1, std::memory_order_release);
    // The type is stored twice. The first field holds 0 for step and audio patterns, the second 0
    // for audio only. An audio pattern thus writes 0 in both and becomes PATTERN_AUDIO again in
    // PersistAudioEvent.
    LONG lOldType = (m_lType == PATTERN_STEP || m_lType == PATTERN_AUDIO) ? 0 : m_lType;
    LONG lType = m_lType == PATTERN_AUDIO ? 0 : m_lType;
    // These two are fixed values that keep the block's layout; on loading they are read and
    // dropped.
    LONG l128 = 128;
    LONG l4 = 4;
    PERSIST_IO(lOldType);
    PERSIST_IO(lType);
    PERSIST_IO(l128);
    PERSIST_IO(l4);
    LONG lMarker = m_lEditMarker;
    PERSIST_IO(lMarker);
    if (!pArchive->IsSaving())
    {
        m_lEditMarker = lMarker;
        // The second field is applied last and wins when valid. If it is -1 or out of range, the
        // first field's type stands; if both are invalid, the pattern keeps its type.
        if (lOldType >= PATTERN_MIDI && lOldType <= PATTERN_AUDIO)
            m_lType = lOldType;
        if (lType != -1 && lType >= PATTERN_MIDI && lType <= PATTERN_AUDIO)
            m_lType = lType;
    }
    return S_OK;
}

HRESULT CPattern::PersistFileName(CPersistArchive* pArchive)
{
    return pArchive->SerializeString(&m_strFileName);
}

HRESULT CPattern::PersistStepSettings(CPersistArchive* pArchive)
{
    HRESULT hr = S_OK;
    BYTE bSwing = static_cast<BYTE>(m_lSwing);
    LONG lMult = m_lStepMult;
    // Flam takes bits 0 to 7 and gate bits 8 to 15: flam 120 with gate 2 is stored as 2 * 256 +
    // 120 = 632.
    LONG lFlamGate = static_cast<LONG>(m_bStepFlam) | (static_cast<LONG>(m_bStepGate) << 8);
    LONG lMod = m_lStepMod;
    LONG lReserved = -1;
    PERSIST_IO(bSwing);
    PERSIST_IO(lMult);
    PERSIST_IO(lFlamGate);
    PERSIST_IO(lMod);
    PERSIST_IO(lReserved);
    if (!pArchive->IsSaving())
    {
        CCritSecLock lock(GetLock());
        m_lSwing = Clamp<LONG>(bSwing, kMinSwing, kMaxSwing);
        // -1 marks a multiplier that was not set and selects the default; clamping it would give
        // the minimum instead.
        m_lStepMult = lMult == -1 ? kDefaultStepMult : Clamp<LONG>(lMult, kMinStepMult, kMaxStepMult);
        // -1 means not set here too: 120 unpacks to flam 120 and gate 0, whereas splitting -1
        // itself would give 255 for both.
        if (lFlamGate == -1)
            lFlamGate = 120;
        m_bStepFlam = static_cast<BYTE>(lFlamGate & 0xFF);
        m_bStepGate = static_cast<BYTE>((lFlamGate >> 8) & 0xFF);
        m_lStepMod = (lMod >= 0 && lMod <= 2) ? lMod : 0;
    }
    return S_OK;
}

HRESULT CPattern::PersistAudioEvent(CPersistArchive* pArchive)
{
    // The audio event's own chunk: its key into the project's audio block, which the document
    // reads before the patterns. Without the audio layer no event can be made, and a stored one
    // is refused rather than dropped.
    const BOOL bSaving = pArchive->IsSaving();
    const AudioEventHooks& events = GetAudioEventHooks();
    HRESULT hr = S_OK;
    LONG lHasAudio = m_pAudioEvent ? 1 : 0;
    PERSIST_IO(lHasAudio);
    if (!lHasAudio)
        return S_OK;
    CAudEvent* pEvent = m_pAudioEvent;
    if (!bSaving)
    {
        // Until SetAudioEvent below takes it over, the new event belongs to this function, which
        // is why a failed read deletes it.
        hr = events.pfnCreate(&pEvent);
        if (FAILED(hr))
            return hr;
        if (!pEvent)
            return E_OUTOFMEMORY;
    }
    CJovPersistObject* pPersist = events.pfnGetPersist(pEvent);
    hr = pPersist ? pArchive->SerializeObject(pPersist->AsPersistStreamInit()) : E_UNEXPECTED;
    if (bSaving)
        return hr;
    if (FAILED(hr))
    {
        events.pfnDelete(pEvent);
        return hr;
    }
    SetAudioEvent(pEvent);
    // Restores the type that PersistTriggerAndType stored as 0. It holds because this block has
    // the higher version number and is meant to be read after that one.
    m_lType = PATTERN_AUDIO;
    return S_OK;
}

HRESULT CPattern::PersistLaneMap(CPersistArchive* pArchive)
{
    HRESULT hr = S_OK;
    if (pArchive->IsSaving())
    {
        LONG lCount = static_cast<LONG>(m_lanes.size());
        PERSIST_IO(lCount);
        for (auto& entry : m_lanes)
        {
            SHORT nTarget = entry.first;
            PERSIST_IO(nTarget);
            PERSIST_IO(entry.second.lKind);
            PERSIST_IO(entry.second.lParam);
        }
        return S_OK;
    }
    LONG lCount = 0;
    PERSIST_IO(lCount);
    if (lCount < 0)
        return STG_E_DOCFILECORRUPT;
    for (LONG i = 0; i < lCount; ++i)
    {
        SHORT nTarget = 0;
        LaneSetting lane{4, 128};
        PERSIST_IO(nTarget);
        PERSIST_IO(lane.lKind);
        PERSIST_IO(lane.lParam);
        // If a target is stored twice the later entry wins. The map is not emptied first, so lanes
        // the data does not mention keep their settings.
        m_lanes[nTarget] = lane;
    }
    return S_OK;
}
