/*
 * Holds a pattern's placement in one of two time bases and converts between them through the audio
 * transport. The start is in ticks in both bases. The end and offset live in m_lEnd and
 * m_lStartOffset for ticks, or in m_llSampleLength and m_llSampleOffset for samples. GetEnd,
 * GetOffset and their setters choose by m_lTimeBase, so code that wants ticks goes through them
 * and not through the fields. MoveTo, TrimStart and SetTimeBase are built on those setters, which
 * makes their order of calls matter. Loading needs the pattern in place before the placement
 * values are corrected.
 */
#include "CPatternInstance.h"

#include <algorithm>

#include "CPattern.h"
#include "IPatternSource.h"
#include "IAudioTransport.h"
#include "CPersistArchive.h"

namespace
{
    // Conversions through the transport; 0 when it cannot convert (no document attached).
    LONGLONG Samples(LONG lTicks)
    {
        LONGLONG llSamples = 0;
        return SUCCEEDED(GetAudioTransport()->TickToSample(lTicks, &llSamples)) ? llSamples : 0;
    }

    LONG Ticks(LONGLONG llSamples)
    {
        LONG lTicks = 0;
        return SUCCEEDED(GetAudioTransport()->SampleToTick(llSamples, &lTicks)) ? lTicks : 0;
    }

    LONG AddClamped(LONG a, LONG b)
    {
        // The sum is formed in 64 bits because two LONGs can overflow: 0x7FFFFFFF plus 1 stays
        // 0x7FFFFFFF.
        LONGLONG v = static_cast<LONGLONG>(a) + b;
        return v > 0x7FFFFFFF ? 0x7FFFFFFF : (v < -0x7FFFFFFF - 1 ? -0x7FFFFFFF - 1 : static_cast<LONG>(v));
    }
}

CPatternInstance::CPatternInstance() : CJovPersistObject(3, kClassId, nullptr, 0)
{
    // A start of -1 keeps IsValid false until loading or assignment supplies real values.
    m_lStart = -1;
    m_lEnd = -1;
}

CPatternInstance::CPatternInstance(CPattern* pPattern, DWORD dwInstanceId)
    : CPatternInstanceBase(pPattern, dwInstanceId), CJovPersistObject(3, kClassId, nullptr, 0)
{
    m_lStart = 0;
    // The base constructor has already stored the pattern, so GetLength works here. Without a
    // pattern it gives 0, and the instance is not valid.
    m_lEnd = GetLength();
    m_llSampleLength = 0;
}

CPatternInstance CPatternInstance::ConstructForOwnUse(CPattern* pPattern)
{
    // Pattern ID 5 gives the instance ID 0xFFFF0005. For a null pattern the value does not matter,
    // as the base constructor puts kNoInstanceId in its place.
    return CPatternInstance(pPattern, MakeOwnUseInstanceId(pPattern ? pPattern->GetId() : -1));
}

CPatternInstance::CPatternInstance(CPattern* pPattern)
    : CPatternInstanceBase(pPattern), CJovPersistObject(3, kClassId, nullptr, 0)
{
    m_lStart = 0;
    m_lEnd = GetLength();
    m_llSampleLength = 0;
    // Audio patterns have no audio event yet, so every placement starts in ticks.
}

CPatternInstance::CPatternInstance(const CPatternInstance& other)
    : CPatternInstanceBase(other),
      CJovPersistObject(other),
      m_lStart(other.m_lStart),
      m_lEnd(other.m_lEnd),
      m_llSampleLength(other.m_llSampleLength),
      m_pPatternSource(other.m_pPatternSource)
{
}

CPatternInstance::CPatternInstance(const CPatternInstance& other, BOOL bNewId)
    : CPatternInstanceBase(other, bNewId),
      CJovPersistObject(other),
      m_lStart(other.m_lStart),
      m_lEnd(other.m_lEnd),
      m_llSampleLength(other.m_llSampleLength),
      m_pPatternSource(other.m_pPatternSource)
{
}

CPatternInstance::CPatternInstance(const CPatternInstanceBase& base, BOOL bNewId)
    : CPatternInstanceBase(base, bNewId), CJovPersistObject(3, kClassId, nullptr, 0)
{
    m_lStart = 0;
    m_lEnd = GetLength();
    // The copied base may already be in the sample time base, where the end comes from
    // m_llSampleLength and not from m_lEnd. The start is 0, so the length is measured from tick 0.
    if (m_lTimeBase == TIMEBASE_SAMPLES)
        m_llSampleLength = Samples(m_lEnd) - Samples(0);
}

