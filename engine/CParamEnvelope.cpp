/*
 * Turns a sorted list of curve segments, or a value set directly, into the current value of one
 * parameter in its internal range. AddSegments and FlushSegments edit the list, UpdateValueAt
 * evaluates it at a stream time into atomic value and slope fields, and the read methods choose
 * between that result and the held value. A directly set value stays in force until an evaluation
 * lands inside a segment, while a captured one outlasts evaluations. The last evaluated time links
 * editing to playback: it decides which past segments an add may discard, and a flush resets it.
 */
#include "CParamEnvelope.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{

const double kPi = 3.14159265358979323846;

bool Finite(float v)
{
    return std::isfinite(v);
}

} // namespace

// The try on the render path can fail, so callers there must ask Owns() before touching what the
// mutex guards. Off that path the constructor returns only once the mutex is held.
CParamEnvelope::CLock::CLock(CCountedRecursiveMutex& mutex) : m_mutex(mutex), m_bOwns(true)
{
    if (IsInRender())
        m_bOwns = m_mutex.try_lock();
    else
        m_mutex.lock();
}

CParamEnvelope::CLock::~CLock()
{
    if (m_bOwns)
        m_mutex.unlock();
}

// Maps linearly and does not clamp: an external value outside the range lands outside the internal
// range too. With 0 to 100 mapped to 0 to 1, a float parameter turns 25 into 0.25.
float CParamEnvelope::ToInternal(float x) const
{
    const MP_PARAMINFO& p = m_entry.info;
    if (p.mpType == MPT_BOOL)
        return x >= 0.5f ? 1.0f : 0.0f;
    const double range = static_cast<double>(p.mpdMaxValue) - p.mpdMinValue;
    const double irange = static_cast<double>(m_entry.internalMax) - m_entry.internalMin;
    const double y = range != 0.0 ? m_entry.internalMin + (x - p.mpdMinValue) / range * irange : m_entry.internalMin;
    if (p.mpType == MPT_FLOAT)
        return static_cast<float>(y);
    // Types other than float and bool are stepped, so the result is rounded to the nearest whole
    // number, halves upwards: 2.5 gives 3 and -2.5 gives -2.
    return static_cast<float>(std::floor(y + 0.5));
}

// Inverse of the linear mapping without its rounding, so a stepped parameter read in the middle of
// a segment can give a fraction.
float CParamEnvelope::ToExternal(float y) const
{
    const MP_PARAMINFO& p = m_entry.info;
    if (p.mpType == MPT_BOOL)
        return y;
    const double range = static_cast<double>(p.mpdMaxValue) - p.mpdMinValue;
    const double irange = static_cast<double>(m_entry.internalMax) - m_entry.internalMin;
    if (irange == 0.0)
        return p.mpdMinValue;
    return static_cast<float>(p.mpdMinValue + (y - m_entry.internalMin) / irange * range);
}

void CParamEnvelope::InitFromParamInfo(const MediaParamEntry& entry)
{
    // Segments before value, the same order as in evaluation and flush; taking them the other way
    // round could deadlock against those.
    std::lock_guard<CCountedRecursiveMutex> segments(m_csSegments);
    std::lock_guard<CCountedRecursiveMutex> value(m_csValue);
    m_entry = entry;
    m_value = ToInternal(entry.info.mpdNeutralValue);
    HoldIfIdle();
}

// Freezes the last value as a held one when nothing else drives the parameter. m_value must be up
// to date before the call, since it is what gets copied.
void CParamEnvelope::HoldIfIdle()
{
    if (m_segments.empty() && !m_bSet && !m_bCapture)
    {
        m_bSet = TRUE;
        m_held = m_value.load();
    }
}

LONG CParamEnvelope::FindSegment(REFERENCE_TIME t)
{
    std::lock_guard<CCountedRecursiveMutex> lock(m_csSegments);
    return FindSegmentLocked(t);
}

// With starts 0, 100, 100 and 200, t = 100 finds index 3 as the first later start and answers 2,
// so among equal starts the one added last wins. Before the first start the answer is -1.
LONG CParamEnvelope::FindSegmentLocked(REFERENCE_TIME t)
{
    // The first segment starting after t; the one before it is the answer.
    auto it = std::upper_bound(m_segments.begin(), m_segments.end(), t,
                               [](REFERENCE_TIME time, const MP_ENVELOPE_SEGMENT& s) { return time < s.rtStart; });
    return static_cast<LONG>(it - m_segments.begin()) - 1;
}

