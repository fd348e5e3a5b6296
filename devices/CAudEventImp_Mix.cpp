// CAudEventImp: rendering an event on the audio thread: streamed from the disk cache, or, for a
// loop whose samples are resident, fitted to its instance's length by parabolic cross-fades
// and resampled by its rate factor. Nothing here blocks or allocates: the cross-fade gains are
// evaluated by forward differences inside the mix routine, so no curve table is needed.

#include "CAudEventImp.h"

#include "AudioFileResults.h"
#include "CFileRef.h"
#include "CRiffWaveFile.h"
#include "DiskCache.h"
#include "MixUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // Counts the frames written as silence because no piece came, over all streams of the process.
    // No other data is ordered by it, so relaxed access is enough.
    std::atomic<LONGLONG> g_missingFrames{0};

    // Where an output position of a fitted loop takes its frames from: one pass of the event
    // (srcB < 0) or, inside a cross-fade, the outgoing pass A and the incoming pass B, fadeK
    // frames into a cross-fade of fadeLen frames. The region holds until position `end`.
    struct SRegion
    {
        // Source frames are counted from the event's first frame, not the resident block's;
        // MixFitted adds its base before indexing.
        LONGLONG srcA;
        LONGLONG srcB;
        LONGLONG fadeK;
        LONGLONG fadeLen;
        LONGLONG end;
    };

    // The fitting of an event of h frames to L frames (see MixInto): shortened by one
    // cross-fade at its end, lengthened by overlapping passes placed back from the end.
    class CLoopLayout
    {
    public:
        // Needs h and L of at least 1, because the branches divide by L, h or h - M; MixFitted
        // turns away an empty event first. When L equals h the defaults stay and At passes
        // positions straight through.
        CLoopLayout(LONGLONG h, LONGLONG L, LONGLONG rate) : m_h(h), m_L(L)
        {
            if (L < h)
            {
                // The cut is covered by a fade of at most a quarter second and at most 80% of the
                // target. At 48000 Hz, 100000 frames fitted to 90000 give min(12000, 72000) =
                // 12000.
                m_M = std::min<LONGLONG>(rate / 4, static_cast<LONGLONG>(std::floor(0.8 * static_cast<double>(L))));
                // A change of length under 4% gets at most 1/40 second: 100000 frames fitted to
                // 98000 is a ratio of 1.02, so M drops from 12000 to 1200 at 48000 Hz.
                if (static_cast<double>(h) / static_cast<double>(L) < 1.04)
                    m_M = std::min<LONGLONG>(m_M, rate / 40);
                m_M = std::max<LONGLONG>(m_M, 0);
            }
            else if (L > h)
            {
                // M is the least overlap of neighbouring passes, N the first count whose span at
                // that overlap exceeds L, and O the overlap that then fits L. At 48000 Hz with h =
                // 48000 and L = 100000, M = 9600, N = 90400 / 38400 + 1 = 3 and O = 44000 / 2 =
                // 22000. Keeping M at half of h or less keeps h - M positive.
                const LONGLONG M = std::min<LONGLONG>(rate / 5, h / 2);
                m_N = (L - M) / (h - M) + 1;
                m_O = (h * m_N - L) / (m_N - 1);
                // The fade takes the end of the overlap. With three or more passes it is also held
                // to one step, so that it ends before the next one begins: min(26000, 14666) =
                // 14666 in the example. Two passes have a single fade, limited to a quarter
                // second.
                m_e = m_N > 2 ? std::min<LONGLONG>(h - m_O, 2 * m_O / 3) : std::min<LONGLONG>(rate / 4, m_O);
                if (static_cast<double>(L) / static_cast<double>(h) < 1.04)
                    m_e = std::min<LONGLONG>(m_e, rate / 40);
                m_step = h - m_O;
            }
        }

        // Passes are counted back from the end, so the last one finishes exactly on L. Since O was
        // rounded down, the first start can lie below 0 by at most N - 2 frames, and the first
        // pass then begins that far in.
        LONGLONG PassStart(LONGLONG i) const { return m_L - m_h - (m_N - 1 - i) * m_step; }

        // Gives the source of position n together with the position where that answer stops
        // holding, so a caller can mix a whole run at once. For n at or past L the end is not
        // ahead of n; MixFitted silences such positions without using the sources.
        SRegion At(LONGLONG n) const
        {
            if (m_L == m_h)
                return {n, -1, 0, 0, m_L};
            if (m_L < m_h)
            {
                const LONGLONG fadeStart = m_L - m_M;
                if (n < fadeStart)
                    return {n, -1, 0, 0, fadeStart};
                // The incoming pass is the event shifted by h - L, which puts its last frame on
                // the last target frame. With 100000 frames fitted to 90000, position 80000 is
                // 2000 frames into the fade and blends frames 80000 and 90000.
                return {n, n + m_h - m_L, n - fadeStart, m_M, m_L};
            }
            // Pass i plays alone from the end of the previous cross-fade (from 0 for the first)
            // to the start of its own cross-fade (to the end for the last).
            const LONGLONG a1 = PassStart(0) + m_h;
            // Each later pass ends one step after the one before, so a division finds it. With the
            // first pass ending at 48000 and a step of 26000, position 50000 gives pass 1, which
            // started at 26000 and is at its frame 24000.
            LONGLONG i = n < a1 ? 0 : std::min<LONGLONG>(1 + (n - a1) / std::max<LONGLONG>(m_step, 1), m_N - 1);
            const LONGLONG s = PassStart(i);
            if (i == m_N - 1)
                return {n - s, -1, 0, 0, m_L};
            const LONGLONG fadeStart = s + m_h - m_e;
            if (n < fadeStart)
                return {n - s, -1, 0, 0, fadeStart};
            // In the same example position 40000 is past the first fade's start at 33334: it
            // blends frame 40000 of pass 0 with frame 14000 of pass 1, 6666 frames into the fade,
            // and the region holds until 48000.
            return {n - s, n - PassStart(i + 1), n - fadeStart, m_e, s + m_h};
        }

        LONGLONG GetCrossFade() const { return m_L < m_h ? m_M : m_e; }
        LONGLONG GetPasses() const { return m_N; }
        LONGLONG GetOverlap() const { return m_O; }

    private:
        LONGLONG m_h;
        LONGLONG m_L;
        LONGLONG m_M = 0;
        LONGLONG m_N = 1;
        LONGLONG m_O = 0;
        LONGLONG m_e = 0;
        LONGLONG m_step = 1;
    };

    // One channel of a resident frame as a float (16-bit data keeps its integer scale).
    inline float Sample(const BYTE* pBlock, LONGLONG frame, int channels, int c, bool b16)
    {
        if (b16)
            return reinterpret_cast<const SHORT*>(pBlock)[frame * channels + c];
        return reinterpret_cast<const float*>(pBlock)[frame * channels + c];
    }
}

