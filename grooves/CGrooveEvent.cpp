// CGrooveEvent: construction, waves, positions and the stream record.

#include "CGrooveEvent.h"

#include "CWaveMem.h"
#include "GrooveStreamIO.h"

#include <algorithm>
#include <cstring>

namespace
{
    // value << 16, saturating at the infinite value.
    LONGLONG ShiftUpEventTicks(LONGLONG value)
    {
        return value > (kGrooveInfinite >> 16) ? kGrooveInfinite : value * 65536;
    }
}

CGrooveEvent::CGrooveEvent() = default;

CGrooveEvent::CGrooveEvent(const CGrooveEvent& other)
    : m_pWave(other.m_pWave), m_firstFrame(other.m_firstFrame), m_pOwnWave(other.m_pOwnWave),
      m_overviewStart(other.m_overviewStart), m_overviewLength(other.m_overviewLength), m_llStart(other.m_llStart),
      m_startSample(other.m_startSample), m_llLength(other.m_llLength), m_lengthSamples(other.m_lengthSamples),
      m_ownLength(other.m_ownLength), m_slice(other.m_slice), m_dRateFactor(other.m_dRateFactor),
      m_transpose(other.m_transpose), m_fGain(other.m_fGain), m_fPan(other.m_fPan), m_format(other.m_format),
      m_index(other.m_index), m_ownAudio(other.m_ownAudio), m_loadedStartSample(other.m_loadedStartSample),
      m_loadedLength(other.m_loadedLength), m_loadedOwnLength(other.m_loadedOwnLength),
      m_loadedFirstFrame(other.m_loadedFirstFrame)
{
    // The destructor of each copy releases both waves, so each copy needs references of its own.
    if (m_pWave)
        m_pWave->AddRef();
    if (m_pOwnWave)
        m_pOwnWave->AddRef();
}

CGrooveEvent::~CGrooveEvent()
{
    if (m_pWave)
        m_pWave->Release();
    if (m_pOwnWave)
        m_pOwnWave->Release();
}

void CGrooveEvent::AttachWave(CWaveMem* pWave, INT32 firstFrame)
{
    // A null wave is ignored and the current one stays, unlike AttachOwnWave, where null removes
    // the own wave.
    if (!pWave)
        return;
    pWave->AddRef();
    m_pWave = pWave;
    // Also raises a negative first frame to 0, so GetFirstSample cannot point before the samples.
    m_firstFrame = std::clamp(firstFrame, 0, pWave->GetFrames());
    m_format = pWave->GetFormat();
}

void CGrooveEvent::AttachOwnWave(CWaveMem* pWave)
{
    // The new reference is taken before the old one is released, so attaching the wave already
    // held cannot destroy it in between.
    if (pWave)
        pWave->AddRef();
    if (m_pOwnWave)
        m_pOwnWave->Release();
    m_pOwnWave = pWave;
}

// Ticks and fixed units read the same field, frames a separate one. Ticks drop the fraction: a
// stored 98304 (1.5 ticks) reads as 1.
LONGLONG CGrooveEvent::GetStart(LONG unit) const
{
    switch (unit)
    {
    case GROOVE_UNIT_TICKS:
        // The infinite value is passed on whole; shifted, it would look like an ordinary position.
        return m_llStart == kGrooveInfinite ? kGrooveInfinite : m_llStart >> 16;
    case GROOVE_UNIT_FIXED:
        return m_llStart;
    case GROOVE_UNIT_FRAMES:
        return m_startSample;
    default:
        return 0;
    }
}

// Negative values are ignored. The tick and the frame position are stored independently, so
// setting one does not update the other and the caller must keep them in step.
void CGrooveEvent::SetStart(LONGLONG value, LONG unit)
{
    if (value < 0)
        return;
    switch (unit)
    {
    case GROOVE_UNIT_TICKS:
        // The largest 32-bit value counts as infinite in this unit.
        m_llStart = value == 0x7FFFFFFF ? kGrooveInfinite : ShiftUpEventTicks(value);
        break;
    case GROOVE_UNIT_FIXED:
        m_llStart = value;
        break;
    case GROOVE_UNIT_FRAMES:
        m_startSample = static_cast<INT32>(value);
        break;
    default:
        break;
    }
}

