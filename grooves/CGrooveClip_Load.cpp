// CGrooveClip: loading from wave files, building from recorded audio, rate conversion,
// export as an ACID wave file and the integer sample readers.

#include "CGrooveClip.h"

#include "CAcidWave.h"
#include "CGrooveEvent.h"
#include "CWaveMem.h"
#include "SampleConvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace
{
    void SetReason(LONG* pReason, LONG reason)
    {
        // Callers that have no use for the reason pass null, so each failure path can report one
        // without testing first.
        if (pReason)
            *pReason = reason;
    }

    // Bytes per stored sample of a format the loader reads; 0 for any other.
    int LoaderSampleBytes(const WAVEFORMATEX& f)
    {
        if (f.wFormatTag == WAVE_FORMAT_PCM)
        {
            switch (f.wBitsPerSample)
            {
            // A 4-bit sample is counted as a whole byte, so a stereo 4-bit file needs a block of 2
            // bytes to pass the check in LoadWaveData.
            case 4:
            case 8:
                return 1;
            case 16:
                return 2;
            case 24:
                return 3;
            default:
                return 0;
            }
        }
        if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && f.wBitsPerSample == 32)
            return 4;
        // Zero makes LoadWaveData refuse the file before it makes a wave, for example for 64-bit
        // float.
        return 0;
    }

    // One event over frames [0, N) of the wave.
    CGrooveEvent* MakeWholeEvent(CWaveMem* pWave, LONGLONG N, LONGLONG beats, INT32 points)
    {
        CGrooveEvent* pEvent = new (std::nothrow) CGrooveEvent;
        if (!pEvent)
            return nullptr;
        pEvent->AttachWave(pWave, 0);
        pEvent->SetStart(0, GROOVE_UNIT_FIXED);
        pEvent->SetStart(0, GROOVE_UNIT_FRAMES);
        pEvent->SetLength(N, GROOVE_UNIT_FRAMES);
        // The same span in beat units: the N frames and the caller's beat count describe one
        // stretch of audio, so both lengths have to be set together.
        pEvent->SetLength(beats * kGrooveBeatUnits, GROOVE_UNIT_FIXED);
        pEvent->SetLoaded(0, static_cast<INT32>(N), 0, 0);
        pEvent->SetOverview(0, points);
        pEvent->SetIndex(0);
        return pEvent;
    }

    // Reads the file's first frames into out (room for channels x (frames + 1) floats) and
    // converts them to float in place: the bytes land at the start of the buffer and each
    // conversion runs from the last sample to the first. A float wave reads straight in.
    // E_FAIL when the file ends before the frames do.
    HRESULT ReadFloatsInPlace(CAcidWave* pFile, float* out, LONGLONG frames, const WAVEFORMATEX& format)
    {
        // The raw audio is no larger than its floats: 1000 stereo frames of 16 bits are 4000 bytes
        // here and widen to 2000 floats, 8000 bytes, in the same buffer.
        const ULONGLONG cbData = static_cast<ULONGLONG>(frames) * format.nBlockAlign;
        BYTE* raw = reinterpret_cast<BYTE*>(out);
        HRESULT hr = pFile->SeekFrame(0);
        if (FAILED(hr))
            return hr;
        for (ULONGLONG done = 0; done < cbData;)
        {
            // ReadData takes a LONG count, so a large file is read in pieces of at most 0x40000000
            // bytes. A short read is no error; the loop goes on from where it stopped.
            const LONG want = static_cast<LONG>(std::min<ULONGLONG>(cbData - done, 0x40000000));
            const LONG got = pFile->ReadData(raw + done, want);
            // Zero counts as failure too; otherwise a file shorter than its header claims would
            // keep this loop running for ever.
            if (got <= 0)
                return E_FAIL;
            done += static_cast<ULONGLONG>(got);
        }
        const LONGLONG n = frames * format.nChannels;
        switch (format.wBitsPerSample)
        {
        case 4:
            // Going forward would break this: writing out[0] covers raw bytes 0 to 3 before
            // samples 1 to 3 have been read. The midpoint is 8, so 0 gives -0.5, 8 gives 0 and 15
            // gives 0.4375.
            for (LONGLONG i = n; i-- > 0;)
                out[i] = (static_cast<int>(raw[i]) - 8) * 0.0625f;
            break;
        case 8:
            // Stored 8-bit samples are unsigned around 128: 0 becomes -1.0, 128 becomes 0 and 255
            // becomes 0.9921875.
            for (LONGLONG i = n; i-- > 0;)
                out[i] = (static_cast<int>(raw[i]) - 128) * (1.0f / 128.0f);
            break;
        case 16:
            Convert16BitToFloat(out, reinterpret_cast<const SHORT*>(raw), static_cast<int>(n), 1.0 / 32768.0);
            break;
        case 24:
            Convert24BitToFloat(out, raw, static_cast<int>(n), 1.0 / 8388608.0);
            break;
        // The one other width LoaderSampleBytes lets through is 32-bit float, which already lies
        // in the buffer in its final form.
        default:
            break;
        }
        return S_OK;
    }
}

