// CGrooveClip: rendering one buffer. Runs on the render path under the caller's lock: never
// blocks, never allocates (the occurrence and fade lists keep the capacity the UI thread gave
// them; what does not fit is dropped), never releases a reference (render rules:
// engine/README.md).

#include "CGrooveClip.h"

#include "CGrooveEvent.h"
#include "IGrooveClipHost.h"
#include "MixUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
    // C++ division truncates toward zero; this rounds toward minus infinity, so a position before
    // the origin falls in a negative repetition. FloorDiv(-1, 8) is -1, not 0. The divisor must
    // not be zero.
    LONGLONG FloorDiv(LONGLONG v, LONGLONG p)
    {
        LONGLONG q = v / p;
        if ((v % p != 0) && ((v < 0) != (p < 0)))
            --q;
        return q;
    }

    // The counterpart of FloorDiv for a positive p: the result lies in [0, p), so Mod(-1, 8) is 7.
    LONGLONG Mod(LONGLONG v, LONGLONG p)
    {
        const LONGLONG r = v % p;
        return r < 0 ? r + p : r;
    }

    // Saturates instead of cutting off high bits, so a far position cannot come back as a small or
    // negative offset.
    LONG ToLong(LONGLONG v)
    {
        return static_cast<LONG>(std::clamp<LONGLONG>(v, LONG_MIN, LONG_MAX));
    }
}

// Turns a position in the given unit into frames. Frame values pass through unchanged, and so do
// ticks when there is no host to convert them.
LONGLONG CGrooveClip::FramesToSong(LONGLONG value, LONG unit) const
{
    if (unit == GROOVE_UNIT_FRAMES || !m_pHost)
        return value;
    return m_pHost->TicksToSamples(value);
}

// Direction 0 rises and any other value falls. [start, end) is the whole ramp and [from, to) the
// part to apply, both in frames. Empty ranges are dropped; so is a fade that finds the list at its
// capacity, because push_back would then allocate on the render path.
void CGrooveClip::AddFade(INT32 direction, LONGLONG start, LONGLONG end, LONGLONG from, LONGLONG to)
{
    if (from >= to || start >= end || m_fades.size() >= m_fades.capacity())
        return;
    m_fades.push_back(GrooveFade{direction, start, end, from, to});
}

// Where the sound of an event ends, counted from the start of its repetition in the given unit.
// Start and length come from the event, while the pitch and m_startOnly come from this clip.
LONGLONG CGrooveClip::NaturalEnd(const CGrooveEvent* pEvent, LONGLONG s, LONGLONG repStart, LONG unit, INT32 key) const
{
    if (unit == GROOVE_UNIT_FRAMES)
        return pEvent->GetEnd(GROOVE_UNIT_FRAMES, TRUE);
    // A slice without own audio fills its stored tick length, so it is stretched or shortened to
    // the grid.
    if (!m_startOnly && pEvent->GetSlice() && !pEvent->GetOwnAudio())
        return pEvent->GetEnd(GROOVE_UNIT_FIXED, FALSE);
    // The event keeps its natural duration at the pitch it plays.
    const double ratio = std::pow(2.0, (EffectivePitch(key) + pEvent->GetTranspose()) / 12.0) * pEvent->GetRateFactor();
    // A higher pitch shortens the sound: 12 semitones at rate factor 1 give a ratio of 2, so 44100
    // frames last 22050.
    const LONGLONG frames = GrooveRound(pEvent->GetLength(GROOVE_UNIT_FRAMES, TRUE) / ratio);
    if (!m_pHost)
        return s;
    // The length is added in frames at the absolute song position and then converted back, so it
    // stays right where the host's tick-to-frame relation varies along the song.
    const LONGLONG startFrame = m_pHost->TicksToSamples(repStart + s);
    return m_pHost->SamplesToTicks(startFrame + frames) - repStart;
}