// bHonourOwn matters for frames alone: with it and m_ownAudio set, the length of the own audio
// replaces that of the clip's audio.
LONGLONG CGrooveEvent::GetLength(LONG unit, BOOL bHonourOwn) const
{
    switch (unit)
    {
    case GROOVE_UNIT_TICKS:
        return m_llLength == kGrooveInfinite ? kGrooveInfinite : m_llLength >> 16;
    case GROOVE_UNIT_FIXED:
        return m_llLength;
    case GROOVE_UNIT_FRAMES:
        return (bHonourOwn && m_ownAudio) ? m_ownLength : m_lengthSamples;
    default:
        return 0;
    }
}

// Follows the rules of SetStart: negative values are ignored, and tick and frame lengths do not
// update each other. The frame case sets m_lengthSamples, not the own length.
void CGrooveEvent::SetLength(LONGLONG value, LONG unit)
{
    if (value < 0)
        return;
    switch (unit)
    {
    case GROOVE_UNIT_TICKS:
        m_llLength = value == kGrooveInfinite ? kGrooveInfinite : ShiftUpEventTicks(value);
        break;
    case GROOVE_UNIT_FIXED:
        m_llLength = value;
        break;
    case GROOVE_UNIT_FRAMES:
        m_lengthSamples = static_cast<INT32>(value);
        break;
    default:
        break;
    }
}

LONGLONG CGrooveEvent::GetEnd(LONG unit, BOOL bHonourOwn) const
{
    switch (unit)
    {
    case GROOVE_UNIT_TICKS:
        // Adds before shifting, so fractions carry over: a start and a length of 1.5 ticks each
        // end at tick 3, where the truncated values would give 2.
        return m_llLength == kGrooveInfinite ? kGrooveInfinite : GrooveAddSaturating(m_llStart, m_llLength) >> 16;
    case GROOVE_UNIT_FIXED:
        // The saturating sum keeps an event with an infinite start or length from wrapping to an
        // early end.
        return GrooveAddSaturating(m_llStart, m_llLength);
    case GROOVE_UNIT_FRAMES:
        // Added as unsigned because signed overflow is undefined behaviour.
        return static_cast<INT32>(static_cast<UINT32>(m_startSample) +
                                  static_cast<UINT32>(GetLength(GROOVE_UNIT_FRAMES, bHonourOwn)));
    default:
        return 0;
    }
}

const float* CGrooveEvent::GetFirstSample() const
{
    if (!m_pWave || !m_pWave->GetSamples())
        return nullptr;
    // Samples are interleaved, so frame 100 of a stereo wave begins at float 200. The size_t
    // factor keeps the product from overflowing 32 bits.
    return m_pWave->GetSamples() + static_cast<size_t>(m_pWave->GetFormat().nChannels) * m_firstFrame;
}

const float* CGrooveEvent::GetOwnSamples() const
{
    return m_pOwnWave ? m_pOwnWave->GetSamples() : nullptr;
}

const float* CGrooveEvent::GetPeakData() const
{
    // The overview start can come straight from a loaded record, so it is checked against the wave
    // before it is used as an index.
    if (!m_pWave || !m_pWave->GetOverview() || m_overviewStart < 0 || m_overviewStart >= m_pWave->GetOverviewPoints())
        return nullptr;
    // Each point takes two floats per channel: point 10 of a stereo wave starts at float 40.
    return m_pWave->GetOverview() + static_cast<size_t>(m_overviewStart) * m_pWave->GetFormat().nChannels * 2;
}

