// Media types of the graph: built by the Set routines, accepted or refused by CheckAudioMediaType.

#include "MixUtils.h"

#include <gtest/gtest.h>

namespace
{

TEST(AudioMediaType, FloatStereoTypeIsBuiltAndAccepted)
{
    CMediaType mt;
    ASSERT_EQ(S_OK, SetFloatAudioMediaType(&mt, 2, 44100));
    EXPECT_EQ(MEDIATYPE_Audio, mt.majortype);
    EXPECT_EQ(MEDIASUBTYPE_PCM, mt.subtype); // also for float
    EXPECT_EQ(FORMAT_WaveFormatEx, mt.formattype);
    EXPECT_EQ(8u, mt.lSampleSize);
    ASSERT_EQ(sizeof(WAVEFORMATEX), mt.cbFormat);
    const WAVEFORMATEX* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    EXPECT_EQ(3, wfx->wFormatTag);
    EXPECT_EQ(32, wfx->wBitsPerSample);
    EXPECT_EQ(8, wfx->nBlockAlign);
    EXPECT_EQ(352800u, wfx->nAvgBytesPerSec);
    EXPECT_EQ(0, wfx->cbSize);
    EXPECT_EQ(S_OK, CheckAudioMediaType(&mt, 3, 2));
    EXPECT_EQ(S_OK, CheckAudioMediaType(&mt, 3, 0));
    EXPECT_EQ(E_INVALIDARG, CheckAudioMediaType(&mt, 3, 1));
    EXPECT_EQ(E_INVALIDARG, CheckAudioMediaType(&mt, 1, 2));
}

TEST(AudioMediaType, PcmTypesAndTheirChecks)
{
    CMediaType mt;
    ASSERT_EQ(S_OK, SetPcmAudioMediaType(&mt, 24, 2, 48000));
    EXPECT_EQ(6u, mt.lSampleSize);
    EXPECT_EQ(E_INVALIDARG, CheckAudioMediaType(&mt, 1, 2)); // tag 1 must be 16-bit
    ASSERT_EQ(S_OK, SetPcmAudioMediaType(&mt, 16, 1, 48000)); // the old block is replaced
    EXPECT_EQ(S_OK, CheckAudioMediaType(&mt, 1, 1));
    ASSERT_EQ(S_OK, SetAudioMediaTypeForTag(&mt, 3, 2, 48000, 16));
    EXPECT_EQ(32, reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat)->wBitsPerSample);
    EXPECT_EQ(E_POINTER, SetFloatAudioMediaType(nullptr, 2, 44100));
}

TEST(AudioMediaType, RefusedTypes)
{
    CMediaType mt;
    ASSERT_EQ(S_OK, SetFloatAudioMediaType(&mt, 2, 44100));
    CMediaType other(mt);
    other.bTemporalCompression = TRUE;
    EXPECT_EQ(E_INVALIDARG, CheckAudioMediaType(&other, 3, 2));
    other = mt;
    other.bFixedSizeSamples = FALSE;
    EXPECT_EQ(E_INVALIDARG, CheckAudioMediaType(&other, 3, 2));
    other = mt;
    other.majortype = GUID_NULL;
    EXPECT_EQ(E_INVALIDARG, CheckAudioMediaType(&other, 3, 2));
    other = mt;
    other.cbFormat = 10; // a block too short to hold a wave format is never read
    EXPECT_EQ(E_INVALIDARG, CheckAudioMediaType(&other, 3, 2));
    other.cbFormat = sizeof(WAVEFORMATEX);
    EXPECT_EQ(E_INVALIDARG, CheckAudioMediaType(nullptr, 3, 2));
}

TEST(AudioMediaType, BlockAlign)
{
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = 3;
    wfx.nChannels = 2;
    wfx.wBitsPerSample = 64; // float is 4 bytes a channel whatever the bits say
    EXPECT_EQ(8, GetBlockAlign(&wfx));
    wfx.wFormatTag = 1;
    wfx.wBitsPerSample = 20;
    EXPECT_EQ(6, GetBlockAlign(&wfx));
}

} // namespace
