/*
 * Keeps meter and key changes in measure order and converts between ticks and measure, beat and
 * tick positions. Edits change the list and then run Recalc, which derives start ticks and lengths
 * from the edited position onwards; the lookups binary-search these results, so they depend on
 * Recalc having run. InsertMeterKey and DeleteMeterKey express their edits as undo steps, while
 * the host functions overwrite an entry in place and keep its former value in m_saved. Position
 * arithmetic is done in 64 bits and saturated to int at the end.
 */
#include "CMeterKeySigMap.h"

#include "CCommandHistory.h"
#include "CMvCommand.h"
#include "CUndoInsertStep.h"
#include "CUndoRemoveStep.h"
#include "ResStrings.h"
#include "TimeMapEntries.h"
#include "UndoRecord.h"

#include <algorithm>
#include <climits>

namespace
{
    int SaturateLongToInt(LONGLONG v)
    {
        // A plain cast would wrap a far position to a negative tick and break the ascending order
        // the binary searches need.
        return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
    }

    int ClampInt(int v, int lo, int hi)
    {
        return v < lo ? lo : (v > hi ? hi : v);
    }

    // Derived lengths of a change; never 0, whatever was put into the vector directly.
    int TicksPerBeat(const CMeterKey& e)
    {
        return e.m_nTicksPerBeat > 0 ? e.m_nTicksPerBeat : CMeterKeySigMap::kResolution;
    }
    int TicksPerMeasure(const CMeterKey& e)
    {
        return e.m_nTicksPerMeasure > 0 ? e.m_nTicksPerMeasure : 4 * CMeterKeySigMap::kResolution;
    }

    const DWORD kMeterKeyTag = MakePersistTag(CMeterKey::kClassId, 0);

    // Opens the map's own command when asked to and none is given.
    HRESULT OpenOwnCommand(CMidiDoc* pDocument, bool bOpen, CMvCommand*& pCommand, CMvCommand*& pOwn, UINT nLabel)
    {
        // pOwn is set only for a command opened here, so the callers pass FinishOwn null when they
        // work inside a given command or without one.
        pOwn = nullptr;
        if (!bOpen || pCommand)
            return S_OK;
        HRESULT hr = CMvCommand::Open(&pOwn, pDocument, CString(LoadResString(nLabel)), 0x1000, 1, 1, 0, 0);
        if (FAILED(hr))
            return hr == E_OUTOFMEMORY ? E_OUTOFMEMORY : E_FAIL;
        if (!pOwn)
            return E_OUTOFMEMORY;
        pCommand = pOwn;
        return S_OK;
    }
}

CMeterKeySigMap::CMeterKeySigMap() : CJovPersistObject(0, kClassId)
{
    // Recalc gives the empty list its default 4/4 change at measure 1, so a new map can convert at
    // once.
    Recalc(0);
}

CMeterKeySigMap::CMeterKeySigMap(const CMeterKeySigMap& other) = default;

CMeterKeySigMap& CMeterKeySigMap::operator=(const CMeterKeySigMap& other)
{
    if (this != &other)
    {
        // The entries are assigned through the vector base itself, so no undo step is involved. A
        // member added to this class must be added here by hand.
        std::vector<CMeterKey>::operator=(other);
        CJovPersistObject::operator=(other);
        m_saved = other.m_saved;
        m_nResolution = other.m_nResolution;
    }
    return *this;
}

CMeterKeySigMap::~CMeterKeySigMap() = default;

