/*
 * Converts between ticks, real time, samples and video frames through a sorted list of tempo
 * changes. Each change holds its start time in 1/960 microsecond, in which one tick lasts exactly
 * the microseconds per quarter of its tempo, so the sums stay in integers. A conversion finds the
 * change in force with one of the IndexAt searches and measures from that change. Insert, Set,
 * Remove and Reset hold the render lock until RecalcStartTimes has run; the searches rely on its
 * result and on ascending ticks.
 */
#include "CTempoMap.h"

#include "CCommandHistory.h"
#include "CMidiDoc.h"
#include "CRenderSharedLock.h"
#include "CTempoCommand.h"
#include "CUndoFastRemoveTempoStep.h"
#include "CUndoRemoveStep.h"
#include "ResStrings.h"
#include "TimeMapEntries.h"
#include "UndoRecord.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
    typedef __int128 INT128;
    typedef unsigned __int128 UINT128;

    // 60,000,000 microseconds per minute, times 100 because tempos are in hundredths of a BPM.
    const LONGLONG kUsPerMinuteX100 = 6000000000LL;
    const LONGLONG kFrameScale = 96000000000LL;   // 960 ticks x 100 x 1,000,000
    const double kFixedScale = 62914560.0;          // 960 x 65536

    // Floor division of a signed 128-bit numerator by a positive denominator.
    INT128 FloorDiv(INT128 n, INT128 d)
    {
        // C++ division truncates towards zero; the correction makes it round down: -7 / 2 gives -3
        // with a remainder and becomes -4. Positions before a change are thus rounded the same way
        // as those after it.
        INT128 q = n / d;
        if ((n % d) != 0 && n < 0)
            --q;
        return q;
    }

    LONGLONG SaturateToInt64(INT128 v)
    {
        if (v > static_cast<INT128>(LLONG_MAX))
            return LLONG_MAX;
        if (v < static_cast<INT128>(LLONG_MIN))
            return LLONG_MIN;
        return static_cast<LONGLONG>(v);
    }

    int SaturateToInt(INT128 v)
    {
        if (v > INT_MAX)
            return INT_MAX;
        if (v < INT_MIN)
            return INT_MIN;
        return static_cast<int>(v);
    }

    // Truncation of a double to 64 bits that never leaves the range (NaN gives 0).
    LONGLONG TruncToInt64(long double v)
    {
        // Only NaN differs from itself.
        if (!(v == v))
            return 0;
        // Converting a value outside the 64-bit range is undefined in C++, so the limits are set a
        // little inside it.
        if (v >= 9.2e18L)
            return LLONG_MAX;
        if (v <= -9.2e18L)
            return LLONG_MIN;
        return static_cast<LONGLONG>(v);
    }

    const WORD kTempoVersion0 = 0;
}

CTempoMap::CTempoMap() : CJovPersistObject(0, kClassId)
{
    // Seeds the default change, so a new map already holds 120 BPM at tick 0.
    RecalcStartTimes(0);
}

CTempoMap::CTempoMap(const CTempoMap& other) = default;

CTempoMap& CTempoMap::operator=(const CTempoMap& other)
{
    // Copies the entries, the persistent base and the two settings. m_pDocument is not assigned,
    // so the target stays with its own document, on which GetRenderLock depends.
    if (this != &other)
    {
        std::vector<CTempo>::operator=(other);
        CJovPersistObject::operator=(other);
        m_nTicksPerQuarter = other.m_nTicksPerQuarter;
        m_nFrameRateKind = other.m_nFrameRateKind;
    }
    return *this;
}

CTempoMap::~CTempoMap() = default;

ULONGLONG CTempoMap::MicrosecondsPerQuarter(int nTempo)
{
    const ULONGLONG t = static_cast<ULONGLONG>(static_cast<DWORD>(CTempo::ClampTempo(nTempo)));
    // Adding half the divisor rounds to the nearest: 12000 gives 500,000, and 7000 gives 857,143
    // instead of 857,142. The clamp above rules out a zero divisor.
    return (static_cast<ULONGLONG>(kUsPerMinuteX100) + (t >> 1)) / t;
}

