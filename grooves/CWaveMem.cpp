/*
 * Holds a wave as interleaved floats with one spare frame at the end, changes its sample rate,
 * builds its min/max overview and reads and writes it as a header, samples and overview. The audio
 * as loaded may be kept beside the current audio: KeepLoaded marks the current buffer as both, and
 * ReplaceSamples splits the two when a new buffer arrives. A later rate change can then start from
 * the loaded audio instead of an already converted one, and Save writes the loaded audio when
 * there is some. Lengths count frames without the spare one, so buffer sizes come from FloatCount.
 */
#include "CWaveMem.h"

#include "CGrooveReclaimer.h"
#include "GrooveStreamIO.h"
#include "WaveFormats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{
    constexpr int kPhases = 1024;
    constexpr int kMaxChannels = 16;
    constexpr double kPi = 3.14159265358979323846;

    void FreeWave(void* p)
    {
        // The pointer was a CWaveMem* when Release handed it over, so it has to be cast back to
        // that same type.
        delete static_cast<CWaveMem*>(p);
    }
}

CWaveMem::CWaveMem() = default;

CWaveMem::~CWaveMem() = default;

ULONG CWaveMem::AddRef()
{
    return static_cast<ULONG>(m_cRef.fetch_add(1) + 1);
}

ULONG CWaveMem::Release()
{
    const LONG n = m_cRef.fetch_sub(1) - 1;
    // The last reference does not delete the wave here; the reclaimer gets it together with the
    // function that frees it.
    if (n == 0)
        CGrooveReclaimer::Instance().Retire(this, FreeWave);
    return static_cast<ULONG>(n < 0 ? 0 : n);
}

size_t CWaveMem::FloatCount(int channels, INT32 frames)
{
    // One frame more than asked for, rounded up to a multiple of 4 floats: 2 channels and 100
    // frames need 202 floats and get 204.
    const size_t n = static_cast<size_t>(channels) * (static_cast<size_t>(frames) + 1);
    return (n + 3) & ~static_cast<size_t>(3);
}

std::unique_ptr<float[]> CWaveMem::AllocFloats(size_t count)
{
    // A count of 0 still allocates 4 floats, so null means that memory ran out. The floats are not
    // initialised.
    return std::unique_ptr<float[]>(new (std::nothrow) float[count ? count : 4]);
}

HRESULT CWaveMem::Create(INT32 frames, const WAVEFORMATEX& format)
{
    // The largest INT32 is refused because the spare frame would take the count past the type's
    // range.
    if (format.nChannels == 0 || frames < 0 || frames == std::numeric_limits<INT32>::max())
        return E_INVALIDARG;
    ReplaceSamples(nullptr);
    m_format = format;
    m_frames = frames;
    // The samples hold no defined values until the caller fills them. If the allocation fails, the
    // format and frame count are already the new ones while the buffer is null.
    m_pSamples = AllocFloats(FloatCount(format.nChannels, frames));
    return m_pSamples ? S_OK : E_OUTOFMEMORY;
}

HRESULT CWaveMem::KeepLoaded()
{
    m_pLoadedSamples.reset();
    // Nothing is copied: the flag says that the current buffer is the loaded one too, until
    // ReplaceSamples parts them.
    m_bLoadedIsCurrent = m_pSamples != nullptr;
    m_loadedFormat = m_format;
    m_loadedFrames = m_frames;
    m_loadedReservedFrames = m_reservedFrames;
    return S_OK;
}

// The current buffer goes; shared with the loaded audio, it stays as the loaded buffer.
void CWaveMem::ReplaceSamples(std::unique_ptr<float[]> pSamples)
{
    if (m_bLoadedIsCurrent)
    {
        m_pLoadedSamples = std::move(m_pSamples);
        m_bLoadedIsCurrent = false;
    }
    // A current buffer that was not shared is freed here, so pointers into it end with this call.
    m_pSamples = std::move(pSamples);
}

void CWaveMem::RestoreSpareFrame()
{
    SetSpareFrame(m_frames);
}

