#pragma once

// The application started on a virtual card of its own with the test plug-ins registered, for
// tests that hear a gesture at the card: the set-up starts it (see ShellCommands::StartOnCard),
// the tear-down stops the transport, exits, takes the card away and revokes the plug-ins.
// A fixture registering more before the start overrides BeforeStart.

#include "ShellCommands.h"
#include "TestPlugIns.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace shelltest
{
    class ShellOnACard : public ShellCommands
    {
    protected:
        void SetUp() override
        {
            ShellStartup::SetUp();
            ASSERT_TRUE(SUCCEEDED(testplugins::RegisterTestPlugIns()));
            BeforeStart();
            ASSERT_NO_FATAL_FAILURE(StartOnCard(m_card, false));
        }

        void TearDown() override
        {
            if (m_pApp)
            {
                GetTransport()->Stop();
                Exit();
            }
            InstallVirtualCard(kVirtualCardWdm, nullptr);
            testplugins::RevokeTestPlugIns();
            ShellStartup::TearDown();
        }

        // Runs after the test plug-ins are registered, before the application starts.
        virtual void BeforeStart() {}

        // The largest sample of the last buffer the card plays after n more buffers (16-bit).
        int PeakOfLastBuffer(LONG lBuffers)
        {
            m_card.TakePlayed();
            EXPECT_EQ(lBuffers, m_card.RunBuffers(lBuffers));
            const std::vector<BYTE> played = m_card.TakePlayed();
            const size_t cbBuffer = m_card.GetOutputBufferBytes();
            if (played.size() < cbBuffer)
                return -1;
            int nPeak = 0;
            for (size_t i = played.size() - cbBuffer; i + 1 < played.size(); i += 2)
            {
                int16_t sample = 0;
                std::memcpy(&sample, &played[i], 2);
                nPeak = std::max(nPeak, std::abs(static_cast<int>(sample)));
            }
            return nPeak;
        }

        CVirtualSoundCard m_card;
    };
}