// Takes the clip back to no name, path, events or wave. The events go first because they are
// attached to the wave, then the clip drops its own reference; the null pointer keeps a later call
// from releasing it twice. Lengths, beats and flags stay as they were.
void CGrooveClip::FailLoad()
{
    m_strName.Empty();
    m_strPath.Empty();
    DeleteEvents();
    if (m_pWave)
        m_pWave->Release();
    m_pWave = nullptr;
}

// Reads the file, lets LoadAcidSlices or LoadOneShot build the events, then converts to the
// engine's rate and fills in name, path, lengths and tempo. Both builders load the audio through
// LoadWaveData and return on error without tidying up, since each failure here ends in FailLoad.
HRESULT CGrooveClip::LoadFile(LPCWSTR pszName, LPCWSTR pszPath, const WAVEFORMATEX* pEngineFormat, LONG* pReason,
                              BOOL bForceOneShot, BOOL bAllowTruncate, LONG pointsPerSecond)
{
    // Cleared first, so that a failure without a reason of its own leaves 0. The builders set 1
    // for a beat count out of range and 2 for audio that is too long.
    SetReason(pReason, 0);
    CAcidWave file;
    HRESULT hr = file.Read(pszPath);
    if (FAILED(hr))
    {
        FailLoad();
        return hr;
    }
    // The builders append to the event list, so the old events must be gone before either runs.
    DeleteEvents();
    const LONGLONG beats = file.GetBeats();
    // Slice positions are scaled by the beat count, so a file with 0 beats would put every slice
    // at position 0; it loads as a one-shot instead. A negative count passes here and is refused
    // in LoadAcidSlices.
    if (file.HasAcid() && file.IsLoop() && file.GetSliceCount() >= 1 && !bForceOneShot && beats != 0)
        hr = LoadAcidSlices(&file, pReason, pointsPerSecond, beats);
    else
        hr = LoadOneShot(&file, pReason, bAllowTruncate, pointsPerSecond);
    // A builder can succeed without events, as when the first slice already reaches past the
    // audio. The calls to back() below need at least one.
    if (SUCCEEDED(hr) && empty())
        hr = E_UNEXPECTED;
    if (SUCCEEDED(hr))
    {
        // Taken before the conversion, because ConvertWaveFormat multiplies this count by the rate
        // ratio: 1000 frames at a ratio of 1.5 become a length of 1500. Taken afterwards, the
        // ratio would be applied twice on the next conversion.
        m_llAudioFrames = back()->GetEnd(GROOVE_UNIT_FRAMES, FALSE);
        if (pEngineFormat)
        {
            HRESULT hrConvert = ConvertWaveFormat(pEngineFormat);
            if (FAILED(hrConvert))
                hr = hrConvert;
        }
    }
    if (FAILED(hr))
    {
        FailLoad();
        return hr;
    }
    SetOwnAudio(0);
    SetName(pszName);
    SetPath(pszPath);
    // Read again from the last event, whose frames the conversion may have changed. Tempo and
    // transients depend on the final lengths, so they follow.
    m_length.fixed = back()->GetEnd(GROOVE_UNIT_FIXED, FALSE);
    m_length.frames = back()->GetEnd(GROOVE_UNIT_FRAMES, FALSE);
    ComputeTempo(nullptr);
    DetectTransients(static_cast<INT32>(std::clamp<LONGLONG>(m_length.frames, 0, 0x7FFFFFFF)));
    ReserveSchedule();
    return hr;
}

