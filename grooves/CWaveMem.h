#pragma once

// CWaveMem: the audio of a groove clip in memory: interleaved 32-bit float frames at the
// engine's rate with one spare frame after the audio (a copy of the last frame, so that an
// interpolating reader may look one frame ahead), the audio as it was loaded beside it (so
// that a later rate change starts from it and a saved project stores it), a minimum/maximum
// overview for drawing, and the fields of its own stream header. While the current audio is
// the loaded audio (kept and not converted since), both are one buffer; the first conversion
// moves that buffer to the loaded side, and a return to the loaded rate shares it again.
// Ownership: reference-counted (atomic; starts at 1 for its creator). Shared by the clips
// made by sharing or cloning and by all their events; the last release hands the object to
// the reclaimer, which frees it once no render pass can still read it.
// Threads: created, filled, converted and loaded [ui] while no render pass reads it; the
// render path only reads samples and overview. AddRef/Release [any] never block; the last
// Release must not happen on the render path.

#include "MmReg.h"
#include "ObjIdl.h"

#include <atomic>
#include <cstddef>
#include <memory>

// The 64-byte header of the stream form.
#pragma pack(push, 1)
struct WaveMemHeader
{
    WAVEFORMATEX format;    // the loaded format when loaded samples exist, else the current one
    WORD reserved1;
    INT32 frames;           // loaded frames when loaded samples exist, else frames
    INT32 reservedFrames;
    INT32 reserved2;
    double decayBase;
    INT32 overviewPoints;
    INT32 overviewValues;
    INT32 sampleBytes;      // written 0; reading takes max(this, block align x (frames + 1))
    float fadeInSeconds;
    float fadeOutSeconds;
    INT32 reserved3;
};
#pragma pack(pop)
static_assert(sizeof(WaveMemHeader) == 64);
static_assert(offsetof(WaveMemHeader, frames) == 20 && offsetof(WaveMemHeader, decayBase) == 32);
static_assert(offsetof(WaveMemHeader, sampleBytes) == 48 && offsetof(WaveMemHeader, reserved3) == 60);

class CWaveMem
{
public:
    CWaveMem();
    virtual ~CWaveMem();
    CWaveMem(const CWaveMem&) = delete;
    CWaveMem& operator=(const CWaveMem&) = delete;

    // [any] never blocks.
    ULONG AddRef();
    // [ui] [any] never blocks; the last release retires the object (never on the render path).
    ULONG Release();
    // [any] never blocks. The current count (tests and diagnostics).
    LONG GetRefCount() const { return m_cRef.load(); }

    // [ui] Sets format and frames and allocates channels x (frames + 1) floats (rounded up to
    // a multiple of 4), uninitialised; the old samples are freed first. E_INVALIDARG for a
    // format without channels or a negative frame count; E_OUTOFMEMORY.
    HRESULT Create(INT32 frames, const WAVEFORMATEX& format);
    // [ui] Makes the current audio, format, frames and reserved count the loaded ones, replacing
    // earlier loaded audio. The samples are not copied: the loaded audio is the current buffer
    // until a conversion replaces it, so the current samples are written in place only before
    // this call. Always S_OK.
    HRESULT KeepLoaded();
    // [ui] Converts the current audio to the target's rate (from the loaded audio when asked
    // and kept): S_FALSE when the rate is already the target's, S_OK after a conversion,
    // E_FAIL without samples, E_INVALIDARG for a target rate of 0 or rates further apart than
    // kMaxRateRatio (WaveFormats.h; the audio is left as it was), E_OUTOFMEMORY.
    HRESULT ConvertRate(const WAVEFORMATEX& target, BOOL bFromLoaded);
    // [ui] Rebuilds the overview with the given number of points (none with bSkip or points
    // below 1); E_OUTOFMEMORY.
    HRESULT BuildOverview(BOOL bSkip, INT32 points);