void CWaveMem::SetSpareFrame(INT32 frames)
{
    const int channels = m_format.nChannels;
    // A limit of m_frames keeps the write inside the buffer, at most in the spare frame. With
    // fewer frames it overwrites the frame after the given count.
    if (!m_pSamples || frames < 1 || frames > m_frames)
        return;
    float* p = m_pSamples.get();
    // Repeats the last frame right behind itself: in stereo with 100 frames, floats 198 and 199 go
    // to 200 and 201.
    std::memcpy(p + static_cast<size_t>(frames) * channels, p + static_cast<size_t>(frames - 1) * channels,
                channels * sizeof(float));
}

void CWaveMem::GetResampleFilter(double ratio, int* pTaps, float* pBandwidth)
{
    float w = 1.0f;
    int taps = 6;
    // Going down in rate, the filter widens as the ratio falls. A ratio of 0.25 gives a width of
    // 4.44 and 36 taps; 0.5 gives 2.22 and 18 taps, raised to 20.
    if (ratio < 1.0)
    {
        w = static_cast<float>(1.0 / (0.9 * ratio));
        if (w < 1.0f)
            w = 1.0f;
        taps = static_cast<int>(std::lround(8.0 * w));
        if (taps < 20)
            taps = 20;
        // The count must be even because Resample centres the filter on tap A / 2. A ratio of 0.35
        // gives 25 taps, made 26.
        if (taps & 1)
            ++taps;
    }
    if (pTaps)
        *pTaps = taps;
    if (pBandwidth)
        *pBandwidth = w;
}

HRESULT CWaveMem::ConvertRate(const WAVEFORMATEX& target, BOOL bFromLoaded)
{
    if (!m_pSamples)
        return E_FAIL;
    if (target.nSamplesPerSec == 0)
        return E_INVALIDARG;
    const float* pSource = m_pSamples.get();
    WAVEFORMATEX source = m_format;
    INT32 sourceFrames = m_frames;
    // The loaded audio serves as source just when its channel count equals the current one, since
    // that one count is used for reading and writing below.
    const bool bSourceLoaded = bFromLoaded && HasLoaded() && m_loadedFormat.nChannels == m_format.nChannels;
    if (bSourceLoaded)
    {
        pSource = GetLoadedSamples();
        source = m_loadedFormat;
        sourceFrames = m_loadedFrames;
    }
    // Compared with the current rate, not the source's: a wave already at the target rate is left
    // alone.
    if (target.nSamplesPerSec == m_format.nSamplesPerSec)
        return S_FALSE;
    if (source.nSamplesPerSec == 0)
        return E_FAIL;
    const int channels = m_format.nChannels;
    if (target.nSamplesPerSec == source.nSamplesPerSec && bSourceLoaded && !m_bLoadedIsCurrent)
    {
        // Back to the loaded rate: the loaded buffer becomes the current one again.
        m_pSamples = std::move(m_pLoadedSamples);
        // The converted buffer was freed by the move, and both roles share one buffer again.
        m_bLoadedIsCurrent = true;
        m_frames = sourceFrames;
        m_dRateRatio = 1.0;
    }
    else if (target.nSamplesPerSec == source.nSamplesPerSec)
    {
        const size_t n = FloatCount(channels, sourceFrames);
        std::unique_ptr<float[]> pCopy = AllocFloats(n);
        if (!pCopy)
            return E_OUTOFMEMORY;
        std::memcpy(pCopy.get(), pSource, n * sizeof(float));
        // Replaced after the copy, because pSource may point into the buffer that is being
        // replaced.
        ReplaceSamples(std::move(pCopy));
        m_frames = sourceFrames;
        m_dRateRatio = 1.0;
    }
    else
    {
        if (!RatesWithinReach(source.nSamplesPerSec, target.nSamplesPerSec))
            return E_INVALIDARG;
        // The ratio is target to source. With audio loaded at 44100, now at 22050 and going to
        // 48000, it is 1.088 from the loaded audio, not 2.177 from the current one.
        const double ratio = static_cast<double>(target.nSamplesPerSec) / source.nSamplesPerSec;
        HRESULT hr = Resample(pSource, sourceFrames, channels, ratio);
        if (FAILED(hr))
            return hr;
    }
    // Needed after a resampling, which leaves the spare frame at zero; it relies on m_frames being
    // the new count.
    RestoreSpareFrame();
    m_format.nSamplesPerSec = target.nSamplesPerSec;
    return S_OK;
}