HRESULT CGrooveClip::LoadAcidSlices(CAcidWave* pFile, LONG* pReason, LONG pointsPerSecond, LONGLONG beats)
{
    const double rate = pFile->GetFormat().nSamplesPerSec;
    const double seconds = pFile->GetFrames() / rate;
    // Both limits are tested on the file's header values, before memory is taken for the audio.
    if (beats > m_maxBeats || beats < 0)
    {
        SetReason(pReason, 1);
        return E_UNEXPECTED;
    }
    if (seconds > m_dMaxSeconds)
    {
        SetReason(pReason, 2);
        return E_UNEXPECTED;
    }
    // Must be set before LoadWaveData, which builds the overview with this many points and fails
    // on 0. For example, 2.5 seconds at 100 points per second give 250; the cap keeps the cast
    // within INT32.
    m_overviewPoints = static_cast<INT32>(std::min(seconds * pointsPerSecond, 2147483647.0));
    HRESULT hr = LoadWaveData(pFile, 0);
    if (SUCCEEDED(hr))
        hr = m_pWave->KeepLoaded();
    if (FAILED(hr))
        return hr;
    m_markers.ClearMarkers(FALSE, nullptr);
    const LONGLONG N = m_pWave->GetFrames();
    // N divides every slice position below.
    if (N <= 0)
        return E_UNEXPECTED;
    SetMaxBeatsFromFrames(N);
    m_beats = static_cast<INT32>(beats);
    const double B = static_cast<double>(beats);
    for (int i = 0; i < pFile->GetSliceCount(); ++i)
    {
        const AcidSlice slice = pFile->GetSlice(i);
        const LONGLONG H = slice.first;
        const LONGLONG I = slice.length;
        // The first slice that reaches past the audio ends the list, so the events kept are an
        // unbroken run from the start of the file's slices.
        if (H + I > N)
            break;
        CGrooveEvent* pEvent = new (std::nothrow) CGrooveEvent;
        if (!pEvent)
            return E_OUTOFMEMORY;
        pEvent->SetSlice(1);
        pEvent->AttachWave(m_pWave, static_cast<INT32>(H));
        // A slice's place in beats is its share of the audio: with 4 beats in 88200 frames, a
        // slice at frame 22050 starts a quarter of the way in, at beat 1, or kGrooveBeatUnits.
        pEvent->SetStart(GrooveRound(B * (static_cast<double>(H) / N) * kGrooveBeatUnits), GROOVE_UNIT_FIXED);
        pEvent->SetLength(GrooveRound(B * (static_cast<double>(I) / N) * kGrooveBeatUnits), GROOVE_UNIT_FIXED);
        pEvent->SetStart(H, GROOVE_UNIT_FRAMES);
        pEvent->SetLength(I, GROOVE_UNIT_FRAMES);
        // Records the frames at the file's rate. ConvertWaveFormat scales from such loaded values
        // while the wave has loaded data, so repeated conversions do not add up rounding errors.
        pEvent->SetLoaded(static_cast<INT32>(H), static_cast<INT32>(I), 0, static_cast<INT32>(H));
        // The slice's part of the overview by the same proportion: with 1000 points, a slice
        // starting a quarter of the way in begins at point 250.
        pEvent->SetOverview(static_cast<INT32>(GrooveRound(static_cast<double>(m_overviewPoints) * H / N)),
                            static_cast<INT32>(GrooveRound(static_cast<double>(m_overviewPoints) * I / N)));
        pEvent->SetIndex(static_cast<INT32>(size()));
        try
        {
            // Until this succeeds the list does not own the event, hence the delete in the
            // handler. Events already in the list are left to FailLoad in the caller.
            push_back(pEvent);
        }
        catch (...)
        {
            delete pEvent;
            return E_OUTOFMEMORY;
        }
        // The start of the clip needs no marker, so a first slice at frame 0 gets none; a first
        // slice that starts later does. LoadFromStream follows the same rule.
        if (!(i == 0 && H == 0))
            m_markers.AddMarker(LOOP_MARKER_MANUAL, pEvent->GetStart(GROOVE_UNIT_FIXED), 0, 0, -1, FALSE, nullptr);
    }
    m_looping = 1;
    m_sliced = 1;
    m_rootKey = pFile->GetRootKey();
    m_followKey = pFile->IsRootSet() ? 1 : 0;
    return S_OK;
}