HRESULT CParamEnvelope::UpdateValueAt(REFERENCE_TIME t, LONG rate)
{
    if (rate <= 0)
        return E_INVALIDARG;
    // Without segments nothing changes: answered without the locks (an edit adding the first
    // segment meanwhile is seen at the next evaluation, as if it had come just after this one).
    if (!m_bHasSegments.load(std::memory_order_acquire))
        return S_FALSE;
    // While an editor holds a lock the values stay as the last evaluation left them.
    CLock segments(m_csSegments);
    if (!segments.Owns())
        return S_FALSE;
    CLock value(m_csValue);
    // The list is tested again because the flag was read before the lock, and a flush may have
    // emptied the list in between.
    if (!value.Owns() || m_segments.empty())
        return S_FALSE;
    const LONG i = FindSegmentLocked(t);
    m_bSlopeValid = TRUE;
    // The end is inclusive, but where one segment ends as the next starts, the search has already
    // picked the next one.
    if (i >= 0 && m_segments[i].rtStart <= t && t <= m_segments[i].rtEnd)
    {
        const MP_ENVELOPE_SEGMENT& s = m_segments[i];
        // Being inside a segment ends a directly set value. Capture is left alone, so a captured
        // parameter goes on reading as m_held while m_value follows the curve.
        if (m_bSet || m_bCapture)
            m_bSet = FALSE;
        const double u = ToInternal(s.valStart);
        const double e = ToInternal(s.valEnd);
        const double v = e - u;
        const double duration = static_cast<double>(s.rtEnd - s.rtStart) * 1e-7;
        if (duration <= 0.0 || s.iCurve == MP_CURVE_JUMP)
        {
            // A segment of zero length is a jump: no fraction, no slope.
            m_value = static_cast<float>(u);
            m_d1 = 0.0;
            m_d2 = 0.0;
        }
        else
        {
            const double b = static_cast<double>(t - s.rtStart) * 1e-7 / duration;
            const double c = duration * rate; // segment length in frames
            switch (s.iCurve)
            {
            case MP_CURVE_LINEAR:
                m_d2 = 0.0;
                m_d1 = v / c;
                m_value = static_cast<float>(u + b * v);
                break;
            case MP_CURVE_SQUARE:
                m_d2 = 2.0 * v / (c * c);
                // The exact step to the next frame, not the derivative: v times ((b + 1/c) squared
                // - b squared). From 0 to 1 over 10 frames at b = 0.5 it is 1.1 x 0.1 = 0.11,
                // which takes 0.25 to 0.36; m_d2 then raises the step by 0.02 per frame.
                m_d1 = (1.0 / c + 2.0 * b) * (v / c);
                m_value = static_cast<float>(u + v * b * b);
                break;
            case MP_CURVE_INVSQUARE:
            {
                // The square curve mirrored: from the end value, backwards in time.
                const double vb = -v;
                // Runs from -1 at the start to 0 at the end. For 0 to 1 at the midpoint, the value
                // is 1 - 0.25 = 0.75.
                const double bb = b - 1.0;
                m_d2 = 2.0 * vb / (c * c);
                m_d1 = (1.0 / c + 2.0 * bb) * (vb / c);
                m_value = static_cast<float>(e + vb * bb * bb);
                break;
            }
            default: // sine and any other curve: no slope terms
                // m_d1 and m_d2 keep their earlier numbers here, so they mean nothing until an
                // evaluation sets the flag again.
                m_bSlopeValid = FALSE;
                m_value = static_cast<float>(u + v * (1.0 + std::sin((b - 0.5) * kPi)) / 2.0);
                break;
            }
        }
    }
    else
    {
        m_d1 = 0.0;
        m_d2 = 0.0;
        // After a segment its end value lasts until the next start. Before the first segment
        // m_value is left as it was.
        if (i >= 0)
        {
            const MP_ENVELOPE_SEGMENT& s = m_segments[i];
            m_value = ToInternal(s.valEnd);
            // True only for the first evaluation past the segment's end. A set value then gives
            // way to the end value, even if no evaluation fell inside the segment; one set later
            // in the gap stays.
            if (m_lastTime < s.rtEnd && !m_bCapture && m_bSet)
                m_held = m_value.load();
        }
    }
    m_lastTime = t;
    return S_OK;
}

