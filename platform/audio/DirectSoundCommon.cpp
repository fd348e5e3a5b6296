/*
 * Checks a buffer's format and size, copies its format out to callers and turns the stream's Win32
 * errors into DirectSound results, keeping no state between calls.
 */
#include "DirectSoundCommon.h"

#include "AlsaStream.h"

HRESULT DsCheckBuffer(const WAVEFORMATEX* pFormat, DWORD cbBuffer, unsigned* pAlsaFormat)
{
    if (!pFormat)
        return DSERR_INVALIDPARAM;
    const unsigned format = CAlsaStream::FormatOfWave(*pFormat, sizeof(WAVEFORMATEX) + pFormat->cbSize, true);
    if (!format || pFormat->nSamplesPerSec == 0)
        return DSERR_BADFORMAT;
    // With 16-bit stereo, a frame of 4 bytes, 8 bytes pass, while 4 (one frame) and 10 (a broken
    // frame) are refused.
    if (cbBuffer < 2u * pFormat->nBlockAlign || cbBuffer % pFormat->nBlockAlign != 0)
        return DSERR_INVALIDPARAM;
    *pAlsaFormat = format;
    return DS_OK;
}

HRESULT DsGetFormat(const WAVEFORMATEX& format, LPWAVEFORMATEX pwfx, DWORD cbAllocated, LPDWORD pcbWritten)
{
    if (!pwfx)
    {
        if (!pcbWritten)
            return DSERR_INVALIDPARAM;
        *pcbWritten = sizeof(WAVEFORMATEX);
        return DS_OK;
    }
    if (cbAllocated < sizeof(WAVEFORMATEX))
        return DSERR_INVALIDPARAM;
    *pwfx = format;
    // Only the plain structure is copied, so no extension bytes may be announced behind it.
    pwfx->cbSize = 0;
    if (pcbWritten)
        *pcbWritten = sizeof(WAVEFORMATEX);
    return DS_OK;
}

HRESULT DsResultOf(DWORD dwError)
{
    switch (dwError)
    {
    case ERROR_SUCCESS:
        return DS_OK;
    case ERROR_BUSY:
        return DSERR_ALLOCATED;
    case ERROR_BAD_FORMAT:
        return DSERR_BADFORMAT;
    case ERROR_NOT_ENOUGH_MEMORY:
        return DSERR_OUTOFMEMORY;
    default:
        return DSERR_NODRIVER;
    }
}
