// MixUtils: the audio media types of the graph.

#include "MixUtils.h"

#include "Com.h"

#include <cstring>

WORD GetBlockAlign(const WAVEFORMATEX* pwfx)
{
    if (pwfx == nullptr)
        return 0;
    if (pwfx->wFormatTag == WAVE_FORMAT_IEEE_FLOAT)
        return static_cast<WORD>(pwfx->nChannels * 4);
    // Bits are rounded up to whole bytes per channel, so 24-bit stereo gives 2 x 3 = 6 and a
    // 12-bit sample would take 2 bytes.
    return static_cast<WORD>(pwfx->nChannels * ((pwfx->wBitsPerSample + 7) / 8));
}

HRESULT SetAudioMediaType(AM_MEDIA_TYPE* pmt, WORD formatTag, WORD bitsPerSample, WORD channels, DWORD sampleRate)
{
    if (pmt == nullptr)
        return E_POINTER;
    // The new block is obtained before anything in pmt changes, so a failed allocation leaves the
    // caller's media type as it was, old format block included.
    WAVEFORMATEX* pwfx = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
    if (pwfx == nullptr)
        return E_OUTOFMEMORY;
    pwfx->wFormatTag = formatTag;
    pwfx->nChannels = channels;
    pwfx->nSamplesPerSec = sampleRate;
    pwfx->wBitsPerSample = bitsPerSample;
    pwfx->cbSize = 0;
    // GetBlockAlign reads the tag, channel count and bit depth, so those fields must be filled
    // first; the byte rate in turn needs the alignment. Stereo float at 48000 Hz gives 8 and
    // 384000.
    pwfx->nBlockAlign = GetBlockAlign(pwfx);
    pwfx->nAvgBytesPerSec = pwfx->nBlockAlign * sampleRate;

    // The old block goes back to the COM task allocator, so pbFormat must be null or come from
    // CoTaskMemAlloc. An uninitialised record would free a stray pointer.
    if (pmt->pbFormat != nullptr)
        CoTaskMemFree(pmt->pbFormat);
    pmt->majortype = MEDIATYPE_Audio;
    pmt->subtype = MEDIASUBTYPE_PCM;
    pmt->bFixedSizeSamples = TRUE;
    pmt->bTemporalCompression = FALSE;
    pmt->lSampleSize = pwfx->nBlockAlign;
    pmt->formattype = FORMAT_WaveFormatEx;
    pmt->cbFormat = sizeof(WAVEFORMATEX);
    pmt->pbFormat = reinterpret_cast<BYTE*>(pwfx);
    return S_OK;
}

HRESULT SetFloatAudioMediaType(AM_MEDIA_TYPE* pmt, WORD channels, DWORD sampleRate)
{
    return SetAudioMediaType(pmt, WAVE_FORMAT_IEEE_FLOAT, 32, channels, sampleRate);
}

HRESULT SetPcmAudioMediaType(AM_MEDIA_TYPE* pmt, WORD bitsPerSample, WORD channels, DWORD sampleRate)
{
    return SetAudioMediaType(pmt, WAVE_FORMAT_PCM, bitsPerSample, channels, sampleRate);
}

HRESULT SetAudioMediaTypeForTag(AM_MEDIA_TYPE* pmt, WORD formatTag, WORD channels, DWORD sampleRate, WORD bitsPerSample)
{
    if (formatTag == WAVE_FORMAT_IEEE_FLOAT)
        bitsPerSample = 32;
    return SetAudioMediaType(pmt, formatTag, bitsPerSample, channels, sampleRate);
}

HRESULT CheckAudioMediaType(const AM_MEDIA_TYPE* pmt, WORD formatTag, WORD channels)
{
    // The size test has to precede the copy below, which reads a full WAVEFORMATEX from the block.
    if (pmt == nullptr || pmt->pbFormat == nullptr || pmt->cbFormat < sizeof(WAVEFORMATEX))
        return E_INVALIDARG;
    if (pmt->majortype != MEDIATYPE_Audio || pmt->formattype != FORMAT_WaveFormatEx)
        return E_INVALIDARG;
    if (pmt->bTemporalCompression || !pmt->bFixedSizeSamples)
        return E_INVALIDARG;
    WAVEFORMATEX wfx;
    // Copying into a local avoids relying on the alignment of the byte block.
    std::memcpy(&wfx, pmt->pbFormat, sizeof(wfx));
    if (wfx.wFormatTag != formatTag)
        return E_INVALIDARG;
    // Tag 1 passes only at 16 bits, so a 24-bit type built by SetPcmAudioMediaType is refused
    // here.
    if (wfx.wBitsPerSample != (formatTag == WAVE_FORMAT_PCM ? 16 : 32))
        return E_INVALIDARG;
    if (channels != 0 && wfx.nChannels != channels)
        return E_INVALIDARG;
    return S_OK;
}
