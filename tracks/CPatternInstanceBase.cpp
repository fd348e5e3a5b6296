/*
 * Carries what placements of a pattern share: the borrowed pattern, an instance ID, offset,
 * channel, transposition and the trigger note event. A register common to the process counts how
 * many live instances carry each ID; constructors, SetInstanceId and the destructor keep it up to
 * date under its lock, and MakeNewInstanceId consults it to avoid IDs in use. Lengths are given in
 * track ticks, which for step patterns means a conversion from the pattern's own ticks. Contains
 * and Overlaps have no time range here and answer FALSE, leaving it to derived classes to supply
 * one.
 */
#include "CPatternInstanceBase.h"

#include "AudioEventHooks.h"

#include "CPattern.h"
#include "IAudioTransport.h"
#include "IPatternSource.h"
#include "PatternInstanceHooks.h"
#include "ResStrings.h"

#include <mutex>
#include <unordered_map>

namespace
{
    // The ids that live instances carry, with the number of instances carrying each.
    struct InstanceIdRegister
    {
        // Guards both the counts and the counter, so that choosing an ID and advancing the counter
        // are one step.
        std::mutex lock;
        std::unordered_map<DWORD, LONG> counts;
        DWORD dwCounter = 0;
    };

    InstanceIdRegister& Register()
    {
        // Never deleted, so instances destroyed during static destruction at exit can still drop
        // their IDs.
        static InstanceIdRegister* pRegister = new InstanceIdRegister();   // lives as long as the process
        return *pRegister;
    }

    void AddId(DWORD dwId)
    {
        if (dwId == CPatternInstanceBase::kNoInstanceId)
            return;
        InstanceIdRegister& reg = Register();
        std::lock_guard<std::mutex> guard(reg.lock);
        // An ID not yet in the map starts at 0 and becomes 1. Copies that share an ID raise the
        // count.
        ++reg.counts[dwId];
    }

    void DropId(DWORD dwId)
    {
        if (dwId == CPatternInstanceBase::kNoInstanceId)
            return;
        InstanceIdRegister& reg = Register();
        std::lock_guard<std::mutex> guard(reg.lock);
        auto it = reg.counts.find(dwId);
        // The entry goes away with its last carrier, because MakeNewInstanceId and
        // IsInstanceIdInUse test for the entry and not for its count.
        if (it != reg.counts.end() && --it->second <= 0)
            reg.counts.erase(it);
    }

    LONG ClampToLong(LONGLONG v)
    {
        if (v > 0x7FFFFFFF)
            return 0x7FFFFFFF;
        if (v < -0x7FFFFFFF - 1)
            return -0x7FFFFFFF - 1;
        return static_cast<LONG>(v);
    }

    LONG StepMult(const CPattern* p)
    {
        LONG m = p->GetStepMult();
        // The limits keep the shift counts in the two tick conversions within bounds, whatever the
        // pattern holds.
        return m < CPattern::kMinStepMult ? CPattern::kMinStepMult : (m > CPattern::kMaxStepMult ? CPattern::kMaxStepMult : m);
    }
}

CPatternInstanceBase::CPatternInstanceBase()
{
    m_nChannel = 0;
    // Outside the range SetOffset accepts; loading or assignment replaces it.
    m_lStartOffset = -1;
    m_lRenderCursor = 0;
}

CPatternInstanceBase::CPatternInstanceBase(CPattern* pPattern)
    : CPatternInstanceBase(pPattern, pPattern ? MakeNewInstanceId(pPattern->GetId()) : kNoInstanceId)
{
}

CPatternInstanceBase::CPatternInstanceBase(CPattern* pPattern, DWORD dwInstanceId) : m_pPattern(pPattern)
{
    // An ID contains its pattern's ID, so without a pattern the given one is dropped and nothing
    // is counted.
    m_dwInstanceId = pPattern ? dwInstanceId : kNoInstanceId;
    AddId(m_dwInstanceId);
    if (pPattern && pPattern->GetTriggerKey() != -1)
    {
        m_placement.bChannel = 0;
        m_placement.note.bVelocity = 100;
        m_placement.note.bReleaseVelocity = 0;
    }
}