    // [ui] The 64-byte header of the stream form; E_INVALIDARG for null.
    HRESULT GetHeader(WaveMemHeader* pHeader) const;
    // [ui] Sets the current and the loaded format, frames and reserved count, the decay base,
    // the overview counts and the fade seconds from a header.
    void SetHeader(const WaveMemHeader& header);
    // [ui] Reads the stream form: the header (checked: float frames of 1 to 16 channels with
    // block align channels x 4, a rate, counts that the stream can hold), the samples (extra
    // sample bytes are skipped) and the overview. E_FAIL for a short read or a damaged header
    // (the header is applied when a later block fails), E_OUTOFMEMORY.
    HRESULT Load(IStream* pStream);
    // [ui] Writes the stream form; E_FAIL for a short write.
    HRESULT Save(IStream* pStream) const;

    // [ui] Replaces the format record of the current audio (the loaders turn it into float).
    void SetFormat(const WAVEFORMATEX& format) { m_format = format; }
    // [ui] Copies the frame before the given frame count over the frame at it (the spare
    // frame when frames is the wave's own count); nothing beyond the wave's frames.
    void SetSpareFrame(INT32 frames);

    // Access. [any] never blocks; the render path reads samples and overview only.
    const WAVEFORMATEX& GetFormat() const { return m_format; }
    const WAVEFORMATEX& GetLoadedFormat() const { return m_loadedFormat; }
    INT32 GetFrames() const { return m_frames; }
    INT32 GetLoadedFrames() const { return m_loadedFrames; }
    INT32 GetReservedFrames() const { return m_reservedFrames; }
    float* GetSamples() const { return m_pSamples.get(); }
    const float* GetLoadedSamples() const { return m_bLoadedIsCurrent ? m_pSamples.get() : m_pLoadedSamples.get(); }
    BOOL HasLoaded() const { return m_bLoadedIsCurrent || m_pLoadedSamples != nullptr; }
    double GetRateRatio() const { return m_dRateRatio; }
    const float* GetOverview() const { return m_pOverview.get(); }
    INT32 GetOverviewPoints() const { return m_overviewPoints; }
    INT32 GetOverviewValues() const { return m_overviewValues; }
    double GetDecayBase() const { return m_dDecayBase; }
    float GetFadeInSeconds() const { return m_fFadeIn; }
    float GetFadeOutSeconds() const { return m_fFadeOut; }

    // The resampler's filter for a rate ratio (target / source): taps and bandwidth factor.
    static void GetResampleFilter(double ratio, int* pTaps, float* pBandwidth);

private:
    static std::unique_ptr<float[]> AllocFloats(size_t count);
    static size_t FloatCount(int channels, INT32 frames);
    void RestoreSpareFrame();
    void ReplaceSamples(std::unique_ptr<float[]> pSamples);
    HRESULT Resample(const float* pSource, INT32 sourceFrames, int channels, double ratio);

    std::atomic<LONG> m_cRef{1};                // atomic
    WAVEFORMATEX m_format{};
    INT32 m_frames = 0;
    INT32 m_reservedFrames = 0;
    std::unique_ptr<float[]> m_pSamples;        // channels x (frames + 1)
    WAVEFORMATEX m_loadedFormat{};
    INT32 m_loadedFrames = 0;
    INT32 m_loadedReservedFrames = 0;
    std::unique_ptr<float[]> m_pLoadedSamples;  // channels x (loaded frames + 1); none while shared or not kept
    bool m_bLoadedIsCurrent = false;            // the loaded audio is m_pSamples (never null then)
    double m_dRateRatio = 1.0;
    std::unique_ptr<float[]> m_pOverview;       // per point and channel: minimum, maximum
    double m_dDecayBase = 0.0;
    INT32 m_overviewPoints = 0;
    INT32 m_overviewValues = 0;
    float m_fFadeIn = 0.0f;
    float m_fFadeOut = 0.0f;
};