CRITICAL_SECTION* CTempoMap::GetRenderLock() const
{
    // Only the document's own song tempo map yields the graph lock; a copy or a map without a
    // document yields null.
    if (!m_pDocument || this != &m_pDocument->GetSongTempoMap())
        return nullptr;
    return m_pDocument->GetGraphLock().GetSection();
}

HRESULT CTempoMap::Insert(const int& nIndex, const CTempo& tempo)
{
    // Taken before the list changes and held past the recalculation, so whoever holds the same
    // lock exclusively never meets new entries with old start times.
    CRenderSharedLock graph(GetRenderLock());
    CTempo copy(tempo);
    copy.m_nTempo = CTempo::ClampTempo(copy.m_nTempo);
    HRESULT hr = CUndoVector<CTempo>::Insert(nIndex, copy);
    if (FAILED(hr))
        return hr;
    RecalcStartTimes(0);
    return hr;
}

HRESULT CTempoMap::Set(const int& nIndex, const CTempo& tempo)
{
    CRenderSharedLock graph(GetRenderLock());
    CTempo copy(tempo);
    copy.m_nTempo = CTempo::ClampTempo(copy.m_nTempo);
    HRESULT hr = CUndoVector<CTempo>::Set(nIndex, copy);
    if (FAILED(hr))
        return hr;
    // A changed tempo or tick moves the start time of every later change.
    RecalcStartTimes(0);
    return hr;
}

HRESULT CTempoMap::Remove(const int& nIndex)
{
    CRenderSharedLock graph(GetRenderLock());
    HRESULT hr = CUndoVector<CTempo>::Remove(nIndex);
    if (FAILED(hr))
        return hr;
    // If the last remaining change was removed, this puts the default one back.
    RecalcStartTimes(0);
    return hr;
}

HRESULT CTempoMap::Get(const int& nIndex, CTempo* pTempo)
{
    return CUndoVector<CTempo>::Get(nIndex, pTempo);
}

HRESULT CTempoMap::Reset()
{
    CRenderSharedLock graph(GetRenderLock());
    clear();
    RecalcStartTimes(0);
    return S_OK;
}

// Restores what the searches need: at least one change, the first at tick 0 and time 0, and each
// start time built on the one before. With nFrom above 0 the entries before it must already be
// right. Example: 120 BPM at tick 0 and a change at tick 960 give that change 500,000 x 960 =
// 480,000,000 units, which is 0.5 s.
void CTempoMap::RecalcStartTimes(int nFrom)
{
    if (empty())
    {
        try
        {
            push_back(CTempo(0, 12000));
        }
        catch (...)
        {
            // Without memory the map stays empty, which is why the conversions test for that.
            return;
        }
    }
    if (nFrom <= 0)
    {
        front().m_nTick = 0;
        front().m_ullStartTime = 0;
        nFrom = 1;
    }
    const size_t n = size();
    for (size_t i = static_cast<size_t>(nFrom); i < n; ++i)
    {
        const CTempo& prev = (*this)[i - 1];
        CTempo& cur = (*this)[i];
        // Widened before subtracting, so distant ticks cannot overflow an int.
        const LONGLONG dTicks = static_cast<LONGLONG>(cur.m_nTick) - prev.m_nTick;
        // The stretch up to this change runs at the previous change's tempo.
        cur.m_ullStartTime = prev.m_ullStartTime + MicrosecondsPerQuarter(prev.m_nTempo) * static_cast<ULONGLONG>(dTicks);
    }
}

// Gives 0, not -1, for a tick before the first change and for an empty map, so callers must test
// for an empty map before indexing.
int CTempoMap::IndexAtTick(int nTick) const
{
    if (empty() || nTick < front().m_nTick)
        return 0;
    // The last change whose tick is not greater than the tick.
    auto it = std::upper_bound(begin(), end(), nTick, [](int t, const CTempo& e) { return t < e.m_nTick; });
    return static_cast<int>(it - begin()) - 1;
}

