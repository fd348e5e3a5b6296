#pragma once

// COptionsAudioDlg: the audio options dialog. So far it holds the rules by which the dialog
// offers what the chosen channels support, as functions of the channels' capability masks:
// which sample rates are offered and which one is chosen, which playback bit depths are
// offered, the justifications listed for 24 bits, the "BitDepth" value a choice stores, and
// the latency a DirectSound channel shows. The dialog itself (its lists, the device
// enumeration and OK) is still to be built on these.
// A capability mask has one 4-bit group per sample rate (11025, 22050, 44100, 48000, 88200,
// 96000; group 0 = bits 0..3); in each group bit 0 = 16-bit samples, bit 1 = 24-bit packed,
// bit 2 = 24 bits in 32-bit containers, bit 3 = 32-bit samples.
// Ownership: none yet. Threads: [ui] never block.

#include "AfxWin.h"

#include <vector>

class COptionsAudioDlg
{
public:
    enum
    {
        kRateCount = 6
    };
    // The justifications of 24-bit playback ("24BitMode").
    enum : int
    {
        kJustifyNormal = 0,
        kJustify24Lsb = 1,
        kJustify24Msb = 2,
        kJustify32Lsb = 3,
        kJustify32Msb = 4
    };

    // The rate of a radio index (0..5), 0 outside.
    static int RateOfIndex(int nIndex);
    // The radio index of a rate, -1 when the rate is not offered.
    static int IndexOfRate(int nRate);
    // The 4-bit group of a rate index in a mask.
    static DWORD RateGroup(DWORD dwCaps, int nIndex);
    // The capabilities of an output and an input channel together.
    static DWORD CombineCaps(DWORD dwOutputCaps, DWORD dwInputCaps) { return dwOutputCaps & dwInputCaps; }
    // The rate index the dialog keeps: the selected one when the channels support it, else
    // the first supported in the order 44100, 48000, 88200, 96000, 22050, 11025; -1 when
    // none is supported.
    static int ChooseRate(DWORD dwCaps, int nSelectedIndex);

    // The playback depths offered at a rate index and the one kept selected (0 "16", 1 "24",
    // -1 none).
    struct CDepthChoice
    {
        BOOL b16 = FALSE;
        BOOL b24 = FALSE;
        int nSelected = -1;
    };
    static CDepthChoice ChooseBitDepth(DWORD dwCaps, int nRateIndex, int nSelected);
    // The justifications listed for 24 bits, from all rates of the mask.
    static std::vector<int> JustificationEntries(DWORD dwCaps);
    // The "BitDepth" a choice stores: 16, 24, or 32 for 24 bits justified in 32 bits.
    static int StoredBitDepth(int nDepthIndex, int nJustification);
    // The latency a DirectSound output shows for the slider's milliseconds (at least 10).
    static int DirectSoundLatencyMs(int nSliderMs);
};
