/*
 * One object answers for its interfaces and works out its conversions directly from a shared tempo
 * and rate, with no cached results. The tempo map and the converter are chosen at construction,
 * while the meter map stays off until SetMeterMap turns it on. A client starts from Unknown(),
 * queries for what it needs and releases it, and Refs() then shows whether the references balance.
 * The count never destroys the object, so its creator must keep it alive for as long as a client
 * holds a pointer.
 */
#pragma once

// A host for soft-synth tests: a tempo map of one tempo (beats per minute x 100), optionally a
// time converter at a fixed rate and a meter map of one 4/4 meter, and a count of its
// references.

#include "INivoMeterMap.h"
#include "INivoTempoMap.h"
#include "INivoTimeConverter.h"

#include <atomic>
#include <cmath>

class CFakeNivoHost : public INivoTempoMap, public INivoTimeConverter, public INivoMeterMap
{
public:
    CFakeNivoHost(bool tempoMap, bool converter, LONG tempo = 12000, LONG rate = 44100)
        : m_bTempoMap(tempoMap), m_bConverter(converter), m_tempo(tempo), m_rate(rate)
    {
    }
    virtual ~CFakeNivoHost() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        // IUnknown is answered even with the tempo map off, and through the same base as
        // Unknown(), because COM identity needs one pointer value for every IUnknown query.
        if (IsEqualIID(riid, IID_IUnknown) || (m_bTempoMap && IsEqualIID(riid, IID_INivoTempoMap)))
            *ppv = static_cast<INivoTempoMap*>(this);
        else if (m_bConverter && IsEqualIID(riid, IID_INivoTimeConverter))
            *ppv = static_cast<INivoTimeConverter*>(this);
        else if (m_bMeterMap && IsEqualIID(riid, IID_INivoMeterMap))
            *ppv = static_cast<INivoMeterMap*>(this);
        if (*ppv == nullptr)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
    // Reaching 0 deletes nothing, so the host can live on the stack.
    ULONG Release() override { return static_cast<ULONG>(--m_cRef); }
    LONG Refs() const { return m_cRef; }

    // INivoTempoMap at one tempo: ms = ticks x 60000 / (960 x bpm).
    LONG TicksToMs(LONG tick) override { return static_cast<LONG>(std::llround(tick * 6000000.0 / (960.0 * m_tempo))); }
    // The 960.0 makes the product a double before the tempo multiplies it, so it can't overflow a
    // LONG. At 12000, 500 ms gives 500 x 960 x 12000 / 6000000 = 960 ticks.
    LONG MsToTicks(LONG ms) override { return static_cast<LONG>(std::llround(ms * 960.0 * m_tempo / 6000000.0)); }
    LONG GetTicksPerQuarter() override { return 960; }
    LONG GetTempoIndexAt(LONG) override { return 0; }
    LONG GetTempoCount() override { return 1; }
    HRESULT GetTempoAt(LONG index, LONG* pTick, LONG* pTempo) override
    {
        if (index != 0)
            return E_INVALIDARG;
        *pTick = 0;
        *pTempo = m_tempo;
        return S_OK;
    }

    // INivoTimeConverter at the tempo and rate.
    HRESULT ConvertTime(NivoTime* t, LONG target) override
    {
        const double ticks = t->format == NIVO_TIME_TICKS_FIXED ? t->ticksFixed / 65536.0 : t->ticks;
        // Seconds are the middle form of every conversion. They are worked out before t is
        // changed, because the result goes back into the same structure: 960 ticks at 12000 give
        // 0.5 s, as do 22050 samples at 44100.
        double seconds = t->format == NIVO_TIME_SECONDS ? t->seconds
                         : t->format == NIVO_TIME_SAMPLES ? static_cast<double>(t->samples) / m_rate
                                                          : ticks * 60.0 / (960.0 * m_tempo / 100.0);
        t->format = target;
        t->samples = 0;
        // A target that isn't seconds, samples or fixed ticks is written as plain ticks. 0.5 s at
        // 12000 becomes 960 ticks, or 960 x 65536 in fixed form.
        if (target == NIVO_TIME_SECONDS)
            t->seconds = seconds;
        else if (target == NIVO_TIME_SAMPLES)
            t->samples = std::llround(seconds * m_rate);
        else if (target == NIVO_TIME_TICKS_FIXED)
            t->ticksFixed = std::llround(seconds * 960.0 * 65536.0 * m_tempo / 100.0 / 60.0);
        else
            t->ticks = static_cast<LONG>(std::llround(seconds * 960.0 * m_tempo / 100.0 / 60.0));
        return S_OK;
    }

    // INivoMeterMap: 4/4 from tick 0.
    HRESULT TicksToMbt(LONG tick, LONG* pMeasure, LONG* pBeat, LONG* pTick) override
    {
        *pMeasure = tick / 3840;
        *pBeat = tick % 3840 / 960;
        *pTick = tick % 960;
        return S_OK;
    }
    // Reverses TicksToMbt, with measures and beats counted from 0: tick 5000 splits into 1, 1,
    // 200, and 3840 + 960 + 200 is 5000 again.
    LONG MbtToTicks(LONG measure, LONG beat, LONG tick) override { return measure * 3840 + beat * 960 + tick; }
    LONG GetMeterIndexAt(LONG) override { return 0; }
    LONG GetMeterCount() override { return 1; }
    HRESULT GetMeterChangeAt(LONG index, LONG* pTick, LONG* pBeatsPerMeasure, LONG* pBeatExponent) override
    {
        if (index != 0)
            return E_INVALIDARG;
        *pTick = 0;
        *pBeatsPerMeasure = 4;
        *pBeatExponent = 2;
        return S_OK;
    }

    void SetTempo(LONG tempo) { m_tempo = tempo; }
    // Only later queries see the change; a meter map pointer already handed out keeps working.
    void SetMeterMap(bool on) { m_bMeterMap = on; }
    // The host object as the synth's Connect takes it.
    IUnknown* Unknown() { return static_cast<INivoTempoMap*>(this); }

private:
    bool m_bTempoMap;
    bool m_bConverter;
    bool m_bMeterMap = false;
    LONG m_tempo;
    LONG m_rate;
    std::atomic<LONG> m_cRef{1};
};
