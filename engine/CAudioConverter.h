#pragma once

#include "Win32.h"

class CAudResampler;

// CAudioConverter: the device (or export) format of the engine's output, and the conversion of
// the engine's interleaved stereo float into it: the stereo pair at the channel offset of
// frames of channel-pairs x 2 samples, in 16-bit, packed 24-bit, or 24-bit values in 32-bit
// words (sample types 1 and 3 in the low three bytes, 2 and 4 shifted left by 8). On the way the
// block passes the engine's offline resampler while an offline render at another rate runs,
// and the engine's dither for 16-bit output.
// Ownership: a base of the audio renderer and of the export tap; owned by whoever owns those.
// Threads: the setters [ui] [engine]; ConvertToDevice [audio] never blocks and never allocates
// (except through the offline resampler, which exists only during an offline render).
class CAudioConverter
{
public:
    CAudioConverter() = default;
    virtual ~CAudioConverter() = default;

    // E_INVALIDARG for 0 or less.
    HRESULT SetSampleRate(LONG lRate);
    // 16, 24 or 32, else E_INVALIDARG.
    HRESULT SetBitDepth(int nBits);
    // The container of 24- and 32-bit samples: 0 packed 3 bytes; 1, 3 low 3 bytes of a 32-bit
    // word; 2, 4 high 3 bytes.
    HRESULT SetSampleType(int nType);
    // Stereo pairs per frame, and the pair written.
    HRESULT SetChannels(LONG lPairs, LONG lOffset);

    LONG GetSampleRate() const { return m_lSampleRate; }
    int GetBitDepth() const { return m_wBitDepth; }
    int GetSampleType() const { return m_wSampleType; }
    LONG GetChannelPairs() const { return m_lChannelPairs; }
    LONG GetChannelOffset() const { return m_lChannelOffset; }
    // Bytes of one sample in the device format (2, 3 or 4), and of one device frame.
    int GetSampleBytes() const;
    int GetFrameBytes() const { return static_cast<int>(m_lChannelPairs) * 2 * GetSampleBytes(); }

    // [audio] never blocks. Converts nFrames stereo float frames into pDestination; the frames
    // written go to *pnFrames when given. E_INVALIDARG for a null source or destination.
    HRESULT ConvertToDevice(const float* pSource, int nFrames, void* pDestination, int* pnFrames);
    // [ui] Drains the offline resampler into the destination (dithered and converted); 1
    // (S_FALSE) when there is none.
    HRESULT DrainOfflineResampler(void* pDestination, int* pnFrames);

private:
    // Dither (for 16-bit output) and conversion of frames stereo float frames, starting at the
    // device frame nFirst of the destination.
    void Convert(const float* pSource, int nFrames, BYTE* pDestination);
    // The engine's offline resampler while one exists.
    static CAudResampler* OfflineResampler();

    LONG m_lSampleRate = 44100;
    WORD m_wBitDepth = 16;
    WORD m_wSampleType = 0;
    LONG m_lChannelPairs = 1;
    LONG m_lChannelOffset = 0;
};
