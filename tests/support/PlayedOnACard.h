#pragma once

// What a virtual card plays of the song, for the tests that play the program's engine into one.

#include "CTransport.h"
#include "CVirtualSoundCard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

// The left channel of what the card (16-bit stereo) plays of the song from the tick on, for at
// least the frames; the output's preroll buffers come first.
inline std::vector<int16_t> PlayLeftChannel(CTransport* pTransport, CVirtualSoundCard& card, LONG lTick, LONG lFrames,
                                            LONG lPrerollBuffers)
{
    EXPECT_EQ(S_OK, pTransport->LocateAndRestart(lTick, TRUE));
    const LONG lBuffer = pTransport->GetBufferFrames();
    EXPECT_GT(lBuffer, 0);
    if (lBuffer <= 0)
        return {};
    EXPECT_EQ(static_cast<size_t>(lBuffer) * 4, card.GetOutputBufferBytes()) << "the card plays 16-bit stereo frames";
    card.TakePlayed();
    EXPECT_EQ(S_OK, pTransport->Play());
    const LONG lBuffers = (lFrames + lBuffer - 1) / lBuffer + lPrerollBuffers;
    EXPECT_EQ(lBuffers, card.RunBuffers(lBuffers));
    EXPECT_EQ(S_OK, pTransport->Stop());
    const std::vector<BYTE> bytes = card.TakePlayed();
    std::vector<int16_t> left;
    left.reserve(bytes.size() / 4);
    for (size_t i = 0; i + 3 < bytes.size(); i += 4)
    {
        int16_t sample = 0;
        std::memcpy(&sample, &bytes[i], 2);
        left.push_back(sample);
    }
    return left;
}