// Stream callback for MixInto: turns one piece into float frames, applies the context's gain and
// writes them at lOutputFrame. Pieces have to arrive in playing order, because the position is
// only moved on by each piece's length. A missing piece becomes counted silence and still returns
// S_OK.
HRESULT MixPieceIntoOutput(StreamReadRequest* pRequest)
{
    auto* pContext = static_cast<AudMixContext*>(pRequest->pCaller);
    const LONG n = pRequest->lPieceFrames;
    float* pDest = pContext->pOutput + static_cast<size_t>(pContext->lOutputFrame) * pContext->nOutputChannels;
    const WAVEFORMATEX* pwfx = pContext->pSourceFormat;
    if (!pRequest->pPiece || !pwfx)
    {
        FillFloats(pDest, static_cast<UINT>(n * pContext->nOutputChannels));
        g_missingFrames.fetch_add(n, std::memory_order_relaxed);
        // The context can carry a counter of its own, which ResetMissingStreamFrames leaves alone.
        if (pContext->pMissingFrames)
            pContext->pMissingFrames->fetch_add(n, std::memory_order_relaxed);
    }
    else
    {
        const int bytes = pwfx->wBitsPerSample / 8;
        // Brings 16-bit samples (divided by 2^15) and 24-bit samples (divided by 2^23) to the
        // range of -1 to 1; other widths pass unscaled.
        const double scale = bytes == 2 ? 1.0 / 32768.0 : bytes == 3 ? 1.0 / 8388608.0 : 1.0;
        MixContext mix{};
        mix.destination = pDest;
        mix.source = pRequest->pPiece;
        mix.count = static_cast<UINT32>(n);
        mix.gainL = mix.gainR = pContext->fGain * scale;
        mix.sourceBytes = bytes;
        mix.sourceChannels = pwfx->nChannels;
        mix.destChannels = pContext->nOutputChannels;
        if (bytes == 3 && pwfx->nChannels == 2 && pContext->nOutputChannels == 2)
        {
            // Packed 24-bit stereo: through float in the output itself, which holds as many
            // samples.
            Int24ToFloat(pDest, static_cast<const BYTE*>(pRequest->pPiece), static_cast<UINT>(n * 2), scale);
            for (LONG k = 0; k < 2 * n; ++k)
                pDest[k] *= pContext->fGain;
        }
        else if (bytes == 3 && pwfx->nChannels == 1 && pContext->nOutputChannels == 2)
        {
            // Mono into stereo: the n floats first, then spread from the end.
            Int24ToFloat(pDest, static_cast<const BYTE*>(pRequest->pPiece), static_cast<UINT>(n), scale);
            mix.source = pDest;
            mix.sourceBytes = 4;
            // The scale already went into the conversion, so the gain must not contain it a second
            // time.
            mix.gainL = mix.gainR = pContext->fGain;
            ExpandMonoToStereo(&mix);
        }
        else if (bytes == 3 && pwfx->nChannels == 2)
        {
            // Stereo into mono: the two channels' mean, frame by frame (the output holds only
            // n samples).
            const BYTE* p = static_cast<const BYTE*>(pRequest->pPiece);
            for (LONG k = 0; k < n; ++k, p += 6)
            {
                // The three bytes fill the top of a 32-bit word and the shift back extends the
                // sign: FF FF FF becomes 0xFFFFFF00 and then -1. The sum of two such values fits
                // an INT32.
                const INT32 l = static_cast<INT32>(static_cast<UINT32>(p[0] << 8 | p[1] << 16 | p[2] << 24)) >> 8;
                const INT32 r = static_cast<INT32>(static_cast<UINT32>(p[3] << 8 | p[4] << 16 | p[5] << 24)) >> 8;
                pDest[k] = static_cast<float>((l + r) * 0.5 * scale * pContext->fGain);
            }
        }
        else
            MixBufferWithGain(&mix, FALSE, nullptr);
    }
    // Moved on after silence as well, so that the next piece keeps its place in time.
    pContext->lOutputFrame += n;
    return S_OK;
}