// Records the events that sound in [offset, end) of the repetition starting at repStart. The
// result is 1 as soon as one overlaps, even if the list had no room for it.
int CGrooveClip::CollectEvents(LONGLONG offset, LONGLONG end, LONGLONG repStart, LONG unit, INT32 key)
{
    int added = 0;
    for (CGrooveEvent* pEvent : *GetOwner())
    {
        const LONGLONG s = pEvent->GetStart(unit);
        // Stopping here relies on the owner keeping its events in ascending order of start.
        if (s > end)
            break;
        const LONGLONG e = NaturalEnd(pEvent, s, repStart, unit, key);
        if (s < end && e > offset)
        {
            // Keeps both the full extent of the event and the part inside the window, since the
            // renderer needs the first for the stretch target. With repStart 1000, an event at
            // [10, 50) and a window of [20, 40), this stores 1010, 1050, 1020 and 1040.
            if (m_occurrences.size() < m_occurrences.capacity())
                m_occurrences.push_back(GrooveOccurrence{pEvent, repStart + s, repStart + e, repStart + std::max(s, offset),
                                                         repStart + std::min(e, end)});
            added = 1;
        }
    }
    return added;
}

// Cuts [from, to) at the repetition boundaries and collects events and fades for each part. With P
// = 100, O = 0 and a window of [250, 420), the parts are [50, 100) of repetition 2, [0, 100) of
// repetition 3 and [0, 20) of repetition 4.
int CGrooveClip::CollectOccurrences(LONGLONG from, LONGLONG to, LONG unit, INT32 key)
{
    // Cleared before the early returns, so that none of them leaves entries of the previous window
    // behind; clear() keeps the capacity.
    m_fades.clear();
    m_occurrences.clear();
    if (GetLoopLength(unit) <= 0)
        return 0;
    const CGrooveClip* pOwner = GetOwner();
    const LONGLONG P = pOwner->GetLength(unit);
    // A period of zero would divide by zero in FloorDiv and Mod.
    if (P <= 0 || pOwner->empty())
        return 0;
    const bool bFrames = unit == GROOVE_UNIT_FRAMES;
    const LONGLONG O = bFrames ? m_loopStart.frames : m_syncStart.fixed;
    const LONGLONG R = static_cast<LONGLONG>(GetHostSampleRate());
    // Fade lengths are frame counts whatever the unit, which is why fade positions go through
    // FramesToSong. At 44100 Hz they are 88 and 441 frames.
    const LONGLONG fadeIn = R / 500;
    const LONGLONG fadeOut = R / 100;
    const LONGLONG fa = FramesToSong(from, unit);
    const LONGLONG fb = FramesToSong(to, unit);

    // A loop that starts inside a repetition fades in over 2 ms.
    const LONGLONG loopStart = GetLoopStart(unit);
    if (Mod(loopStart - GetSyncStart(unit), P) != 0)
    {
        const LONGLONG ls = FramesToSong(loopStart, unit);
        // The full ramp is stored next to the part in this window, so a ramp that spans several
        // buffers continues at the right gain in each.
        AddFade(0, ls, ls + fadeIn, std::max(fa, ls), std::min(fb, ls + fadeIn));
    }

    int added = 0;
    // The last event that starts inside a repetition: one parked at the infinite position (the
    // metronome's beats past the meter's count) never sounds.
    const CGrooveEvent* pLast = nullptr;
    for (auto it = pOwner->rbegin(); it != pOwner->rend() && !pLast; ++it)
    {
        if ((*it)->GetStart(unit) < P)
            pLast = *it;
    }
    for (LONGLONG x = from; x < to;)
    {
        // k is the repetition that holds x; it is negative before the origin.
        const LONGLONG k = FloorDiv(x - O, P);
        if (!m_looping && k > 0)
            break;
        // A clip that does not loop sounds from its origin only: skip to it.
        if (!m_looping && k < 0)
        {
            x = std::min(to, O);
            continue;
        }
        const LONGLONG Sk = k * P + O;
        const LONGLONG Ek = Sk + P;
        const LONGLONG y = std::min(to, Ek);
        // A part that ends exactly on a boundary gives 0 here, which stands for the end of this
        // repetition and not its start, hence P below.
        const LONGLONG endInRep = Mod(y - O, P);
        added |= CollectEvents(Mod(x - O, P), endInRep == 0 ? P : endInRep, Sk, unit, key);
        // A sound that reaches past the repetition fades out over its last 10 ms.
        if (pLast && NaturalEnd(pLast, pLast->GetStart(unit), Sk, unit, key) > P)
        {
            // CollectEvents cuts sounds at the end of the repetition, so without this fade a
            // longer one would stop abruptly. It is added when this part touches the last fadeOut
            // frames.
            const LONGLONG ekF = FramesToSong(Ek, unit);
            const LONGLONG F = ekF - fadeOut;
            const LONGLONG xF = FramesToSong(x, unit);
            const LONGLONG yF = FramesToSong(y, unit);
            if (yF > F && xF < ekF)
                AddFade(1, F, ekF, std::max(xF, F), std::min(yF, ekF));
        }
        x = y;
    }

    // A loop that ends inside a repetition fades out over its last 10 ms.
    const LONGLONG loopEnd = GetLoopEnd(unit);
    if (loopEnd != kGrooveInfinite && Mod(loopEnd - GetSyncStart(unit), P) != 0)
    {
        const LONGLONG le = FramesToSong(loopEnd, unit);
        AddFade(1, le - fadeOut, le, std::max(fa, le - fadeOut), std::min(fb, le));
    }
    return added;
}

