// The audio options' offers from channel capability masks: the rates a device supports and the
// rate kept, the playback depths and the one kept, the justifications for 24 bits, the stored
// "BitDepth", and the DirectSound latency floor.

#include "COptionsAudioDlg.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace
{
// A mask with the same group at the given rate indexes.
DWORD Caps(std::initializer_list<int> rates, DWORD dwGroup)
{
    // Each rate index owns four bits, so Caps({k44100, k48000}, 0x1) sets bits 8 and 12 and gives
    // 0x1100. A group must stay within 0xF, or it would spill into the next rate's bits.
    DWORD dw = 0;
    for (int i : rates)
        dw |= dwGroup << (4 * i);
    return dw;
}
// These must match the dialog's own rate indexes, because the tests pass them straight to
// RateGroup and ChooseRate.
const int k11025 = 0, k22050 = 1, k44100 = 2, k48000 = 3, k88200 = 4, k96000 = 5;
}  // namespace

TEST(AudioOptionsRates, OnlySupportedRatesAreOfferedAndAnUnsupportedOneMovesTo44100)
{
    DWORD dwCaps = Caps({k44100, k48000}, 0x1);
    for (int i = 0; i < COptionsAudioDlg::kRateCount; ++i)
        EXPECT_EQ(i == k44100 || i == k48000, COptionsAudioDlg::RateGroup(dwCaps, i) != 0) << i;
    // The group of 96000 is empty in this mask, so the selection falls back to 44100 although
    // 48000 lies nearer.
    EXPECT_EQ(k44100, COptionsAudioDlg::ChooseRate(dwCaps, COptionsAudioDlg::IndexOfRate(96000)));
    EXPECT_EQ(k48000, COptionsAudioDlg::ChooseRate(dwCaps, k48000));
    EXPECT_EQ(k44100, COptionsAudioDlg::ChooseRate(dwCaps, -1));  // none selected
    struct Case
    {
        DWORD dwCaps;
        int nSelected;
        int nExpected;
    };
    // Without 44100 in the mask, a selection of 22050 moves up to 88200 rather than 96000, and one
    // of 96000 moves down to 22050 rather than 11025. Group 0x8 alone is enough for a rate to
    // count as supported, and an empty mask yields -1.
    for (Case c : {Case{Caps({k88200, k96000}, 0x1), k22050, k88200}, Case{Caps({k22050, k11025}, 0x3), k96000, k22050},
                   Case{Caps({k11025}, 0x8), k44100, k11025}, Case{0, k44100, -1}})
        EXPECT_EQ(c.nExpected, COptionsAudioDlg::ChooseRate(c.dwCaps, c.nSelected)) << std::hex << c.dwCaps;
    // Output and input together.
    EXPECT_EQ(Caps({k48000}, 0x1), COptionsAudioDlg::CombineCaps(Caps({k44100, k48000}, 0x1), Caps({k48000, k96000}, 0xF)));
    EXPECT_EQ(-1, COptionsAudioDlg::IndexOfRate(32000));
    EXPECT_EQ(88200, COptionsAudioDlg::RateOfIndex(k88200));
}

TEST(AudioOptionsDepths, TheDepthsFollowTheRateAndTheSelectionMovesToWhatIsAllowed)
{
    struct Case
    {
        DWORD dwGroup;
        // 0 selects 16 bits, 1 selects 24 bits and -1 means no selection, in nExpected as well.
        int nSelected;
        BOOL b16, b24;
        int nExpected;
    };
    // Bit 0x1 allows 16 bits; any of 0x2, 0x4 and 0x8 allows 24. Group 0x3 allows both, so either
    // selection stays, while 0x5 with nothing selected settles on 16.
    for (Case c : {Case{0x1, 1, TRUE, FALSE, 0}, Case{0x4, 0, FALSE, TRUE, 1}, Case{0x8, 1, FALSE, TRUE, 1},
                   Case{0x3, 1, TRUE, TRUE, 1}, Case{0x3, 0, TRUE, TRUE, 0}, Case{0x0, 0, FALSE, FALSE, -1},
                   Case{0x5, -1, TRUE, TRUE, 0}})
    {
        COptionsAudioDlg::CDepthChoice d = COptionsAudioDlg::ChooseBitDepth(Caps({k44100}, c.dwGroup), k44100, c.nSelected);
        EXPECT_EQ(c.b16, d.b16) << c.dwGroup;
        EXPECT_EQ(c.b24, d.b24) << c.dwGroup;
        EXPECT_EQ(c.nExpected, d.nSelected) << c.dwGroup << " selected " << c.nSelected;
    }
    // Another rate's group does not count.
    EXPECT_FALSE(COptionsAudioDlg::ChooseBitDepth(Caps({k48000}, 0x1), k44100, 0).b16);
}

TEST(AudioOptionsDepths, JustificationsComeFromEveryRateOfTheMask)
{
    using V = COptionsAudioDlg;
    struct Case
    {
        DWORD dwCaps;
        std::vector<int> expected;
    };
    // Bit 0x2 gives the normal entry, 0x4 the 24 pair and 0x8 the 32 pair. The third case needs
    // the bits of two rates merged. Vectors compare in order, so the order of the entries is
    // checked too.
    for (const Case& c : {Case{Caps({k44100}, 0x4), {V::kJustify24Lsb, V::kJustify24Msb}},
                          Case{Caps({k44100}, 0x2), {V::kJustifyNormal}},
                          Case{Caps({k44100}, 0x2) | Caps({k96000}, 0x8), {V::kJustifyNormal, V::kJustify32Lsb, V::kJustify32Msb}},
                          Case{Caps({k48000}, 0xE),
                               {V::kJustifyNormal, V::kJustify24Lsb, V::kJustify24Msb, V::kJustify32Lsb, V::kJustify32Msb}},
                          Case{Caps({k48000}, 0x1), {}}})
        EXPECT_EQ(c.expected, V::JustificationEntries(c.dwCaps)) << std::hex << c.dwCaps;
}

TEST(AudioOptionsDepths, TwentyFourBitsJustifiedInThirtyTwoStore32)
{
    using V = COptionsAudioDlg;
    EXPECT_EQ(32, V::StoredBitDepth(1, V::kJustify32Msb));
    EXPECT_EQ(32, V::StoredBitDepth(1, V::kJustify32Lsb));
    EXPECT_EQ(24, V::StoredBitDepth(1, V::kJustify24Msb));
    EXPECT_EQ(24, V::StoredBitDepth(1, V::kJustifyNormal));
    // At 16 bits the justification is ignored, so a leftover 32-bit choice does not change the
    // stored depth.
    EXPECT_EQ(16, V::StoredBitDepth(0, V::kJustify32Msb));
}

TEST(AudioOptionsLatency, ADirectSoundChannelShowsAtLeastTenMilliseconds)
{
    // Values below the floor are raised to 10, and 120 passes unchanged.
    EXPECT_EQ(10, COptionsAudioDlg::DirectSoundLatencyMs(5));
    EXPECT_EQ(10, COptionsAudioDlg::DirectSoundLatencyMs(1));
    EXPECT_EQ(120, COptionsAudioDlg::DirectSoundLatencyMs(120));
}