CPatternInstanceBase::CPatternInstanceBase(const CPatternInstanceBase& other)
    : CSelectableObject(other),
      m_lTimeBase(other.m_lTimeBase),
      m_lStartOffset(other.m_lStartOffset),
      m_llSampleOffset(other.m_llSampleOffset),
      m_lRenderCursor(other.m_lRenderCursor),
      m_pPattern(other.m_pPattern),
      m_nChannel(other.m_nChannel),
      m_placement(other.m_placement),
      m_lTranspose(other.m_lTranspose),
      m_dwInstanceId(other.m_dwInstanceId)
{
    // The copy carries the same ID, so it is counted once more and stays in use until both
    // instances are gone.
    AddId(m_dwInstanceId);
}

CPatternInstanceBase::CPatternInstanceBase(const CPatternInstanceBase& other, BOOL bNewId)
    : CPatternInstanceBase(other)
{
    // The delegated copy has already counted the old ID; SetInstanceId counts the new one and
    // gives that back. Without a pattern the copied ID stays.
    if (bNewId && m_pPattern)
        SetInstanceId(MakeNewInstanceId(m_pPattern->GetId()));
}

CPatternInstanceBase& CPatternInstanceBase::operator=(const CPatternInstanceBase& other)
{
    if (this != &other)
    {
        // The qualified name runs this class's Assign even if a derived class has its own. Assign
        // leaves out the ID and the pattern, so they follow.
        CPatternInstanceBase::Assign(other);
        SetInstanceId(other.m_dwInstanceId);
        m_pPattern = other.m_pPattern;
    }
    return *this;
}

CPatternInstanceBase::~CPatternInstanceBase()
{
    DropId(m_dwInstanceId);
}

void CPatternInstanceBase::Assign(const CPatternInstanceBase& other)
{
    if (this == &other)
        return;
    // The instance ID and the pattern are left to the caller: the ID has to go through
    // SetInstanceId to be counted, and CPatternInstance::CopyValues relies on both staying as they
    // are.
    m_lTimeBase = other.m_lTimeBase;
    m_lStartOffset = other.m_lStartOffset;
    m_llSampleOffset = other.m_llSampleOffset;
    m_lRenderCursor = other.m_lRenderCursor;
    m_nChannel = other.m_nChannel;
    m_placement = other.m_placement;
    m_lTranspose = other.m_lTranspose;
    m_bSelected = other.m_bSelected;
}

void CPatternInstanceBase::SetInstanceId(DWORD dwInstanceId)
{
    if (dwInstanceId == m_dwInstanceId)
        return;
    // The new ID is counted before the old one is dropped. Writing m_dwInstanceId without these
    // two calls would make the destructor drop an ID that was never counted.
    AddId(dwInstanceId);
    DropId(m_dwInstanceId);
    m_dwInstanceId = dwInstanceId;
}

DWORD CPatternInstanceBase::GetInstanceCounter()
{
    InstanceIdRegister& reg = Register();
    std::lock_guard<std::mutex> guard(reg.lock);
    return reg.dwCounter;
}

void CPatternInstanceBase::SetInstanceCounter(DWORD dwCounter)
{
    InstanceIdRegister& reg = Register();
    std::lock_guard<std::mutex> guard(reg.lock);
    // Only the counter changes. IDs of live instances stay counted, so a counter set back to an
    // earlier value still skips them.
    reg.dwCounter = dwCounter;
}

DWORD CPatternInstanceBase::MakeNewInstanceId(short nPatternId)
{
    InstanceIdRegister& reg = Register();
    std::lock_guard<std::mutex> guard(reg.lock);
    DWORD dwId = kNoInstanceId;
    // The counter's low 16 bits reach the id, so ids repeat after 65,536 new instances: an id
    // still carried by a live instance is skipped.
    for (DWORD dwTry = 0; dwTry <= 0xFFFF; ++dwTry)
    {
        // The counter's low word goes on top and the pattern ID below: counter 3 and pattern 7
        // give 0x00030007. The cast to WORD stops a negative pattern ID from spreading its sign
        // into the upper half.
        dwId = ((reg.dwCounter & 0xFFFF) << 16) | static_cast<WORD>(nPatternId);
        // Advanced for skipped IDs too, so the next call goes on after the last one tried. The
        // loop meets each upper word at most once.
        ++reg.dwCounter;
        if (reg.counts.find(dwId) == reg.counts.end())
            break;
    }
    return dwId;
}

