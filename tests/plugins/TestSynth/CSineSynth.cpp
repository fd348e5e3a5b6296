#include "CSineSynth.h"

#include "CMediaParams.h"
#include "IDeferZeroFill.h"
#include "TestPlugInIds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
const REGPINTYPES kAudio = {&MEDIATYPE_Audio, &GUID_NULL};
const AMOVIESETUP_PIN kPins[2] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, u"Output", 1, &kAudio},
    {u"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, u"Input", 1, &kAudio},
};
const AMOVIESETUP_FILTER kSetup = {&CLSID_MvTestSynth, MVTEST_SYNTH_NAME, MERIT_DO_NOT_USE, 2, kPins};

const MediaParamEntry kParams[2] = {
    {{MPT_FLOAT, 0xF, 0.0f, 1.0f, 1.0f, u"", u"Level"}, 0.0f, 1.0f, nullptr},
    {{MPT_INT, 0, 0.0f, 0.0f, 0.0f, u"", u""}, 0.0f, 0.0f, nullptr},
};

bool FloatStereo(const WAVEFORMATEX* pwfx)
{
    return pwfx != nullptr && pwfx->wFormatTag == 3 && pwfx->wBitsPerSample == 32 && pwfx->nChannels == 2;
}

SoftSynthFilterOptions Options()
{
    SoftSynthFilterOptions options{};
    options.synth.instrumentName = u"Sine";
    options.synth.requireMeterMap = FALSE;
    options.synth.callStopHook = FALSE;
    options.synth.defaultTempo = 120.0;
    options.clsid = &CLSID_MvTestSynth;
    options.pageClsid = &CLSID_MvTestSynthPage;
    options.deliverAllOutputs = FALSE;
    return options;
}

// Adds amplitude x sin(omega x n / rate) for n = from .. from + count - 1 to mix, omega and
// the steps being the key's; kFirst writes 0 + the sine instead (the same values as adding to a
// cleared mix, without the pass that clears it). The angle of the first sample is taken exactly;
// the first sample of each following group of kKeyStep is rotated on from the one before by the
// group's step, and the samples between by the angle-addition formula from the key's steps. As
// the rotation starts afresh from an exact angle on every call (one block), each sample is the
// sine within a few units in the last place at a small fraction of the cost of a sine per sample.
template <bool kFirst>
void AddSine(double* mix, LONGLONG from, LONGLONG count, const CSineOrbi::KeySteps& key, double amplitude)
{
    const double angle = key.omega * static_cast<double>(from) / key.rate;
    double s = amplitude * std::sin(angle);
    double c = amplitude * std::cos(angle);
    const double groupSin = key.stepSin[CSineOrbi::kKeyStep];
    const double groupCos = key.stepCos[CSineOrbi::kKeyStep];
    for (LONGLONG i = 0; i < count; i += CSineOrbi::kKeyStep)
    {
        const int n = static_cast<int>(std::min<LONGLONG>(CSineOrbi::kKeyStep, count - i));
        double* group = mix + i;
        group[0] = (kFirst ? 0.0 : group[0]) + s;
        for (int k = 1; k < n; ++k)
            group[k] = (kFirst ? 0.0 : group[k]) + (s * key.stepCos[k] + c * key.stepSin[k]);
        const double next = s * groupCos + c * groupSin;
        c = c * groupCos - s * groupSin;
        s = next;
    }
}
} // namespace

// ---------------------------------------------------------------- the processing object

HRESULT CSineOrbi::Initialize()
{
    m_runningPosition = 0;
    return S_OK;
}