int CTempoMap::IndexAtTime(LONGLONG llTime) const
{
    // Unlike IndexAtTick, reports a time before the first change as -1; the conversions that use
    // it then fall back to change 0.
    if (empty() || llTime < 0 || static_cast<ULONGLONG>(llTime) < front().m_ullStartTime)
        return -1;
    const ULONGLONG t = static_cast<ULONGLONG>(llTime);
    auto it = std::upper_bound(begin(), end(), t, [](ULONGLONG v, const CTempo& e) { return v < e.m_ullStartTime; });
    return static_cast<int>(it - begin()) - 1;
}

int CTempoMap::IndexAtSeconds(double dSeconds) const
{
    const long double v = static_cast<long double>(m_nTicksPerQuarter) * dSeconds * 1000000.0L;
    if (!(v == v))
        return -1;
    // The half makes the later truncation round to the nearest unit.
    long double x = v + 0.5L;
    // Huge values, infinity included, go through the saturating conversion.
    if (x >= 9.2e18L)
        return IndexAtTime(TruncToInt64(x));
    // The search of IndexAtTime on the truncated time, made on x itself: converting x to an
    // integer reloads the x87 control word twice, which costs more than the search on the
    // render path. For x above -1 the truncated time is at least a start time s (an integer,
    // 0 or more, exact as a long double) exactly when max(x, 0) is.
    if (x <= -1.0L || empty())
        return -1;
    if (x < 0.0L)
        x = 0.0L;
    if (x < static_cast<long double>(front().m_ullStartTime))
        return -1;
    auto it = std::upper_bound(begin(), end(), x, [](long double t, const CTempo& e) { return t < static_cast<long double>(e.m_ullStartTime); });
    return static_cast<int>(it - begin()) - 1;
}

int CTempoMap::IndexAtFrame(LONGLONG llFrames) const
{
    const LONGLONG f = GetFrameRate100();
    if (llFrames < 0 || f <= 0)
        return -1;
    // Frames to 1/960 microsecond, rounded to the nearest: at 25 fps f is 2500, and frame 25 gives
    // 960,000,000 units, one second. The product needs 128 bits, as it passes 64 bits at about 96
    // million frames.
    const INT128 t = (static_cast<INT128>(llFrames) * kFrameScale + f / 2) / f;
    return IndexAtTime(SaturateToInt64(t));
}

int CTempoMap::TempoAtTick(int nTick) const
{
    if (empty())
        return 12000;
    return (*this)[static_cast<size_t>(IndexAtTick(nTick))].m_nTempo;
}

LONGLONG CTempoMap::TimeAtTick(int nIndex, int nTick) const
{
    const CTempo& e = (*this)[static_cast<size_t>(nIndex)];
    const LONGLONG usq = static_cast<LONGLONG>(MicrosecondsPerQuarter(e.m_nTempo));
    // The index is used unchecked, so it has to come from a search on a map that is not empty.
    // After the last change the line simply runs on at that tempo.
    return static_cast<LONGLONG>(e.m_ullStartTime) + usq * (static_cast<LONGLONG>(nTick) - e.m_nTick);
}

int CTempoMap::TicksToSamples(int nTick, int nRate) const
{
    const LONGLONG samples = TicksToSamples64(nTick, nRate);
    // Needs no lower limit, since the 64-bit form does not return negative values.
    return samples > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(samples);
}

LONGLONG CTempoMap::TicksToSamples64(int nTick, int nRate) const
{
    if (nRate <= 0 || nTick < 0 || empty())
        return 0;
    const LONGLONG t = TimeAtTick(IndexAtTick(nTick), nTick);
    if (t <= 0)
        return 0;
    const UINT128 ppq = static_cast<UINT128>(m_nTicksPerQuarter);
    // Half the divisor is added to round to the nearest. Tick 960 at 120 BPM is 480,000,000 units;
    // times 44,100 over 960,000,000 gives 22,050 samples.
    const UINT128 samples = (static_cast<UINT128>(t) * static_cast<UINT128>(nRate) + ppq * 500000u) / (ppq * 1000000u);
    if (samples > static_cast<UINT128>(0x7FFFFFFFFFFFFFFFLL))
        return 0x7FFFFFFFFFFFFFFFLL;
    return static_cast<LONGLONG>(samples);
}

