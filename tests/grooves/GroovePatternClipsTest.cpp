// Groove patterns and the clips registered under their ids in the engine's groove-clip manager:
// the settings a pattern reads and writes reach its clip, a copied pattern gets a clone of the
// clip, a destroyed pattern releases its clip; without a clip every answer is neutral.

#include "CEngineGrooveClips.h"
#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "CTransport.h"
#include "EngineTestSupport.h"
#include "GrooveTestSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;
using namespace GrooveTest;

TEST(GroovePatternClipsTest, AGroovePatternReadsWritesCopiesAndReleasesItsClip)
{
    CEngineGrooveClips::Install();
    {
        CEngineHarness engine;
        engine.BringUpOnSpeakers();
        CTransport* pTransport = engine.Transport();
        CGrooveClipManager* pManager = pTransport->GetGrooveClipManager();
        ASSERT_NE(nullptr, pManager);
        CPattern* pPattern = nullptr;
        ASSERT_EQ(S_OK, CPattern::Create(40, PATTERN_GROOVE, &pPattern));
        CPattern* pMidi = nullptr;
        ASSERT_EQ(S_OK, CPattern::Create(41, PATTERN_MIDI, &pMidi));
        const WAVEFORMATEX wfx = FloatFormat(2, 44100);

        // No clip yet, and a MIDI pattern: the neutral answers.
        for (CPattern* p : {pPattern, pMidi})
        {
            EXPECT_EQ(0, p->GetGrooveTransient());
            EXPECT_EQ(0, p->GetGrooveDivisions());
            EXPECT_EQ(0, p->GetGrooveBeats());
            EXPECT_EQ(1, p->GetGrooveMaxBeats());
            EXPECT_EQ(2, p->GetGrooveChannels());
        }
        EXPECT_EQ(E_UNEXPECTED, pPattern->SetGrooveTransient(50));
        EXPECT_EQ(E_UNEXPECTED, pPattern->SyncGrooveClipSlices(nullptr));
        EXPECT_EQ(E_UNEXPECTED, pPattern->ConvertGrooveClipFormat(&wfx));
        EXPECT_EQ(S_FALSE, pMidi->SetGrooveBeats(4));
        EXPECT_EQ(S_OK, pMidi->ConvertGrooveClipFormat(&wfx));

        // A mono clip of two beats under the pattern's id.
        ClipPtr source(MakeClip(pTransport->GetGrooveClipHost(), 44100, 1, 44100,
                                [](INT32 i, int) { return Sine(441.0, 44100, i); }, 2, 4));
        CGrooveClip* pClip = nullptr;
        ASSERT_EQ(S_OK, pManager->DuplicateClip(u"loop", source.get(), 40, &pClip));
        pClip->SetBeats(2);
        EXPECT_EQ(1, pPattern->GetGrooveChannels());
        EXPECT_EQ(2, pPattern->GetGrooveBeats());
        EXPECT_EQ(pClip->GetMaxBeats(), pPattern->GetGrooveMaxBeats());
        const struct
        {
            HRESULT (CPattern::*set)(LONG);
            LONG (CPattern::*get)() const;
            LONG value;
            LONG stored;
        } settings[] = {
            {&CPattern::SetGrooveTransient, &CPattern::GetGrooveTransient, 150, 100},
            {&CPattern::SetGrooveTransient, &CPattern::GetGrooveTransient, 60, 60},
            {&CPattern::SetGrooveDivisions, &CPattern::GetGrooveDivisions, 9, 6},
            {&CPattern::SetGrooveDivisions, &CPattern::GetGrooveDivisions, -2, 0},
            {&CPattern::SetGrooveBeats, &CPattern::GetGrooveBeats, 100000, pClip->GetMaxBeats()},
            {&CPattern::SetGrooveBeats, &CPattern::GetGrooveBeats, 4, 4},
        };
        for (const auto& s : settings)
        {
            EXPECT_TRUE(SUCCEEDED((pPattern->*s.set)(s.value))) << s.value;
            EXPECT_EQ(s.stored, (pPattern->*s.get)()) << s.value;
        }
        EXPECT_EQ(60, pClip->GetTransientSetting());
        EXPECT_EQ(E_INVALIDARG, pPattern->SetGrooveBeats(0));
        EXPECT_EQ(S_OK, pPattern->SyncGrooveClipEdit(nullptr));
        EXPECT_GT(pClip->GetEventCount(), 0);
        EXPECT_TRUE(SUCCEEDED(pPattern->ConvertGrooveClipFormat(&wfx)));
        // The duration is the clip's length.
        ASSERT_EQ(S_OK, pPattern->SetDuration(1920));
        EXPECT_EQ(1920, pClip->GetLength(GROOVE_UNIT_TICKS));

        // A copy clones the clip under its own id, with the source's file name and length.
        pPattern->SetFileName(u"C:\\loops\\loop.wav");
        CPattern* pCopy = nullptr;
        ASSERT_EQ(S_OK, CPattern::Create(42, PATTERN_GROOVE, &pCopy));
        CGrooveClip* pClone = nullptr;
        ASSERT_EQ(S_OK, pCopy->CopyGrooveClipFrom(pPattern, &pClone));
        ASSERT_NE(nullptr, pClone);
        EXPECT_EQ(pClone, pManager->FindClip(42));
        EXPECT_NE(pClip, pClone);
        EXPECT_EQ(CString(u"C:\\loops\\loop.wav"), pCopy->GetFileName());
        EXPECT_EQ(1920, pCopy->GetDuration());
        EXPECT_EQ(E_UNEXPECTED, pCopy->CopyGrooveClipFrom(nullptr, nullptr));

        // Destroyed patterns release their clips.
        CPattern::Destroy(pCopy);
        EXPECT_EQ(nullptr, pManager->FindClip(42));
        CPattern::Destroy(pPattern);
        EXPECT_EQ(nullptr, pManager->FindClip(40));
        CPattern::Destroy(pMidi);
        engine.TearDown();
    }
    CEngineGrooveClips::Install(FALSE);
}