// Works forward from nPos, each start resting on the entry before it, so the entries below nPos
// must already be right. A position of 0 or less also forces the first entry to measure 1, tick 0.
void CMeterKeySigMap::Recalc(int nPos)
{
    if (empty())
    {
        try
        {
            push_back(CMeterKey());
        }
        catch (...)
        {
            // The list stays empty in this case, which is why the lookups below test empty()
            // themselves.
            return;
        }
    }
    auto derive = [this](CMeterKey& e)
    {
        // Only sound signatures enter; anything put into the vector directly is brought into range.
        e.m_nBeats = ClampInt(e.m_nBeats, CMeterKey::kMinBeats, CMeterKey::kMaxBeats);
        e.m_nBeatValue = ClampInt(e.m_nBeatValue, 0, CMeterKey::kMaxBeatValue);
        // With a resolution of 960, 6/8 has beat value 3: 3840 >> 3 = 480 ticks per beat and 2880
        // per measure.
        e.m_nTicksPerBeat = (m_nResolution * 4) >> e.m_nBeatValue;
        e.m_nTicksPerMeasure = e.m_nTicksPerBeat * e.m_nBeats;
    };
    if (nPos <= 0)
    {
        CMeterKey& first = front();
        first.m_nStart = 0;
        first.m_nMeasure = 1;
        derive(first);
        nPos = 1;
    }
    for (size_t i = static_cast<size_t>(nPos); i < size(); ++i)
    {
        const CMeterKey& prev = (*this)[i - 1];
        CMeterKey& cur = (*this)[i];
        derive(cur);
        // The distance is counted in the previous entry's measures: with 4/4 from measure 1 and a
        // change at measure 5, 0 + (5 - 1) x 3840 = 15360.
        const LONGLONG start = static_cast<LONGLONG>(prev.m_nStart) +
                               (static_cast<LONGLONG>(cur.m_nMeasure) - prev.m_nMeasure) * TicksPerMeasure(prev);
        cur.m_nStart = SaturateLongToInt(start);
    }
}

HRESULT CMeterKeySigMap::Insert(const int& nPos, const CMeterKey& change)
{
    // Refused here because Recalc would otherwise clamp a bad signature without a word, for
    // example 200 beats to 127.
    if (!change.IsValidSignature())
        return E_INVALIDARG;
    HRESULT hr = CUndoVector<CMeterKey>::Insert(nPos, change);
    if (SUCCEEDED(hr))
        Recalc(nPos);
    return hr;
}

HRESULT CMeterKeySigMap::Set(const int& nPos, const CMeterKey& change)
{
    if (!change.IsValidSignature())
        return E_INVALIDARG;
    HRESULT hr = CUndoVector<CMeterKey>::Set(nPos, change);
    if (SUCCEEDED(hr))
        Recalc(nPos);
    return hr;
}

HRESULT CMeterKeySigMap::Remove(const int& nPos)
{
    HRESULT hr = CUndoVector<CMeterKey>::Remove(nPos);
    // The entry that followed now stands at nPos and needs a start counted from its new
    // predecessor. At position 0 it becomes the first and moves to measure 1; if the list was
    // emptied, the default 4/4 comes back.
    if (SUCCEEDED(hr))
        Recalc(nPos);
    return hr;
}

HRESULT CMeterKeySigMap::Get(const int& nPos, CMeterKey* pChange)
{
    return CUndoVector<CMeterKey>::Get(nPos, pChange);
}

HRESULT CMeterKeySigMap::InsertMeterKey(int nTick, CMeterKey* pChange, bool bOpenCommand, CMvCommand* pCommand)
{
    if (!pChange)
        return E_POINTER;
    if (!pChange->IsValidSignature())
        return E_INVALIDARG;
    CMvCommand* pOwn = nullptr;
    HRESULT hr = OpenOwnCommand(m_pDocument, bOpenCommand, pCommand, pOwn, 16456);
    if (FAILED(hr))
        return hr;
    try
    {
        // A tick inside a measure takes that measure's number, so the change starts at the
        // measure's first tick, not at nTick. The caller's entry receives the number too.
        pChange->m_nMeasure = MeasureAtTime(nTick);
        const int nPos = IndexAtTime(nTick) + 1;
        // The new entry goes in behind the one in force, and an older entry for the same measure
        // is then removed, so the edit replaces it. Inserting first means the list does not run
        // empty when its only entry is replaced.
        UndoRecord::Record(pCommand, new (std::nothrow) CUndoInsertStep<int, CMeterKey>(this, nPos, *pChange));
        if (nPos >= 1 && At(nPos - 1).m_nMeasure == pChange->m_nMeasure)
            UndoRecord::Record(pCommand, new (std::nothrow) CUndoRemoveStep<int, CMeterKey>(this, nPos - 1));
    }
    catch (long hrThrown)
    {
        hr = static_cast<HRESULT>(hrThrown);
    }
    // Reached after a throw as well, so a command opened here is finished with the failure code
    // instead of being left open.
    return CMvCommand::FinishOwn(pOwn, hr);
}

