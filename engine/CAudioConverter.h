#pragma once

#include "Win32.h"

// CAudioConverter: the device (or export) format of the engine's output, and the conversion of
// the engine's interleaved stereo float into it: the stereo pair at the channel offset of
// frames of channel-pairs x 2 samples.
// Stand-in: waits for the engine spine (issue 12) for the offline resampler step, the dither
// step and the 24- and 32-bit formats (ConvertToDevice answers E_NOTIMPL for those); 16-bit
// output is converted in full.
// Ownership: a base of the audio renderer and of the export tap; owned by whoever owns those.
// Threads: the setters [ui] [engine]; ConvertToDevice [audio] never blocks, never allocates.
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

    // [audio] never blocks. Converts nFrames stereo float frames into pDestination; the frames
    // written go to *pnFrames when given. E_INVALIDARG for a null source or destination.
    HRESULT ConvertToDevice(const float* pSource, int nFrames, void* pDestination, int* pnFrames);
    // Drains the offline resampler into the destination; 1 (S_FALSE) when there is none.
    HRESULT DrainOfflineResampler(void* pDestination, int* pnFrames);

private:
    LONG m_lSampleRate = 44100;
    WORD m_wBitDepth = 16;
    WORD m_wSampleType = 0;
    LONG m_lChannelPairs = 1;
    LONG m_lChannelOffset = 0;
};
