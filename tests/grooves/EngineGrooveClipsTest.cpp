// The engine's groove-clip manager and host: made by the bring-up with the clip limits once the
// grooves installed their creator, sized for the graph's buffers by the engine update, freed at
// shut-down; without the creator the engine runs without them.

#include "CEngineGrooveClips.h"
#include "CGrooveClip.h"
#include "CTransport.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

TEST(EngineGrooveClipsTest, TheBringUpMakesTheManagerAndHostAndTheUpdateSizesTheScratchBuffer)
{
    CEngineGrooveClips::Install();
    {
        CEngineHarness engine;
        engine.BringUpOnSpeakers();
        CTransport* pTransport = engine.Transport();
        CGrooveClipManager* pManager = pTransport->GetGrooveClipManager();
        auto* pHost = static_cast<CGrooveClipHost*>(pTransport->GetGrooveClipHost());
        ASSERT_NE(nullptr, pManager);
        ASSERT_NE(nullptr, pHost);
        EXPECT_EQ(256, pManager->GetMaxBeats());
        EXPECT_EQ(1.7e308, pManager->GetMaxSeconds());

        // Two floats per frame of the graph's buffer, as the update left it.
        const LONG lFrames = pTransport->GetBufferFrames();
        ASSERT_GT(lFrames, 0);
        EXPECT_EQ(2 * lFrames * 4, pHost->GetScratchBytes());
        EXPECT_NE(nullptr, pHost->GetScratchBuffer());
        EXPECT_EQ(S_OK, pTransport->SetGrooveScratchFrames());
        EXPECT_EQ(2 * lFrames * 4, pHost->GetScratchBytes());

        // Without a host site the host converts through the attached document's tempo map, to
        // the transport's whole ticks and between them.
        ASSERT_NE(nullptr, pTransport->GetAttachedDocument());
        LONGLONG llBeat = 0, llNext = 0;
        ASSERT_EQ(S_OK, pTransport->TickToSample(960, &llBeat));
        ASSERT_EQ(S_OK, pTransport->TickToSample(961, &llNext));
        ASSERT_GT(llBeat, 0);
        EXPECT_EQ(llBeat, pHost->TicksToSamples(960LL << 16));
        const LONGLONG llHalf = pHost->TicksToSamples((960LL << 16) + 32768);
        EXPECT_GT(llHalf, llBeat);
        EXPECT_LT(llHalf, llNext);
        EXPECT_NEAR(static_cast<double>(960LL << 16), static_cast<double>(pHost->SamplesToTicks(llBeat)), 65536.0 / 8);
        EXPECT_GT(pHost->SamplesToTicks(llBeat + 1), pHost->SamplesToTicks(llBeat));

        // A clip that outlives the engine's manager forgets it (the shut-down frees it).
        CGrooveClip* pClip = nullptr;
        ASSERT_EQ(S_OK, pManager->NewClip(0, &pClip));
        EXPECT_EQ(pClip, pManager->FindClip(pClip->GetId()));
        engine.TearDown();
        EXPECT_EQ(nullptr, PeekTransport() ? PeekTransport()->GetGrooveClipManager() : nullptr);
        pClip->Release();
    }
    CEngineGrooveClips::Install(FALSE);
}

TEST(EngineGrooveClipsTest, WithoutTheGroovesTheEngineHasNoClipManager)
{
    CEngineHarness engine;
    engine.BringUpOnSpeakers();
    EXPECT_EQ(nullptr, engine.Transport()->GetGrooveClipManager());
    EXPECT_EQ(nullptr, engine.Transport()->GetGrooveClipHost());
    EXPECT_EQ(E_UNEXPECTED, engine.Transport()->SetGrooveScratchFrames());
}