INT32 CGrooveEvent::GetPeakValueCount() const
{
    // A non-null result also proves that m_pWave is set, which the lines below rely on.
    if (!GetPeakData())
        return 0;
    // With 100 points in the wave, an overview start of 90 and stereo, 10 points remain, which is
    // 40 floats. The arithmetic is 64-bit and limited to the INT32 range at the end.
    const LONGLONG llPoints = static_cast<LONGLONG>(m_pWave->GetOverviewPoints()) - m_overviewStart;
    const LONGLONG llValues = llPoints * m_pWave->GetFormat().nChannels * 2;
    return static_cast<INT32>(std::min<LONGLONG>(llValues, 0x7FFFFFFF));
}

HRESULT CGrooveEvent::GetRecord(GrooveEventRecord* pRecord) const
{
    if (!pRecord)
        return E_INVALIDARG;
    // Zeroes the reserved entries too, so that Save does not write leftover stack contents to the
    // stream.
    std::memset(pRecord, 0, sizeof(*pRecord));
    // While the wave has its loaded audio, the four sample-frame entries describe that audio and
    // not the one currently in use, so the record matches the loaded frames.
    const bool bLoaded = m_pWave && m_pWave->HasLoaded();
    pRecord->index = m_index;
    pRecord->start = m_llStart;
    pRecord->startSample = bLoaded ? m_loadedStartSample : m_startSample;
    pRecord->length = m_llLength;
    pRecord->lengthSamples = bLoaded ? m_loadedLength : m_lengthSamples;
    pRecord->ownLength = bLoaded ? m_loadedOwnLength : m_ownLength;
    pRecord->slice = m_slice;
    pRecord->rateFactor = m_dRateFactor;
    pRecord->transpose = m_transpose;
    pRecord->gain = m_fGain;
    pRecord->pan = m_fPan;
    pRecord->ownAudio = m_ownAudio;
    pRecord->firstFrame = bLoaded ? m_loadedFirstFrame : m_firstFrame;
    pRecord->overviewStart = m_overviewStart;
    pRecord->overviewLength = m_overviewLength;
    return S_OK;
}

// Leaves both waves and m_format untouched; those come from AttachWave and AttachOwnWave. Filling
// the current and loaded fields alike means GetRecord returns the same frame values whichever set
// it picks.
void CGrooveEvent::SetRecord(const GrooveEventRecord& record)
{
    m_index = record.index;
    m_llStart = record.start;
    m_startSample = m_loadedStartSample = record.startSample;
    m_llLength = record.length;
    m_lengthSamples = m_loadedLength = record.lengthSamples;
    m_ownLength = m_loadedOwnLength = record.ownLength;
    m_slice = record.slice;
    m_dRateFactor = record.rateFactor;
    m_transpose = record.transpose;
    m_fGain = record.gain;
    m_fPan = record.pan;
    m_ownAudio = record.ownAudio;
    m_firstFrame = m_loadedFirstFrame = record.firstFrame;
    m_overviewStart = record.overviewStart;
    m_overviewLength = record.overviewLength;
}

HRESULT CGrooveEvent::Load(IStream* pStream)
{
    // Read into a local first, so a failed read leaves the event as it was.
    GrooveEventRecord record;
    HRESULT hr = GrooveReadExact(pStream, &record, sizeof(record));
    if (FAILED(hr))
        return hr == E_POINTER ? hr : E_FAIL;
    SetRecord(record);
    return S_OK;
}

HRESULT CGrooveEvent::Save(IStream* pStream) const
{
    GrooveEventRecord record;
    // Cannot fail here, since its one error is a null pointer.
    GetRecord(&record);
    HRESULT hr = GrooveWriteExact(pStream, &record, sizeof(record));
    // E_POINTER is passed on as it is; other stream errors become E_FAIL, as in Load.
    if (FAILED(hr))
        return hr == E_POINTER ? hr : E_FAIL;
    return S_OK;
}