LONGLONG GetMissingStreamFrames()
{
    return g_missingFrames.load(std::memory_order_relaxed);
}

void ResetMissingStreamFrames()
{
    g_missingFrames.store(0, std::memory_order_relaxed);
}

// Renders frames lStart to lEnd (nMode 0), or only reports through the callback what they need
// from disk (nMode 1). A resident loop is rendered by MixFitted; other events are read segment by
// segment, with the callback writing the output. Returns 1 for success and 0 for failure.
int CAudEventImp::MixInto(LONG lStart, LONG lEnd, float* pOutput, float* pSecondOutput, int nMode,
                          PFN_STREAM_PIECE pfnCallback, AudMixContext* pContext, int nBytesPerSample, LONG lTargetLength,
                          int nKey)
{
    (void)pSecondOutput;  // the resampler writes its frames straight into the output
    (void)nBytesPerSample;  // the output is float
    // An empty range or an event without segments succeeds before the other arguments are checked,
    // and leaves the output as it was.
    if (lStart == lEnd || GetSize() == 0)
        return 1;
    if (lStart > lEnd || lStart < 0 || (nMode == 0 && (!pContext || !pOutput)) || !pfnCallback)
    {
        SetAudioFileLastError(E_INVALIDARG);
        return 0;
    }
    const bool bFitted = m_lLoop && IsFirstSegmentResident();
    if (m_lLoop && !bFitted)
    {
        // A loop is heard only while its first segment's samples are resident.
        if (nMode == 0)
            FillFloats(pOutput, static_cast<UINT>((lEnd - lStart) * pContext->nOutputChannels));
        return 1;
    }
    if (nMode == 1)
    {
        AudMixRequest request{};
        request.pCaller = pContext;
        if (bFitted)
        {
            // A resident loop needs nothing from disk. Its single request names no file and
            // carries just the frame count, and ForEachRegion's callback passes over it.
            request.lWanted = lEnd - lStart;
            return SUCCEEDED(pfnCallback(&request)) ? 1 : 0;
        }
        int i = FindSegment(lStart);
        // Only the first segment visited can be entered part way; the loop sets lIn back to 0 for
        // the ones after it.
        LONG lIn = i < GetSize() ? lStart - GetSegment(i)->lStart : 0;
        for (; i < GetSize() && GetSegment(i)->lStart < lEnd; ++i, lIn = 0)
        {
            const CAudSegment* pSeg = GetSegment(i);
            if (!pSeg->pFile || !pSeg->pFile->GetFile())
                continue;
            IStreamingFile* pStreaming = pSeg->pFile->GetWaveFile();
            if (!pStreaming)
                continue;
            request.pFile = pStreaming;
            request.lFilePosition = pSeg->lOffset + lIn;
            // The part of the segment inside the range. For 500 frames placed at 1000 with file
            // offset 200, and a range of 1100 to 2000, lIn is 100, the file position 300 and the
            // count 1500 - 1100 = 400.
            request.lWanted = std::min(lEnd, pSeg->lStart + pSeg->lLength) - (pSeg->lStart + lIn);
            if (FAILED(pfnCallback(&request)))
                return 0;
        }
        return 1;
    }
    // The rate factor matters only here; streamed segments are mixed frame for frame.
    if (bFitted)
        return MixFitted(lStart, lEnd, pOutput, pContext, lTargetLength, RateFactor(nKey));

    // The position counts from pOutput, so every call starts it at 0. MixPieceIntoOutput moves it
    // on for streamed segments.
    pContext->pOutput = pOutput;
    pContext->lOutputFrame = 0;
    int i = FindSegment(lStart);
    LONG lIn = i < GetSize() ? lStart - GetSegment(i)->lStart : 0;
    LONG lLeft = lEnd - lStart;
    for (; i < GetSize() && lLeft > 0; ++i, lIn = 0)
    {
        const CAudSegment* pSeg = GetSegment(i);
        const LONG n = std::min(lLeft, pSeg->lLength - lIn);
        if (n <= 0)
            continue;
        CRiffWaveFile* pWave = pSeg->pFile ? pSeg->pFile->GetWaveFile() : nullptr;
        if (!pWave || !pSeg->pFile->GetFormat())
        {
            // No callback runs for a segment without a usable file, so its silence is written and
            // the position moved on here.
            FillFloats(pOutput + static_cast<size_t>(pContext->lOutputFrame) * pContext->nOutputChannels,
                       static_cast<UINT>(n * pContext->nOutputChannels));
            pContext->lOutputFrame += n;
        }
        else
        {
            pContext->pSourceFormat = pSeg->pFile->GetFormat();
            AudMixRequest request{};
            request.pCaller = pContext;
            request.lWanted = n;
            request.lFilePosition = pSeg->lOffset + lIn;
            // Any count other than n ends the mix as a failed read; what was written before it
            // stays in the output.
            if (static_cast<IStreamingFile*>(pWave)->StreamRead(pSeg->lOffset + lIn, 0, &request, pfnCallback) != n)
            {
                SetAudioFileLastError(E_AUD_READ_FAILED);
                return 0;
            }
        }
        lLeft -= n;
    }
    // The range may reach past the last segment.
    if (lLeft > 0)
        FillFloats(pOutput + static_cast<size_t>(pContext->lOutputFrame) * pContext->nOutputChannels,
                   static_cast<UINT>(lLeft * pContext->nOutputChannels));
    return 1;
}