int CTempoMap::SamplesToTicks(int nSamples, int nRate) const
{
    return SamplesToTicks64(nSamples, nRate);
}

int CTempoMap::SamplesToTicks64(LONGLONG llSamples, int nRate) const
{
    if (nRate <= 0 || empty())
        return 0;
    // Floating point serves only to pick the change; the tick itself is worked out in integers
    // below. If rounding picks the change just after the position, the numerator turns negative
    // and FloorDiv still rounds it correctly.
    int i = IndexAtSeconds(static_cast<double>(llSamples) / nRate);
    if (i < 0)
        i = 0;
    const CTempo& e = (*this)[static_cast<size_t>(i)];
    const INT128 usq = static_cast<INT128>(MicrosecondsPerQuarter(e.m_nTempo));
    const INT128 rate = nRate;
    // The time since the change, multiplied through by the rate so that the only division comes
    // last, plus half the divisor. For 22,050 samples at 44,100 Hz and 120 BPM, 21,168,000,000,000
    // over 22,050,000,000 gives 960 ticks.
    const INT128 n = static_cast<INT128>(m_nTicksPerQuarter) * llSamples * 1000000 -
                     static_cast<INT128>(e.m_ullStartTime) * rate + usq * rate / 2;
    return SaturateToInt(static_cast<INT128>(e.m_nTick) + FloorDiv(n, usq * rate));
}

LONGLONG CTempoMap::SamplesToFixedTicks(LONGLONG llSamples, int nRate) const
{
    if (nRate <= 0 || empty())
        return 0;
    const double s = static_cast<double>(llSamples) / nRate;
    int i = IndexAtSeconds(s);
    if (i < 0)
        i = 0;
    const CTempo& e = (*this)[static_cast<size_t>(i)];
    const double usq = static_cast<double>(MicrosecondsPerQuarter(e.m_nTempo));
    // Microseconds since the change; negative for a position before it.
    const double d = s * 1000000.0 - static_cast<double>(e.m_ullStartTime) * (1.0 / 960.0);
    const LONGLONG base = static_cast<LONGLONG>(e.m_nTick) * 65536;
    // One quarter, 500,000 microseconds at 120 BPM, gives 62,914,560, which is 960 ticks with 16
    // fraction bits.
    if (d > 0)
        return base + TruncToInt64(d / usq * kFixedScale + 0.5);
    // Rounds the distance as a positive number, so halves go away from zero on both sides of the
    // change.
    return base - TruncToInt64(0.5 - d / usq * kFixedScale);
}

LONGLONG CTempoMap::FixedTicksToSamples(LONGLONG llFixedTicks, int nRate) const
{
    if (nRate <= 0 || empty())
        return 0;
    // Rounds to the nearest whole tick by adding the top fraction bit: 1.75 ticks is 0x1C000,
    // which gives 1 + 1 = 2. This only picks the change; the fraction still counts in the seconds
    // below, so a position just short of a change is measured backwards from it.
    const LONGLONG rounded = (llFixedTicks >> 16) + ((llFixedTicks >> 15) & 1);
    const int nTick = rounded > INT_MAX ? INT_MAX : (rounded < INT_MIN ? INT_MIN : static_cast<int>(rounded));
    const CTempo& e = (*this)[static_cast<size_t>(IndexAtTick(nTick))];
    const double usq = static_cast<double>(MicrosecondsPerQuarter(e.m_nTempo));
    const double seconds = static_cast<double>(llFixedTicks - static_cast<LONGLONG>(e.m_nTick) * 65536) * usq * 0.000001 / kFixedScale +
                           static_cast<double>(e.m_ullStartTime) / 960000000.0;
    return TruncToInt64(static_cast<long double>(seconds) * nRate + 0.5L);
}