// Mixes the clip into pBuffer on top of what is there. Returns S_OK if at least one piece had
// something to play, S_FALSE if none did.
HRESULT CGrooveClip::Render(float* pBuffer, const WAVEFORMATEX* pFormat, INT32 key, LONGLONG start, LONGLONG count,
                            INT32 reduction)
{
    if (m_silent)
        return S_FALSE;
    if (!pFormat || pFormat->wFormatTag != WAVE_FORMAT_IEEE_FLOAT)
        return E_INVALIDARG;
    if (!pBuffer || pFormat->nChannels == 0)
        return E_POINTER;
    m_occurrences.clear();
    if (count <= 0)
        return S_FALSE;
    // A window larger than the host's scratch buffer renders in pieces that fit it.
    const LONGLONG channels = pFormat->nChannels;
    // Scratch size in frames, at four bytes per float. With 65536 bytes and stereo that is 8192
    // frames, so a window of 20000 renders as 8192, 8192 and 3616.
    const LONGLONG scratchFrames =
        (m_pHost && m_pHost->GetScratchBuffer()) ? m_pHost->GetScratchBytes() / 4 / channels : 0;
    const LONGLONG piece = scratchFrames > 0 ? scratchFrames : count;
    HRESULT hr = S_FALSE;
    for (LONGLONG done = 0; done < count;)
    {
        const LONGLONG n = std::min(piece, count - done);
        const HRESULT hrPiece = RenderPiece(pBuffer + done * channels, pFormat, key, start + done, n, reduction);
        if (FAILED(hrPiece))
            return hrPiece;
        if (hrPiece == S_OK)
            hr = S_OK;
        done += n;
    }
    return hr;
}

