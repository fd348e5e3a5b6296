/*
 * Turns the volume, pan, width, balance, mute, phase and solo parameters into four mixing
 * coefficients per block and applies them to interleaved float stereo. PlanBlock works out the
 * coefficients at both ends of a block; Process hands them to the two-gain mixer or, when the
 * channels cross, to the matrix mixer, and keeps the glided result in m_cur for the next block.
 * KeepsBlock makes the same plan to find blocks that need no mixing. Initialize must succeed
 * first, because PlanBlock reads the taper table unchecked.
 */
#include "CPanmix.h"

#include "CMediaParams.h"
#include "CVUMeterServer.h"
#include "IDeferZeroFill.h"
#include "MediaParamsHelpers.h"
#include "PanmixMixers.h"
#include "Uuids.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace
{
constexpr MP_CAPS kCurves = 0xF;
constexpr float kDegToRad = 0.017453292f;
constexpr double kQuarterPi = 0.7853981633974483;

// Gives the first byte of the buffer's data, its byte offset included, or null without a sample or
// a pointer.
BYTE* SamplePointer(const AudioBuffer* b)
{
    BYTE* p = nullptr;
    if (b->sample == nullptr || FAILED(b->sample->GetPointer(&p)) || p == nullptr)
        return nullptr;
    return p + b->byteOffset;
}

// The fader's taper, one table for every gain/pan of the process (a channel strip has several),
// made by the first one initialised and only read after; null when it could not be made.
const CLookupTable* FaderTaperTable()
{
    static CLookupTable s_table;
    // The language runs this once, with simultaneous first callers waiting. A failed build is
    // remembered too, so later callers also get null.
    static const bool s_bBuilt = s_table.Build(256, &FaderTaper) != FALSE;
    return s_bBuilt ? &s_table : nullptr;
}
} // namespace

const MediaParamEntry g_PanmixParams[PANMIX_PARAM_COUNT + 1] = {
    {{MPT_BOOL, kCurves, 0.0f, 1.0f, 1.0f, u"", u"Enabled"}, 0.0f, 1.0f, nullptr},
    {{MPT_FLOAT, kCurves, 0.0f, 100.0f, 79.52755737f, u"%", u"Volume"}, 0.0f, 1.0f, nullptr},
    {{MPT_FLOAT, kCurves, -45.0f, 45.0f, 0.0f, u"\u00BA", u"Pan"}, -45.0f, 45.0f, nullptr},
    {{MPT_FLOAT, kCurves, 0.0f, 120.0f, 90.0f, u"\u00BA", u"Width"}, 0.0f, 120.0f, nullptr},
    {{MPT_FLOAT, kCurves, -100.0f, 100.0f, 0.0f, u"%", u"Balance"}, -1.0f, 1.0f, nullptr},
    {{MPT_BOOL, kCurves, 0.0f, 1.0f, 0.0f, u"", u"Mute"}, 0.0f, 1.0f, nullptr},
    {{MPT_BOOL, kCurves, 0.0f, 1.0f, 1.0f, u"", u"Phase"}, 0.0f, 1.0f, nullptr},
    {{MPT_BOOL, kCurves, 0.0f, 1.0f, 0.0f, u"", u"MuteForSolo"}, 0.0f, 1.0f, nullptr},
    {{MPT_INT, 0, 0.0f, 0.0f, 0.0f, u"", u""}, 0.0f, 0.0f, nullptr},
};

CPanmix::CPanmix() = default;

CPanmix::~CPanmix()
{
    if (m_pInMeter != nullptr)
        m_pInMeter->NonDelegatingRelease();
    if (m_pOutMeter != nullptr)
        m_pOutMeter->NonDelegatingRelease();
}