LONGLONG CTempoMap::GetFrameRate100() const
{
    // Frames per second in hundredths keep the frame conversions in integers: 29.97 becomes 2997.
    return static_cast<LONGLONG>(GetFrameRate() * 100.0);
}

int CTempoMap::GetRoundedFrameRate() const
{
    // The number of frame labels in a second: 29.97 counts as 30.
    return static_cast<int>(GetFrameRate() + 0.5);
}

double CTempoMap::GetFrameRate() const
{
    // Kinds 2 and 4 run at the same rates as 3 and 5 but are labelled drop-frame by FramesToSmpte
    // and SmpteToFrames.
    switch (m_nFrameRateKind)
    {
    case 0:
        return 24.0;
    case 1:
        return 25.0;
    case 2:
    case 3:
        return 30.0;
    case 4:
    case 5:
        return 29.97;
    default:
        return 30.0;
    }
}

HRESULT CTempoMap::SetFrameRateKind(int nKind)
{
    if (nKind < 0 || nKind > 5)
        return E_INVALIDARG;
    m_nFrameRateKind = nKind;
    return S_OK;
}

// Rounding 1 goes to the nearest frame, 2 goes up, and other values go down. Tick 480 at 120 BPM
// and 25 fps is 6.25 frames, so the results are 6 for nearest, 7 for up and 6 for down.
LONGLONG CTempoMap::TicksToFrames(int nTick, int nRounding) const
{
    if (empty() || nTick < 0)
        return 0;
    const LONGLONG t = TimeAtTick(IndexAtTick(nTick), nTick);
    if (t <= 0)
        return 0;
    UINT128 n = static_cast<UINT128>(GetFrameRate100()) * static_cast<UINT128>(t);
    if (nRounding == 1)
        n += 48000000000ULL;
    else if (nRounding == 2)
        n += 95999999999ULL;
    return SaturateToInt64(static_cast<INT128>(n / static_cast<UINT128>(kFrameScale)));
}

// The inverse of TicksToFrames, with the same rounding choices. Frame 1 at 25 fps and 120 BPM
// falls at 76.8 ticks: 77 for nearest, 77 for up, 76 for down.
int CTempoMap::FramesToTicks(LONGLONG llFrames, int nRounding) const
{
    if (empty())
        return 0;
    int i = IndexAtFrame(llFrames);
    if (i < 0)
        i = 0;
    const CTempo& e = (*this)[static_cast<size_t>(i)];
    const INT128 f = GetFrameRate100();
    const INT128 d = f * static_cast<INT128>(MicrosecondsPerQuarter(e.m_nTempo));
    // Time since the change, with both sides of the division scaled by the frame rate so that
    // nothing is rounded before FloorDiv.
    INT128 n = static_cast<INT128>(llFrames) * kFrameScale - f * static_cast<INT128>(e.m_ullStartTime);
    if (nRounding == 1)
        n += d / 2;
    else if (nRounding == 2)
        n += d - 1;
    return SaturateToInt(static_cast<INT128>(e.m_nTick) + FloorDiv(n, d));
}

HRESULT CTempoMap::FramesToSmpte(LONGLONG llFrames, int* pnHours, int* pnMinutes, int* pnSeconds, int* pnFrames) const
{
    if (!pnHours || !pnMinutes || !pnSeconds || !pnFrames)
        return E_POINTER;
    *pnHours = *pnMinutes = *pnSeconds = *pnFrames = 0;
    // A negative count reads as 0:00:00:00 and still succeeds.
    if (llFrames < 0)
        return S_OK;
    ULONGLONG n = static_cast<ULONGLONG>(llFrames);
    if (m_nFrameRateKind == 2 || m_nFrameRateKind == 4)
    {
        // Drop-frame: two frame numbers are skipped at each minute except every tenth.
        const ULONGLONG r = n % 17982;
        // Ten minutes hold 18,000 labels but 17,982 frames, as nine of the minutes skip two
        // labels. Each limit is the first frame of a minute, tried from the last minute down, with
        // the labels skipped so far. Frame 1800 becomes 1802, the label 00:01:00;02.
        static const ULONGLONG kLimits[9] = {16184, 14386, 12588, 10790, 8992, 7194, 5396, 3598, 1800};
        static const ULONGLONG kAdds[9] = {18, 16, 14, 12, 10, 8, 6, 4, 2};
        ULONGLONG r2 = r;
        for (int k = 0; k < 9; ++k)
        {
            if (r >= kLimits[k])
            {
                r2 = r + kAdds[k];
                break;
            }
        }
        n = r2 + (n / 17982) * 18000;
    }
    // Labels count at the whole rate, and hours wrap at 24.
    const ULONGLONG rate = static_cast<ULONGLONG>(GetRoundedFrameRate());
    *pnFrames = static_cast<int>(n % rate);
    *pnSeconds = static_cast<int>((n / rate) % 60);
    *pnMinutes = static_cast<int>((n / (60 * rate)) % 60);
    *pnHours = static_cast<int>((n / (3600 * rate)) % 24);
    return S_OK;
}