// Makes one event over the whole audio, cut to the time limit if the caller allows it. The beat
// count is estimated even when the file carries one, since the file was not taken as a sliced
// loop.
HRESULT CGrooveClip::LoadOneShot(CAcidWave* pFile, LONG* pReason, BOOL bAllowTruncate, LONG pointsPerSecond)
{
    const double rate = pFile->GetFormat().nSamplesPerSec;
    LONGLONG frames = pFile->GetFrames();
    LONGLONG maxFrames = 0;
    if (frames / rate > m_dMaxSeconds)
    {
        if (!bAllowTruncate)
        {
            SetReason(pReason, 2);
            return E_UNEXPECTED;
        }
        // For example, a limit of 60 seconds at 44100 Hz keeps 2646000 frames.
        maxFrames = std::max<LONGLONG>(0, GrooveRound(m_dMaxSeconds * rate));
        frames = maxFrames;
    }
    m_overviewPoints = static_cast<INT32>(std::min(frames / rate * pointsPerSecond, 2147483647.0));
    // LoadWaveData takes 0 as no limit, so a whole file passes 0 and a cut one at least 1; a cut
    // that rounds down to 0 frames would otherwise ask for the entire file.
    HRESULT hr = LoadWaveData(pFile, frames != pFile->GetFrames() ? std::max<LONGLONG>(frames, 1) : 0);
    if (SUCCEEDED(hr))
        hr = m_pWave->KeepLoaded();
    if (FAILED(hr))
        return hr;
    const LONGLONG N = m_pWave->GetFrames();
    if (N <= 0)
        return E_UNEXPECTED;
    SetMaxBeatsFromFrames(N);
    m_beats = EstimateBeats(N, -1);
    CGrooveEvent* pEvent = MakeWholeEvent(m_pWave, N, m_beats, m_overviewPoints);
    if (!pEvent)
        return E_OUTOFMEMORY;
    try
    {
        push_back(pEvent);
    }
    catch (...)
    {
        delete pEvent;
        return E_OUTOFMEMORY;
    }
    m_looping = 0;
    m_sliced = 0;
    m_followKey = 0;
    return S_OK;
}

