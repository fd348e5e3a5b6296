/*
 * Builds deterministic input for the groove tests: a host clock with at most one tempo change,
 * waves and clips filled from a caller's function, in-memory streams and a frequency meter. A clip
 * made here points at a host, and the tests ask that same host where each beat falls in frames, so
 * expected and rendered positions share one tempo map. The streams can be filled from a byte
 * string, read back whole, or made to accept a limited number of bytes. Objects are handed out as
 * raw pointers, which the caller has to release.
 */
#include "GrooveTestSupport.h"

#include "CStreamBase.h"

#include <algorithm>
#include <cstring>

namespace GrooveTest
{
    CTempoHost::CTempoHost(LONG rate, double bpm, LONG scratchFloats) : m_rate(rate), m_bpm(bpm)
    {
        // With 0 no scratch size is set at all; the loop fade test depends on this to get a render
        // without fades.
        if (scratchFloats > 0)
            SetScratchFloats(scratchFloats);
    }

    // Maps a musical position to seconds over two tempo segments; a negative m_changeAt means
    // there is one tempo throughout. With 90 BPM changing to 150 at beat 1.5, beat 4 falls at 1.0
    // s + 2.5 / 150 * 60 = 2.0 s.
    double CTempoHost::SecondsAt(double fixed) const
    {
        if (m_changeAt < 0 || fixed <= m_changeAt)
            return fixed / kGrooveBeatUnits / m_bpm * 60.0;
        return m_changeAt / static_cast<double>(kGrooveBeatUnits) / m_bpm * 60.0 +
               (fixed - m_changeAt) / kGrooveBeatUnits / m_bpm2 * 60.0;
    }

    // Rounds once, after the whole conversion, so error does not build up along the timeline. At
    // 120 BPM and 44100 Hz one beat gives 22050 frames.
    LONGLONG CTempoHost::TicksToSamples(LONGLONG ticks)
    {
        return GrooveRound(SecondsAt(static_cast<double>(ticks)) * m_rate);
    }

    LONGLONG CTempoHost::SamplesToTicks(LONGLONG frames)
    {
        const double seconds = static_cast<double>(frames) / m_rate;
        // The huge value stands in for a change that is never reached, so without one the first
        // tempo applies to every position.
        const double changeSeconds = m_changeAt < 0 ? 1e300 : SecondsAt(static_cast<double>(m_changeAt));
        if (seconds <= changeSeconds)
            return GrooveRound(seconds * m_bpm / 60.0 * kGrooveBeatUnits);
        return GrooveRound(m_changeAt + (seconds - changeSeconds) * m_bpm2 / 60.0 * kGrooveBeatUnits);
    }

    WAVEFORMATEX FloatFormat(int channels, LONG rate)
    {
        WAVEFORMATEX f{};
        f.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
        f.nChannels = static_cast<WORD>(channels);
        f.nSamplesPerSec = static_cast<DWORD>(rate);
        // Four bytes per float sample: stereo gives 8 bytes a frame, and 352800 bytes a second at
        // 44100 Hz.
        f.nBlockAlign = static_cast<WORD>(channels * 4);
        f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
        f.wBitsPerSample = 32;
        return f;
    }

    CWaveMem* MakeWave(INT32 frames, int channels, LONG rate, const std::function<float(INT32, int)>& f)
    {
        CWaveMem* pWave = new CWaveMem;
        pWave->Create(frames, FloatFormat(channels, rate));
        float* s = pWave->GetSamples();
        for (INT32 i = 0; i < frames; ++i)
        {
            for (int c = 0; c < channels; ++c)
                s[static_cast<size_t>(i) * channels + c] = f(i, c);
        }
        pWave->SetSpareFrame(frames);
        return pWave;
    }

    // Builds a looping clip whose events cut one wave into equal parts, each placed both in
    // musical units and in frames. With slices at 0 it still gets one event covering the whole
    // wave, but neither the event nor the clip is marked as sliced. pHost may be null, for tests
    // of a clip without a host.
    CGrooveClip* MakeClip(IGrooveClipHost* pHost, INT32 frames, int channels, LONG rate,
                          const std::function<float(INT32, int)>& f, INT32 beats, int slices)
    {
        CGrooveClip* pClip = new CGrooveClip(pHost, nullptr);
        pClip->CreateWave(frames, FloatFormat(channels, rate));
        CWaveMem* pWave = pClip->GetWave();
        float* s = pWave->GetSamples();
        for (INT32 i = 0; i < frames; ++i)
        {
            for (int c = 0; c < channels; ++c)
                s[static_cast<size_t>(i) * channels + c] = f(i, c);
        }
        pWave->SetSpareFrame(frames);
        const LONGLONG N = frames;
        const int n = slices > 0 ? slices : 1;
        for (int i = 0; i < n; ++i)
        {
            // Both edges come from the same formula, so each slice ends where the next begins and
            // the lengths add up to N even when the division is uneven. 44100 frames in 8 slices
            // start at 0, 5512, 11025 and so on, with lengths 5512, 5513. The onset test places
            // its impulses by the same division.
            const LONGLONG a = N * i / n;
            const LONGLONG b = N * (i + 1) / n;
            CGrooveEvent* pEvent = new CGrooveEvent;
            pEvent->AttachWave(pWave, static_cast<INT32>(a));
            pEvent->SetSlice(slices > 0 ? 1 : 0);
            pEvent->SetStart(static_cast<LONGLONG>(beats) * kGrooveBeatUnits * i / n, GROOVE_UNIT_FIXED);
            // Taken as a difference of two rounded-down edges, not as total / n, so that the
            // musical lengths leave no gap either.
            pEvent->SetLength(static_cast<LONGLONG>(beats) * kGrooveBeatUnits * (i + 1) / n -
                                  static_cast<LONGLONG>(beats) * kGrooveBeatUnits * i / n,
                              GROOVE_UNIT_FIXED);
            pEvent->SetStart(a, GROOVE_UNIT_FRAMES);
            pEvent->SetLength(b - a, GROOVE_UNIT_FRAMES);
            pEvent->SetLoaded(static_cast<INT32>(a), static_cast<INT32>(b - a), 0, static_cast<INT32>(a));
            pEvent->SetIndex(i);
            pClip->push_back(pEvent);
        }
        pClip->SetLength(static_cast<LONGLONG>(beats) * kGrooveBeatUnits, GROOVE_UNIT_FIXED);
        pClip->SetLength(N, GROOVE_UNIT_FRAMES);
        pClip->SetAudioFrames(N);
        pClip->SetBeats(beats);
        pClip->SetSliced(slices > 0 ? 1 : 0);
        pClip->SetLooping(1);
        pClip->SetLoopLength(kGrooveInfinite, GROOVE_UNIT_FIXED);
        pClip->SetLoopLength(kGrooveInfinite, GROOVE_UNIT_FRAMES);
        const ULONG b = static_cast<ULONG>(beats);
        pClip->ComputeTempo(&b);
        return pClip;
    }