CPatternInstance& CPatternInstance::operator=(const CPatternInstance& other)
{
    if (this == &other)
        return *this;
    CJovPersistObject::operator=(other);
    CopyValues(other);
    // CopyValues leaves out the instance ID and the pattern. The ID goes through SetInstanceId so
    // that the register of live IDs counts it.
    SetInstanceId(other.GetInstanceId());
    SetPattern(other.GetPattern());
    return *this;
}

void CPatternInstance::CopyValues(const CPatternInstance& other)
{
    Assign(other);
    m_lStart = other.m_lStart;
    m_lEnd = other.m_lEnd;
    m_llSampleLength = other.m_llSampleLength;
}

HRESULT CPatternInstance::SetPatternSource(IPatternSource* pSource)
{
    if (!pSource)
        return E_INVALIDARG;
    // PersistData hands this to FindPatternForLoad as the second place to look for a pattern. Copy
    // construction passes it on; assignment leaves the target's own source in place.
    m_pPatternSource = pSource;
    return S_OK;
}

LONG CPatternInstance::GetEnd() const
{
    // m_lEnd may be out of date in the sample time base, because SetStart and SetEnd change only
    // the sample length there.
    if (m_lTimeBase == TIMEBASE_SAMPLES)
        return Ticks(GetEndSample());
    return m_lEnd;
}

HRESULT CPatternInstance::SetEnd(LONG lTicks)
{
    if (lTicks <= m_lStart)
        return E_INVALIDARG;
    if (m_lTimeBase == TIMEBASE_SAMPLES)
        m_llSampleLength = Samples(lTicks) - GetStartSample();
    else
        m_lEnd = lTicks;
    ResetRenderCursor();
    return S_OK;
}

HRESULT CPatternInstance::SetStart(LONG lTicks)
{
    HRESULT hr = S_OK;
    if (m_lTimeBase == TIMEBASE_SAMPLES)
    {
        // Read before m_lStart changes, since the end sample is computed from the start. With the
        // start at sample 1000 and a length of 500, a new start at sample 1200 leaves a length of
        // 300.
        const LONGLONG llEnd = GetEndSample();
        m_lStart = lTicks;
        m_llSampleLength = llEnd - GetStartSample();
        if (m_llSampleLength < 0)
        {
            // The new start lies past the old end. The start stays moved although the call fails.
            m_llSampleLength = 0;
            hr = E_FAIL;
        }
    }
    else
    {
        // The end is not compared here, because callers may set the two edges one after the other.
        // IsValid tells whether the pair fits.
        m_lStart = lTicks;
    }
    ResetRenderCursor();
    return hr;
}

LONG CPatternInstance::GetOffset() const
{
    // Absolute positions are converted and then subtracted, so the result also holds if the ratio
    // of ticks to samples changes along the timeline.
    if (m_lTimeBase == TIMEBASE_SAMPLES)
        return Ticks(m_llSampleOffset + GetStartSample()) - m_lStart;
    return m_lStartOffset;
}

HRESULT CPatternInstance::SetOffset(LONG lTicks)
{
    if (lTicks < 0)
        return E_INVALIDARG;
    if (m_lTimeBase == TIMEBASE_SAMPLES)
    {
        m_llSampleOffset = Samples(AddClamped(m_lStart, lTicks)) - GetStartSample();
    }
    else
    {
        // A tick offset must lie within one pass of the pattern, which GetLoopOrigin relies on.
        // SetOffsetWrapped brings other values into this range first.
        if (lTicks >= GetLength())
            return E_INVALIDARG;
        m_lStartOffset = lTicks;
    }
    ResetRenderCursor();
    return S_OK;
}

LONGLONG CPatternInstance::GetStartSample() const
{
    return Samples(m_lStart);
}

LONGLONG CPatternInstance::GetEndSample() const
{
    if (m_lTimeBase == TIMEBASE_SAMPLES)
        return GetStartSample() + m_llSampleLength;
    return Samples(m_lEnd);
}

LONGLONG CPatternInstance::GetSampleLength() const
{
    if (m_lTimeBase == TIMEBASE_SAMPLES)
        return m_llSampleLength;
    return Samples(m_lEnd) - Samples(m_lStart);
}

HRESULT CPatternInstance::SetSampleLength(LONGLONG llSamples)
{
    if (m_lTimeBase != TIMEBASE_SAMPLES)
        return E_UNEXPECTED;
    m_llSampleLength = llSamples < 0 ? 0 : llSamples;
    ResetRenderCursor();
    return S_OK;
}