float CParamEnvelope::GetCurrentValue()
{
    // A busy lock on the render path: the atomics as they stand.
    CLock lock(m_csValue);
    return ReadCurrentValue();
}

// Capture and a direct set both outrank the evaluated value.
float CParamEnvelope::ReadCurrentValue() const
{
    return (m_bSet || m_bCapture) ? m_held.load() : m_value.load();
}

HRESULT CParamEnvelope::SetValue(float external)
{
    if (!Finite(external))
        return E_INVALIDARG;
    CLock lock(m_csValue);
    if (!lock.Owns())
        return E_PENDING;
    m_bSet = TRUE;
    const float internal = ToInternal(external);
    m_value = internal;
    m_held = internal;
    m_d1 = 0.0;
    m_d2 = 0.0;
    return S_OK;
}

HRESULT CParamEnvelope::GetValue(float* external)
{
    if (external == nullptr)
        return E_POINTER;
    *external = ToExternal(GetCurrentValue());
    return S_OK;
}

HRESULT CParamEnvelope::AddSegments(DWORD count, const MP_ENVELOPE_SEGMENT* segments, double k)
{
    if (count == 0)
        return S_FALSE;
    if (segments == nullptr)
        return E_POINTER;
    // Written as a negated comparison so that NaN is refused as well.
    if (!(k > 0.0) || !std::isfinite(k))
        return E_INVALIDARG;
    for (DWORD n = 0; n < count; ++n)
    {
        if (!Finite(segments[n].valStart) || !Finite(segments[n].valEnd))
            return E_INVALIDARG;
    }
    CLock lock(m_csSegments);
    if (!lock.Owns())
        return E_PENDING;
    // At 48000 frames per second k is 0.0048: time 1000 is 4.8 frames, cut to 4, and comes back as
    // 833.
    auto toFrameBoundary = [k](REFERENCE_TIME time) {
        const LONGLONG frames = static_cast<LONGLONG>(static_cast<double>(time) * k);
        return static_cast<REFERENCE_TIME>(static_cast<double>(frames) / k + 0.5);
    };
    bool allAfterLast = true;
    // On the render path the list keeps the room it was given: what does not fit is dropped.
    DWORD nTaken = count;
    if (IsInRender())
        nTaken = static_cast<DWORD>(std::min<size_t>(count, m_segments.capacity() - m_segments.size()));
    else
    {
        try
        {
            // The list grows by doubling.
            if (m_segments.size() + count > m_segments.capacity())
                m_segments.reserve(std::max<size_t>(2 * m_segments.capacity(), m_segments.size() + count));
        }
        catch (const std::bad_alloc&)
        {
            return E_OUTOFMEMORY;
        }
    }
    // Each new segment goes after those that start at or before it: the list stays sorted by
    // start, segments of one start in the order they came, without a sort's scratch buffer.
    for (DWORD n = 0; n < nTaken; ++n)
    {
        MP_ENVELOPE_SEGMENT s = segments[n];
        s.rtStart = toFrameBoundary(s.rtStart);
        s.rtEnd = toFrameBoundary(s.rtEnd);
        if (s.rtStart <= m_lastTime)
            allAfterLast = false;
        // Compared after the move to frame boundaries, so a segment sent twice is stored once and
        // still counts as taken.
        const bool stored = std::any_of(m_segments.begin(), m_segments.end(), [&s](const MP_ENVELOPE_SEGMENT& o) {
            return std::memcmp(&o, &s, sizeof(s)) == 0;
        });
        if (!stored)
            m_segments.insert(std::upper_bound(m_segments.begin(), m_segments.end(), s,
                                               [](const MP_ENVELOPE_SEGMENT& a, const MP_ENVELOPE_SEGMENT& b) {
                                                   return a.rtStart < b.rtStart;
                                               }),
                              s);
    }
    // Playback has passed the oldest segments, so they go, except the one in force at the last
    // evaluated time and the one before it. With i = 5 the first four are erased. A new segment
    // starting at or before that time suggests a step back, and then the whole list is kept.
    if (allAfterLast)
    {
        const LONG i = FindSegmentLocked(m_lastTime);
        if (i >= 2)
            m_segments.erase(m_segments.begin(), m_segments.begin() + (i - 1));
    }
    PublishHasSegments();
    if (nTaken < count)
    {
        m_lDropped.fetch_add(static_cast<LONG>(count - nTaken), std::memory_order_relaxed);
        return S_FALSE;
    }
    return S_OK;
}

