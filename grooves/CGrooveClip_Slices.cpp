// CGrooveClip: transient detection and automatic slicing.

#include "CGrooveClip.h"

#include "CWaveMem.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace
{
    // The highest sample rate the transient detector takes (above any audio interface's).
    constexpr DWORD kMaxDetectRate = 1000000;
}

// Compares the mean level of the latest W steps (S) with that of the W steps before them (L).
// While S / L is high the largest ratio is tracked; when it falls below 1 that peak is stored as
// one transient.
HRESULT CGrooveClip::DetectTransients(INT32 frames)
{
    const CWaveMem* pWave = GetOwner()->m_pWave;
    if (!pWave || !pWave->GetSamples() || pWave->GetFrames() <= 0)
        return E_FAIL;
    // Cleared after the wave check, so a clip without audio keeps its previous list.
    m_transients.clear();
    const int C = pWave->GetFormat().nChannels;
    if (C != 1 && C != 2)
        return E_FAIL;
    const float* s = pWave->GetSamples();
    const LONGLONG n = std::clamp<LONGLONG>(frames, 0, pWave->GetFrames());

    // A rate no audio file has is a damaged clip: its ring would take gigabytes.
    if (pWave->GetFormat().nSamplesPerSec > kMaxDetectRate)
        return E_FAIL;
    // W steps of every second frame span 100 ms; the ring holds more than two windows.
    const LONGLONG W = static_cast<LONGLONG>(static_cast<double>(pWave->GetFormat().nSamplesPerSec) *
                                             static_cast<double>(0.05f));
    if (W < 1)
        return S_OK;
    // The smallest power of two above 2 * W, so that a mask can replace the modulo and the value
    // from 2 * W steps ago is still there. At 48000 Hz, W is 2400 and N is 8192.
    const LONGLONG N = 1LL << (static_cast<int>(std::log2(2.0 * W)) + 1);
    const LONGLONG mask = N - 1;
    std::unique_ptr<float[]> pRing(new (std::nothrow) float[static_cast<size_t>(N)]());
    if (!pRing)
        return E_OUTOFMEMORY;
    float* ring = pRing.get();

    const double c0 = 0.94314724f, c1 = 0.97f, c2 = 0.858f;
    float p = 0.0f, q = 0.0f, peak = 0.0f;
    // Starting just above zero avoids a division by zero on silence.
    double S = 1e-9, L = 1e-9;
    bool bArmed = true;
    INT32 onset = 0;
    const double dW = static_cast<double>(W);
    for (LONGLONG i = 0; 2 * i < n; ++i)
    {
        const float* frame = s + 2 * i * C;
        const float x = C == 1 ? frame[0] : static_cast<float>((static_cast<double>(frame[0]) + frame[1]) * 0.5);
        // A first-order filter that favours fast changes: its gain is about 0.19 on a constant
        // signal and 1.03 at the highest frequency.
        const float y = static_cast<float>(c0 * x - c1 * p + c2 * q);
        q = y;
        const float v = std::fabs(y);
        ring[i & mask] = v;
        if (i < W)
            S += v / dW;
        else
        {
            const float old = ring[(i - W) & mask];
            S += (static_cast<double>(v) - old) / dW;
            // The value that leaves S enters L, and the one 2 * W steps back leaves L; before that
            // many steps exist, nothing is taken out.
            L += (static_cast<double>(old) - (i >= 2 * W ? ring[(i - 2 * W) & mask] : 0.0f)) / dW;
            const double r = S / L;
            // The rise must be both relative and absolute. Levels 0.012 over 0.010 pass; 0.0006
            // over 0.0003 do not, although the ratio is 2.
            if (r > 1.08 && S - L > 0.001)
            {
                bArmed = true;
                if (r > peak)
                {
                    peak = static_cast<float>(r);
                    // The onset is placed at the border between the two windows, and doubled
                    // because each step covers two frames: step 5000 with W = 2400 gives frame
                    // 5200.
                    onset = static_cast<INT32>(2 * (i - W));
                }
            }
            // Only a peak that was found is recorded (a fall before any rise is none).
            if (r < 1.0 && bArmed)
            {
                if (peak > 0.0f)
                {
                    try
                    {
                        // The strength is logarithmic and capped: a ratio of 10 gives 50, a ratio
                        // of 100 or more gives 100.
                        m_transients.push_back({onset, std::min(50.0f * std::log10(peak), 100.0f)});
                    }
                    catch (...)
                    {
                        return E_OUTOFMEMORY;
                    }
                }
                peak = 0.0f;
                bArmed = false;
            }
        }
        p = x;
    }
    return S_OK;
}

// Turns a clip with a single event into a sliced one. An empty or already sliced clip is left
// alone with S_FALSE.
HRESULT CGrooveClip::ResetSlices()
{
    if (empty() || m_sliced)
        return S_FALSE;
    if (size() > 1)
        return E_FAIL;
    // Has to be set before AnalyseSlices, which refuses a clip that is not sliced.
    m_sliced = 1;
    m_followKey = 0;
    m_rootKey = -1;
    // An automatically sliced clip starts untransposed.
    m_transpose = 0;
    HRESULT hr = AnalyseSlices();
    if (FAILED(hr))
        return hr;
    SetOwnAudio(0);
    return S_OK;
}

HRESULT CGrooveClip::AnalyseSlices()
{
    if (empty())
        return S_FALSE;
    if (!m_sliced || size() > 1)
        return E_FAIL;
    // The clamp keeps a long 64-bit length from wrapping in the cast. The rebuild below runs
    // whatever the detector returns, and its result becomes this method's.
    DetectTransients(static_cast<INT32>(std::clamp<LONGLONG>(m_length.frames, 0, 0x7FFFFFFF)));
    return m_markers.RebuildEvents(FALSE, nullptr);
}