HRESULT CPatternInstance::SetTimeBase(LONG lTimeBase)
{
    if (lTimeBase != TIMEBASE_TICKS && lTimeBase != TIMEBASE_SAMPLES)
        return E_INVALIDARG;
    if (lTimeBase == m_lTimeBase)
        return S_FALSE;
    // All three are read as ticks under the old base, because the getters would look at the other
    // fields once m_lTimeBase changes. The start is then set first, as SetEnd and SetOffset both
    // measure from it.
    const LONG lStart = m_lStart;
    const LONG lEnd = GetEnd();
    const LONG lOffset = GetOffset();
    m_lTimeBase = lTimeBase;
    SetStart(lStart);
    SetEnd(lEnd);
    SetOffset(lOffset);
    ResetRenderCursor();
    return S_OK;
}

HRESULT CPatternInstance::MoveTo(LONG lTicks)
{
    if (lTicks < 0)
        return E_INVALIDARG;
    if (lTicks == m_lStart)
        return S_FALSE;
    if (m_lTimeBase == TIMEBASE_SAMPLES)
    {
        m_lStart = lTicks;   // the sample length stays
    }
    else
    {
        const LONG lNewEnd = AddClamped(m_lEnd, lTicks - m_lStart);
        // SetEnd refuses an end at or before the current start. Moving 960..1920 to 0 gives the
        // new end 960, which would be refused while the start is still 960, so the start goes
        // first. Moving right, the end goes first so that the start never passes it.
        if (lTicks < m_lStart)
        {
            SetStart(lTicks);
            SetEnd(lNewEnd);
        }
        else
        {
            SetEnd(lNewEnd);
            SetStart(lTicks);
        }
    }
    ResetRenderCursor();
    return IsValid() ? S_OK : E_FAIL;
}

HRESULT CPatternInstance::TrimStart(LONG lTicks)
{
    const LONG lOldOffset = GetOffset();
    const LONG lOldStart = m_lStart;
    HRESULT hr = SetStart(lTicks);
    if (FAILED(hr))
        return hr;
    // The offset changes against the start, so the loops stay where they were. With length 960,
    // start 0 and offset 0, trimming to 240 gives -240, wrapped to 720; the loop origin is 240 +
    // 720 - 960 = 0, as before.
    return SetOffsetWrapped(static_cast<LONG>(static_cast<LONGLONG>(lOldOffset) + lOldStart - lTicks));
}

LONG CPatternInstance::ToPatternTime(LONG lTime) const
{
    const LONG lLength = GetLength();
    if (lLength <= 0)
        return 0;
    // With an offset below the length, adding one length keeps the sum positive for times from the
    // start on. For start 0, offset 720 and length 960, time 240 gives 480 % 960 = 480. The
    // remainder of a negative sum is negative or 0 and ends as 0.
    LONGLONG v = (static_cast<LONGLONG>(lTime) - m_lStart - GetOffset() + lLength) % lLength;
    return v < 0 ? 0 : static_cast<LONG>(v);
}

LONG CPatternInstance::GetLoopOrigin() const
{
    const LONG lOffset = GetOffset();
    if (lOffset == 0)
        return m_lStart;
    // The first pass began before the start and is cut by it. Start 1920, offset 240 and length
    // 960 give 1200, so the next pass begins at 2160.
    return static_cast<LONG>(static_cast<LONGLONG>(m_lStart) + lOffset - GetLength());
}

LONGLONG CPatternInstance::GetLoopStartSample() const
{
    if (m_llSampleOffset > 0)
        return GetStartSample() + m_llSampleOffset - GetAudioLength();
    return GetStartSample();
}

LONGLONG CPatternInstance::GetNextLoopStartSample() const
{
    const LONGLONG llLoopStart = GetLoopStartSample();
    // With start sample 1000, offset 300 and audio length 800, the first loop starts at 500 and
    // the next at 1300. The next one counts only if the instance is longer than the audio.
    if (m_llSampleOffset > 0 && GetSampleLength() > GetAudioLength())
        return llLoopStart + GetAudioLength();
    return llLoopStart;
}

HRESULT CPatternInstance::GetAudioSampleRange(LONGLONG* pllStart, LONGLONG* pllEnd) const
{
    if (!pllStart && !pllEnd)
        return E_INVALIDARG;
    if (!m_pPattern)
        return E_UNEXPECTED;
    if (pllStart)
        *pllStart = GetStartSample();
    if (pllEnd)
    {
        // An audio pattern's instance ends, at the latest, where its audio ends after the start
        // of its first loop.
        LONGLONG llEnd = GetEndSample();
        if (m_pPattern->HasAudioEvent())
            llEnd = std::min(llEnd, GetLoopStartSample() + GetAudioLength());
        *pllEnd = llEnd;
    }
    return S_OK;
}

const CNivoEvent& CPatternInstance::GetPlacementEvent(BOOL bWithLength)
{
    // The event is a member that is refreshed on each call, so the returned reference shows the
    // new values after a later call.
    UpdatePlacementEvent(m_lStart, bWithLength ? static_cast<LONG>(static_cast<LONGLONG>(GetEnd()) - m_lStart) : 0);
    return m_placement;
}

