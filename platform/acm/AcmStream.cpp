#include "MsAcm.h"

#include <algorithm>
#include <cstring>
#include <new>

// One conversion: the two formats and where the stream stands. Source frames are counted from
// the START piece; destination frame k lies at source position k x S / D and is made from the
// source frames on both sides of it, so it is written once the later of them has arrived.
struct ACM_STREAM
{
    WORD channels = 0;
    WORD sourceBytes = 0;   // container bytes of one source sample
    WORD sourceAlign = 0;
    WORD destAlign = 0;
    LONGLONG sourceRate = 0;
    LONGLONG destRate = 0;
    LONGLONG framesIn = 0;  // source frames taken since START
    LONGLONG framesOut = 0; // destination frames written since START
    INT32 previous[2] = {};  // the last source frame taken, left-justified 32-bit
};

namespace
{
    // The containers this converter reads: 1 to 4 bytes per sample, 1 or 2 channels.
    bool TakesSource(const WAVEFORMATEX* wfx)
    {
        if (!wfx || wfx->wFormatTag != WAVE_FORMAT_PCM || wfx->nSamplesPerSec == 0)
            return false;
        if (wfx->wBitsPerSample < 8 || wfx->wBitsPerSample > 32 || (wfx->nChannels != 1 && wfx->nChannels != 2))
            return false;
        return wfx->nBlockAlign == wfx->nChannels * ((wfx->wBitsPerSample + 7) / 8);
    }

    bool Converts(const WAVEFORMATEX* src, const WAVEFORMATEX* dst)
    {
        return TakesSource(src) && dst && dst->wFormatTag == WAVE_FORMAT_PCM && dst->wBitsPerSample == 16 &&
               dst->nChannels == src->nChannels && dst->nSamplesPerSec != 0 &&
               dst->nBlockAlign == dst->nChannels * 2;
    }

    // A source sample as a left-justified 32-bit value.
    INT32 Decode(const BYTE* p, WORD bytes)
    {
        switch (bytes)
        {
        case 1:
            return static_cast<INT32>((static_cast<UINT32>(p[0]) - 128u) << 24);
        case 2:
            return static_cast<INT32>((static_cast<UINT32>(p[0]) << 16) | (static_cast<UINT32>(p[1]) << 24));
        case 3:
            return static_cast<INT32>((static_cast<UINT32>(p[0]) << 8) | (static_cast<UINT32>(p[1]) << 16) |
                                      (static_cast<UINT32>(p[2]) << 24));
        default:
            return static_cast<INT32>(static_cast<UINT32>(p[0]) | (static_cast<UINT32>(p[1]) << 8) |
                                      (static_cast<UINT32>(p[2]) << 16) | (static_cast<UINT32>(p[3]) << 24));
        }
    }

    // A left-justified 32-bit value rounded to 16 bits, saturated.
    void Encode(LONGLONG v, BYTE* p)
    {
        LONGLONG s = (v + 0x8000) >> 16;
        s = std::clamp<LONGLONG>(s, -32768, 32767);
        p[0] = static_cast<BYTE>(s & 0xFF);
        p[1] = static_cast<BYTE>((s >> 8) & 0xFF);
    }

    LONGLONG CeilDiv(LONGLONG a, LONGLONG b)
    {
        return (a + b - 1) / b;
    }

    // The destination frames the stream has written once n source frames are in (without
    // END): every frame whose later neighbour is among them.
    LONGLONG FramesReadyAfter(const ACM_STREAM* s, LONGLONG n)
    {
        return n <= 0 ? 0 : CeilDiv((n - 1) * s->destRate, s->sourceRate);
    }

    // The most destination frames one piece of n source frames can release (END included).
    LONGLONG MostFramesFor(const ACM_STREAM* s, LONGLONG n)
    {
        if (n <= 0 || s->sourceRate == s->destRate)
            return std::max<LONGLONG>(n, 0);
        return CeilDiv(n * s->destRate, s->sourceRate) + 1;
    }
}