HRESULT CSineOrbi::IsValidInputFormat(const WAVEFORMATEX* pwfx)
{
    return FloatStereo(pwfx) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CSineOrbi::IsValidOutputFormat(const WAVEFORMATEX* pwfx)
{
    return FloatStereo(pwfx) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CSineOrbi::IsValidTransform(const WAVEFORMATEX* pIn, const WAVEFORMATEX* pOut)
{
    return FloatStereo(pIn) && FloatStereo(pOut) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CSineOrbi::SuggestOutputFormat(WAVEFORMATEX* pwfx)
{
    if (pwfx != nullptr)
        pwfx->nChannels = 2;
    return S_OK;
}

float CSineOrbi::Level()
{
    CParamEnvelope* pEnvelope = m_pParams != nullptr ? m_pParams->GetEnvelope(0) : nullptr;
    return pEnvelope != nullptr ? pEnvelope->ReadCurrentValue() : 1.0f;
}

const CSineOrbi::KeySteps& CSineOrbi::Steps(int nKey, double rate)
{
    KeySteps& key = m_keys[static_cast<size_t>(nKey)];
    if (key.rate != rate)
    {
        key.rate = rate;
        key.omega = 2.0 * M_PI * (440.0 * std::pow(2.0, (nKey - 69) / 12.0));
        for (int k = 0; k <= kKeyStep; ++k)
        {
            key.stepSin[k] = std::sin(key.omega * k / rate);
            key.stepCos[k] = std::cos(key.omega * k / rate);
        }
    }
    return key;
}

HRESULT CSineOrbi::ReleaseEvent(OrbiEvent* pEvent, BOOL flush)
{
    return flush || pEvent->event.lKind != NIVO_NOTE ? S_OK : S_FALSE;
}

HRESULT CSineOrbi::OnStart(LONGLONG startSamples)
{
    m_runningPosition = startSamples;
    return S_OK;
}

HRESULT CSineOrbi::Process(LONGLONG, OrbiBuffer* input, OrbiBuffer* outputs, LONG count, LONGLONG synthPosition,
                           std::vector<OrbiEvent>* events)
{
    if (outputs == nullptr || count < 1)
        return S_OK;
    if (input == nullptr && (events == nullptr || events->empty()))
        return S_FALSE;
    const double rate = m_wfxOut.nSamplesPerSec > 0 ? m_wfxOut.nSamplesPerSec : 44100.0;
    const LONG frames = input != nullptr ? input->frames : outputs[0].frames;
    const float level = Level();
    for (LONG o = 0; o < count; ++o)
    {
        OrbiBuffer& output = outputs[o];
        output.zeroFillPending = 0;
        IDeferZeroFill* pDefer = nullptr;
        if (output.sample != nullptr && SUCCEEDED(output.sample->QueryInterface(IID_IDeferZeroFill, reinterpret_cast<void**>(&pDefer))))
        {
            pDefer->SetNeedsZeroFill(FALSE);
            pDefer->Release();
        }
        BYTE* pOut = nullptr;
        if (output.sample == nullptr || FAILED(output.sample->GetPointer(&pOut)))
            return E_POINTER;
        float* out = reinterpret_cast<float*>(pOut + output.byteOffset);
        if (o > 0)
        {
            std::memset(out, 0, static_cast<size_t>(frames) * 2 * sizeof(float));
            continue;
        }
        // Note by note into the mix, each sounding note over the frames it covers, in the order
        // of the events so that overlapping notes add up as they always did. Only the frames
        // [lo, hi) of the mix hold their sum, the rest is silence: the first note writes its
        // frames and a later one clears only what it adds to beyond them.
        if (m_mix.size() < static_cast<size_t>(frames))
            m_mix.resize(static_cast<size_t>(frames));
        double* mix = m_mix.data();
        LONGLONG lo = 0;
        LONGLONG hi = 0;
        if (events != nullptr)
        {
            for (const OrbiEvent& e : *events)
            {
                if (e.event.lKind != NIVO_NOTE)
                    continue;
                const LONGLONG first = std::max(synthPosition, e.time);
                const LONGLONG end = e.endTime >= 0 ? std::min(synthPosition + frames, e.endTime) : synthPosition + frames;
                if (first >= end)
                    continue;
                const double amplitude = e.event.note.bVelocity / 127.0;
                const KeySteps& key = Steps(e.event.note.bKey & 0x7F, rate);
                const LONGLONG a = first - synthPosition;
                const LONGLONG b = end - synthPosition;
                if (lo == hi)
                {
                    AddSine<true>(mix + a, first - e.time, b - a, key, amplitude);
                    lo = a;
                    hi = b;
                    continue;
                }
                if (a < lo)
                {
                    std::fill(mix + a, mix + lo, 0.0);
                    lo = a;
                }
                if (b > hi)
                {
                    std::fill(mix + hi, mix + b, 0.0);
                    hi = b;
                }
                AddSine<false>(mix + a, first - e.time, b - a, key, amplitude);
            }
        }
        const float silent = static_cast<float>(0.0 * level);
        std::fill(out, out + 2 * lo, silent);
        for (LONGLONG i = lo; i < hi; ++i)
        {
            const float v = static_cast<float>(mix[i] * level);
            out[2 * i] = v;
            out[2 * i + 1] = v;
        }
        std::fill(out + 2 * hi, out + 2 * static_cast<LONGLONG>(frames), silent);
    }
    if (input != nullptr)
        input->zeroFillPending = 0;
    m_runningPosition += frames;
    return S_OK;
}

HRESULT CSineOrbi::PersistLoad(IStream* pStream)
{
    float level = 0.0f;
    ULONG read = 0;
    if (pStream == nullptr || FAILED(pStream->Read(&level, sizeof(level), &read)) || read != sizeof(level))
        return E_FAIL;
    return m_pParams != nullptr ? m_pParams->SetParam(0, level) : S_OK;
}

HRESULT CSineOrbi::PersistSave(IStream* pStream)
{
    const float level = Level();
    ULONG written = 0;
    return pStream != nullptr ? pStream->Write(&level, sizeof(level), &written) : E_POINTER;
}

// ---------------------------------------------------------------- the filter

const AMOVIESETUP_FILTER* CSineSynth::SetupData()
{
    return &kSetup;
}

CUnknown* CSineSynth::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    CSineSynth* p = new (std::nothrow) CSineSynth(pUnk, phr);
    if (p == nullptr)
        return nullptr;
    return static_cast<CBaseFilter*>(p);
}

CSineSynth::CSineSynth(LPUNKNOWN pUnk, HRESULT* phr)
    : CSoftSynthFilter(MVTEST_SYNTH_NAME, pUnk, static_cast<CSineOrbi*>(this), Options(), phr)
{
    if (phr != nullptr && SUCCEEDED(*phr))
        *phr = InitFrame(kParams, 1);
}

HRESULT CSineSynth::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IBufferFrames))
        return GetInterface(static_cast<IBufferFrames*>(this), ppv);
    return CSoftSynthFilter::NonDelegatingQueryInterface(riid, ppv);
}

const AMOVIESETUP_FILTER* CSineSynth::GetSetupData()
{
    return &kSetup;
}

void CSineOrbi::OnBufferSize(LONG cbBuffer)
{
    const size_t nFrames = cbBuffer > 0 ? static_cast<size_t>(cbBuffer) / (2 * sizeof(float)) : 0;
    if (m_mix.size() < nFrames)
        m_mix.resize(nFrames);
}

HRESULT CSineSynth::SetBufferFrames(LONG frames)
{
    if (frames <= 0)
        return E_INVALIDARG;
    m_bufferFrames = frames;
    return S_OK;
}