HRESULT CMeterKeySigMap::DeleteMeterKey(int nPos, bool bOpenCommand, CMvCommand* pCommand)
{
    if (nPos < 0 || nPos >= static_cast<int>(size()))
        return E_INVALIDARG;
    CMvCommand* pOwn = nullptr;
    HRESULT hr = OpenOwnCommand(m_pDocument, bOpenCommand, pCommand, pOwn, 16457);
    if (FAILED(hr))
        return hr;
    try
    {
        // A copy by value, because the steps below change the vector and a reference into it could
        // dangle.
        const CMeterKey copy = At(nPos);
        if (nPos == 0)
        {
            // The first change must stay at measure 1: the next one (or 4/4) takes its place.
            CMeterKey next;
            if (size() > 1)
            {
                next = At(1);
                UndoRecord::Record(pCommand, new (std::nothrow) CUndoRemoveStep<int, CMeterKey>(this, 1));
            }
            // The replacement stands at index 1 before entry 0 is removed below, so a first entry
            // remains even when the list held just one. Once it is first, Recalc sets its measure
            // to 1, whatever measure it had.
            UndoRecord::Record(pCommand, new (std::nothrow) CUndoInsertStep<int, CMeterKey>(this, 1, next));
        }
        const CMeterKey& now = At(nPos);
        if (now.m_nBeats == copy.m_nBeats && now.m_nBeatValue == copy.m_nBeatValue && now.m_nKey == copy.m_nKey)
            UndoRecord::Record(pCommand, new (std::nothrow) CUndoRemoveStep<int, CMeterKey>(this, nPos));
    }
    catch (long hrThrown)
    {
        hr = static_cast<HRESULT>(hrThrown);
    }
    return CMvCommand::FinishOwn(pOwn, hr);
}

HRESULT CMeterKeySigMap::ApplyHostMeterKey(int nTick, CMeterKey* pChange)
{
    if (!pChange)
        return E_POINTER;
    if (!pChange->IsValidSignature() || pChange->m_nMeasure < 1)
        return E_INVALIDARG;
    int nRestored = INT_MAX;
    if (HasSavedHostEntry())
    {
        nRestored = IndexAtTime(m_saved.m_nStart);
        (*this)[static_cast<size_t>(nRestored)] = m_saved;
    }
    const int nPos = IndexAtTime(nTick);
    m_saved = At(nPos);
    CMeterKey& e = (*this)[static_cast<size_t>(nPos)];
    e.m_nMeasure = pChange->m_nMeasure;
    e.m_nBeats = pChange->m_nBeats;
    e.m_nBeatValue = pChange->m_nBeatValue;
    e.m_nKey = pChange->m_nKey;
    e.m_nTicksPerBeat = pChange->m_nTicksPerBeat;
    e.m_nTicksPerMeasure = pChange->m_nTicksPerMeasure;
    e.m_nStart = nTick;
    // Starting at the lower index covers both the entry put back and the one overwritten.
    // nRestored is still INT_MAX when nothing was put back, so nPos wins.
    Recalc(std::min(nPos, nRestored));
    return S_OK;
}

HRESULT CMeterKeySigMap::RestoreHostMeterKey()
{
    if (!HasSavedHostEntry())
        return S_FALSE;
    const int nPos = IndexAtTime(m_saved.m_nStart);
    (*this)[static_cast<size_t>(nPos)] = m_saved;
    // A length of 0, which Recalc does not derive for an entry, marks that no host entry is saved;
    // PersistData sets the same mark.
    m_saved.m_nTicksPerBeat = 0;
    Recalc(nPos);
    return S_OK;
}

int CMeterKeySigMap::IndexAtTime(int nTick) const
{
    if (empty() || nTick < front().m_nStart)
        return 0;
    // Finds the first entry that starts after nTick and steps back to the one in force: with
    // starts 0 and 15360, tick 15359 gives 0 and tick 15360 gives 1. An empty list also gives 0
    // above, so the result does not prove that an entry exists.
    auto it = std::upper_bound(begin(), end(), nTick, [](int t, const CMeterKey& e) { return t < e.m_nStart; });
    return static_cast<int>(it - begin()) - 1;
}