// Windowed-sinc resampling (Blackman window, 1024 phases). The filter table is laid out phase
// by phase, so that one output sample reads its taps from one contiguous row; the taps are
// summed in the same order as over the flat table.
HRESULT CWaveMem::Resample(const float* pSource, INT32 sourceFrames, int channels, double ratio)
{
    int A = 6;
    float w = 1.0f;
    GetResampleFilter(ratio, &A, &w);
    // Rounds to the nearest frame: 1000 frames at a ratio of 1.0884 become 1088. The limit below
    // leaves room for the spare frame.
    const double newFramesD = std::floor(sourceFrames * ratio + 0.5);
    if (newFramesD >= std::numeric_limits<INT32>::max() - 1)
        return E_OUTOFMEMORY;
    const INT32 newFrames = static_cast<INT32>(newFramesD);

    // The source sits between A / 2 silent frames on each side, so that taps reaching past either
    // end read zeros.
    const size_t workFrames = static_cast<size_t>(sourceFrames) + A;
    std::unique_ptr<float[]> pWork = AllocFloats(workFrames * channels);
    std::unique_ptr<float[]> pOut = AllocFloats(FloatCount(channels, newFrames));
    // One entry more than A x 1024, because the last row, for phase 1024, ends on it.
    const size_t cTable = static_cast<size_t>(A) * kPhases + 1;
    std::unique_ptr<float[]> pFlat = AllocFloats(cTable);
    std::unique_ptr<float[]> pRows = AllocFloats(static_cast<size_t>(kPhases + 1) * A);
    if (!pWork || !pOut || !pFlat || !pRows)
        return E_OUTOFMEMORY;

    float* work = pWork.get();
    std::memset(work, 0, workFrames * channels * sizeof(float));
    std::memcpy(work + static_cast<size_t>(A / 2) * channels, pSource,
                static_cast<size_t>(sourceFrames) * channels * sizeof(float));
    float* out = pOut.get();
    std::memset(out, 0, FloatCount(channels, newFrames) * sizeof(float));

    // The flat table: centre C = A x 512 holds 1.0, the window times the sinc on both sides.
    float* table = pFlat.get();
    const int C = A * (kPhases / 2);
    // Set by hand, since the sinc formula would divide by zero here; the loop starts at 1 for that
    // reason.
    table[C] = 1.0f;
    double sum = 1.0;
    for (int j = 1; j <= C; ++j)
    {
        // The angle runs from pi at the centre, where the window is 1, to 2 pi at the edge, where
        // it falls to 0.
        const float t = static_cast<float>((static_cast<double>(j) / C + 1.0) * kPi);
        const float window = 0.42f - 0.5f * std::cos(t) + 0.08f * std::cos(2.0f * t);
        // The sinc crosses zero every w source frames, so a wider filter has a lower cutoff.
        const float s = static_cast<float>(kPi * (1.0 / w) * j / kPhases);
        const float value = window * std::sin(s) / s;
        table[C - j] = value;
        table[C + j] = value;
        sum += 2.0 * value;
    }
    // Brings the sum of the table to 1024, so that the taps of one phase add up to about 1 and a
    // steady level keeps its height.
    const float scale = static_cast<float>(kPhases / sum);
    for (size_t k = 0; k < cTable; ++k)
        table[k] *= scale;
    float* rows = pRows.get();
    // Phase 1024 has a row of its own because rounding can reach it: a fraction of 0.9996 gives
    // 1023.6, rounded to 1024.
    for (int phase = 0; phase <= kPhases; ++phase)
    {
        for (int m = 0; m < A; ++m)
            rows[static_cast<size_t>(phase) * A + m] = table[phase + kPhases * m];
    }
    pFlat.reset();

    for (INT32 i = 0; i < newFrames; ++i)
    {
        // Worked out from i each time, so no rounding error builds up. At a ratio of 2, frame 3
        // lies at 1.5, so L is 1 and the phase 512; its 6 taps read source frames 4 down to -1,
        // the last from the silence in front.
        const double K = i / ratio;
        const LONGLONG L = static_cast<LONGLONG>(K);
        const int phase = static_cast<int>(std::floor((K - L) * kPhases + 0.5));
        const float* row = rows + static_cast<size_t>(phase) * A;
        // Tap m reads work frame A + L - m.
        const float* tap = work + static_cast<size_t>(A + L) * channels;
        float* dst = out + static_cast<size_t>(i) * channels;
        // Mono and stereo have loops of their own; the general loop below does the same sums for
        // other channel counts.
        if (channels == 1)
        {
            float acc = 0.0f;
            for (int m = 0; m < A; ++m)
                acc += tap[-m] * row[m];
            dst[0] = acc;
        }
        else if (channels == 2)
        {
            float accL = 0.0f, accR = 0.0f;
            for (int m = 0; m < A; ++m)
            {
                accL += tap[-2 * m] * row[m];
                accR += tap[-2 * m + 1] * row[m];
            }
            dst[0] = accL;
            dst[1] = accR;
        }
        else
        {
            for (int c = 0; c < channels; ++c)
            {
                float acc = 0.0f;
                for (int m = 0; m < A; ++m)
                    acc += tap[-m * channels + c] * row[m];
                dst[c] = acc;
            }
        }
    }
    // The source may be the current buffer, so it is replaced once the last frame has been read. A
    // failure above leaves the wave unchanged.
    ReplaceSamples(std::move(pOut));
    m_frames = newFrames;
    m_dRateRatio = ratio;
    return S_OK;
}