DWORD CPatternInstanceBase::MakeOwnUseInstanceId(short nPatternId)
{
    // The upper word is fixed and the counter is not read, so own-use instances of one pattern
    // share an ID: 0xFFFF0007 for pattern 7. The register simply counts them together.
    return (static_cast<DWORD>(0xFFFF) << 16) | static_cast<WORD>(nPatternId);
}

BOOL CPatternInstanceBase::IsInstanceIdInUse(DWORD dwInstanceId)
{
    InstanceIdRegister& reg = Register();
    std::lock_guard<std::mutex> guard(reg.lock);
    return reg.counts.find(dwInstanceId) != reg.counts.end() ? TRUE : FALSE;
}

HRESULT CPatternInstanceBase::SetOffset(LONG lTicks)
{
    // Without a pattern the length is 0, so each offset is refused.
    if (lTicks < 0 || lTicks >= GetLength())
        return E_INVALIDARG;
    m_lStartOffset = lTicks;
    ResetRenderCursor();
    return S_OK;
}

HRESULT CPatternInstanceBase::SetOffsetWrapped(LONG lTicks)
{
    if (!m_pPattern)
        return E_UNEXPECTED;
    const LONG lLength = GetLength();
    if (lLength <= 0)
        return E_INVALIDARG;
    // The remainder keeps the sign of lTicks, so one addition is enough: -240 with length 960
    // becomes 720. The result goes through SetOffset, where CPatternInstance turns it into samples
    // if its time base asks for that.
    LONG lWrapped = lTicks % lLength;
    while (lWrapped < 0)
        lWrapped += lLength;
    return SetOffset(lWrapped);
}

HRESULT CPatternInstanceBase::SetChannel(SHORT nChannel)
{
    if (nChannel != -1 && (nChannel < 0 || nChannel > 15))
        return E_FAIL;
    m_nChannel = nChannel;
    // The event's channel is a BYTE and cannot hold -1, so no override is stored as channel 0
    // there. Read m_nChannel to tell the two apart.
    m_placement.bChannel = static_cast<BYTE>(nChannel == -1 ? 0 : nChannel);
    return S_OK;
}

LONG CPatternInstanceBase::GetTriggerKey() const
{
    return m_pPattern ? m_pPattern->GetTriggerKey() : -1;
}

BOOL CPatternInstanceBase::IsPatternSelected() const
{
    return m_pPattern ? m_pPattern->IsSelected() : FALSE;
}

LONG CPatternInstanceBase::GetPatternType() const
{
    return m_pPattern ? m_pPattern->GetType() : PATTERN_MIDI;
}

CString CPatternInstanceBase::GetDisplayName() const
{
    CString name = m_pPattern ? m_pPattern->GetName() : CString();
    if (m_lTranspose == 0)
        return name;
    LPCWSTR pszFormat = LoadResString(m_lTranspose > 0 ? 16818 : 16819);
    // Used when the resource string is missing or empty. Both formats take the name and then the
    // number; a negative number brings its own sign, so only the first writes a plus: "Bass (+3)",
    // "Bass (-2)".
    if (!pszFormat || !*pszFormat)
        pszFormat = m_lTranspose > 0 ? u"%s (+%d)" : u"%s (%d)";
    CString text;
    text.Format(pszFormat, name, static_cast<int>(m_lTranspose));
    return text;
}

COLORREF CPatternInstanceBase::GetPatternColour() const
{
    return m_pPattern ? m_pPattern->GetColor() : 0;
}