LONGLONG CTempoMap::SmpteToFrames(int nHours, int nMinutes, int nSeconds, int nFrames) const
{
    const LONGLONG rate = GetRoundedFrameRate();
    const LONGLONG n = static_cast<LONGLONG>(nFrames) +
                       rate * (static_cast<LONGLONG>(nSeconds) + 60LL * nMinutes + 3600LL * nHours);
    if (m_nFrameRateKind != 2 && m_nFrameRateKind != 4)
        return n;
    if (n < 0)
        return n;
    // Undoes the skipping of FramesToSmpte, here in blocks of 18,000 labels: 3602, the first label
    // of minute 2, loses 4 and gives frame 3598.
    const LONGLONG r = n % 18000;
    static const LONGLONG kLimits[8] = {16202, 14402, 12602, 10802, 9002, 7202, 5402, 3602};
    static const LONGLONG kSubs[8] = {18, 16, 14, 12, 10, 8, 6, 4};
    LONGLONG r2 = r;
    bool bFound = false;
    for (int k = 0; k < 8; ++k)
    {
        if (r >= kLimits[k])
        {
            r2 = r - kSubs[k];
            bFound = true;
            break;
        }
    }
    // Minute 1 is handled here. The skipped labels 1800 and 1801 stay as they are and so give the
    // same frames as 1802 and 1803.
    if (!bFound && r > 1801)
        r2 = r - 2;
    return r2 + (n / 18000) * 17982;
}

// Looks only at the low byte of bOn, so 0x100 counts as off.
HRESULT CTempoMap::SetSelected(int nIndex, int bOn)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(size()))
        return E_INVALIDARG;
    (*this)[static_cast<size_t>(nIndex)].SetSelected((bOn & 0xFF) != 0);
    return S_OK;
}

