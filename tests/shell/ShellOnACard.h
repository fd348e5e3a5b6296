#pragma once

// The application started on a virtual card of its own, for tests that hear a gesture at the
// card: the set-up registers the test plug-ins (unless the fixture's start says not to) and
// starts it (see ShellCommands::StartOnCard); the tear-down stops the transport, exits, takes
// the card away and revokes the plug-ins. A fixture preparing more before the start overrides
// BeforeStart, one ending more before the exit BeforeExit.

#include "CSynthWrap.h"
#include "CTrack.h"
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
        // What a fixture's start asks for besides the card: the test plug-ins registered (for
        // the program's whole run), the card's input chosen for recording.
        struct CStart
        {
            bool bTestPlugIns = true;
            bool bRecordFromInput = false;
        };

        ShellOnACard() = default;
        explicit ShellOnACard(CStart start) : m_start(start) {}

        void SetUp() override
        {
            ShellStartup::SetUp();
            if (m_start.bTestPlugIns)
                ASSERT_TRUE(SUCCEEDED(testplugins::RegisterTestPlugIns()));
            BeforeStart();
            ASSERT_NO_FATAL_FAILURE(StartOnCard(m_card, m_start.bRecordFromInput));
        }

        void TearDown() override
        {
            if (m_pApp)
            {
                GetTransport()->Stop();
                BeforeExit();
                Exit();
            }
            InstallVirtualCard(kVirtualCardWdm, nullptr);
            if (m_start.bRecordFromInput)
                GetAppConfig()->SetWDMInput(u"");
            if (m_start.bTestPlugIns)
                testplugins::RevokeTestPlugIns();
            ShellStartup::TearDown();
        }

        // Runs after the test plug-ins are registered, before the application starts.
        virtual void BeforeStart() {}
        // Runs after the transport stopped, before the application exits.
        virtual void BeforeExit() {}

        // The largest sample of the last buffer the card plays after n more buffers (16-bit).
        int PeakOfLastBuffer(LONG lBuffers)
        {
            const std::vector<BYTE> played = PlayBuffers(lBuffers);
            const size_t cbBuffer = m_card.GetOutputBufferBytes();
            if (played.size() < cbBuffer)
                return -1;
            return PeakOf(played, played.size() - cbBuffer);
        }

        // The largest sample the card plays in the next n buffers (16-bit).
        int PeakOfNextBuffers(LONG lBuffers) { return PeakOf(PlayBuffers(lBuffers), 0); }

        // Renders buffer by buffer (4000 at most) until the play position reaches the tick.
        void RunTo(LONG lTick)
        {
            for (int i = 0; i < 4000 && GetTransport()->GetPlayPosition(FALSE) < lTick; ++i)
                ASSERT_EQ(1, m_card.RunBuffers(1));
            ASSERT_GE(GetTransport()->GetPlayPosition(FALSE), lTick);
        }

        // A counter of the track's test instrument (-999 when its instrument is none of them).
        LONG Query(CTrack* pTrack, LONG lWhat, LONG lIndex = 0)
        {
            ITestPlugIn* pTest = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
            if (!pTest)
                return -999;
            const LONG lValue = pTest->Query(lWhat, lIndex);
            pTest->Release();
            return lValue;
        }

        CVirtualSoundCard m_card;

    private:
        // What the card plays in the next n buffers, nothing of what it played before.
        std::vector<BYTE> PlayBuffers(LONG lBuffers)
        {
            m_card.TakePlayed();
            EXPECT_EQ(lBuffers, m_card.RunBuffers(lBuffers));
            return m_card.TakePlayed();
        }

        // The largest 16-bit sample of the bytes from the offset on.
        static int PeakOf(const std::vector<BYTE>& played, size_t nFrom)
        {
            int nPeak = 0;
            for (size_t i = nFrom; i + 1 < played.size(); i += 2)
            {
                int16_t sample = 0;
                std::memcpy(&sample, &played[i], 2);
                nPeak = std::max(nPeak, std::abs(static_cast<int>(sample)));
            }
            return nPeak;
        }

        CStart m_start;
    };
}