MMRESULT acmStreamOpen(LPHACMSTREAM phas, HACMDRIVER had, LPWAVEFORMATEX pwfxSrc, LPWAVEFORMATEX pwfxDst,
                       LPWAVEFILTER pwfltr, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen)
{
    if (phas)
        *phas = nullptr;
    if (had || pwfltr || dwCallback || dwInstance)
        return MMSYSERR_INVALPARAM;
    if (fdwOpen & ACM_STREAMOPENF_ASYNC)
        return MMSYSERR_NOTSUPPORTED;
    if (!pwfxSrc || !pwfxDst)
        return MMSYSERR_INVALPARAM;
    if (!Converts(pwfxSrc, pwfxDst))
        return ACMERR_NOTPOSSIBLE;
    if (fdwOpen & ACM_STREAMOPENF_QUERY)
        return MMSYSERR_NOERROR;
    if (!phas)
        return MMSYSERR_INVALPARAM;
    auto* s = new (std::nothrow) ACM_STREAM;
    if (!s)
        return MMSYSERR_NOMEM;
    s->channels = pwfxSrc->nChannels;
    s->sourceBytes = static_cast<WORD>((pwfxSrc->wBitsPerSample + 7) / 8);
    s->sourceAlign = pwfxSrc->nBlockAlign;
    s->destAlign = pwfxDst->nBlockAlign;
    s->sourceRate = pwfxSrc->nSamplesPerSec;
    s->destRate = pwfxDst->nSamplesPerSec;
    *phas = s;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM has, DWORD fdwClose)
{
    if (!has || fdwClose)
        return has ? MMSYSERR_INVALFLAG : MMSYSERR_INVALHANDLE;
    delete has;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamSize(HACMSTREAM has, DWORD cbInput, LPDWORD pdwOutputBytes, DWORD fdwSize)
{
    if (!has)
        return MMSYSERR_INVALHANDLE;
    if (!pdwOutputBytes)
        return MMSYSERR_INVALPARAM;
    *pdwOutputBytes = 0;
    LONGLONG bytes;
    if ((fdwSize & ACM_STREAMSIZEF_DESTINATION) == 0)
    {
        bytes = MostFramesFor(has, cbInput / has->sourceAlign) * has->destAlign;
    }
    else
    {
        LONGLONG out = cbInput / has->destAlign;
        LONGLONG in = out;
        if (has->sourceRate != has->destRate)
        {
            in = out >= 2 ? (out - 2) * has->sourceRate / has->destRate : 0;
            while (in > 0 && MostFramesFor(has, in) > out)
                --in;
        }
        bytes = in * has->sourceAlign;
    }
    if (bytes <= 0 || bytes > 0xFFFFFFFFLL)
        return ACMERR_NOTPOSSIBLE;
    *pdwOutputBytes = static_cast<DWORD>(bytes);
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdwPrepare)
{
    if (!has)
        return MMSYSERR_INVALHANDLE;
    if (!pash || fdwPrepare || pash->cbStruct < sizeof(ACMSTREAMHEADER) || !pash->pbSrc || !pash->pbDst)
        return MMSYSERR_INVALPARAM;
    pash->fdwStatus |= ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdwUnprepare)
{
    if (!has)
        return MMSYSERR_INVALHANDLE;
    if (!pash || fdwUnprepare)
        return MMSYSERR_INVALPARAM;
    if (!(pash->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED))
        return ACMERR_UNPREPARED;
    pash->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdwConvert)
{
    if (!has)
        return MMSYSERR_INVALHANDLE;
    if (!pash)
        return MMSYSERR_INVALPARAM;
    if (!(pash->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED))
        return ACMERR_UNPREPARED;
    ACM_STREAM& s = *has;
    if (fdwConvert & ACM_STREAMCONVERTF_START)
    {
        s.framesIn = 0;
        s.framesOut = 0;
    }
    const LONGLONG sourceFrames = pash->cbSrcLength / s.sourceAlign;
    const LONGLONG capacity = pash->cbDstLength / s.destAlign;
    const BYTE* in = pash->pbSrc;
    BYTE* out = pash->pbDst;
    LONGLONG taken = 0;
    LONGLONG written = 0;

    if (s.sourceRate == s.destRate)
    {
        // One destination frame per source frame.
        LONGLONG n = std::min(sourceFrames, capacity);
        for (LONGLONG f = 0; f < n; ++f)
        {
            for (WORD c = 0; c < s.channels; ++c)
                Encode(Decode(in + f * s.sourceAlign + c * s.sourceBytes, s.sourceBytes), out + f * s.destAlign + c * 2);
        }
        taken = written = n;
        s.framesIn += n;
        s.framesOut += n;
    }
    else
    {
        for (; taken < sourceFrames; ++taken)
        {
            INT32 current[2] = {};
            for (WORD c = 0; c < s.channels; ++c)
                current[c] = Decode(in + taken * s.sourceAlign + c * s.sourceBytes, s.sourceBytes);
            // With this frame in, the frames between the previous source frame and it are due.
            LONGLONG due = FramesReadyAfter(&s, s.framesIn + 1) - s.framesOut;
            if (written + due > capacity)
                break;
            for (LONGLONG i = 0; i < due; ++i)
            {
                LONGLONG k = s.framesOut + i;
                LONGLONG phase = (k * s.sourceRate) % s.destRate;
                for (WORD c = 0; c < s.channels; ++c)
                {
                    LONGLONG a = s.previous[c];
                    LONGLONG v = a + (static_cast<LONGLONG>(current[c]) - a) * phase / s.destRate;
                    Encode(v, out + (written + i) * s.destAlign + c * 2);
                }
            }
            written += due;
            s.framesOut += due;
            std::memcpy(s.previous, current, sizeof(current));
            ++s.framesIn;
        }
        // At the end, the frames past the last source frame hold it.
        if ((fdwConvert & ACM_STREAMCONVERTF_END) && taken == sourceFrames && s.framesIn > 0)
        {
            LONGLONG total = CeilDiv(s.framesIn * s.destRate, s.sourceRate);
            LONGLONG rest = std::min(total - s.framesOut, capacity - written);
            for (LONGLONG i = 0; i < rest; ++i)
            {
                for (WORD c = 0; c < s.channels; ++c)
                    Encode(s.previous[c], out + (written + i) * s.destAlign + c * 2);
            }
            written += rest;
            s.framesOut += rest;
        }
    }
    pash->cbSrcLengthUsed = static_cast<DWORD>(taken * s.sourceAlign);
    pash->cbDstLengthUsed = static_cast<DWORD>(written * s.destAlign);
    pash->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return MMSYSERR_NOERROR;
}