int CMeterKeySigMap::IndexAtMeasure(int nMeasure) const
{
    // Unlike IndexAtTime this reports -1 when no entry applies, so callers must test the result
    // before indexing.
    if (empty() || nMeasure < front().m_nMeasure)
        return -1;
    auto it = std::upper_bound(begin(), end(), nMeasure, [](int m, const CMeterKey& e) { return m < e.m_nMeasure; });
    return static_cast<int>(it - begin()) - 1;
}

int CMeterKeySigMap::MeasureAtTime(int nTick) const
{
    if (empty())
        return 1;
    const CMeterKey& e = At(IndexAtTime(nTick));
    return SaturateLongToInt(e.m_nMeasure + (static_cast<LONGLONG>(nTick) - e.m_nStart) / TicksPerMeasure(e));
}

HRESULT CMeterKeySigMap::TicksToMbt(int nTick, int* pnMeasure, short* pnBeat, short* pnTickInBeat) const
{
    if (!pnMeasure || !pnBeat || !pnTickInBeat)
        return E_POINTER;
    *pnMeasure = 1;
    *pnBeat = 1;
    *pnTickInBeat = 0;
    if (empty())
        return S_OK;
    const CMeterKey& e = At(IndexAtTime(nTick));
    // Example: a 3/4 change at measure 5 starts at tick 15360. Tick 20000 gives d = 4640, one
    // measure of 2880 with 1760 left, which is one beat of 960 with 800 left: measure 6, beat 2,
    // tick 800.
    const LONGLONG d = static_cast<LONGLONG>(nTick) - e.m_nStart;
    const LONGLONG tpm = TicksPerMeasure(e);
    const LONGLONG tpb = TicksPerBeat(e);
    *pnMeasure = SaturateLongToInt(e.m_nMeasure + d / tpm);
    *pnBeat = static_cast<short>((d % tpm) / tpb + 1);
    *pnTickInBeat = static_cast<short>((d % tpm) % tpb);
    return S_OK;
}

int CMeterKeySigMap::MbtToTicks(int nMeasure, int nBeat, int nTick) const
{
    if (nMeasure < 1)
        nMeasure = 1;
    if (empty())
        return 0;
    int nPos = IndexAtMeasure(nMeasure);
    if (nPos < 0)
        nPos = 0;
    const CMeterKey& e = At(nPos);
    // Beats below 1 count as beat 1. Beats past the end of the measure are not clamped and run on
    // into the next: in 4/4 from tick 0, beat 5 of measure 1 gives 3840, the start of measure 2.
    // NextBeat relies on this.
    const LONGLONG beats = nBeat < 2 ? 0 : static_cast<LONGLONG>(nBeat) - 1;
    const LONGLONG t = (static_cast<LONGLONG>(nMeasure) - e.m_nMeasure) * TicksPerMeasure(e) +
                       TicksPerBeat(e) * beats + e.m_nStart + nTick;
    return SaturateLongToInt(t);
}

HRESULT CMeterKeySigMap::FormatMbt(int nTick, WCHAR* pszBuffer, bool bPadded) const
{
    if (!pszBuffer)
        return E_POINTER;
    int nMeasure = 1;
    short nBeat = 1;
    short nTickInBeat = 0;
    TicksToMbt(nTick, &nMeasure, &nBeat, &nTickInBeat);
    // The caller's buffer must hold kMbtChars characters, the limit passed here. Padding widens
    // only the beat: 6:02:800 instead of 6:2:800.
    swprintf(pszBuffer, kMbtChars, bPadded ? u"%u:%02u:%03u" : u"%u:%u:%03u", static_cast<unsigned>(nMeasure),
             static_cast<unsigned>(static_cast<unsigned short>(nBeat)),
             static_cast<unsigned>(static_cast<unsigned short>(nTickInBeat)));
    return S_OK;
}

