/*
 * Writes the engine's stereo float into one channel pair of a device buffer. ConvertToDevice first
 * sends the block through the offline resampler if there is one, then Convert dithers it where
 * needed and packs it in small chunks. After the last block, DrainOfflineResampler fetches the
 * frames the resampler still holds and converts them the same way. The setters fix the layout
 * without a lock, so they must not run during a conversion, which reads these members repeatedly.
 */
#include "CAudioConverter.h"

#include "CAudResampler.h"
#include "CTransport.h"
#include "R250Dither.h"
#include "SampleConvert.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Frames dithered on the stack at a time, so the source stays untouched.
    constexpr int kChunkFrames = 256;

    // The engine dithers when it has made its dither generator.
    bool EngineDithers()
    {
        // Without a transport or a generator the samples are converted undithered.
        CTransport* pTransport = PeekTransport();
        return pTransport && pTransport->GetDitherGenerator();
    }
}

HRESULT CAudioConverter::SetSampleRate(LONG lRate)
{
    if (lRate <= 0)
        return E_INVALIDARG;
    m_lSampleRate = lRate;
    return S_OK;
}

HRESULT CAudioConverter::SetBitDepth(int nBits)
{
    if (nBits != 16 && nBits != 24 && nBits != 32)
        return E_INVALIDARG;
    m_wBitDepth = static_cast<WORD>(nBits);
    return S_OK;
}

// Any value is accepted here. At 24 or 32 bits, Convert writes nothing for a type above 4; at 16
// bits the type is ignored.
HRESULT CAudioConverter::SetSampleType(int nType)
{
    m_wSampleType = static_cast<WORD>(nType);
    return S_OK;
}

HRESULT CAudioConverter::SetChannels(LONG lPairs, LONG lOffset)
{
    m_lChannelPairs = lPairs;
    m_lChannelOffset = lOffset;
    return S_OK;
}

// Depths 24 and 32 both carry 24-bit values, so the sample type alone decides between 3 and 4
// bytes.
int CAudioConverter::GetSampleBytes() const
{
    if (m_wBitDepth == 16)
        return 2;
    return m_wSampleType == 0 ? 3 : 4;
}

// Looked up anew for each block, so the resampler takes effect or drops out between blocks. The
// pointer is borrowed.
CAudResampler* CAudioConverter::OfflineResampler()
{
    CTransport* pTransport = PeekTransport();
    return pTransport ? pTransport->GetOfflineResampler() : nullptr;
}

void CAudioConverter::Convert(const float* pSource, int nFrames, BYTE* pDestination)
{
    if (nFrames <= 0)
        return;
    const int nSampleBytes = GetSampleBytes();
    const int nStride = GetFrameBytes();
    const bool bTypeKnown = m_wBitDepth == 16 || m_wSampleType <= 4;
    if (!bTypeKnown)
        return;  // any other type writes nothing
    // The offset counts stereo pairs: with 16-bit samples, 4 pairs and offset 1, writing starts at
    // byte 4 and moves on 16 bytes a frame. The offset must be below the pair count, or the
    // samples land in a later frame.
    BYTE* pFirst = pDestination + static_cast<size_t>(m_lChannelOffset) * 2 * nSampleBytes;
    // 16-bit output gives 8 bits to dither; 24 and 32 both give 0, which turns dither off.
    const int nDitherBits = 24 - std::min<int>(m_wBitDepth, 24);
    const bool bDither = nDitherBits > 0 && EngineDithers();
    float chunk[kChunkFrames * 2];
    for (int nDone = 0; nDone < nFrames; nDone += kChunkFrames)
    {
        const int n = std::min(kChunkFrames, nFrames - nDone);
        const float* pChunk = pSource + static_cast<size_t>(nDone) * 2;
        if (bDither)
        {
            // Dither works in place, hence the copy. The fixed array of 256 stereo frames takes 2
            // KB of stack and spares the audio thread an allocation.
            std::memcpy(chunk, pChunk, sizeof(float) * 2 * n);
            DitherFloatToInt(chunk, n * 2, nDitherBits);
            pChunk = chunk;
        }
        BYTE* pOut = pFirst + static_cast<size_t>(nDone) * nStride;
        if (m_wBitDepth == 16)
        {
            ConvertFloatTo16Bit(reinterpret_cast<SHORT*>(pOut), pChunk, n * 2, 32767.0, 2, nStride);
        }
        else if (m_wSampleType == 0)
        {
            ConvertFloatTo24BitPacked(pOut, pChunk, n * 2, 8388607.0, 2, nStride);
        }
        else
        {
            ConvertFloatTo24In32(reinterpret_cast<INT32*>(pOut), pChunk, n * 2, 8388607.0, 2, nStride);
            if (m_wSampleType == 2 || m_wSampleType == 4)
            {
                // Both words of every frame's pair move to the high three bytes.
                for (int i = 0; i < n; ++i)
                {
                    BYTE* pFrame = pOut + static_cast<size_t>(i) * nStride;
                    for (int c = 0; c < 2; ++c)
                    {
                        // Unsigned, so that shifting a negative sample is well defined: 0x00123456
                        // becomes 0x12345600 and -1 becomes 0xFFFFFF00.
                        UINT32 v;
                        std::memcpy(&v, pFrame + 4 * c, 4);
                        v <<= 8;
                        std::memcpy(pFrame + 4 * c, &v, 4);
                    }
                }
            }
        }
    }
}

// With a resampler the frames written can outnumber nFrames, so the destination must be sized for
// the output rate and the caller should go by *pnFrames.
HRESULT CAudioConverter::ConvertToDevice(const float* pSource, int nFrames, void* pDestination, int* pnFrames)
{
    if (!pSource || !pDestination)
        return E_INVALIDARG;
    if (pnFrames)
        *pnFrames = 0;
    if (nFrames < 0)
        nFrames = 0;
    // An offline render at another rate: the block is resampled first (a block that cannot be
    // resampled is converted at the engine's rate).
    if (CAudResampler* pResampler = OfflineResampler())
    {
        int nOut = 0;
        float* pOut = nullptr;
        // The resampler must have been set up for stereo 32-bit float, since it reads the source
        // by its own format. A success with 0 frames is valid: the block is held back and nothing
        // is written.
        if (SUCCEEDED(pResampler->Process(nFrames, pSource, &nOut, &pOut)) && pOut)
        {
            pSource = pOut;
            nFrames = nOut;
        }
    }
    Convert(pSource, nFrames, static_cast<BYTE*>(pDestination));
    if (pnFrames)
        *pnFrames = nFrames;
    return S_OK;
}

HRESULT CAudioConverter::DrainOfflineResampler(void* pDestination, int* pnFrames)
{
    if (pnFrames)
        *pnFrames = 0;
    CAudResampler* pResampler = OfflineResampler();
    // Tested before the destination, so a caller without a resampler may pass null and still get
    // S_FALSE.
    if (!pResampler)
        return S_FALSE;
    if (!pDestination)
        return E_INVALIDARG;
    int nOut = 0;
    float* pOut = nullptr;
    HRESULT hr = pResampler->Flush(&nOut, &pOut);
    if (FAILED(hr))
        return hr;
    if (pOut && nOut > 0)
        Convert(pOut, nOut, static_cast<BYTE*>(pDestination));
    if (pnFrames)
        *pnFrames = pOut ? nOut : 0;
    return S_OK;
}