HRESULT CWaveMem::BuildOverview(BOOL bSkip, INT32 points)
{
    // A skipped or failed build leaves 0 points, while the earlier floats and their count stay.
    m_overviewPoints = 0;
    if (bSkip)
        return S_OK;
    const int channels = m_format.nChannels;
    if (points < 1 || channels == 0)
    {
        m_pOverview.reset();
        m_overviewValues = 0;
        return S_OK;
    }
    // A low and a high value per point and channel: 800 stereo points take 3200 floats.
    const size_t values = static_cast<size_t>(points) * channels * 2;
    if (values > static_cast<size_t>(std::numeric_limits<INT32>::max()))
        return E_OUTOFMEMORY;
    std::unique_ptr<float[]> pOverview = AllocFloats(values);
    if (!pOverview)
        return E_OUTOFMEMORY;
    float* ov = pOverview.get();
    for (size_t k = 0; k < values; k += 2)
    {
        // Low above high marks a point that no frame has reached; a single sample puts the pair in
        // order.
        ov[k] = 1.0f;
        ov[k + 1] = -1.0f;
    }
    const float* s = m_pSamples.get();
    if (s && m_frames > 0)
    {
        // Frame i belongs to point i / framesPerPoint (truncated), which never falls as i grows:
        // each point takes one run of frames, whose end is found from an estimate checked by
        // that same division, so no frame needs a division of its own.
        const double framesPerPoint = static_cast<double>(m_frames) / points;
        const auto pointOf = [framesPerPoint](INT32 i) { return static_cast<LONGLONG>(i / framesPerPoint); };
        for (INT32 i = 0; i < m_frames;)
        {
            const LONGLONG p = pointOf(i);
            if (p >= points)
                break;
            // The first frame past point p: after i, at most the last frame plus one.
            const double guess = std::ceil(static_cast<double>(p + 1) * framesPerPoint);
            // With 10 frames and 4 points a point spans 2.5 frames, and the runs are 0-2, 3-4, 5-7
            // and 8-9. The lower clamp of i + 1 makes the loop advance every time.
            INT32 end = static_cast<INT32>(std::clamp<double>(guess, i + 1.0, static_cast<double>(m_frames)));
            // These two loops move an estimate that rounding put off by a frame to where the
            // division changes its result.
            while (end > i + 1 && pointOf(end - 1) > p)
                --end;
            while (end < m_frames && pointOf(end) <= p)
                ++end;
            for (int c = 0; c < channels; ++c)
            {
                float* mm = ov + (static_cast<size_t>(p) * channels + c) * 2;
                float lo = mm[0], hi = mm[1];
                const float* v = s + static_cast<size_t>(i) * channels + c;
                for (INT32 k = i; k < end; ++k, v += channels)
                {
                    lo = std::min(lo, *v);
                    hi = std::max(hi, *v);
                }
                mm[0] = lo;
                mm[1] = hi;
            }
            i = end;
        }
    }
    // More points than frames: a point that no frame reached shows the frame it falls on.
    for (INT32 p = 0; p < points; ++p)
    {
        for (int c = 0; c < channels; ++c)
        {
            float* mm = ov + (static_cast<size_t>(p) * channels + c) * 2;
            if (mm[0] <= mm[1])
                continue;
            float v = 0.0f;
            if (s && m_frames > 0)
            {
                // With 4 frames and 8 points, point 3 was not reached and shows frame 1. The
                // product is taken in 64 bits so that it cannot overflow.
                const LONGLONG i = std::min<LONGLONG>(static_cast<LONGLONG>(p) * m_frames / points, m_frames - 1);
                v = s[static_cast<size_t>(i) * channels + c];
            }
            mm[0] = mm[1] = v;
        }
    }
    m_pOverview = std::move(pOverview);
    m_overviewPoints = points;
    m_overviewValues = static_cast<INT32>(values);
    return S_OK;
}