short CPatternInstanceBase::GetPatternId() const
{
    if (!m_pPattern)
        return -1;
    // Taken from the lower word of the instance ID and not from the pattern, so 0x00030007 gives
    // 7. Whoever changes the pattern has to set a matching instance ID as well.
    return static_cast<short>(m_dwInstanceId & 0xFFFF);
}

LONG CPatternInstanceBase::GetLength() const
{
    if (!m_pPattern)
        return 0;
    // Audio patterns have no audio event yet, so their length is the duration.
    if (m_pPattern->GetType() == PATTERN_STEP)
        return PatternToTrackTicks(m_pPattern->GetDuration());
    return m_pPattern->GetDuration();
}

LONGLONG CPatternInstanceBase::GetAudioLength() const
{
    CAudEvent* pEvent = m_pPattern ? m_pPattern->GetAudioEvent() : nullptr;
    // Without an audio event the length is the largest LONG, so comparisons with it treat the
    // audio as practically unlimited.
    return pEvent ? GetAudioEventHooks().pfnGetLength(pEvent) : 0x7FFFFFFF;
}

BOOL CPatternInstanceBase::IsPatternEmpty() const
{
    if (!m_pPattern)
        return TRUE;
    // The events change under the pattern's lock: while an editor holds it the pattern counts
    // as not empty (the render path only tries it; the window's render then tries it again).
    if (!TryEnterCriticalSection(m_pPattern->GetLock()))
        return FALSE;
    const BOOL bEmpty = m_pPattern->GetEventCount() == 0;
    LeaveCriticalSection(m_pPattern->GetLock());
    return bEmpty;
}

LONG CPatternInstanceBase::PatternToTrackTicks(LONG lTicks) const
{
    if (!m_pPattern || m_pPattern->GetType() != PATTERN_STEP)
        return lTicks;
    // A multiplier of 8 leaves ticks as they are; each step above doubles them and each step below
    // halves them. Step mod 1 then takes two thirds and 2 takes three halves: 960 ticks at
    // multiplier 9 and mod 1 become 1920 and then 1280. The 64-bit value leaves room until the
    // final clamp.
    const LONG lMult = StepMult(m_pPattern);
    LONGLONG v = lTicks;
    if (lMult > 8)
        v *= (1LL << (lMult - 8));
    else if (lMult < 8)
        v >>= (8 - lMult);
    switch (m_pPattern->GetStepMod())
    {
    case 1:
        v = v * 2 / 3;
        break;
    case 2:
        v = v * 3 / 2;
        break;
    default:
        break;
    }
    return ClampToLong(v);
}

LONG CPatternInstanceBase::TrackToPatternTicks(LONG lTicks) const
{
    if (!m_pPattern)
        return 0;
    if (m_pPattern->GetType() != PATTERN_STEP)
        return lTicks;
    // Undoes PatternToTrackTicks in reverse order, the mod first and the multiplier second: 1280
    // becomes 1920 and then 960. Both directions round to whole ticks, so a round trip can lose
    // some: at multiplier 7, 5 pattern ticks become 2 and come back as 4.
    LONGLONG v = lTicks;
    switch (m_pPattern->GetStepMod())
    {
    case 1:
        v = v * 3 / 2;
        break;
    case 2:
        v = v * 2 / 3;
        break;
    default:
        break;
    }
    const LONG lMult = StepMult(m_pPattern);
    if (lMult > 8)
        v >>= (lMult - 8);
    else if (lMult < 8)
        v *= (1LL << (8 - lMult));
    return ClampToLong(v);
}

HRESULT CPatternInstanceBase::SetTranspose(LONG lSemitones)
{
    m_lTranspose = lSemitones;
    // The hook is given the pattern's ID and not the instance's, so the value is reported per
    // pattern. m_lTranspose itself belongs to this instance.
    if (m_pPattern && m_pPattern->GetType() == PATTERN_GROOVE)
        GetPatternInstanceHooks().pfnSetGrooveClipTranspose(m_pPattern->GetId(), lSemitones);
    return S_OK;
}

BOOL CPatternInstanceBase::Contains(LONG) const
{
    return FALSE;
}

BOOL CPatternInstanceBase::Overlaps(LONG, LONG) const
{
    return FALSE;
}