// Renders one piece: finds the occurrences, mixes them into the scratch or straight into pBuffer,
// then applies reduction and fades and adds the scratch to pBuffer.
HRESULT CGrooveClip::RenderPiece(float* pBuffer, const WAVEFORMATEX* pFormat, INT32 key, LONGLONG start,
                                 LONGLONG count, INT32 reduction)
{
    // A sliced clip is laid out in ticks and needs the host to convert; other clips are laid out
    // in frames.
    const bool bTicks = m_sliced != 0;
    const LONG unit = bTicks ? GROOVE_UNIT_FIXED : GROOVE_UNIT_FRAMES;
    if (GetLoopLength(unit) <= 0 || (bTicks && !m_pHost))
        return S_FALSE;
    // Both ends are converted from absolute frames, so the end of one piece and the start of the
    // next give the same tick and neither gap nor overlap arises.
    const LONGLONG a = bTicks ? m_pHost->SamplesToTicks(start) : start;
    const LONGLONG b = bTicks ? m_pHost->SamplesToTicks(start + count) : start + count;
    const LONGLONG from = std::max(a, GetLoopStart(unit));
    const LONGLONG to = std::min(b, GetLoopEnd(unit));
    if (from >= to)
        return S_FALSE;
    CollectOccurrences(from, to, unit, key);

    const int channels = pFormat->nChannels;
    float* pScratch = m_pHost ? m_pHost->GetScratchBuffer() : nullptr;
    const LONGLONG scratchBytes = pScratch ? m_pHost->GetScratchBytes() : 0;
    // Fades and reduction must change this clip's sound alone, not what pBuffer already holds, so
    // they need a separate buffer. Without one, or with more than two channels, events go directly
    // to pBuffer and both are skipped.
    const bool bScratch = pScratch && channels <= 2 && (!m_fades.empty() || reduction > 0);
    // Events are added to their target, so the scratch has to start silent.
    if (bScratch)
        std::memset(pScratch, 0, static_cast<size_t>(std::min<LONGLONG>(count * channels * 4, scratchBytes)));
    if (m_occurrences.empty())
        return S_FALSE;
    float* pTarget = bScratch ? pScratch : pBuffer;

    const INT32 pitch = EffectivePitch(key);
    for (const GrooveOccurrence& o : m_occurrences)
    {
        LONGLONG s = o.start, e = o.end, f = o.from, t = o.to;
        if (bTicks)
        {
            s = m_pHost->TicksToSamples(s);
            e = m_pHost->TicksToSamples(e);
            f = m_pHost->TicksToSamples(f);
            t = m_pHost->TicksToSamples(t);
        }
        t = std::min(t, f + count);
        if (t - start > count)
            continue;
        // Rounding in the tick conversion can put f slightly before the piece or the event;
        // raising it keeps both offsets below from going negative.
        f = std::max(f, std::max(start, s));
        if (t <= f)
            continue;
        const LONG semitones = pitch + o.pEvent->GetTranspose();
        // For an event at [900, 1500), a piece starting at 1000 and a part of [1000, 1100), the
        // offset is 100, the buffer offset 0, the frame count 100 and the target length 600.
        const LONG offset = ToLong(f - s);
        const LONG bufferOffset = ToLong(f - start);
        const LONG frames = ToLong(t - f);
        const LONG target = ToLong(e - s);
        if (semitones != 0)
            o.pEvent->RenderPitched(offset, bufferOffset, frames, target, pTarget, pFormat, m_fGain, m_fPan, semitones);
        else
            o.pEvent->Render(offset, bufferOffset, frames, target, pTarget, pFormat, m_fGain, m_fPan);
    }

    if (!bScratch)
        return S_OK;
    if (reduction > 0)
    {
        // Rounds samples down to steps of 1 / q. A reduction of 8 gives q = 128, so 0.3 becomes 38
        // / 128 = 0.296875. This comes before the fades, whose ramps therefore stay smooth.
        const float q = std::ldexp(1.0f, reduction - 1);
        const int used = std::min(channels, 2);
        for (LONGLONG i = 0; i < count; ++i)
        {
            for (int c = 0; c < used; ++c)
            {
                float& x = pScratch[i * channels + c];
                x = std::floor(x * q) / q;
            }
        }
    }
    const int ch = channels;
    {
        for (const GrooveFade& fade : m_fades)
        {
            const LONGLONG from = std::max(fade.from, start);
            const LONGLONG to = std::min(fade.to, start + count);
            if (to <= from)
                continue;
            const double length = static_cast<double>(fade.end - fade.start);
            const double step = 1.0 / length;
            // How far the ramp has come at the first frame handled here. A 400-frame ramp entered
            // at its frame 100 starts at gain 0.25 rising or 0.75 falling.
            const double rise = (from - fade.start) / length;
            MixContext ctx{};
            ctx.destination = pScratch + (from - start) * channels;
            // Source and destination are the same scratch frames, so fades that overlap act one
            // after the other on the same sound.
            ctx.source = ctx.destination;
            ctx.count = static_cast<UINT32>(to - from);
            ctx.gainL = ctx.gainR = fade.direction == 0 ? rise : 1.0 - rise;
            ctx.slopeL = ctx.slopeR = fade.direction == 0 ? step : -step;
            ctx.sourceBytes = 4;
            ctx.sourceChannels = ch;
            ctx.destChannels = ch;
            MixBufferWithGain(&ctx, FALSE, nullptr);
        }
        // Adds the finished scratch to the caller's buffer at unit gain; the slopes stay zero from
        // the initialisation.
        MixContext add{};
        add.destination = pBuffer;
        add.source = pScratch;
        add.count = static_cast<UINT32>(count);
        add.gainL = add.gainR = 1.0;
        add.sourceBytes = 4;
        add.sourceChannels = ch;
        add.destChannels = ch;
        MixBufferWithGain(&add, TRUE, nullptr);
    }
    return S_OK;
}
