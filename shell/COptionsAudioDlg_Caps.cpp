// COptionsAudioDlg: the rates, bit depths and justifications offered for the chosen channels.

#include "COptionsAudioDlg.h"

#include <algorithm>

namespace
{
// The order must match the groups of the capability mask: an index into this table is also the
// group number RateGroup shifts by.
const int kRates[COptionsAudioDlg::kRateCount] = {11025, 22050, 44100, 48000, 88200, 96000};
// The rates tried when the selected one is not supported, as radio indexes.
const int kFallbackOrder[COptionsAudioDlg::kRateCount] = {2, 3, 4, 5, 1, 0};
}  // namespace

int COptionsAudioDlg::RateOfIndex(int nIndex)
{
    return nIndex >= 0 && nIndex < kRateCount ? kRates[nIndex] : 0;
}

int COptionsAudioDlg::IndexOfRate(int nRate)
{
    for (int i = 0; i < kRateCount; ++i)
        if (kRates[i] == nRate)
            return i;
    return -1;
}

DWORD COptionsAudioDlg::RateGroup(DWORD dwCaps, int nIndex)
{
    if (nIndex < 0 || nIndex >= kRateCount)
        return 0;
    // Index 2 shifts by 8, so a mask of 0x300 gives 0x3: 44100 with 16-bit and packed 24-bit
    // samples.
    return (dwCaps >> (4 * nIndex)) & 0xF;
}

int COptionsAudioDlg::ChooseRate(DWORD dwCaps, int nSelectedIndex)
{
    // A selected index of -1 yields an empty group, so having no selection leads straight to the
    // fallback order.
    if (RateGroup(dwCaps, nSelectedIndex) != 0)
        return nSelectedIndex;
    for (int nIndex : kFallbackOrder)
        if (RateGroup(dwCaps, nIndex) != 0)
            return nIndex;
    return -1;
}

COptionsAudioDlg::CDepthChoice COptionsAudioDlg::ChooseBitDepth(DWORD dwCaps, int nRateIndex, int nSelected)
{
    DWORD dwGroup = RateGroup(dwCaps, nRateIndex);
    // Any 24- or 32-bit form counts as all of them.
    if (dwGroup & 0xE)
        dwGroup |= 0xE;
    CDepthChoice choice;
    choice.b16 = (dwGroup & 0x1) != 0;
    choice.b24 = (dwGroup & 0xE) != 0;
    // A group of 0x4 was widened to 0xE, so b16 is FALSE and b24 TRUE: a selected 0 is refused and
    // moves to 1. An empty group leaves nSelected at -1.
    bool bAllowed = (nSelected == 0 && choice.b16) || (nSelected == 1 && choice.b24);
    if (bAllowed)
        choice.nSelected = nSelected;
    else if (choice.b16)
        choice.nSelected = 0;
    else if (choice.b24)
        choice.nSelected = 1;
    return choice;
}

std::vector<int> COptionsAudioDlg::JustificationEntries(DWORD dwCaps)
{
    // The union over the rates makes the list independent of the chosen rate, so it can hold a
    // form which that rate itself lacks.
    DWORD dwAll = 0;
    for (int i = 0; i < kRateCount; ++i)
        dwAll |= RateGroup(dwCaps, i);
    std::vector<int> entries;
    if (dwAll & 0x2)
        entries.push_back(kJustifyNormal);
    if (dwAll & 0x4)
    {
        entries.push_back(kJustify24Lsb);
        entries.push_back(kJustify24Msb);
    }
    if (dwAll & 0x8)
    {
        entries.push_back(kJustify32Lsb);
        entries.push_back(kJustify32Msb);
    }
    return entries;
}

int COptionsAudioDlg::StoredBitDepth(int nDepthIndex, int nJustification)
{
    // No selection (-1) is stored as 16 too, whatever the justification.
    if (nDepthIndex != 1)
        return 16;
    return nJustification == kJustify32Lsb || nJustification == kJustify32Msb ? 32 : 24;
}

int COptionsAudioDlg::DirectSoundLatencyMs(int nSliderMs)
{
    // A slider at 4 gives 10; one at 25 stays 25.
    return std::max(nSliderMs, 10);
}
