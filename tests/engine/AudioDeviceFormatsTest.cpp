/*
 * Pins down how device formats map to capability bits, profile entries and buffer sizes, and how
 * the no-device placeholder is recognized. The capability mask has four bits per sample rate, and
 * the profile arrays follow the same order, so DeviceFormatIndex matches the bit's number. The
 * buffer tests fill one such entry and check the frames computed from it.
 */
#include "IAudioDevice.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // Entries other than index stay zero, so a lookup under the wrong index would find no limits
    // and miss the expected sizes.
    DeviceProfile Profile(int index, int min, int max, int grain, int channels)
    {
        DeviceProfile p;
        std::memset(&p, 0, sizeof(p));
        p.Min[index] = min;
        p.Max[index] = max;
        p.Grain[index] = grain;
        p.MaxChannels = channels;
        return p;
    }
}

TEST(AudioDeviceFormatsTest, CheckDeviceFormatReadsTheRatesNibble)
{
    struct Case
    {
        int rate, bits, kind;
        unsigned caps;
        HRESULT want;
    };
    // At 44100 the nibble is 0xF00: 0x100 is 16 bits, 0x200 is 24 bits of kind 0, 0x400 is 24 bits
    // of kind 1, 0x800 is 32 bits. S_FALSE means the mask or the pairing of bits and kind rules
    // the format out, E_INVALIDARG an unknown rate, E_UNEXPECTED an unknown kind.
    const Case cases[] = {
        {44100, 24, 1, 0x400, S_OK},
        {44100, 24, 0, 0x400, S_FALSE},
        {32000, 24, 1, 0x400, E_INVALIDARG},
        {44100, 16, 7, 0x100, S_OK},  // the kind does not matter at 16 bits
        {44100, 24, 5, 0xF00, E_UNEXPECTED},
        {44100, 24, 0, 0x200, S_OK},
        {44100, 32, 3, 0x800, S_OK},
        {44100, 32, 0, 0xF00, S_FALSE},  // 32 bits only with kinds 3 and 4
        {44100, 24, 3, 0xF00, S_FALSE},  // kinds 3 and 4 need 32 bits
        {96000, 16, 0, 0x100000, S_OK},
        {96000, 16, 0, 0x100, S_FALSE},
        {11025, 16, 0, 0x1, S_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, CheckDeviceFormat(c.rate, c.bits, c.kind, c.caps)) << c.rate << " " << c.bits << " " << c.kind;
}

TEST(AudioDeviceFormatsTest, FormatFromCapsBitTakesOneBitOnly)
{
    WAVEFORMATEX f{};
    EXPECT_EQ(E_INVALIDARG, FormatFromCapsBit(0x300, &f));
    EXPECT_EQ(E_INVALIDARG, FormatFromCapsBit(0, &f));
    // One bit in each of two nibbles is refused just like two bits in one.
    EXPECT_EQ(E_INVALIDARG, FormatFromCapsBit(0x1100, &f));
    ASSERT_EQ(S_OK, FormatFromCapsBit(0x800, &f));
    EXPECT_EQ(44100u, f.nSamplesPerSec);
    EXPECT_EQ(32, f.wBitsPerSample);
    EXPECT_EQ(8, f.nBlockAlign);
    EXPECT_EQ(2, f.nChannels);
    EXPECT_EQ(WAVE_FORMAT_PCM, f.wFormatTag);
    EXPECT_EQ(44100u * 8, f.nAvgBytesPerSec);
    ASSERT_EQ(S_OK, FormatFromCapsBit(0x20000, &f));
    EXPECT_EQ(88200u, f.nSamplesPerSec);
    EXPECT_EQ(24, f.wBitsPerSample);
    // Two channels of three packed bytes; the 32-bit case above gives 2 * 4 = 8.
    EXPECT_EQ(6, f.nBlockAlign);
}

TEST(AudioDeviceFormatsTest, FormatIndexCountsUnknownRatesAs44100)
{
    // Four entries per rate: 44100 is the third rate, so its 16-bit entry is 2 * 4 = 8, and 32000
    // lands there too.
    EXPECT_EQ(8, DeviceFormatIndex(32000, 16, 0));
    EXPECT_EQ(0, DeviceFormatIndex(11025, 16, 3));
    EXPECT_EQ(9, DeviceFormatIndex(44100, 24, 0));
    EXPECT_EQ(10, DeviceFormatIndex(44100, 24, 2));
    // Last rate, last entry: 5 * 4 + 3 = 23, the bit number of 0x800000.
    EXPECT_EQ(23, DeviceFormatIndex(96000, 32, 4));
}

TEST(AudioDeviceFormatsTest, BufferFramesFollowTheProfilesRule)
{
    const int i = DeviceFormatIndex(44100, 16, 0);
    DeviceProfile p = Profile(i, 64, 88200, -1, 2);
    // 10 ms at 44100 is 441 frames. A grain of -1 asks for a power of two, and 441 lies above 384,
    // the midpoint of 256 and 512, so it goes up.
    EXPECT_EQ(512, ComputeDeviceBufferFrames(10, 44100, 16, 0, &p));  // 441 > 256 + 128
    p = Profile(i, 256, 256, -1, 2);
    // Equal min and max fix the size, whatever duration is asked for.
    EXPECT_EQ(256, ComputeDeviceBufferFrames(10, 44100, 16, 0, &p));
    EXPECT_EQ(256, ComputeDeviceBufferFrames(350, 44100, 16, 0, &p));
    p = Profile(i, 0, 88200, -1, 2);
    // A minimum of 0 counts as no profile: the result is 4410 frames, 100 ms, as with the null
    // pointer below.
    EXPECT_EQ(4410, ComputeDeviceBufferFrames(10, 44100, 16, 0, &p));
    EXPECT_EQ(4410, ComputeDeviceBufferFrames(10, 44100, 16, 0, nullptr));
    // Exactly three quarters of the way rounds down; a power of two stays.
    p = Profile(i, 1, 1 << 20, -1, 2);
    // (A rate outside the six counts as 44100, so 1000 ms at rate n asks for n frames.)
    EXPECT_EQ(256, ComputeDeviceBufferFrames(1000, 384, 16, 0, &p));
    EXPECT_EQ(512, ComputeDeviceBufferFrames(1000, 385, 16, 0, &p));
    EXPECT_EQ(512, ComputeDeviceBufferFrames(1000, 512, 16, 0, &p));
    // A grain cuts down to its multiple; min and max clamp; four channels count stereo units.
    p = Profile(i, 100, 1000, 96, 2);
    // 441 holds four whole grains of 96, giving 384.
    EXPECT_EQ(384, ComputeDeviceBufferFrames(10, 44100, 16, 0, &p));
    p = Profile(i, 500, 1000, 96, 2);
    // Clamping comes after the grain, so 384 rises to 500 although that is no multiple of 96.
    EXPECT_EQ(500, ComputeDeviceBufferFrames(10, 44100, 16, 0, &p));
    p = Profile(i, 100, 200, 0, 2);
    EXPECT_EQ(200, ComputeDeviceBufferFrames(10, 44100, 16, 0, &p));
    p = Profile(i, 64, 100000, 0, 4);
    EXPECT_EQ(441, ComputeDeviceBufferFrames(10, 44100, 16, 0, &p));  // 882 units of 4 channels
    p = Profile(i, 128, 128, 0, 4);
    // The limit of 128 stereo units is 64 frames of four channels.
    EXPECT_EQ(64, ComputeDeviceBufferFrames(10, 44100, 16, 0, &p));
}

TEST(AudioDeviceFormatsTest, ThePlaceholderComparesExactly)
{
    EXPECT_TRUE(IsNoDeviceName(GetNoDeviceName()));
    EXPECT_TRUE(IsNoDeviceName(u"{2A5B44FD-4829-431d-94C6-D64637DFB6E3}"));
    // The comparison is case-sensitive, unlike the usual reading of GUID text.
    EXPECT_FALSE(IsNoDeviceName(u"{2A5B44FD-4829-431D-94C6-D64637DFB6E3}"));  // upper-case D
    EXPECT_FALSE(IsNoDeviceName(u"{2A5B44FD-4829-431d-94C6-D64637DFB6E3} "));
    EXPECT_FALSE(IsNoDeviceName(nullptr));
    EXPECT_TRUE(IsNoDeviceGuid(GetNoDeviceGuid()));
    GUID other = *GetNoDeviceGuid();
    // Changes one bit of the last byte, so a comparison that stopped early would wrongly match.
    other.Data4[7] ^= 1;
    EXPECT_FALSE(IsNoDeviceGuid(&other));
    EXPECT_FALSE(IsNoDeviceGuid(nullptr));
}
