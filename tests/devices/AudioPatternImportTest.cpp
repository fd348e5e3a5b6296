// Audio patterns made by the pattern importer: an empty one for a wave whose audio the caller
// gives (the file's type and length known), and one holding a copy of a recorded event.

#include "AudioEventTestSupport.h"
#include "AudioEventHooks.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "CPatternImporter.h"
#include "CTransport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace AudioEventTest;
using namespace WaveTest;

namespace
{
    struct PatternDeleter
    {
        void operator()(CPattern* p) const { CPattern::Destroy(p); }
    };
    using PatternPtr = std::unique_ptr<CPattern, PatternDeleter>;

    struct EventDeleter
    {
        void operator()(CAudEvent* p) const { CAudEvent::Delete(p); }
    };
    using EventPtr = std::unique_ptr<CAudEvent, EventDeleter>;

    class AudioPatternImportTest : public ::testing::Test
    {
    protected:
        // The engine's transport converts through the document's tempo map (120 BPM, 960
        // ticks a beat of 22050 samples).
        void SetUp() override
        {
            CAudEvent::RegisterAudioEventHooks();
            ASSERT_NE(nullptr, GetTransport());
            ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&m_pDocument));
        }
        void TearDown() override
        {
            CMidiDoc::ReleaseMidiDoc(&m_pDocument);
            DestroyTransport();
            SetAudioEventHooks(nullptr);
        }

        CMidiDoc* m_pDocument = nullptr;
    };
}

// A wave's type decides: types 0 to 2 go to the file's reader (an unknown extension is refused
// there), type 3 is one empty audio pattern named after the file as it is (a pattern of that
// name already existing changes nothing) and as long as the samples given are at the
// transport's tempo; any other type is refused before anything is made.
TEST_F(AudioPatternImportTest, OpenByTypeMakesAnEmptyAudioPatternOfTheGivenLength)
{
    CPattern* pNamesake = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(CPattern::GetNextFreeId(), PATTERN_AUDIO, &pNamesake));
    PatternPtr namesake(pNamesake);
    namesake->SetName(u"Lead Take");

    const struct
    {
        LONGLONG llSamples;
        LONG lTicks;
    } lengths[] = {{44100, 1920}, {66150, 2880}, {1, 1}, {0, 1}};
    for (const auto& c : lengths)
    {
        SCOPED_TRACE(c.llSamples);
        std::vector<CPattern*> patterns;
        ASSERT_EQ(S_OK, CPatternImporter::OpenPatternFileByType(u"/songs/audio/Lead Take.WAV", PATTERN_AUDIO, c.llSamples,
                                                                &patterns, nullptr));
        ASSERT_EQ(1u, patterns.size());
        PatternPtr pattern(patterns[0]);
        EXPECT_EQ(PATTERN_AUDIO, pattern->GetType());
        EXPECT_NE(namesake->GetId(), pattern->GetId());
        EXPECT_EQ(CString(u"Lead Take"), CString(pattern->GetName()));
        EXPECT_EQ(c.lTicks, pattern->GetDuration());
        EXPECT_FALSE(pattern->HasAudioEvent());
    }

    std::vector<CPattern*> patterns;
    for (LONG lType : {-1, 4})
        EXPECT_EQ(E_INVALIDARG, CPatternImporter::OpenPatternFileByType(u"/songs/a.wav", lType, 44100, &patterns, nullptr))
            << lType;
    EXPECT_EQ(E_INVALIDARG, CPatternImporter::OpenPatternFileByType(u"/songs/a.txt", PATTERN_MIDI, 0, &patterns, nullptr));
    EXPECT_EQ(E_POINTER, CPatternImporter::OpenPatternFileByType(u"/songs/a.wav", PATTERN_AUDIO, 10, nullptr, nullptr));
    EXPECT_TRUE(patterns.empty());
}

// A recorded event becomes a pattern under the lowest free ID, named after the event, lasting
// as long as it plays, and holding its own copy: the caller's event stays the caller's (deleting
// both is no double free) and the copy plays the same frames.
TEST_F(AudioPatternImportTest, APatternMadeFromAnEventHoldsACopyNamedAfterIt)
{
    const std::string wav = IndexWave(Folder(), "take", 66150, 2, 2);
    EventPtr event(MakeEvent({{wav, 0, 66150}}));
    ASSERT_NE(nullptr, event);
    event->SetName(u"Vocals, Guitar");

    const short nFree = CPattern::GetNextFreeId();
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, CPatternImporter::CreateAudioPatternFromEvent(&pPattern, event.get()));
    PatternPtr pattern(pPattern);
    EXPECT_EQ(nFree, pattern->GetId());
    EXPECT_EQ(PATTERN_AUDIO, pattern->GetType());
    EXPECT_EQ(CString(u"Vocals, Guitar"), CString(pattern->GetName()));
    EXPECT_EQ(2880, pattern->GetDuration());
    CAudEvent* pCopy = pattern->GetAudioEvent();
    ASSERT_NE(nullptr, pCopy);
    EXPECT_NE(event.get(), pCopy);
    EXPECT_EQ(66150, pCopy->GetLength());
    EXPECT_EQ(2, pCopy->GetChannelCount());
    EXPECT_EQ(CString(u"Vocals, Guitar"), pCopy->GetName());

    // A second one comes under the next ID.
    CPattern* pSecond = nullptr;
    ASSERT_EQ(S_OK, CPatternImporter::CreateAudioPatternFromEvent(&pSecond, pCopy));
    PatternPtr second(pSecond);
    EXPECT_NE(pattern->GetId(), second->GetId());

    EXPECT_EQ(E_POINTER, CPatternImporter::CreateAudioPatternFromEvent(nullptr, event.get()));
    EXPECT_EQ(E_POINTER, CPatternImporter::CreateAudioPatternFromEvent(&pPattern, nullptr));
}

// Without the audio layer no event can be copied: nothing is made and the failure is returned.
TEST_F(AudioPatternImportTest, WithoutTheAudioLayerNoPatternIsMadeFromAnEvent)
{
    const std::string wav = IndexWave(Folder(), "lone", 100, 1, 2);
    EventPtr event(MakeEvent({{wav, 0, 100}}));
    SetAudioEventHooks(nullptr);
    const short nFree = CPattern::GetNextFreeId();
    CPattern* pPattern = nullptr;
    EXPECT_EQ(E_NOTIMPL, CPatternImporter::CreateAudioPatternFromEvent(&pPattern, event.get()));
    EXPECT_EQ(nullptr, pPattern);
    EXPECT_EQ(nFree, CPattern::GetNextFreeId());
}