// Runs MixInto in its reporting mode and turns each request that names a file into a call of pfn.
// A lambda used as a plain function pointer cannot capture, so pfn and its context travel through
// pUser, in a local that has to live only until MixInto returns.
int CAudEventImp::ForEachRegion(LONG lStart, LONG lEnd, LONG lTargetLength, PFN_DISK_REGION pfn, void* pContext)
{
    struct SForward
    {
        PFN_DISK_REGION pfn;
        void* context;
    } forward{pfn, pContext};
    AudMixContext mix{};
    mix.pUser = &forward;
    return MixInto(
        lStart, lEnd, nullptr, nullptr, 1,
        [](StreamReadRequest* pRequest) -> HRESULT {
            auto* r = static_cast<AudMixRequest*>(pRequest);
            auto* f = static_cast<SForward*>(static_cast<AudMixContext*>(r->pCaller)->pUser);
            if (r->pFile)
                f->pfn(f->context, r->pFile, r->lFilePosition, r->lWanted);
            return S_OK;
        },
        &mix, 0, lTargetLength, -1);
}

// Mixes a resident loop fitted to lTargetLength, or to its own length when that is zero or less.
// At a rate of exactly 1 whole regions go through the mix routine; at other rates each frame is
// interpolated. The caller must have made sure that the first segment has a file and is resident.
int CAudEventImp::MixFitted(LONG lStart, LONG lEnd, float* pOutput, AudMixContext* pContext, LONG lTargetLength, double dRate)
{
    const CAudSegment* pFirst = GetSegment(0);
    const WAVEFORMATEX* pwfx = pFirst->pFile->GetFormat();
    const int oc = pContext->nOutputChannels;
    const LONG lFrames = lEnd - lStart;
    const bool b16 = pwfx->wBitsPerSample == 16;
    // A 24-bit file is read from the block as 4-byte floats, like a 32-bit float one.
    const bool bFloat = pwfx->wBitsPerSample == 24 || (pwfx->wBitsPerSample == 32 && pwfx->wFormatTag == 3);
    CDiskCachePass pass;  // the resident block stays while it is read
    LONG lBlockStart = 0;
    LONG lBlockLength = 0;
    const BYTE* pBlock = pFirst->pFile->GetResidentBlock(pFirst->lOffset, &lBlockStart, &lBlockLength);
    if (!pBlock || (!b16 && !bFloat))
    {
        FillFloats(pOutput, static_cast<UINT>(lFrames * oc));
        return 1;
    }
    const int channels = pwfx->nChannels;
    const int m = pFirst->pFile->GetResidentFrameBytes();
    // Where the event begins inside the block; h is then cut to the frames the block still holds
    // from there.
    const LONGLONG base = pFirst->lOffset - lBlockStart;
    const LONGLONG h = std::min<LONGLONG>(GetLength(), lBlockLength - base);
    const LONGLONG maxFrame = lBlockLength;  // the repeated first frame past the range
    const LONGLONG rate = pwfx->nSamplesPerSec;
    const double s = b16 ? 1.0 / 32768.0 : 1.0;
    // At pan 0.5 both sides have full level, and moving away from it lowers only the opposite
    // side: 0.75 gives 0.5 on the left and 1 on the right.
    const double gl = std::min(2.0 * (1.0 - m_fPan), 1.0) * m_fVolume * s;
    const double gr = std::min(2.0 * m_fPan, 1.0) * m_fVolume * s;
    const LONGLONG d = lTargetLength > 0 ? lTargetLength : GetLength();
    // Has to come before any layout is built, as a length of 0 would make CLoopLayout divide by
    // zero.
    if (h <= 0)
    {
        FillFloats(pOutput, static_cast<UINT>(lFrames * oc));
        return 1;
    }

    if (dRate == 1.0)
    {
        const CLoopLayout layout(h, d, rate);
        LONGLONG n = lStart;
        while (n < lEnd)
        {
            const SRegion r = layout.At(n);
            // A run stops at the region's end or the window's. Past the target the region's end is
            // not ahead of n, and n + 1 keeps the loop moving, one silent frame at a time.
            const LONGLONG count = std::min<LONGLONG>(std::max<LONGLONG>(r.end, n + 1), lEnd) - n;
            float* pDest = pOutput + static_cast<size_t>(n - lStart) * oc;
            if (n >= d)
            {
                FillFloats(pDest, static_cast<UINT>(count * oc));
                n += count;
                continue;
            }
            MixContext mix{};
            mix.destination = pDest;
            mix.count = static_cast<UINT32>(count);
            mix.sourceBytes = b16 ? 2 : 4;
            mix.sourceChannels = channels;
            mix.destChannels = oc;
            mix.source = pBlock + static_cast<size_t>(std::clamp<LONGLONG>(base + r.srcA, 0, maxFrame)) * m;
            if (r.srcB < 0)
            {
                mix.gainL = gl;
                mix.gainR = gr;
                MixBufferWithGain(&mix, FALSE, nullptr);
            }
            else
            {
                // Outgoing 1 - x^2 (written), incoming 1 - (1 - x)^2 (added), x = k / len.
                const double len2 = static_cast<double>(r.fadeLen) * static_cast<double>(r.fadeLen);
                const double k = static_cast<double>(r.fadeK);
                const double len = static_cast<double>(r.fadeLen);
                // Start value, first step and second difference of each parabola at frame k, so a
                // window that begins inside a fade continues the same curve. For a length of 4
                // from k = 0 the outgoing gain runs 1, 15/16, 12/16, 7/16 and the incoming one 0,
                // 7/16, 12/16, 15/16, both with a second difference of -2/16.
                const double outG = 1.0 - k * k / len2;
                const double outSlope = -(2.0 * k + 1.0) / len2;
                const double inG = 2.0 * k / len - k * k / len2;
                const double inSlope = 2.0 / len - (2.0 * k + 1.0) / len2;
                const double curve = -2.0 / len2;
                mix.gainL = gl * outG;
                mix.gainR = gr * outG;
                mix.slopeL = gl * outSlope;
                mix.slopeR = gr * outSlope;
                mix.curveL = gl * curve;
                mix.curveR = gr * curve;
                MixBufferWithGain(&mix, FALSE, nullptr);
                // The buffers, count and gains are set again for the second pass; only the sample
                // format carries over from the first.
                MixContext in = mix;
                in.destination = pDest;
                in.count = static_cast<UINT32>(count);
                in.source = pBlock + static_cast<size_t>(std::clamp<LONGLONG>(base + r.srcB, 0, maxFrame)) * m;
                in.gainL = gl * inG;
                in.gainR = gr * inG;
                in.slopeL = gl * inSlope;
                in.slopeR = gr * inSlope;
                in.curveL = gl * curve;
                in.curveR = gr * curve;
                MixBufferWithGain(&in, TRUE, nullptr);
            }
            n += count;
        }
        return 1;
    }

    // Resampled: the fitting is laid out over the w source frames the target needs; output
    // frame n reads the layout at n x r, interpolating between neighbouring frames.
    const LONGLONG w = std::max<LONGLONG>(std::llround(static_cast<double>(d) * dRate), 1);
    const CLoopLayout layout(h, w, rate);
    const float gains[2] = {static_cast<float>(gl), static_cast<float>(gr)};
    for (LONG o = 0; o < lFrames; ++o)
    {
        float* pDest = pOutput + static_cast<size_t>(o) * oc;
        const LONGLONG n = lStart + o;
        // Computed from n instead of accumulated, so consecutive windows agree. At rate 1.5 frame
        // 1001 reads position 1501.5, halfway between source frames 1501 and 1502.
        const double p = static_cast<double>(n) * dRate;
        const LONGLONG ip = static_cast<LONGLONG>(p);
        // Rounding can put w at or below the last position: 5 frames at rate 0.28 need 1.4, so w
        // is 1, yet frame 4 reads position 1.12.
        if (n >= d || ip >= w)
        {
            for (int c = 0; c < oc; ++c)
                pDest[c] = 0.0f;
            continue;
        }
        const float f = static_cast<float>(p - static_cast<double>(ip));
        const SRegion r = layout.At(ip);
        // Interpolation also reads frame a + 1, so a stops one short of the repeated frame.
        const LONGLONG a = std::clamp<LONGLONG>(base + r.srcA, 0, maxFrame - 1);
        float wA = 1.0f;
        float wB = 0.0f;
        LONGLONG b = 0;
        if (r.srcB >= 0)
        {
            // The same parabolas at the fractional position. The fraction is below 1 and fadeK
            // below the fade's length, so x stays below 1.
            const double x = (static_cast<double>(r.fadeK) + f) / static_cast<double>(r.fadeLen);
            wA = static_cast<float>(1.0 - x * x);
            wB = static_cast<float>(1.0 - (1.0 - x) * (1.0 - x));
            b = std::clamp<LONGLONG>(base + r.srcB, 0, maxFrame - 1);
        }
        float value[2];
        for (int c = 0; c < channels; ++c)
        {
            float v = (Sample(pBlock, a, channels, c, b16) * (1.0f - f) + Sample(pBlock, a + 1, channels, c, b16) * f) * wA;
            // Outside a fade wB is 0 and there is no second pass to read.
            if (wB != 0.0f)
                v += (Sample(pBlock, b, channels, c, b16) * (1.0f - f) + Sample(pBlock, b + 1, channels, c, b16) * f) * wB;
            value[c] = v;
        }
        if (channels == 1)
        {
            // A mono source uses the left gain alone when the output is mono, while a stereo
            // source is summed with both gains.
            for (int c = 0; c < oc; ++c)
                pDest[c] = value[0] * gains[c];
        }
        else if (oc == 2)
        {
            pDest[0] = value[0] * gains[0];
            pDest[1] = value[1] * gains[1];
        }
        else
            pDest[0] = value[0] * gains[0] + value[1] * gains[1];
    }
    return 1;
}