HRESULT CMeterKeySigMap::ParseMbt(const WCHAR* pszText, int* pnTicks) const
{
    if (!pnTicks)
        return E_POINTER;
    int nMeasure = 1;
    int nBeat = 1;
    int nTick = 0;
    std::u16string parts[3];
    int nParts = 0;
    if (pszText)
    {
        std::u16string current;
        for (const WCHAR* p = pszText;; ++p)
        {
            const WCHAR c = *p;
            // The terminator counts as a separator so that the last part is stored before the loop
            // ends. Empty parts are dropped below, so a run of separators acts as one.
            const bool bSeparator = c == u':' || c == u' ' || c == u'|' || c == u'.' || c == 0;
            if (!bSeparator)
            {
                current.push_back(c);
                continue;
            }
            if (!current.empty() && nParts < 3)
                parts[nParts++] = current;
            current.clear();
            if (c == 0 || nParts == 3)
                break;
        }
    }
    auto toInt = [](const std::u16string& s) { return _wtoi(reinterpret_cast<const WCHAR*>(s.c_str())); };
    // A part of more than five characters keeps its default instead of being converted: 123456:2
    // reads as measure 1, beat 2.
    if (nParts > 0 && parts[0].size() <= 5)
    {
        nMeasure = toInt(parts[0]);
        // _wtoi gives 0 for text that is not a number, which becomes measure 1 here and beat 1
        // below.
        if (nMeasure == 0)
            nMeasure = 1;
    }
    if (nParts > 1 && parts[1].size() <= 5)
    {
        nBeat = toInt(parts[1]);
        if (nBeat == 0)
            nBeat = 1;
    }
    if (nParts > 2 && parts[2].size() <= 5)
        nTick = toInt(parts[2]);
    *pnTicks = MbtToTicks(nMeasure, nBeat, nTick);
    return S_OK;
}

int CMeterKeySigMap::PreviousBeat(int nTick) const
{
    int nMeasure = 1;
    short nBeat = 1;
    short nTickInBeat = 0;
    TicksToMbt(nTick, &nMeasure, &nBeat, &nTickInBeat);
    // Inside a beat, the start of that same beat is the answer: 6:2:800 goes to 6:2:0, and a
    // second call goes to 6:1:0.
    if (nTickInBeat != 0)
        return MbtToTicks(nMeasure, nBeat, 0);
    if (nBeat > 1)
        return MbtToTicks(nMeasure, nBeat - 1, 0);
    // On beat 1: the last beat of the previous measure, counted with that measure's own meter
    // (the meter at the tick may have more beats and would land after the tick).
    if (nMeasure > 1)
    {
        const int nPos = IndexAtMeasure(nMeasure - 1);
        return MbtToTicks(nMeasure - 1, empty() || nPos < 0 ? 4 : At(nPos).m_nBeats, 0);
    }
    // Measure 1, beat 1 has nothing before it, so the result stays there.
    return MbtToTicks(nMeasure, nBeat, 0);
}

int CMeterKeySigMap::NextBeat(int nTick) const
{
    int nMeasure = 1;
    short nBeat = 1;
    short nTickInBeat = 0;
    TicksToMbt(nTick, &nMeasure, &nBeat, &nTickInBeat);
    return MbtToTicks(nMeasure, nBeat + 1, 0);
}

void CMeterKeySigMap::NormaliseLoaded()
{
    // The last change at or before measure 1 is the one in force from the start.
    NormaliseTimeMapEntries(*this, &CMeterKey::m_nMeasure, 1);
}

HRESULT CMeterKeySigMap::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    if (PersistTagVersion(dwTag) != 0)
        return JOV_E_UNKNOWNVERSION;

    if (pArchive->IsSaving())
        return SaveTimeMapEntries(*this, kMeterKeyTag, pArchive);

    DWORD dwCount = 0;
    HRESULT hr = pArchive->Serialize(dwCount);
    if (FAILED(hr))
        return hr;
    // Emptied only once the count has been read, so a failure up to that point leaves the map as
    // it was. The saved host entry goes too, since it belonged to the old list.
    clear();
    m_saved = CMeterKey();
    m_saved.m_nTicksPerBeat = 0;
    // Each change takes 7 bytes; Recalc brings any signature into range.
    hr = LoadTimeMapEntries(*this, dwCount, 7, kMeterKeyTag, pArchive, [](CMeterKey&) {});
    // Both calls run even when loading failed part way, so the entries that were read get valid
    // starts and an empty list gets its 4/4, while hr still reports the failure. Normalising comes
    // first because Recalc forces whichever entry is first to measure 1.
    NormaliseLoaded();
    Recalc(0);
    return hr;
}