HRESULT CWaveMem::GetHeader(WaveMemHeader* pHeader) const
{
    if (!pHeader)
        return E_INVALIDARG;
    // The whole struct is written to the stream as bytes, so it is cleared first, any padding
    // included.
    std::memset(pHeader, 0, sizeof(*pHeader));
    const bool bLoaded = HasLoaded();
    pHeader->format = bLoaded ? m_loadedFormat : m_format;
    pHeader->frames = bLoaded ? m_loadedFrames : m_frames;
    pHeader->reservedFrames = bLoaded ? m_loadedReservedFrames : m_reservedFrames;
    pHeader->decayBase = m_dDecayBase;
    pHeader->overviewPoints = m_overviewPoints;
    pHeader->overviewValues = m_overviewValues;
    pHeader->sampleBytes = 0;
    pHeader->fadeInSeconds = m_fFadeIn;
    pHeader->fadeOutSeconds = m_fFadeOut;
    return S_OK;
}

void CWaveMem::SetHeader(const WaveMemHeader& header)
{
    // Current and loaded audio get the same description. The buffers are not touched, so the
    // caller has to bring them into line, as Load does next.
    m_format = header.format;
    m_loadedFormat = header.format;
    m_frames = header.frames;
    m_loadedFrames = header.frames;
    m_reservedFrames = header.reservedFrames;
    m_loadedReservedFrames = header.reservedFrames;
    m_dDecayBase = header.decayBase;
    m_overviewPoints = header.overviewPoints;
    m_overviewValues = header.overviewValues;
    m_fFadeIn = header.fadeInSeconds;
    m_fFadeOut = header.fadeOutSeconds;
}