// Reads the file's audio, at most maxFrames of it when that is above 0, into a new float wave,
// puts it in place of the clip's wave and builds the overview. m_overviewPoints must be set before
// the call. An overview failure comes after the swap, so the clip then already holds the new wave.
HRESULT CGrooveClip::LoadWaveData(CAcidWave* pFile, LONGLONG maxFrames)
{
    if (!pFile)
        return E_POINTER;
    const WAVEFORMATEX format = pFile->GetFormat();
    LONGLONG frames = pFile->GetFrames();
    if (maxFrames > 0 && maxFrames < frames)
        frames = maxFrames;
    if (format.wFormatTag != WAVE_FORMAT_PCM && format.wFormatTag != WAVE_FORMAT_IEEE_FLOAT)
        return E_FAIL;
    const int bytes = LoaderSampleBytes(format);
    // The conversion expects samples packed without padding: 24-bit stereo passes with a block of
    // 6 bytes, not with 8.
    if (bytes == 0 || format.nBlockAlign != format.nChannels * bytes)
        return E_FAIL;
    // Strictly below the INT32 maximum, so that the count with the spare frame added still fits.
    if (frames < 0 || frames >= std::numeric_limits<INT32>::max())
        return E_OUTOFMEMORY;

    // The new wave's floats receive the file's bytes at their start and widen them in place,
    // from the last sample to the first (a float never ends before the bytes it comes from), so
    // no second buffer holds the raw audio. The clip keeps its old wave until the read succeeds.
    CWaveMem* pWave = new (std::nothrow) CWaveMem;
    if (!pWave)
        return E_OUTOFMEMORY;
    HRESULT hr = pWave->Create(static_cast<INT32>(frames), format);
    if (SUCCEEDED(hr))
        hr = ReadFloatsInPlace(pFile, pWave->GetSamples(), frames, format);
    if (FAILED(hr))
    {
        pWave->Release();
        return hr;
    }
    if (m_pWave)
        m_pWave->Release();
    m_pWave = pWave;
    float* out = m_pWave->GetSamples();
    // With no audio the spare frame is all the buffer has, and the read has put nothing in it.
    if (frames == 0)
    {
        for (int c = 0; c < format.nChannels; ++c)
            out[c] = 0.0f;
    }
    m_pWave->SetSpareFrame(static_cast<INT32>(frames));
    // The wave was created with the file's format, which no longer describes its samples. Stereo
    // at 44100 Hz becomes blocks of 8 bytes and 352800 bytes per second.
    WAVEFORMATEX floatFormat = format;
    floatFormat.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    floatFormat.nBlockAlign = static_cast<WORD>(format.nChannels * 4);
    floatFormat.nAvgBytesPerSec = floatFormat.nBlockAlign * format.nSamplesPerSec;
    floatFormat.wBitsPerSample = 32;
    m_pWave->SetFormat(floatFormat);

    // Provisional lengths for ComputeTempo; LoadFile sets them again from the last event once the
    // events exist.
    m_length.frames = frames;
    m_length.fixed = pFile->HasAcid() ? GrooveRound(static_cast<double>(pFile->GetBeats()) * kGrooveBeatUnits) : 0;
    ComputeTempo(nullptr);
    if (m_overviewPoints <= 0)
        return E_INVALIDARG;
    return m_pWave->BuildOverview(FALSE, m_overviewPoints);
}

INT32 CGrooveClip::EstimateBeats(LONGLONG frames, LONG tempo) const
{
    if (frames <= 0)
        return 0;
    const WAVEFORMATEX* pFormat = GetWaveFormat(FALSE);
    const double rate = pFormat && pFormat->nSamplesPerSec ? pFormat->nSamplesPerSec : GetHostSampleRate();
    const double seconds = frames / rate;
    double beats;
    // Without a tempo the guess is the power of two nearest, on a log scale, to the beats at 120
    // per minute: 3 seconds give 6, log2 is about 2.58, rounded to 3, so 8 beats. With a tempo the
    // count is plainly rounded: 3 seconds at 90 give 4.5, so 5.
    if (tempo == -1)
        beats = std::ldexp(1.0, static_cast<int>(std::lround(std::log2(2.0 * seconds))));
    else
        beats = std::floor(seconds * tempo / 60.0 + 0.5);
    beats = std::min(beats, static_cast<double>(m_maxBeats));
    // Applied after the upper limit, so audio of any length above zero gets at least one beat.
    return static_cast<INT32>(std::max(beats, 1.0));
}