// The count is the total room, not room on top of what is stored; a count below the present
// capacity changes nothing.
HRESULT CParamEnvelope::Reserve(DWORD count)
{
    CLock lock(m_csSegments);
    if (!lock.Owns())
        return E_PENDING;
    try
    {
        m_segments.reserve(count);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CParamEnvelope::FlushSegments(REFERENCE_TIME start, REFERENCE_TIME end)
{
    CLock segments(m_csSegments);
    if (!segments.Owns())
        return E_PENDING;
    // Both locks first, so that a busy value lock on the render path leaves the list whole.
    CLock value(m_csValue);
    if (!value.Owns())
        return E_PENDING;
    // Overlapping segments are removed whole, not shortened. Flushing 100 to 200 removes one from
    // 150 to 300, but keeps one from 0 to 100, which only touches the edge.
    m_segments.erase(std::remove_if(m_segments.begin(), m_segments.end(),
                                    [start, end](const MP_ENVELOPE_SEGMENT& s) { return s.rtEnd > start && s.rtStart < end; }),
                     m_segments.end());
    PublishHasSegments();
    m_lastTime = 0;
    // If the flush emptied the list, the last value is kept as a held one; this needs the value
    // lock taken above.
    HoldIfIdle();
    return S_OK;
}

void CParamEnvelope::SetCapture(BOOL capture)
{
    std::lock_guard<CCountedRecursiveMutex> lock(m_csValue);
    m_bCapture = capture ? TRUE : FALSE;
}

// Must follow every change to the list. The exchange returns the old flag, so the owner's count
// moves only when the list turns empty or stops being empty, and a second add does not count
// twice.
void CParamEnvelope::PublishHasSegments()
{
    const bool bHas = !m_segments.empty();
    if (m_bHasSegments.exchange(bHas, std::memory_order_acq_rel) != bHas && m_pSegmentedCount)
        m_pSegmentedCount->fetch_add(bHas ? 1 : -1, std::memory_order_acq_rel);
}

BOOL CParamEnvelope::AppendChangePoints(LONGLONG start, LONGLONG end, double k, std::vector<LONGLONG>* list)
{
    if (!m_bHasSegments.load(std::memory_order_acquire))
        return FALSE;
    CLock lock(m_csSegments);
    if (!lock.Owns())
        return FALSE;
    for (const MP_ENVELOPE_SEGMENT& s : m_segments)
    {
        for (REFERENCE_TIME time : {s.rtStart, s.rtEnd})
        {
            // Rounds to nearest because the stored times are whole units: 833 x 0.0048 is 3.998,
            // which plain truncation would turn into frame 3 instead of 4.
            const LONGLONG frame = static_cast<LONGLONG>(static_cast<double>(time) * k + 0.5);
            // Frames are appended in segment order without removing repeats: adjoining segments
            // give their shared frame twice, and overlapping ones can give frames out of order.
            if (frame >= start && frame < end)
                list->push_back(frame);
        }
    }
    return m_segments.empty() ? FALSE : TRUE;
}

BOOL CParamEnvelope::HasSegments()
{
    if (!m_bHasSegments.load(std::memory_order_acquire))
        return FALSE;
    // A busy lock on the render path: the flag as it stands.
    CLock lock(m_csSegments);
    if (!lock.Owns())
        return TRUE;
    return m_segments.empty() ? FALSE : TRUE;
}

std::vector<MP_ENVELOPE_SEGMENT> CParamEnvelope::GetSegments()
{
    std::lock_guard<CCountedRecursiveMutex> lock(m_csSegments);
    return m_segments;
}
