/*
 * Turns the raw level frames of a meter server into the dB readings of one view. Levels come in
 * two ways: the server pushes finished frames for the running maxima, and a reading pulls the
 * frame of the present time from the server's history, then converts, smooths and holds it. Both
 * ways store into per-channel arrays sized by the format. A reset that finds the lock taken leaves
 * a flag, so code that takes the lock to use the levels carries out pending resets first.
 */
#include "CVUMeterClient.h"

#include "CVUMeterServer.h"
#include "Uuids.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kFloor = CVUMeterLevel::kFloor;
// ln 10 as the single-precision -ln(0.1).
const double kLn10 = -std::log(static_cast<double>(0.1f));
// e in single precision.
constexpr double kE = 2.7182817459106445;
// -97 dB: the lowest level the ballistics track.
constexpr float kBallisticsFloor = 1.4125e-5f;

} // namespace

CVUMeterClient::CVUMeterClient(CVUMeterServer* server) : CUnknown(u"CVUMeterClient", nullptr), m_pServer(server)
{
    m_lock.Create();
    if (m_pServer != nullptr)
        m_pServer->AddRef();
}

// The client leaves the server's list before its arrays and lock go, so a frame pushed from the
// render thread cannot reach them half torn down. The reference is given back after that, as it
// may be the server's last.
CVUMeterClient::~CVUMeterClient()
{
    if (m_pServer != nullptr)
    {
        m_pServer->RemoveClient(this);
        m_pServer->Release();
        m_pServer = nullptr;
    }
    FreeLevels();
    m_lock.Destroy();
}