HRESULT CWaveMem::Load(IStream* pStream)
{
    if (!pStream)
        return E_POINTER;
    WaveMemHeader header;
    HRESULT hr = GrooveReadExact(pStream, &header, sizeof(header));
    if (FAILED(hr))
        return E_FAIL;
    const int channels = header.format.nChannels;
    // The block size must be 4 bytes per channel, as the samples are read straight into floats.
    if (channels < 1 || channels > kMaxChannels || header.format.nBlockAlign != channels * 4 ||
        header.format.nSamplesPerSec == 0 || header.frames < 0 || header.frames == std::numeric_limits<INT32>::max() ||
        header.overviewPoints < 0 || header.overviewValues < 0)
        return E_FAIL;
    SetHeader(header);
    // From here a failure leaves the wave with the new header and no samples.
    m_pSamples.reset();
    m_pLoadedSamples.reset();
    m_bLoadedIsCurrent = false;
    m_pOverview.reset();
    m_dRateRatio = 1.0;

    const ULONGLONG cbData = static_cast<ULONGLONG>(channels) * 4 * (static_cast<ULONGLONG>(header.frames) + 1);
    // A stored size larger than the computed one is honoured by skipping the rest: 100 stereo
    // frames take 808 bytes with the spare one, so a size of 1000 skips 192. A smaller or negative
    // size gives way to the computed one.
    const ULONGLONG cbStored = std::max<ULONGLONG>(cbData, static_cast<ULONGLONG>(std::max(header.sampleBytes, 0)));
    const ULONGLONG cbOverview = static_cast<ULONGLONG>(header.overviewValues) * 4;
    const ULONGLONG cbLeft = GrooveBytesLeft(pStream);
    // Checked before allocating, so a header cannot ask for more than the stream holds. The first
    // test keeps the subtraction in the second from wrapping.
    if (cbStored > cbLeft || cbOverview > cbLeft - cbStored)
        return E_FAIL;

    std::unique_ptr<float[]> pSamples = AllocFloats(FloatCount(channels, header.frames));
    std::unique_ptr<float[]> pOverview = AllocFloats(static_cast<size_t>(header.overviewValues));
    if (!pSamples || !pOverview)
        return E_OUTOFMEMORY;
    hr = GrooveReadExact(pStream, pSamples.get(), cbData);
    if (SUCCEEDED(hr))
        hr = GrooveSkip(pStream, cbStored - cbData);
    if (SUCCEEDED(hr))
        hr = GrooveReadExact(pStream, pOverview.get(), cbOverview);
    if (FAILED(hr))
        return E_FAIL;
    // The members take over the buffers once all the data has been read.
    m_pSamples = std::move(pSamples);
    RestoreSpareFrame();
    m_pOverview = std::move(pOverview);
    // The overview points never index past the floats that were read.
    m_overviewPoints = std::min<INT32>(m_overviewPoints, m_overviewValues / (channels * 2));
    return S_OK;
}

HRESULT CWaveMem::Save(IStream* pStream) const
{
    if (!pStream)
        return E_POINTER;
    WaveMemHeader header;
    GetHeader(&header);
    HRESULT hr = GrooveWriteExact(pStream, &header, sizeof(header));
    if (FAILED(hr))
        return E_FAIL;
    // Must be the same choice as in GetHeader, whose frame count sets the number of bytes written
    // here.
    const float* pData = HasLoaded() ? GetLoadedSamples() : m_pSamples.get();
    const ULONGLONG cbData =
        static_cast<ULONGLONG>(header.format.nChannels) * 4 * (static_cast<ULONGLONG>(std::max(header.frames, 0)) + 1);
    if (pData)
        hr = GrooveWriteExact(pStream, pData, cbData);
    else
    {
        // Without samples, silence of the announced length is written in blocks of up to 4096
        // bytes, so that what follows keeps its place in the stream.
        static const BYTE kZeros[4096] = {};
        for (ULONGLONG left = cbData; SUCCEEDED(hr) && left > 0;)
        {
            const ULONGLONG n = std::min<ULONGLONG>(left, sizeof(kZeros));
            hr = GrooveWriteExact(pStream, kZeros, n);
            left -= n;
        }
    }
    if (SUCCEEDED(hr) && m_overviewValues > 0 && m_pOverview)
        hr = GrooveWriteExact(pStream, m_pOverview.get(), static_cast<ULONGLONG>(m_overviewValues) * 4);
    return FAILED(hr) ? E_FAIL : S_OK;
}