const CNivoEvent& CPatternInstanceBase::GetPlacementEvent(BOOL)
{
    return m_placement;
}

void CPatternInstanceBase::UpdatePlacementEvent(LONG lStart, LONG lLength)
{
    if (!HasTriggerKey())
        return;
    m_placement.lTime = lStart;
    const LONG lKey = GetTriggerKey();
    // The key is limited to the MIDI range 0..127 before the cast; a plain cast would turn 256
    // into key 0.
    m_placement.note.bKey = static_cast<BYTE>(lKey < 0 ? 0 : (lKey > 127 ? 127 : lKey));
    m_placement.note.dwDuration = static_cast<DWORD>(lLength < 0 ? 0 : lLength);
}

LONG CPatternInstanceBase::SwingGrid(LONG lExponent)
{
    // Exponent 1 gives 960 ticks, and each step up halves that: 2 gives 480, 3 gives 240. Shifts
    // of 31 and more are answered with 0 without shifting, because a shift by the full width of
    // the type is undefined.
    if (lExponent >= 1)
        return lExponent - 1 >= 31 ? 0 : (960 >> (lExponent - 1));
    // Going down doubles the grid: exponent 0 gives 1920 and -1 gives 3840. The limit of 16 keeps
    // the result within a LONG, at most 62,914,560.
    const LONG lShift = 1 - lExponent;
    return lShift > 16 ? 0 : (960 << lShift);
}

HRESULT CPatternInstanceBase::RenderGrooveClipAt(float* pBuffer, const WAVEFORMATEX* pFormat, LONGLONG llFirst,
                                                 LONGLONG llCount, LONG lStart, LONG lEnd, LONG lOrigin)
{
    if (!m_pPattern || m_pPattern->GetType() != PATTERN_GROOVE)
        return E_INVALIDARG;
    if (!pBuffer || !pFormat)
        return E_UNEXPECTED;
    IAudioTransport* pTransport = GetAudioTransport();
    GrooveClipPlacement placement{};
    placement.llStartTick = lStart;
    placement.llOriginTick = lOrigin;
    // An open end has no tick to convert, so kUnbounded becomes kEndless here, and the end sample
    // keeps its kEndless unless the end is bounded.
    placement.llEndTick = lEnd == kUnbounded ? GrooveClipPlacement::kEndless : lEnd;
    placement.llEndSample = GrooveClipPlacement::kEndless;
    // A position that cannot be converted stops the render, since the hook needs start, origin and
    // end in ticks and in samples that agree.
    if (FAILED(pTransport->TickToSample(lStart, &placement.llStartSample)) ||
        FAILED(pTransport->TickToSample(lOrigin, &placement.llOriginSample)) ||
        (lEnd != kUnbounded && FAILED(pTransport->TickToSample(lEnd, &placement.llEndSample))))
        return E_FAIL;
    placement.lTranspose = m_lTranspose;
    return GetPatternInstanceHooks().pfnRenderGrooveClip(m_pPattern->GetId(), placement, pBuffer, pFormat, llFirst,
                                                         llCount);
}

HRESULT CPatternInstanceBase::FindPatternForLoad(SHORT nPatternId, IPatternSource* pSource, CPattern** ppPattern)
{
    *ppPattern = nullptr;
    CPattern* pPattern = nullptr;
    HRESULT hr = GetPatternInstanceHooks().pfnLookupPattern(nPatternId, &pPattern);
    if (FAILED(hr) || !pPattern)
    {
        // The source is asked only after the lookup gave no pattern. Without a source the lookup's
        // own error is returned, or E_UNEXPECTED if it succeeded with a null pattern.
        if (!pSource)
            return FAILED(hr) ? hr : E_UNEXPECTED;
        // Cleared again so that the null test below judges only what the source delivered.
        pPattern = nullptr;
        hr = pSource->GetPatternForLoad(nPatternId, &pPattern);
        if (FAILED(hr))
            return hr;
        if (!pPattern)
            return E_UNEXPECTED;
    }
    *ppPattern = pPattern;
    return S_OK;
}