// Builds a sliced loop from audio already in m_pWave. One event over everything comes first, then
// ResetSlices works from it, and the conversion to the engine's rate follows. Without a wave it
// returns early with the name and path cleared; the later failures it checks for go through
// FailLoad.
HRESULT CGrooveClip::InitFromWave(LPCWSTR pszName, LPCWSTR pszPath, INT32 frames, LONG* pReason,
                                  const WAVEFORMATEX* pEngineFormat, LONG tempo, LONG pointsPerSecond)
{
    m_strName.Empty();
    m_strPath.Empty();
    if (!m_pWave || pointsPerSecond <= 0)
    {
        SetReason(pReason, 0);
        return E_UNEXPECTED;
    }
    const LONGLONG N = m_pWave->GetFrames();
    const double rate = m_pWave->GetFormat().nSamplesPerSec ? m_pWave->GetFormat().nSamplesPerSec : GetHostSampleRate();
    // A wave with fewer frames than the caller claims is reported with the same reason as one that
    // is too long.
    if (N / rate > m_dMaxSeconds || N < frames)
    {
        SetReason(pReason, 2);
        FailLoad();
        return E_UNEXPECTED;
    }
    m_pWave->SetSpareFrame(frames);
    m_overviewPoints = static_cast<INT32>(std::min(N / rate * pointsPerSecond, 2147483647.0));
    HRESULT hr = m_pWave->BuildOverview(FALSE, m_overviewPoints);
    if (SUCCEEDED(hr))
        hr = m_pWave->KeepLoaded();
    if (FAILED(hr))
    {
        FailLoad();
        return hr;
    }
    DeleteEvents();
    SetMaxBeatsFromFrames(N);
    const INT32 beats = EstimateBeats(N, tempo);
    m_beats = beats;
    CGrooveEvent* pEvent = MakeWholeEvent(m_pWave, N, beats, m_overviewPoints);
    if (!pEvent)
    {
        FailLoad();
        return E_OUTOFMEMORY;
    }
    try
    {
        push_back(pEvent);
    }
    catch (...)
    {
        delete pEvent;
        FailLoad();
        return E_OUTOFMEMORY;
    }
    m_divisions = 4;
    m_transientSetting = 90;
    m_looping = 1;
    m_followKey = 0;
    m_sliced = 0;
    // Set at the recorded rate before ConvertWaveFormat, which derives the converted length from
    // it.
    m_llAudioFrames = N;
    m_length.fixed = beats * kGrooveBeatUnits;
    m_length.frames = N;
    const ULONG ulBeats = static_cast<ULONG>(beats);
    ComputeTempo(&ulBeats);

    // ResetSlices works on the list that back() is read from below, so an empty list counts as
    // failure even when the call succeeds.
    const HRESULT hrSlices = ResetSlices();
    if (FAILED(hrSlices) || empty())
    {
        FailLoad();
        return FAILED(hrSlices) ? hrSlices : E_UNEXPECTED;
    }
    // Runs after the slicing, so events, transients and markers are scaled to the new rate
    // together.
    if (pEngineFormat)
        ConvertWaveFormat(pEngineFormat);
    SetName(pszName);
    SetPath(pszPath);
    m_length.fixed = back()->GetEnd(GROOVE_UNIT_FIXED, FALSE);
    m_length.frames = back()->GetEnd(GROOVE_UNIT_FRAMES, FALSE);
    ComputeTempo(nullptr);
    ReserveSchedule();
    return hrSlices;
}