HRESULT CPatternInstance::RenderGrooveClip(float* pBuffer, const WAVEFORMATEX* pFormat, LONGLONG llFirst, LONGLONG llCount)
{
    return RenderGrooveClipAt(pBuffer, pFormat, llFirst, llCount, m_lStart, GetEnd(), GetLoopOrigin());
}

HRESULT CPatternInstance::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    const BOOL bSaving = pArchive->IsSaving();
    HRESULT hr = S_OK;

    // Each case handles its own group of values, and the order of the PERSIST_IO lines is the
    // stored layout for saving and loading alike. Values pass through locals, and members change
    // only when loading.
    switch (PersistTagVersion(dwTag))
    {
    case 0:
    {
        DWORD dwId = GetInstanceId();
        SHORT nChannel = m_nChannel;
        SHORT nPatternId = -1;
        if (bSaving)
        {
            if (!m_pPattern)
                return E_UNEXPECTED;
            nPatternId = m_pPattern->GetId();
        }
        PERSIST_IO(dwId);
        PERSIST_IO(nChannel);
        PERSIST_IO(nPatternId);
        LONG lOffset = m_lStartOffset;
        LONG lStart = m_lStart;
        LONG lEnd = m_lEnd;
        PERSIST_IO(lOffset);
        PERSIST_IO(lStart);
        PERSIST_IO(lEnd);
        if (!bSaving)
        {
            CPattern* pPattern = nullptr;
            // The pattern has to be found and set before FixLoadedValues, whose GetLength would
            // give 0 without it and clear the offset.
            hr = FindPatternForLoad(nPatternId, m_pPatternSource, &pPattern);
            if (FAILED(hr))
                return hr;
            SetPattern(pPattern);
            SetInstanceId(dwId);
            // A channel outside 0..15 would make every event of the instance refused by
            // the instrument's queue: such a value is read as no override.
            SetChannel(nChannel >= 0 && nChannel <= 15 ? nChannel : -1);
            m_lStartOffset = lOffset;
            m_lStart = lStart;
            m_lEnd = lEnd;
            FixLoadedValues();
        }
        return S_OK;
    }
    case 1:
    {
        LONG lSelected = m_bSelected;
        PERSIST_IO(lSelected);
        if (!bSaving)
            m_bSelected = lSelected ? 1 : 0;
        return S_OK;
    }
    case 2:
    {
        LONG lTranspose = m_lTranspose;
        PERSIST_IO(lTranspose);
        // Four reserved values hold the layout: written as -1, and dropped when read.
        for (int i = 0; i < 4; ++i)
        {
            LONG lReserved = -1;
            PERSIST_IO(lReserved);
        }
        // SetTranspose also informs the groove clip hook, which it can do only if the pattern is
        // already set.
        if (!bSaving)
            SetTranspose(lTranspose);
        return S_OK;
    }
    case 3:
    {
        LONG lTimeBase = m_lTimeBase;
        LONGLONG llSampleLength = m_llSampleLength;
        LONGLONG llSampleOffset = m_llSampleOffset;
        PERSIST_IO(lTimeBase);
        PERSIST_IO(llSampleLength);
        PERSIST_IO(llSampleOffset);
        if (!bSaving)
        {
            // An unknown time base is read as ticks, so that the tests against TIMEBASE_SAMPLES
            // have just two cases to tell apart.
            m_lTimeBase = lTimeBase == TIMEBASE_SAMPLES ? TIMEBASE_SAMPLES : TIMEBASE_TICKS;
            m_llSampleLength = llSampleLength < 0 ? 0 : llSampleLength;
            m_llSampleOffset = llSampleOffset < 0 ? 0 : llSampleOffset;
            FixLoadedValues();
        }
        return S_OK;
    }
    default:
        return JOV_E_UNKNOWNVERSION;
    }
}

void CPatternInstance::FixLoadedValues()
{
    {
        // An offset outside the pattern's length is wrapped into it (0 for a length of 0),
        // so that every later loop computation stays within the pattern.
        const LONG lLength = GetLength();
        if (lLength <= 0)
            m_lStartOffset = 0;
        else if (m_lStartOffset < 0 || m_lStartOffset >= lLength)
            m_lStartOffset = ((m_lStartOffset % lLength) + lLength) % lLength;
        // An instance made empty for loading had no pattern in its constructor, so the trigger
        // note's velocities are set here to the same values.
        if (HasTriggerKey())
        {
            m_placement.note.bVelocity = 100;
            m_placement.note.bReleaseVelocity = 0;
        }
        ResetRenderCursor();
    }
}