HRESULT CVUMeterClient::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IVUMeter))
        return GetInterface(static_cast<IVUMeter*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CVUMeterClient::SetMode(int flags)
{
    // Stored before the server is told, because UpdateMode reads it back through GetMode to build
    // the union of its clients' modes.
    m_mode = flags;
    if (m_pServer != nullptr)
        m_pServer->UpdateMode();
    return S_OK;
}

HRESULT CVUMeterClient::GetMode(int* pFlags)
{
    if (pFlags == nullptr)
        return E_POINTER;
    *pFlags = m_mode;
    return S_OK;
}

// The threshold is kept as a linear amplitude, 10^(dB/20): -20 dB becomes 0.1. The no-signal value
// becomes 0, which LevelsEqual takes as a demand for an exact match.
HRESULT CVUMeterClient::SetChangeThreshold(float dB)
{
    m_lock.Lock();
    HRESULT hr = S_OK;
    if (m_pServer == nullptr)
        hr = E_UNEXPECTED;
    else
        m_changeThreshold = dB == VU_NO_SIGNAL_DB ? 0.0f : std::pow(10.0f, dB * 0.05f);
    m_lock.Unlock();
    return hr;
}

HRESULT CVUMeterClient::GetChangeThreshold(float* pdB)
{
    m_lock.Lock();
    HRESULT hr = S_OK;
    if (m_pServer == nullptr)
        hr = E_UNEXPECTED;
    else if (pdB == nullptr)
        hr = E_POINTER;
    else
        *pdB = m_changeThreshold < 1.0e-30f ? VU_NO_SIGNAL_DB : 20.0f * std::log10(m_changeThreshold);
    m_lock.Unlock();
    return hr;
}

HRESULT CVUMeterClient::SetHoldTime(int ms)
{
    m_holdTime = ms;
    return S_OK;
}

HRESULT CVUMeterClient::SetFallTime(int msPerDb)
{
    m_fallTime = msPerDb;
    // Age in milliseconds, counted from the tick a peak was taken, after which its mark drops to
    // no signal: 40 ms per dB gives 3841.
    m_dropTime = 96 * msPerDb + 1;
    return S_OK;
}

// Dividing by ln 10 turns the time into the time constant of an exponential: after riseMs, one
// tenth of the way to the target is left. 300 ms is kept as about 130.3.
HRESULT CVUMeterClient::SetPeakBallistics(unsigned riseMs, unsigned fallMs)
{
    m_peakRise = static_cast<float>(riseMs / kLn10);
    m_peakFall = static_cast<float>(fallMs / kLn10);
    return S_OK;
}

HRESULT CVUMeterClient::SetRmsBallistics(unsigned riseMs, unsigned fallMs)
{
    m_rmsRise = static_cast<float>(riseMs / kLn10);
    m_rmsFall = static_cast<float>(fallMs / kLn10);
    return S_OK;
}

HRESULT CVUMeterClient::GetFormat(WAVEFORMATEX* pFormat)
{
    if (!m_lock.TryLock())
        return E_ACCESSDENIED;
    HRESULT hr = S_OK;
    if (pFormat == nullptr)
        hr = E_POINTER;
    else if (!IsEqualGUID(*m_format.FormatType(), FORMAT_WaveFormatEx) || m_format.FormatLength() < sizeof(WAVEFORMATEX))
        hr = E_ACCESSDENIED;
    else
        std::memcpy(pFormat, m_format.Format(), sizeof(WAVEFORMATEX));
    m_lock.Unlock();
    return hr;
}

HRESULT CVUMeterClient::GetLevels(int count, CVUMeterLevel* pOut)
{
    return GetLevelsAt(GetTickCount(), count, pOut);
}

// S_OK means at least one channel was converted and smoothed anew. When a lock is busy or the mode
// is 0, S_FALSE comes back with pOut untouched, so the caller must keep its own last values.
HRESULT CVUMeterClient::GetLevelsAt(DWORD now, int count, CVUMeterLevel* pOut)
{
    if (m_pServer == nullptr)
        return E_UNEXPECTED;
    if (pOut == nullptr && count > 0)
        return E_POINTER;
    if (!m_pServer->IsInUse())
    {
        for (int i = 0; i < count; ++i)
            pOut[i].peak = pOut[i].sumsq = VU_NO_SIGNAL_DB;
        return S_FALSE;
    }
    CCritSecPtr& frameLock = m_pServer->GetFrameLock();
    if (!frameLock.TryLock())
        return S_FALSE;
    if (!m_lock.TryLock())
    {
        frameLock.Unlock();
        return S_FALSE;
    }
    ApplyPendingResets();
    HRESULT hr = S_FALSE;
    if (m_mode != 0)
    {
        // -1 asks the lookup to fill in the clock's present time, which then becomes m_lastLookup.
        // S_FALSE from the lookup passes as success too: pOut then holds the last frame the server
        // kept.
        LONGLONG t = -1;
        hr = m_pServer->LookupFrame(&t, count, pOut);
        if (SUCCEEDED(hr))
        {
            BOOL changed = FALSE;
            for (int i = 0; i < count; ++i)
            {
                if (i >= m_channels)
                {
                    pOut[i].peak = pOut[i].sumsq = VU_NO_SIGNAL_DB;
                    continue;
                }
                // Peaks of frames the lookup skipped since the last reading are never lost.
                pOut[i].peak = std::max(pOut[i].peak, m_consumedPeak[i].peak);
                // LookupFrame fills this through AccumulateConsumed while it drops ended frames,
                // so it is read after the lookup and emptied here for the next reading.
                m_consumedPeak[i].peak = kFloor;
                // An unchanged channel repeats its last output without conversion. That is barred
                // near full scale and while the ballistics are still moving, since skipping them
                // would freeze the value part of the way.
                if (!m_smooth[i].settling && !m_pServer->IsNearFullScale(pOut[i]) &&
                    m_pServer->LevelsEqual(pOut[i], m_prevRaw[i], m_changeThreshold))
                {
                    pOut[i] = m_prevOut[i];
                    ApplyPeakHold(now, pOut[i], i);
                    // The tick moves on though nothing was smoothed, so the next change is
                    // smoothed over the time since this reading and not over the whole quiet
                    // stretch.
                    m_smooth[i].lastTick = now;
                }
                else
                {
                    changed = TRUE;
                    // Kept in raw units, before ToDecibels overwrites them, because the comparison
                    // above works on raw levels.
                    m_prevRaw[i] = pOut[i];
                    m_pServer->ToDecibels(this, &pOut[i], FALSE);
                    ApplyBallistics(now, pOut[i], i);
                    ApplyPeakHold(now, pOut[i], i);
                    // Stored last: ApplyPeakHold compares with the previous reading's hold, which
                    // this replaces.
                    m_prevOut[i] = pOut[i];
                }
            }
            m_lastLookup = t;
            hr = changed ? S_OK : S_FALSE;
        }
    }
    m_lock.Unlock();
    frameLock.Unlock();
    return hr;
}

// Moves the stored linear level towards the new one by a = 1 - e^(-dt/tc) and writes the result
// back in dB. With a rise time of 300 ms (tc about 130.3) and 30 ms since the last reading, a is
// 0.206, so a step from silence to 0 dB first shows about -13.7 dB. The unsigned tick difference
// stays right when the tick count wraps.
void CVUMeterClient::ApplyBallistics(DWORD now, CVUMeterLevel& r, int i)
{
    if (i < 0 || static_cast<size_t>(i) >= m_smooth.size())
        return;
    Smooth& s = m_smooth[i];
    const double dt = static_cast<double>(now - s.lastTick);
    auto step = [&](float& value, float& state, float rise, float fall) {
        float target = std::max(static_cast<float>(std::pow(10.0, value * 0.05)), kBallisticsFloor);
        float current = std::max(state, kBallisticsFloor);
        float d = target - current;
        double tc = d >= 0 ? rise : fall;
        double a;
        // A time constant no longer than the gap jumps to the target. This also catches a constant
        // of 0, which would divide by zero below.
        if (tc <= dt)
        {
            a = 1.0;
            s.settling = FALSE;
        }
        else
        {
            a = 1.0 - 1.0 / std::pow(kE, dt / tc);
            if (a < 1.0)
                s.settling = TRUE;
            else
            {
                a = 1.0;
                s.settling = FALSE;
            }
        }
        state = static_cast<float>(current + a * d);
        value = 20.0f * std::log10(state);
    };
    if (m_mode & VU_MODE_RMS)
        step(r.sumsq, s.rmsLinear, m_rmsRise, m_rmsFall);
    if (m_mode & VU_MODE_PEAK)
        step(r.peak, s.peakLinear, m_peakRise, m_peakFall);
    s.lastTick = now;
}

void CVUMeterClient::ApplyPeakHold(DWORD now, CVUMeterLevel& r, int i)
{
    if (i < 0 || static_cast<size_t>(i) >= m_hold.size())
        return;
    if (!(m_mode & VU_MODE_HOLD))
    {
        // Without hold mode the field carries the channel's maximum peak as GetMaxLevels last
        // converted it.
        r.hold = m_maxOut[i].peak;
        return;
    }
    // A peak within 0.1 dB of the last hold counts as reaching it and restarts the hold time, so a
    // steady tone keeps its mark.
    if (r.peak + 0.1f >= m_prevOut[i].hold)
    {
        r.hold = r.peak;
        m_hold[i] = {r.peak, now};
        return;
    }
    // The mark stays for the hold time, then falls 1 dB per m_fallTime ms. With 750 and 40, a peak
    // held at -6 dB is at -16 dB after 1150 ms, as 400 / 40 is 10.
    DWORD e = now - m_hold[i].holdTick;
    if (e <= static_cast<DWORD>(m_holdTime))
        r.hold = m_prevOut[i].hold;
    else if (e > static_cast<DWORD>(m_dropTime))
        r.hold = VU_NO_SIGNAL_DB;
    else
        r.hold = std::max(VU_NO_SIGNAL_DB, m_hold[i].heldDb - static_cast<float>(e - m_holdTime) / static_cast<float>(m_fallTime));
}

HRESULT CVUMeterClient::GetMaxLevels(int count, CVUMeterLevel* pOut)
{
    if (m_pServer == nullptr)
        return E_UNEXPECTED;
    if (pOut == nullptr)
        return E_INVALIDARG;
    if (m_mode == 0)
        return S_FALSE;
    if (!m_pServer->IsInUse())
    {
        for (int i = 0; i < count; ++i)
            pOut[i].peak = pOut[i].sumsq = VU_NO_SIGNAL_DB;
        return S_FALSE;
    }
    if (!m_lock.TryLock())
        return S_FALSE;
    ApplyPendingResets();
    HRESULT hr = S_OK;
    for (int i = 0; i < count; ++i)
    {
        if (i < m_channels)
        {
            // Conversion works on a copy, since the raw maxima go on gathering frames. TRUE
            // divides the sum by the frames pushed so far, which makes it a mean.
            m_maxOut[i] = m_maxRaw[i];
            hr = m_pServer->ToDecibels(this, &m_maxOut[i], TRUE);
            if (FAILED(hr))
                break;
            pOut[i] = m_maxOut[i];
        }
        else
        {
            pOut[i].peak = pOut[i].sumsq = VU_NO_SIGNAL_DB;
        }
    }
    m_lock.Unlock();
    return hr;
}

HRESULT CVUMeterClient::ResetLevels()
{
    m_pushedFrames = 0;
    // The render thread resets too and never waits: a reader holding the lock finds the reset
    // pending and does it before it reads or writes the levels again.
    if (!m_lock.TryLock())
    {
        m_resetPending.store(TRUE, std::memory_order_release);
        return S_OK;
    }
    ClearLevels();
    m_lock.Unlock();
    return S_OK;
}

HRESULT CVUMeterClient::ResetMaxLevels()
{
    m_pushedFrames = 0;
    if (!m_lock.TryLock())
    {
        m_maxResetPending.store(TRUE, std::memory_order_release);
        return S_OK;
    }
    ClearMaxLevels();
    m_lock.Unlock();
    return S_OK;
}

void CVUMeterClient::ClearLevels()
{
    // Cleared before the work, so that a request made meanwhile stays for the next holder of the
    // lock.
    m_resetPending.store(FALSE, std::memory_order_relaxed);
    m_lastLookup = -1;
    for (int i = 0; i < m_channels; ++i)
    {
        m_prevRaw[i] = {kFloor, kFloor, m_prevRaw[i].hold};
        m_consumedPeak[i].peak = kFloor;
        // With no hold left in the previous output, the next peak takes over the mark, so m_hold
        // needs no clearing.
        m_prevOut[i] = {VU_NO_SIGNAL_DB, VU_NO_SIGNAL_DB, VU_NO_SIGNAL_DB};
        m_smooth[i].rmsLinear = m_smooth[i].peakLinear = kFloor;
    }
}

void CVUMeterClient::ClearMaxLevels()
{
    m_maxResetPending.store(FALSE, std::memory_order_relaxed);
    for (int i = 0; i < m_channels; ++i)
    {
        m_maxRaw[i].peak = kFloor;
        // A running sum, so it starts from 0 and not from the floor.
        m_maxRaw[i].sumsq = 0.0f;
        m_maxOut[i].peak = VU_NO_SIGNAL_DB;
    }
}

void CVUMeterClient::ApplyPendingResets()
{
    if (m_resetPending.load(std::memory_order_acquire))
        ClearLevels();
    if (m_maxResetPending.load(std::memory_order_acquire))
        ClearMaxLevels();
}

HRESULT CVUMeterClient::SetFormat(const CMediaType* pType)
{
    if (pType == nullptr)
        return E_POINTER;
    if (!pType->IsValid() || !IsEqualGUID(*pType->FormatType(), FORMAT_WaveFormatEx) || pType->FormatLength() < sizeof(WAVEFORMATEX))
        return E_INVALIDARG;
    m_lock.Lock();
    HRESULT hr = S_OK;
    if (*pType != m_format)
    {
        m_format = *pType;
        int channels = reinterpret_cast<const WAVEFORMATEX*>(m_format.Format())->nChannels;
        // The arrays depend on the channel count alone; another rate or sample size keeps them
        // with their levels.
        if (channels != m_channels)
        {
            FreeLevels();
            m_channels = channels;
            hr = AllocateLevels();
        }
    }
    m_lock.Unlock();
    return hr;
}

HRESULT CVUMeterClient::AllocateLevels()
{
    try
    {
        size_t n = static_cast<size_t>(m_channels);
        const CVUMeterLevel fresh = CVUMeterLevel::Fresh();
        m_prevRaw.assign(n, fresh);
        m_prevOut.assign(n, fresh);
        m_maxRaw.assign(n, fresh);
        m_maxOut.assign(n, fresh);
        m_consumedPeak.assign(n, fresh);
        m_hold.assign(n, Hold{VU_NO_SIGNAL_DB, 0});
        m_smooth.assign(n, Smooth{kFloor, kFloor, 0, FALSE});
    }
    catch (...)
    {
        // One failed allocation empties all arrays and sets the channel count to 0, so loops over
        // m_channels touch nothing.
        FreeLevels();
        m_channels = 0;
        return E_OUTOFMEMORY;
    }
    ResetLevels();
    ResetMaxLevels();
    return S_OK;
}

void CVUMeterClient::FreeLevels()
{
    m_prevRaw.clear();
    m_prevOut.clear();
    m_maxRaw.clear();
    m_maxOut.clear();
    m_consumedPeak.clear();
    m_hold.clear();
    m_smooth.clear();
}

HRESULT CVUMeterClient::PushFrame(const CVUMeterLevel* levels)
{
    if (levels == nullptr)
        return E_INVALIDARG;
    // Read once, so a mode set from another thread cannot change halfway through the frame.
    int mode = m_mode;
    if (mode == 0)
        return S_FALSE;
    // The maxima are read and reset under the lock, which their readers hold for a few steps
    // only: a frame that meets one of them there is left out of the maxima.
    if (m_lock.TryLock())
    {
        ApplyPendingResets();
        for (int i = 0; i < m_channels; ++i)
        {
            m_maxRaw[i].peak = std::max(m_maxRaw[i].peak, levels[i].peak);
            if (mode & VU_MODE_RMS)
                m_maxRaw[i].sumsq += levels[i].sumsq;
        }
        m_lock.Unlock();
    }
    ++m_pushedFrames;
    return S_OK;
}

// Called for frames the lookup is about to drop. One that ended before this client's last reading
// was open to that reading and is skipped; a later one may have gone by unseen, so its peak is
// kept for the next reading.
void CVUMeterClient::AccumulateConsumed(const CVUMeterFrame& frame)
{
    if (frame.start + m_pServer->GetFramePeriod() < m_lastLookup)
        return;
    for (int i = 0; i < m_channels && static_cast<size_t>(i) < frame.levels.size(); ++i)
        m_consumedPeak[i].peak = std::max(m_consumedPeak[i].peak, frame.levels[i].peak);
}