HRESULT CPanmix::Initialize()
{
    m_pTaper = FaderTaperTable();
    if (m_pTaper == nullptr)
        return E_OUTOFMEMORY;
    // Smoothing factor per frame: after 882 frames 3 % of the distance to the target is left (20
    // ms at 44.1 kHz). It is counted in frames, so the time changes with the sample rate.
    m_s = static_cast<float>(std::pow(0.03, 1.0 / 882.0));
    m_pInMeter = new (std::nothrow) CVUMeterServer(400000, 0, &TIME_FORMAT_MEDIA_TIME, nullptr, nullptr);
    if (m_pInMeter == nullptr)
        return E_OUTOFMEMORY;
    // This is the reference the destructor gives back; if the second meter fails below, the first
    // is still released there.
    m_pInMeter->NonDelegatingAddRef();
    m_pOutMeter = new (std::nothrow) CVUMeterServer(400000, 0, &TIME_FORMAT_MEDIA_TIME, nullptr, nullptr);
    if (m_pOutMeter == nullptr)
        return E_OUTOFMEMORY;
    m_pOutMeter->NonDelegatingAddRef();
    return S_OK;
}

HRESULT CPanmix::IsValidInputFormat(const WAVEFORMATEX* pwfx)
{
    // Stereo only: the mixers read every input as interleaved stereo.
    return pwfx != nullptr && pwfx->wFormatTag == 3 && pwfx->nChannels == 2 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CPanmix::IsValidOutputFormat(const WAVEFORMATEX* pwfx)
{
    return pwfx != nullptr && pwfx->wFormatTag == 3 && pwfx->nChannels == 2 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CPanmix::IsValidTransform(const WAVEFORMATEX* pIn, const WAVEFORMATEX* pOut)
{
    // Only the format tags are looked at here; the channel counts belong to the two checks above.
    return pIn != nullptr && pOut != nullptr && pIn->wFormatTag == 3 && pOut->wFormatTag == 3 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CPanmix::SuggestOutputFormat(WAVEFORMATEX*)
{
    return S_OK;
}

void CPanmix::ResetRamps()
{
    // Only the flags are cleared. m_cur keeps its old values until PlanBlock overwrites them with
    // the next block's start coefficients.
    for (int& valid : m_valid)
        valid = 0;
}

HRESULT CPanmix::AllocateResources()
{
    // Without this a new run would glide from the coefficients the last one ended on.
    ResetRamps();
    if (m_pInMeter != nullptr)
        m_pInMeter->SetActive(TRUE);
    if (m_pOutMeter != nullptr)
        m_pOutMeter->SetActive(TRUE);
    return S_OK;
}

HRESULT CPanmix::FreeResources()
{
    if (m_pInMeter != nullptr)
        m_pInMeter->SetActive(FALSE);
    if (m_pOutMeter != nullptr)
        m_pOutMeter->SetActive(FALSE);
    return S_OK;
}

void CPanmix::FeedMeter(CVUMeterServer* pMeter, const float* data, LONG frames, LONGLONG position, DWORD rate)
{
    if (pMeter == nullptr || !pMeter->IsInUse())
        return;
    // Frame position to 100 ns units, rounded to nearest: frame 1 at 44100 Hz is (10000000 +
    // 22050) / 44100 = 227. A zero rate gives the largest time instead of a division by zero.
    LONGLONG t = rate > 0 ? (position * 10000000 + rate / 2) / rate : LLONG_MAX;
    pMeter->MeterBuffer(data, frames, t);
}

float CPanmix::ParamValue(int index, float* pEnd, LONG frames)
{
    CParamEnvelope* env = m_pParams != nullptr ? m_pParams->GetEnvelope(static_cast<DWORD>(index)) : nullptr;
    if (env == nullptr)
    {
        // Without an envelope the parameter sits at its internal minimum, with no ramp.
        float v = g_PanmixParams[index].internalMin;
        if (pEnd != nullptr)
            *pEnd = v;
        return v;
    }
    float v = env->ReadCurrentValue();
    if (pEnd != nullptr)
    {
        // The envelope's differences are per sample, as the envelope reports them.
        double d1 = 0, d2 = 0;
        // A value being set or captured by hand has no slope to follow, so both differences stay 0
        // and the end equals the start exactly.
        if (env->IsSlopeValid() && !env->IsSet() && !env->IsCaptured())
        {
            d1 = env->GetD1();
            d2 = env->GetD2();
        }
        // The slope itself grows by d2 per frame, so the end is the sum of d1 + d2 * i over the
        // block. For 5 frames h is 2, giving 5 * d1 + 10 * d2. Integer division drops the half for
        // even counts.
        LONG h = (frames - 1) / 2;
        *pEnd = v + static_cast<float>(frames * (d1 + d2 * h));
    }
    return v;
}

void CPanmix::PlanBlock(LONG n, BlockPlan* plan)
{
    float volEnd, panEnd, widthEnd, balEnd;
    const float vol = ParamValue(PANMIX_VOLUME, &volEnd, n);
    const float pan = ParamValue(PANMIX_PAN, &panEnd, n);
    const float width = ParamValue(PANMIX_WIDTH, &widthEnd, n);
    const float bal = ParamValue(PANMIX_BALANCE, &balEnd, n);
    const float mute = ParamValue(PANMIX_MUTE, nullptr, n) > 0.5f ? 0.0f : 1.0f;
    // Phase on keeps the polarity; off makes the gain negative, which inverts both channels.
    const float phase = ParamValue(PANMIX_PHASE, nullptr, n) > 0.5f ? 1.0f : -1.0f;
    const float solo = ParamValue(PANMIX_MUTEFORSOLO, nullptr, n) > 0.5f ? 0.0f : 1.0f;

    for (float& c : m_cur)
    {
        // A coefficient gliding toward 0 only creeps closer; making it exactly 0 lets the test
        // below see that the cross terms are gone.
        if (std::fabs(c) < kPanmixSnap)
            c = 0.0f;
    }
    // Centred pan and width 90 give angles of 0 and 90 degrees, where the matrix has no cross
    // terms. Both ends of the block must agree, and old cross terms must have died out, or
    // dropping them would click.
    const bool noCross = width == 90.0f && widthEnd == width && pan == 0.0f && panEnd == 0.0f && m_cur[1] == 0.0f && m_cur[2] == 0.0f;
    plan->noCross = noCross;

    float* start = plan->start;
    float end[4];
    auto coefficients = [&](float v, float p, float w, float b, float* c) {
        float g = m_pTaper->Lookup(v) * solo * phase * mute;
        // Balance only turns down the side it moves away from: at 0.5 the left output gets half of
        // g and the right all of it.
        float gl = b < 0 ? g : (1.0f - b) * g;
        float gr = b > 0 ? g : (1.0f + b) * g;
        if (noCross)
        {
            c[0] = gl;
            c[1] = 0.0f;
            c[2] = 0.0f;
            c[3] = gr;
            return;
        }
        // Panning narrows the image so that its edge stays within the 0..90 degree arc: pan 15
        // with width 90 leaves 60, placed from 30 to 90. At pan 45 nothing is left and both inputs
        // go right.
        float wEff = w - 2.0f * std::fabs(p);
        if (wEff < 0)
            wEff = 0;
        double theta = p * kDegToRad + kQuarterPi;
        double half = wEff * kDegToRad / 2.0;
        // Angle 0 is hard left and 90 hard right, for the left and the right input. Width 120 at
        // centre gives -15 and 105 degrees, whose negative cross terms widen the image.
        double aL = theta - half, aR = theta + half;
        c[0] = static_cast<float>(std::cos(aL) * gl);
        c[1] = static_cast<float>(std::sin(aL) * gr);
        c[2] = static_cast<float>(std::cos(aR) * gl);
        c[3] = static_cast<float>(std::sin(aR) * gr);
    };
    coefficients(vol, pan, width, bal, start);
    coefficients(volEnd, panEnd, widthEnd, balEnd, end);

    for (int k = 0; k < 4; ++k)
    {
        // Equal ends give a step of exactly 0, which the mixers test to choose their constant
        // paths.
        plan->step[k] = (static_cast<double>(end[k]) - start[k]) / n;
        if (!m_valid[k])
        {
            m_cur[k] = start[k];
            m_valid[k] = 1;
        }
    }
}

StereoGainsJob CPanmix::GainsJob(const BlockPlan& plan, const float* pIn, float* pOut, LONG n) const
{
    // Entries 0 and 3 are LL and RR, the only ones in use when nothing crosses.
    return {pIn, pOut, n, {plan.start[0], plan.start[3]}, {plan.step[0], plan.step[3]}, {m_cur[0], m_cur[3]}, m_s};
}

bool CPanmix::KeepsBlock(LONGLONG position, const float* pData, LONG n)
{
    if (pData == nullptr || n <= 0)
        return false;
    BlockPlan plan;
    // Planning changes m_cur and m_valid, but a second plan by Process gives the same result.
    PlanBlock(n, &plan);
    if (!plan.noCross)
        return false;
    const StereoGainsJob job = GainsJob(plan, pData, nullptr, n);
    // The test reads no samples, so the job needs no output. The meters are fed only after it
    // passes; otherwise Process would feed them a second time.
    if (!StereoGainsKeepFrames(&job))
        return false;
    FeedMeter(m_pInMeter, pData, n, position, m_wfxIn.nSamplesPerSec);
    FeedMeter(m_pOutMeter, pData, n, position, m_wfxOut.nSamplesPerSec);
    return true;
}

HRESULT CPanmix::Process(LONGLONG position, AudioBuffer* in, AudioBuffer* out)
{
    if (in == nullptr)
        return S_FALSE;
    const LONG n = in->frames;
    if (in->zero)
    {
        // Silence hides a jump, so the next sounding block starts at its targets rather than
        // gliding from old ones.
        ResetRamps();
        FeedMeter(m_pInMeter, nullptr, n, position, m_wfxIn.nSamplesPerSec);
        FeedMeter(m_pOutMeter, nullptr, n, position, m_wfxOut.nSamplesPerSec);
        return S_OK;
    }
    float* pIn = reinterpret_cast<float*>(SamplePointer(in));
    if (out == nullptr)
        out = in;
    if (out != in && out->zero)
    {
        // A sample offering IDeferZeroFill is only asked for it and not cleared here; another one
        // has its frames zeroed, 8 bytes each (two floats). The zero mark goes either way, as the
        // mix writes sound into the buffer.
        IDeferZeroFill* pDefer = nullptr;
        if (out->sample != nullptr && SUCCEEDED(out->sample->QueryInterface(IID_IDeferZeroFill, reinterpret_cast<void**>(&pDefer))))
            pDefer->Release();
        else if (BYTE* p = SamplePointer(out))
            std::memset(p, 0, static_cast<size_t>(n) * 8);
        out->zero = 0;
    }
    float* pOut = reinterpret_cast<float*>(SamplePointer(out));
    if (pIn == nullptr || pOut == nullptr || n <= 0)
        return S_OK;

    // Metered before the mix, which overwrites the input when working in place.
    FeedMeter(m_pInMeter, pIn, n, position, m_wfxIn.nSamplesPerSec);
    BlockPlan plan;
    PlanBlock(n, &plan);
    if (plan.noCross)
    {
        StereoGainsJob job = GainsJob(plan, pIn, pOut, n);
        MixStereoGains(&job);
        // The job holds copies, so the glided gains must be stored back, the second one in the RR
        // slot. The cross terms are already 0 here.
        m_cur[0] = job.current[0];
        m_cur[3] = job.current[1];
    }
    else
    {
        StereoMatrixJob job{pIn, pOut, n, {plan.start[0], plan.start[1], plan.start[2], plan.start[3]},
                            {plan.step[0], plan.step[1], plan.step[2], plan.step[3]},
                            {m_cur[0], m_cur[1], m_cur[2], m_cur[3]}, m_s};
        MixStereoMatrix(&job);
        std::memcpy(m_cur, job.current, sizeof(m_cur));
    }
    FeedMeter(m_pOutMeter, pOut, n, position, m_wfxOut.nSamplesPerSec);
    return S_OK;
}

HRESULT CPanmix::PersistSave(IStream* pStream)
{
    // The count includes the empty closing entry, so nine pairs are saved. PersistGetSize returns
    // a constant and does not follow a change of this count.
    return SaveParamPairs(pStream, m_pParams, PANMIX_PARAM_COUNT + 1);
}

HRESULT CPanmix::PersistLoad(IStream* pStream)
{
    return LoadParamPairs(pStream, m_pParams);
}