// Converts the audio of the clip that owns it and moves everything counted in frames to the new
// rate. For a linked clip that is the source's wave, events, transients and markers, so the source
// changes too.
HRESULT CGrooveClip::ConvertWaveFormat(const WAVEFORMATEX* pEngineFormat)
{
    if (!pEngineFormat)
        return E_POINTER;
    CGrooveClip* pOwner = GetOwner();
    CWaveMem* pWave = pOwner->m_pWave ? pOwner->m_pWave : m_pWave;
    // Nothing to convert is S_FALSE, which LoadFile does not treat as a failure; a clip marked as
    // linked but without its source is an error.
    if (!pWave)
        return (m_linkedFlag && !m_pLinked) ? E_FAIL : S_FALSE;
    // Must be read before ConvertRate, which changes the wave's format; the step for transients
    // and markers is measured from it.
    const double oldRate = pWave->GetFormat().nSamplesPerSec;
    HRESULT hr = pWave->ConvertRate(*pEngineFormat, TRUE);
    const double q = pWave->GetRateRatio();
    const LONGLONG frames = GrooveRound(pOwner->m_llAudioFrames * q);
    // Set before the result is looked at, so the lengths follow the ratio even when ConvertRate
    // returns something other than S_OK and the events stay untouched.
    pOwner->m_length.frames = frames;
    if (pOwner != this)
        m_length.frames = frames;
    if (hr != S_OK)
        return hr;
    const bool bLoaded = pWave->HasLoaded();
    for (CGrooveEvent* pEvent : *pOwner)
    {
        const double m = bLoaded ? pEvent->GetLoadedStartSample() : pEvent->GetStart(GROOVE_UNIT_FRAMES);
        const double l = bLoaded ? pEvent->GetLoadedLength() : pEvent->GetLength(GROOVE_UNIT_FRAMES, FALSE);
        const LONGLONG start = GrooveRound(m * q);
        // The length is the distance between two rounded ends, so neighbours still meet. At a
        // ratio of 1.1 a slice of 4 frames at frame 4 runs from 4 to 9, length 5, and the next
        // one, from frame 8, starts at 9; rounding 4.4 by itself would leave a gap.
        const LONGLONG length = GrooveRound((m + l) * q) - start;
        pEvent->SetStart(start, GROOVE_UNIT_FRAMES);
        pEvent->SetLength(length, GROOVE_UNIT_FRAMES);
        CWaveMem* pOld = pEvent->GetWave();
        // Attached before the old reference is released: both may be the same wave, which must not
        // lose its last reference in between.
        pEvent->AttachWave(pWave, static_cast<INT32>(start));
        if (pOld)
            pOld->Release();
    }
    // Transients and slice markers keep their frames in the audio's current rate.
    const double step = oldRate > 0 ? pWave->GetFormat().nSamplesPerSec / oldRate : 1.0;
    // Unlike q, the step compares with the rate just before this call: going from 48000 to 96000
    // moves frame 100 to 200. An old rate of 0 leaves the frames alone.
    for (GrooveTransient& t : pOwner->m_transients)
        t.frame = static_cast<INT32>(GrooveRound(t.frame * step));
    pOwner->m_markers.RescaleFrames(step);
    return S_OK;
}