HRESULT CTempoMap::GetSelectedIndexes(std::vector<int>* pIndexes) const
{
    if (!pIndexes)
        return E_POINTER;
    // The vector has to come in empty, so that it ends up holding this map's indexes alone. A map
    // with changes but no selection still gives S_OK.
    if (!pIndexes->empty())
        return E_INVALIDARG;
    if (empty())
        return S_FALSE;
    try
    {
        for (size_t i = 0; i < size(); ++i)
        {
            if ((*this)[i].IsSelected())
                pIndexes->push_back(static_cast<int>(i));
        }
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CTempoMap::ClearRange(int nFrom, int nTo, BOOL bMakeCommand, CMvCommand* pCommand)
{
    return ClearImpl(nFrom, nTo, false, bMakeCommand, pCommand);
}

HRESULT CTempoMap::ClearFrom(int nFrom, BOOL bMakeCommand, CMvCommand* pCommand)
{
    return ClearImpl(nFrom, INT_MAX, true, bMakeCommand, pCommand);
}

HRESULT CTempoMap::ClearImpl(int nFrom, int nTo, bool bFast, BOOL bMakeCommand, CMvCommand* pCommand)
{
    // Set only when the command is opened here. A command passed in by the caller is not finished
    // here, as FinishOwn then gets null.
    CTempoCommand* pOwn = nullptr;
    if (bMakeCommand && !pCommand)
    {
        HRESULT hrOpen = CTempoCommand::Open(&pOwn, m_pDocument, CString(LoadResString(16593)), 0x1100, 1, 1);
        if (FAILED(hrOpen))
            return E_FAIL;
        if (!pOwn)
            return E_OUTOFMEMORY;
        pCommand = pOwn;
    }

    HRESULT hr = S_OK;
    try
    {
        // Runs from the end, so removing a change does not shift the indexes still to be visited.
        for (int i = static_cast<int>(size()) - 1; i >= 0; --i)
        {
            const int nTick = (*this)[static_cast<size_t>(i)].m_nTick;
            // Both bounds are inclusive, and the change at tick 0 stays, because the map needs a
            // tempo from its start.
            if (nTick == 0 || nTick < nFrom || nTick > nTo)
                continue;
            CUndoStep* pStep;
            if (bFast)
                pStep = new (std::nothrow) CUndoFastRemoveTempoStep(this, i);
            else
                pStep = new (std::nothrow) CUndoRemoveStep<int, CTempo>(this, i);
            UndoRecord::Record(pCommand, pStep);
        }
    }
    catch (long hrThrown)
    {
        // A failure thrown as a long leaves the loop here and reaches FinishOwn as a result.
        hr = static_cast<HRESULT>(hrThrown);
    }

    return CMvCommand::FinishOwn(pOwn, hr);
}

HRESULT CTempoMap::ReplaceFrom(int nTick, int nTempo, BOOL bMayAllocate)
{
    if (nTick < 0)
        nTick = 0;
    // The changes from the tick on go (the one at tick 0 stays).
    auto first = std::find_if(begin(), end(), [nTick](const CTempo& e) { return e.m_nTick != 0 && e.m_nTick >= nTick; });
    // Ticks ascend, so everything from the first match on is at or after nTick. With changes at 0,
    // 960 and 1920, replacing from 960 leaves only the first, and the new change goes in at index
    // 1.
    erase(first, end());
    const int i = IndexAtTick(nTick);
    // After the erase an equal tick can only be tick 0, whose change is overwritten instead of
    // doubled.
    if (!empty() && (*this)[static_cast<size_t>(i)].m_nTick == nTick)
        return Set(i, CTempo(nTick, nTempo));
    // A caller that forbids allocation is served only from spare capacity. On this failure the
    // erased changes stay erased.
    if (!bMayAllocate && size() >= capacity())
    {
        RecalcStartTimes(0);
        return E_OUTOFMEMORY;
    }
    return Insert(i + 1, CTempo(nTick, nTempo));
}

void CTempoMap::NormaliseLoaded()
{
    // The last change at or before tick 0 is the one in force at 0: earlier ones never sound.
    NormaliseTimeMapEntries(*this, &CTempo::m_nTick, 0);
}

HRESULT CTempoMap::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    if (PersistTagVersion(dwTag) != 0)
        return JOV_E_UNKNOWNVERSION;
    const DWORD dwTempoTag = MakePersistTag(CTempo::kClassId, kTempoVersion0);

    if (pArchive->IsSaving())
        return SaveTimeMapEntries(*this, dwTempoTag, pArchive);

    DWORD dwCount = 0;
    HRESULT hr = pArchive->Serialize(dwCount);
    if (FAILED(hr))
        return hr;
    // Held from the clearing to the new start times, so a render under this lock does not meet a
    // half-loaded map.
    CRenderSharedLock graph(GetRenderLock());
    clear();
    // Each change takes 8 bytes.
    hr = LoadTimeMapEntries(*this, dwCount, 8, dwTempoTag, pArchive, [](CTempo& e) { e.m_nTempo = CTempo::ClampTempo(e.m_nTempo); });
    // Both steps run even when loading failed part-way, so the map is usable with whatever was
    // read, while the failure is still returned.
    NormaliseLoaded();
    RecalcStartTimes(0);
    return hr;
}