    namespace
    {
        // Passes calls to an inner stream but stops storing bytes once a budget is spent, to
        // imitate a full medium. It takes over the caller's reference: the constructor adds none
        // and the destructor releases it.
        class CShortStream final : public CStreamBase
        {
        public:
            CShortStream(IStream* pInner, ULONGLONG limit) : m_pInner(pInner), m_left(limit) {}
            ~CShortStream() override { m_pInner->Release(); }
            HRESULT Read(void* pv, ULONG cb, ULONG* pcb) override { return m_pInner->Read(pv, cb, pcb); }
            HRESULT Write(const void* pv, ULONG cb, ULONG* pcb) override
            {
                // A write past the budget is cut short yet still reports success, so only the
                // count shows the loss. With a limit of 10, two writes of 8 store 8 and then 2; a
                // third stores 0 without reaching the inner stream.
                const ULONG n = static_cast<ULONG>(std::min<ULONGLONG>(cb, m_left));
                ULONG put = 0;
                HRESULT hr = n ? m_pInner->Write(pv, n, &put) : S_OK;
                // Counts bytes written in total, not the position, so seeking back and overwriting
                // uses up the budget too.
                m_left -= put;
                if (pcb)
                    *pcb = put;
                return hr;
            }
            HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* pNew) override
            {
                return m_pInner->Seek(move, origin, pNew);
            }
            HRESULT SetSize(ULARGE_INTEGER size) override { return m_pInner->SetSize(size); }
            HRESULT Commit(DWORD flags) override { return m_pInner->Commit(flags); }
            HRESULT Stat(STATSTG* p, DWORD flags) override { return m_pInner->Stat(p, flags); }
            HRESULT Clone(IStream** pp) override { return m_pInner->Clone(pp); }

        private:
            IStream* m_pInner;
            ULONGLONG m_left;
        };
    }

    IStream* NewShortStream(ULONGLONG limit)
    {
        return new CShortStream(NewStream(), limit);
    }

    IStream* NewStream()
    {
        IStream* p = nullptr;
        // TRUE ties the memory block to the stream, so the last Release frees both.
        CreateStreamOnHGlobal(nullptr, TRUE, &p);
        return p;
    }

    void Rewind(IStream* pStream)
    {
        LARGE_INTEGER zero{};
        pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    }

    // Finds the size by seeking to the end, then reads from the start, whatever the position was
    // before. The stream is left after the bytes read, so a caller that wants to read it again
    // must rewind.
    std::string StreamBytes(IStream* pStream)
    {
        LARGE_INTEGER zero{};
        ULARGE_INTEGER end{};
        pStream->Seek(zero, STREAM_SEEK_END, &end);
        Rewind(pStream);
        std::string bytes(static_cast<size_t>(end.QuadPart), '\0');
        ULONG got = 0;
        if (!bytes.empty())
            pStream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got);
        // A short read would otherwise leave trailing zero bytes that look like content.
        bytes.resize(got);
        return bytes;
    }

    IStream* StreamOf(const std::string& bytes)
    {
        IStream* p = NewStream();
        ULONG put = 0;
        if (!bytes.empty())
            p->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &put);
        Rewind(p);
        return p;
    }

    // Estimates the pitch from rising zero crossings in one channel; stride is the number of
    // interleaved channels.
    double ZeroCrossingHz(const float* samples, size_t count, size_t stride, LONG rate)
    {
        size_t first = 0, last = 0, crossings = 0;
        for (size_t i = 1; i < count; ++i)
        {
            // The strict test on one side and the inclusive one on the other make a sample of
            // exactly zero count once.
            if (samples[(i - 1) * stride] < 0.0f && samples[i * stride] >= 0.0f)
            {
                if (crossings == 0)
                    first = i;
                last = i;
                ++crossings;
            }
        }
        // One crossing spans no full period, and first would equal last in the division below.
        if (crossings < 2)
            return 0.0;
        // N crossings enclose N - 1 periods: ten of them 100 frames apart span 900 frames, and 9 *
        // 44100 / 900 = 441 Hz.
        return (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
    }
}