// Writes the owner's audio as 16-bit PCM at its current rate, and for a sliced clip adds the loop,
// key, beat and slice data after the samples.
HRESULT CGrooveClip::ExportWave(LPCWSTR pszPath)
{
    const CGrooveClip* pOwner = GetOwner();
    const CWaveMem* pWave = pOwner->m_pWave;
    if (!pWave || !pWave->GetSamples())
        return E_FAIL;
    const int channels = pWave->GetFormat().nChannels;
    WAVEFORMATEX format = pWave->GetFormat();
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nBlockAlign = static_cast<WORD>(channels * 2);
    format.nAvgBytesPerSec = format.nSamplesPerSec * channels * 2;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    std::vector<INT32> slices;
    // Collected before the file is created, so running out of memory here leaves nothing on disk.
    HRESULT hr = GetSliceSamples(&slices);
    if (FAILED(hr))
        return hr;
    const LONG beats = static_cast<LONG>(GrooveRound(static_cast<double>(m_length.fixed) / kGrooveBeatUnits));

    CAcidWave file;
    file.SetFormat(format);
    hr = file.Create(pszPath);
    if (FAILED(hr))
        return hr;
    constexpr LONGLONG kChunkFrames = 16384;
    std::unique_ptr<SHORT[]> pOut(new (std::nothrow) SHORT[static_cast<size_t>(kChunkFrames) * channels]);
    if (!pOut)
    {
        file.Close();
        return E_OUTOFMEMORY;
    }
    const float* in = pWave->GetSamples();
    for (LONGLONG at = 0; at < pWave->GetFrames(); at += kChunkFrames)
    {
        // The last piece is shorter: 40000 frames go out as 16384, 16384 and 7232.
        const LONGLONG n = std::min(kChunkFrames, pWave->GetFrames() - at);
        ConvertFloatTo16Bit(pOut.get(), in + at * channels, static_cast<int>(n * channels), 32768.0, channels,
                            channels * 2);
        const LONG cb = static_cast<LONG>(n * channels * 2);
        // A partial write counts as failure, since the audio would end early.
        if (file.WriteData(pOut.get(), cb) != cb)
        {
            file.Close();
            return E_FAIL;
        }
    }
    if (m_sliced)
    {
        hr = file.WriteAcidInfo(m_looping, FALSE, m_followKey, beats, m_rootKey, &slices);
        if (FAILED(hr))
        {
            file.Close();
            return hr;
        }
    }
    // Closing can fail as well, so its result decides whether the export succeeded.
    return file.Close();
}

// Appends the start frame of each of the owner's events, at the audio's current rate. Entries
// already in the vector stay, so callers pass an empty one.
HRESULT CGrooveClip::GetSliceSamples(std::vector<INT32>* pSlices) const
{
    if (!pSlices)
        return E_UNEXPECTED;
    try
    {
        for (const CGrooveEvent* pEvent : *GetOwner())
            pSlices->push_back(static_cast<INT32>(pEvent->GetStart(GROOVE_UNIT_FRAMES)));
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Copies frames from firstFrame up to, but not including, endFrame as packed 16-bit or 24-bit
// integers. The channel count must match, as nothing is mixed or spread, and the buffer must hold
// the whole range.
HRESULT CGrooveClip::ReadSamples(INT32 firstFrame, INT32 endFrame, void* pBuffer, const WAVEFORMATEX* pFormat) const
{
    const CWaveMem* pWave = GetOwner()->m_pWave;
    if (!pBuffer || !pFormat || !pWave || !pWave->GetSamples())
        return E_UNEXPECTED;
    const int channels = pWave->GetFormat().nChannels;
    const LONGLONG frames = std::min<LONGLONG>(m_length.frames, pWave->GetFrames());
    // endFrame may equal the frame count, which reads to the end, or firstFrame, which gives an
    // empty range; firstFrame itself must lie inside the audio.
    if (firstFrame < 0 || firstFrame >= frames || endFrame > frames || endFrame < firstFrame ||
        pFormat->nChannels != channels)
        return E_UNEXPECTED;
    // Counts samples, not frames: stereo frames 100 to 200 are 200 samples, starting at float 200.
    const int n = (endFrame - firstFrame) * channels;
    const float* in = pWave->GetSamples() + static_cast<size_t>(firstFrame) * channels;
    if (pFormat->wBitsPerSample == 16 && pFormat->nBlockAlign == channels * 2)
        ConvertFloatTo16Bit(static_cast<SHORT*>(pBuffer), in, n, 32768.0, channels, pFormat->nBlockAlign);
    else if (pFormat->wBitsPerSample == 24 && pFormat->nBlockAlign == channels * 3)
        ConvertFloatTo24BitPacked(static_cast<BYTE*>(pBuffer), in, n, 8388608.0, channels, pFormat->nBlockAlign);
    else
        return E_UNEXPECTED;
    return S_OK;
}
