// The arpeggiator's note engine: the walk of every shape, the step grid by rate and meter, gate,
// flam, swing, velocity and chord mix, pitch and key wraps, channels, latch, and step patterns
// with rests, chords, transposes and lengths.

#include "ArpHarness.h"
#include "CPattern.h"
#include "SoundActivity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{
using arptest::CArpRig;
using arptest::Note;

// ---------------------------------------------------------------- shapes

struct ShapeCase
{
    int shape;
    int octaves;
    std::vector<int> pressed; // played live in this order
    std::vector<int> keys;    // the keys of the first steps
};

void PrintTo(const ShapeCase& c, std::ostream* os)
{
    *os << "shape " << c.shape << ", " << c.octaves << " octaves, " << c.pressed.size() << " notes";
}

class ArpShapeTest : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P(ArpShapeTest, WalksTheHeldNotes)
{
    const ShapeCase& c = GetParam();
    CArpRig rig;
    rig.Set(ARP_SHAPE, static_cast<float>(c.shape));
    rig.Set(ARP_OCTAVES, static_cast<float>(c.octaves));
    for (int key : c.pressed)
        ASSERT_EQ(S_OK, rig.Play(key, 127));
    rig.Start(0);
    const LONG steps = static_cast<LONG>(c.keys.size());
    const std::vector<Note> notes = rig.Render(0, steps * 240 - 1);
    EXPECT_EQ(c.keys, CArpRig::Keys(notes));
    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_EQ(static_cast<LONG>(i) * 240, notes[i].time) << i;
}

const std::vector<int> kCEG = {60, 64, 67};

INSTANTIATE_TEST_SUITE_P(
    Shapes, ArpShapeTest,
    ::testing::Values(
        ShapeCase{1, 2, kCEG, {60, 64, 67, 72, 76, 79, 60, 64}},
        // Played live, down starts in the top octave.
        ShapeCase{2, 2, kCEG, {79, 76, 72, 67, 64, 60, 79, 76}},
        ShapeCase{3, 1, kCEG, {60, 64, 67, 64, 60, 64, 67}},
        ShapeCase{3, 2, kCEG, {60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64, 67, 72}},
        ShapeCase{4, 2, kCEG, {79, 76, 72, 67, 64, 60, 64, 67, 72, 76, 79, 76, 72}},
        ShapeCase{5, 1, kCEG, {60, 64, 67, 67, 64, 60, 60, 64}},
        ShapeCase{5, 2, kCEG, {60, 64, 67, 72, 76, 79, 79, 76, 72, 67, 64, 60, 60, 64}},
        ShapeCase{6, 2, kCEG, {79, 76, 72, 67, 64, 60, 60, 64, 67, 72, 76, 79, 79, 76}},
        ShapeCase{7, 2, {60, 64, 67, 71}, {60, 71, 64, 67, 72, 83, 76, 79, 60}},
        ShapeCase{7, 2, kCEG, {60, 67, 64, 72, 79, 76, 60, 67}},
        ShapeCase{8, 1, kCEG, {64, 67, 60, 64, 67, 60}},
        ShapeCase{8, 1, {60, 64, 67, 71}, {67, 64, 71, 60, 67, 64}},
        ShapeCase{8, 2, kCEG, {64, 67, 60, 76, 79, 72, 64, 67}},
        ShapeCase{9, 2, kCEG, {60, 67, 64, 72, 79, 76, 76, 79, 72, 64, 67, 60, 60, 67}},
        ShapeCase{10, 2, kCEG, {64, 67, 60, 76, 79, 72, 72, 79, 76, 60, 67, 64, 64}},
        // As played: the press numbers start at 1, so the first pass begins with the second.
        ShapeCase{11, 2, kCEG, {64, 67, 72, 76, 79, 60, 64, 67}},
        ShapeCase{11, 1, {67, 60, 64}, {60, 64, 67, 60, 64}},
        ShapeCase{12, 2, kCEG, {64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64}},
        // One note still climbs and falls through the octaves at the turns.
        ShapeCase{3, 3, {60}, {60, 72, 84, 72, 60, 72, 84, 72, 60}},
        ShapeCase{12, 2, {60}, {72, 60, 72, 60}}));

TEST(ArpEngineTest, ChordShapeSoundsEveryHeldNoteAtEveryStep)
{
    CArpRig rig;
    rig.Set(ARP_SHAPE, 0);
    rig.Hold({67, 60, 64});
    rig.Start(0);
    const std::vector<Note> notes = rig.Render(0, 719);
    ASSERT_EQ(9u, notes.size());
    for (size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_EQ(static_cast<LONG>(i / 3) * 240, notes[i].time);
        EXPECT_EQ(kCEG[i % 3], notes[i].key);
    }
    // The chord itself passes on, silenced by Chord Mix 0.
    ASSERT_EQ(3u, rig.passed.size());
    for (const Note& n : rig.passed)
        EXPECT_EQ(0, n.velocity);
}

TEST(ArpEngineTest, RandomShapeIsRepeatableFromItsSeed)
{
    auto run = [](uint32_t seed) {
        CArpRig rig;
        rig.arp->SetRandomSeed(seed);
        rig.Set(ARP_SHAPE, 13);
        rig.Set(ARP_OCTAVES, 3);
        rig.Hold({60, 64, 67});
        rig.Start(0);
        return CArpRig::Keys(rig.Render(0, 64 * 240 - 1));
    };
    const std::vector<int> first = run(1234);
    EXPECT_EQ(first, run(1234));
    EXPECT_NE(first, run(99));
    ASSERT_EQ(64u, first.size());
    std::set<int> seen(first.begin(), first.end());
    for (int key : seen)
        EXPECT_TRUE(key == 60 || key == 64 || key == 67 || key == 72 || key == 76 || key == 79 || key == 84 || key == 88 || key == 91) << key;
    EXPECT_GE(seen.size(), 7u) << "64 random picks reach most of the nine notes";
}

// ---------------------------------------------------------------- the grid

struct GridCase
{
    double bpm;
    LONG beats;
    int rate;
    LONG start;
    LONG first;
    LONG step;
};

void PrintTo(const GridCase& c, std::ostream* os)
{
    *os << c.bpm << " BPM, " << c.beats << "/4, rate " << c.rate << " from " << c.start;
}

class ArpGridTest : public ::testing::TestWithParam<GridCase>
{
};

TEST_P(ArpGridTest, StepsFallOnTheGrid)
{
    const GridCase& c = GetParam();
    CArpRig rig(c.bpm, c.beats, 2);
    rig.Set(ARP_OCTAVES, 1);
    rig.Set(ARP_RATE, static_cast<float>(c.rate));
    ASSERT_EQ(S_OK, rig.Play(60, 127));
    rig.Start(c.start);
    const std::vector<Note> notes = rig.Render(c.start, c.first + 4 * c.step - 1);
    ASSERT_EQ(4u, notes.size()) << ::testing::PrintToString(notes);
    for (size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_EQ(c.first + static_cast<LONG>(i) * c.step, notes[i].time) << i;
        EXPECT_EQ(c.step, notes[i].length) << i;
    }
    EXPECT_EQ(c.step, rig.arp->GetStepLength());
}

INSTANTIATE_TEST_SUITE_P(Rates, ArpGridTest,
                         ::testing::Values(GridCase{120, 4, 11, 0, 0, 240},      // a sixteenth
                                           GridCase{60, 4, 11, 100, 240, 240},   // raised to the next sixteenth
                                           GridCase{177, 4, 21, 30, 40, 20},     // 1/48 of a quarter
                                           GridCase{120, 3, 0, 0, 0, 2880},      // a 3/4 measure
                                           GridCase{120, 3, 0, 100, 2880, 2880}, // ... from the next bar
                                           GridCase{60, 4, 0, 0, 0, 3840},       // a 4/4 measure
                                           GridCase{177, 4, 5, 500, 960, 960},   // a quarter, from the next beat
                                           GridCase{120, 4, 1, 500, 960, 2880},  // three quarters
                                           GridCase{177, 3, 17, 0, 0, 60}));

TEST(ArpEngineTest, TheWindowSizeDoesNotMoveTheSteps)
{
    std::vector<Note> reference;
    for (LONG window : {1, 7, 240, 480, 1000})
    {
        CArpRig rig;
        rig.Set(ARP_RATE, 14); // an eighth of a quarter
        rig.Hold({60, 67});
        rig.Start(0);
        const std::vector<Note> notes = rig.Render(0, 3839, window);
        if (reference.empty())
            reference = notes;
        EXPECT_EQ(reference, notes) << window;
    }
    EXPECT_EQ(32u, reference.size());
}

// ---------------------------------------------------------------- what a step writes

struct NoteCase
{
    const char* what;
    std::vector<std::pair<DWORD, float>> params;
    float swingAmount;
    int key;
    int rate;
    std::vector<Note> first; // the first notes written
};

void PrintTo(const NoteCase& c, std::ostream* os)
{
    *os << c.what;
}

class ArpNoteTest : public ::testing::TestWithParam<NoteCase>
{
};

TEST_P(ArpNoteTest, WritesTheStepsNotes)
{
    const NoteCase& c = GetParam();
    CArpRig rig;
    rig.Set(ARP_OCTAVES, 1);
    rig.Set(ARP_RATE, static_cast<float>(c.rate));
    for (const auto& [index, value] : c.params)
        rig.Set(index, value);
    rig.arp->SetDocumentAmount(c.swingAmount);
    ASSERT_EQ(S_OK, rig.Play(c.key, 127));
    rig.Start(0);
    std::vector<Note> notes = rig.Render(0, 959);
    if (!c.first.empty())
        notes.resize(std::min(notes.size(), c.first.size()));
    EXPECT_EQ(c.first, notes) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ArpNoteTest,
    ::testing::Values(
        NoteCase{"defaults", {}, 0, 60, 11, {{0, 60, 100, 240}, {240, 60, 100, 240}}},
        NoteCase{"gate 50 %", {{ARP_GATE, 50}}, 0, 60, 11, {{0, 60, 100, 120}, {240, 60, 100, 120}}},
        NoteCase{"gate 200 %", {{ARP_GATE, 200}}, 0, 60, 11, {{0, 60, 100, 480}}},
        NoteCase{"a gate under a tick", {{ARP_GATE, 1}}, 0, 60, 21, {{0, 60, 100, 1}, {20, 60, 100, 1}}},
        NoteCase{"flam 25 %", {{ARP_FLAM, 25}}, 0, 60, 11, {{0, 60, 100, 60}, {60, 60, 100, 180}, {240, 60, 100, 60}}},
        NoteCase{"swing", {{ARP_SWING, 1}}, 0.5f, 60, 11, {{0, 60, 100, 240}, {320, 60, 100, 160}, {480, 60, 100, 240}}},
        NoteCase{"swing without a song amount", {{ARP_SWING, 1}}, 0.0f, 60, 11, {{0, 60, 100, 240}, {240, 60, 100, 240}}},
        NoteCase{"velocity", {{ARP_VELOCITY, 64}}, 0, 60, 11, {{0, 60, 64, 240}}},
        NoteCase{"chord mix 75 %", {{ARP_CHORD_MIX, 75}}, 0, 60, 11, {{0, 60, 50, 240}}},
        NoteCase{"chord mix 100 % silences the arpeggio", {{ARP_CHORD_MIX, 100}}, 0, 60, 11, {}},
        NoteCase{"pitch clamps at the top", {{ARP_PITCH, 24}}, 0, 120, 11, {{0, 127, 100, 240}}},
        NoteCase{"pitch clamps at the bottom", {{ARP_PITCH, -24}}, 0, 10, 11, {{0, 0, 100, 240}}},
        NoteCase{"the octave wraps above the keyboard", {{ARP_OCTAVES, 2}}, 0, 118, 11, {{0, 118, 100, 240}, {240, 118, 100, 240}}}));

TEST(ArpEngineTest, ChordMixScalesThePassedNotes)
{
    struct Case
    {
        float mix;
        int passed;
    };
    for (const Case c : {Case{0, 0}, Case{25, 63}, Case{50, 127}, Case{100, 127}})
    {
        CArpRig rig;
        rig.Set(ARP_CHORD_MIX, c.mix);
        rig.Hold({60});
        rig.Start(0);
        rig.Render(0, 239);
        ASSERT_EQ(1u, rig.passed.size());
        EXPECT_EQ(c.passed, rig.passed[0].velocity) << c.mix;
        // Live input is scaled the same way on its way through.
        ASSERT_EQ(S_OK, rig.Play(62, 127));
        NivoData d{};
        ASSERT_EQ(S_OK, rig.LiveOut()->GetAt(0, &d));
        EXPECT_EQ(c.passed, static_cast<int>((d.dwMessage >> 16) & 0x7F)) << c.mix;
    }
}

TEST(ArpEngineTest, ChannelsChooseTheInputAndEveryOutput)
{
    CArpRig rig;
    rig.arp->SetAllChannels(TRUE);
    rig.Hold({60});
    rig.Start(0);
    std::vector<Note> notes = rig.Render(0, 239);
    ASSERT_EQ(16u, notes.size());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i, notes[static_cast<size_t>(i)].channel);

    // Notes on a channel whose input is off pass through untouched and are not arpeggiated.
    CArpRig other;
    other.Hold({60}, 0, 127, arptest::kHeldLength, 3);
    other.Start(0);
    EXPECT_TRUE(other.Render(0, 479).empty());
    EXPECT_EQ(1u, other.passed.size());
    EXPECT_EQ(S_OK, other.Play(62, 127, 3));
    EXPECT_TRUE(other.Render(480, 959).empty());

    // The only channel on cannot be switched off; out-of-range indices are ignored.
    rig.arp->SetChannelOn(0, FALSE);
    EXPECT_TRUE(rig.arp->IsChannelOn(0));
    rig.arp->SetChannelOn(5, TRUE);
    rig.arp->SetChannelOn(0, FALSE);
    EXPECT_FALSE(rig.arp->IsChannelOn(0));
    EXPECT_TRUE(rig.arp->IsChannelOn(5));
    rig.arp->SetChannelOn(16, TRUE);
    EXPECT_FALSE(rig.arp->IsChannelOn(16));
    EXPECT_FALSE(rig.arp->IsChannelOn(-1));
}

TEST(ArpEngineTest, ReleasesEndTheArpeggioUnlessLatched)
{
    // Pattern notes end at their length.
    CArpRig rig;
    rig.Set(ARP_OCTAVES, 1);
    rig.Hold({60, 64}, 0, 127, 480);
    rig.Start(0);
    EXPECT_EQ((std::vector<int>{60, 64}), CArpRig::Keys(rig.Render(0, 959)));

    // Live notes end at their note-off.
    CArpRig live;
    live.Set(ARP_OCTAVES, 1);
    live.Play(60, 127);
    live.Play(64, 127);
    live.Start(0);
    EXPECT_EQ((std::vector<int>{60, 64}), CArpRig::Keys(live.Render(0, 479)));
    live.Play(60, 0);
    live.Play(64, 0);
    EXPECT_TRUE(live.Render(480, 959).empty());
    EXPECT_FALSE(live.arp->HasHeldNotes());

    // Latched: the chord plays on after the keys are let go, until a new chord replaces it.
    CArpRig latch;
    latch.Set(ARP_OCTAVES, 1);
    latch.Set(ARP_LATCH, 1);
    latch.Play(60, 127);
    latch.Play(64, 127);
    latch.Start(0);
    EXPECT_EQ((std::vector<int>{60, 64}), CArpRig::Keys(latch.Render(0, 479)));
    latch.Play(60, 0);
    latch.Play(64, 0);
    EXPECT_EQ((std::vector<int>{60, 64}), CArpRig::Keys(latch.Render(480, 959)));
    latch.Play(70, 127);
    EXPECT_EQ((std::vector<int>{70, 70}), CArpRig::Keys(latch.Render(960, 1439)));
    // Latch off: the latched notes go at the next step.
    latch.Play(70, 0);
    latch.Set(ARP_LATCH, 0);
    EXPECT_TRUE(latch.Render(1440, 1919).empty());

    // Stop clears everything, latched notes included.
    latch.Set(ARP_LATCH, 1);
    latch.Play(72, 127);
    latch.Play(72, 0);
    latch.Render(1920, 2399);
    EXPECT_TRUE(latch.arp->HasHeldNotes());
    latch.arp->Stop();
    EXPECT_FALSE(latch.arp->HasHeldNotes());
}

TEST(ArpEngineTest, DisabledPassesEverythingOn)
{
    CArpRig rig;
    rig.Set(ARP_ENABLED, 0);
    rig.Hold({60});
    rig.Start(0);
    EXPECT_TRUE(rig.Render(0, 479).empty());
    EXPECT_EQ(S_FALSE, rig.lastResult);
    EXPECT_TRUE(rig.passed.empty()) << "the queues stay untouched";
    EXPECT_EQ(S_FALSE, rig.Play(60, 127));
    // Enabled again: a fresh start.
    rig.Set(ARP_ENABLED, 1);
    rig.Hold({64}, 480);
    EXPECT_EQ((std::vector<int>{64}), CArpRig::Keys(rig.Render(480, 719)));
}

// ---------------------------------------------------------------- step patterns

CPattern* StepPattern(LONG steps)
{
    CPattern* pPattern = nullptr;
    EXPECT_EQ(S_OK, CPattern::Create(-1, PATTERN_STEP, &pPattern));
    pPattern->SetDuration(steps * 240);
    pPattern->SetStepMult(8);
    pPattern->SetStepMod(0);
    pPattern->SetStepGate(240);
    pPattern->SetStepFlam(0);
    return pPattern;
}

void AddNote(CPattern* pPattern, LONG time, int key, int velocity, LONG length)
{
    CNivoEvent e(NIVO_NOTE);
    e.SetTime(time);
    e.note.bKey = static_cast<BYTE>(key);
    e.note.bVelocity = static_cast<BYTE>(velocity);
    e.note.dwDuration = static_cast<DWORD>(length);
    EXPECT_EQ(S_OK, pPattern->InsertEvent(e, FALSE, nullptr, FALSE, nullptr));
}

TEST(ArpEngineTest, StepPatternGivesRestsTransposesVelocitiesAndLengths)
{
    CArpRig rig;
    CPattern* pPattern = StepPattern(4);
    AddNote(pPattern, 0, 60, 127, 240);   // the reference key
    //             step 1: a rest
    AddNote(pPattern, 480, 64, 90, 480);  // a chord of two steps; its top note sets the record
    AddNote(pPattern, 480, 67, 90, 480);
    AddNote(pPattern, 720, 48, 127, 240); // an octave down
    ASSERT_EQ(S_OK, rig.arp->LoadPattern(pPattern));
    EXPECT_EQ(1.0f, rig.Get(ARP_ENABLED));
    EXPECT_EQ(11.0f, rig.Get(ARP_RATE));
    EXPECT_FLOAT_EQ(100.0f, rig.Get(ARP_GATE));
    rig.Set(ARP_OCTAVES, 1);
    rig.Play(60, 127);
    rig.Play(64, 127);
    rig.Play(67, 127);
    rig.Start(0);
    const std::vector<Note> notes = rig.Render(0, 1199);
    // The rest writes nothing and the walk does not advance.
    const std::vector<Note> expected = {{0, 60, 100, 240}, {480, 64 + 7, 70, 480}, {720, 67 - 12, 100, 240}, {960, 60, 100, 240}};
    EXPECT_EQ(expected, notes);

    // The chord shape plays the chord list of each step over every held note.
    rig.Set(ARP_SHAPE, 0);
    rig.Start(0);
    std::vector<Note> chords = rig.Render(0, 719);
    std::vector<int> step2;
    for (const Note& n : chords)
    {
        EXPECT_NE(240, n.time) << "a rest";
        if (n.time == 480)
            step2.push_back(n.key);
    }
    std::sort(step2.begin(), step2.end());
    EXPECT_EQ((std::vector<int>{64, 67, 68, 71, 71, 74}), step2);
    EXPECT_EQ(3, std::count_if(chords.begin(), chords.end(), [](const Note& n) { return n.time == 0; }));

    CPattern* pHeld = nullptr;
    EXPECT_EQ(S_OK, rig.arp->GetPattern(&pHeld));
    EXPECT_EQ(pPattern, pHeld);
    EXPECT_EQ(E_INVALIDARG, rig.arp->GetPattern(nullptr));
    EXPECT_EQ(E_FAIL, rig.arp->LoadPattern(nullptr));
}

TEST(ArpEngineTest, MidiPatternIsTurnedIntoSteps)
{
    CArpRig rig;
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(-1, PATTERN_MIDI, &pPattern));
    pPattern->SetDuration(480); // doubled: four steps
    AddNote(pPattern, 0, 60, 127, 100);
    AddNote(pPattern, 130, 72, 127, 60); // at 260: the step at 240
    ASSERT_EQ(S_OK, rig.arp->LoadPattern(pPattern));
    EXPECT_EQ(PATTERN_STEP, pPattern->GetType());
    EXPECT_EQ(960, pPattern->GetDuration());
    EXPECT_EQ(14.0f, rig.Get(ARP_RATE)); // multiplier 7
    EXPECT_FLOAT_EQ(100.0f, rig.Get(ARP_GATE));
    EXPECT_FLOAT_EQ(50.0f, rig.Get(ARP_FLAM));
    ASSERT_EQ(2, pPattern->GetEventCount());
    EXPECT_EQ(240, (*pPattern)[1].GetTime());
    EXPECT_EQ(240u, static_cast<DWORD>((*pPattern)[1].note.dwDuration));
}
} // namespace

namespace
{
TEST(ArpEngineTest, LoadPatternTakesTheRateFromTheStepSettings)
{
    struct Case
    {
        LONG mult;
        LONG mod;
        float rate;
    };
    // Multiplier 8 is the unscaled sixteenth; modifier 1 triplets, 2 dotted.
    for (const Case c : {Case{8, 0, 11}, Case{8, 1, 12}, Case{5, 2, 19}, Case{7, 0, 14}, Case{6, 2, 16}})
    {
        CArpRig rig;
        CPattern* pPattern = StepPattern(2);
        pPattern->SetStepMult(c.mult);
        pPattern->SetStepMod(c.mod);
        ASSERT_EQ(S_OK, rig.arp->LoadPattern(pPattern));
        EXPECT_EQ(c.rate, rig.Get(ARP_RATE)) << c.mult << " " << c.mod;
    }

    // A pattern of another kind is refused and stays the caller's.
    CArpRig rig;
    CPattern* pAudio = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(-1, PATTERN_AUDIO, &pAudio));
    CPattern* pBefore = nullptr;
    rig.arp->GetPattern(&pBefore);
    EXPECT_EQ(E_INVALIDARG, rig.arp->LoadPattern(pAudio));
    CPattern* pAfter = nullptr;
    rig.arp->GetPattern(&pAfter);
    EXPECT_EQ(pBefore, pAfter);
    CPattern::Destroy(pAudio);
}

TEST(ArpEngineTest, StopStartAndLoopKeepTheGrid)
{
    CArpRig rig;
    rig.Set(ARP_OCTAVES, 1);
    rig.Play(60, 127);
    rig.Start(0);
    rig.Render(0, 479);
    // Stopped and started again at 1000: the first note on the next sixteenth after it.
    rig.arp->OnStop(480, nullptr);
    rig.Play(62, 127);
    rig.Start(1000);
    std::vector<Note> notes = rig.Render(1000, 1479);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(1200, notes[0].time);
    EXPECT_EQ(62, notes[0].key);

    // A loop of 1000 to 1900 jumping back after the step at 1680: the steps go on 240 ticks
    // apart across the jump (1680 + 240 - 900).
    rig.Render(1480, 1899);
    rig.arp->OnLoop(1000, 1900, nullptr);
    notes = rig.Render(1000, 1479);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(1020, notes[0].time);
}
} // namespace

namespace
{
// An envelope cuts the window at its change point: the steps before it keep the old value, the
// steps after it take the new one, at the tick the point's frame falls on at each tempo.
class ArpAutomationTest : public ::testing::TestWithParam<double>
{
};

TEST_P(ArpAutomationTest, EnvelopesTakeEffectAtTheirTick)
{
    const double bpm = GetParam();
    CArpRig rig(bpm);
    rig.Set(ARP_OCTAVES, 1);
    // Gate 50 % from one second on.
    MP_ENVELOPE_SEGMENT segment{10000000, 20000000, 50.0f, 50.0f, MP_CURVE_JUMP, 0};
    ASSERT_EQ(S_OK, rig.Params()->AddEnvelope(ARP_GATE, 1, &segment));
    rig.Play(60, 127);
    rig.Start(0);
    const LONG change = static_cast<LONG>(std::llround(960.0 * bpm / 60.0)); // one second in ticks
    const std::vector<Note> notes = rig.Render(0, change + 960, 500);
    ASSERT_GT(notes.size(), 4u);
    int before = 0;
    int after = 0;
    for (const Note& n : notes)
    {
        EXPECT_EQ(0, n.time % 240) << n;
        if (n.time < change)
        {
            EXPECT_EQ(240, n.length) << n;
            ++before;
        }
        else if (n.time > change)
        {
            EXPECT_EQ(120, n.length) << n;
            ++after;
        }
    }
    EXPECT_GT(before, 0);
    EXPECT_GE(after, 3);
}

INSTANTIATE_TEST_SUITE_P(Tempi, ArpAutomationTest, ::testing::Values(60.0, 120.0, 177.0));
} // namespace

// The stopped render pass stops calling the tracks once nothing sounds; an arpeggiator that holds
// notes (held, latched, or releases still due) steps on through silence between its notes, so each
// of its windows tells the pass to keep calling, and one that holds none says nothing.
TEST(ArpEngineTest, HeldNotesAskTheStoppedPassToKeepCalling)
{
    auto moves = [](CArpRig& rig, LONG first, LONG last) {
        const ULONG before = GetSoundActivity();
        EXPECT_EQ(S_OK, rig.RenderWindow(first, last));
        return GetSoundActivity() != before;
    };
    CArpRig latch;
    latch.Set(ARP_OCTAVES, 1);
    latch.Set(ARP_LATCH, 1);
    latch.Start(0);
    EXPECT_FALSE(moves(latch, 0, 9)) << "nothing held";
    latch.Play(60, 127);
    EXPECT_TRUE(moves(latch, 10, 19)) << "a key held, between steps";
    latch.Play(60, 0);
    EXPECT_TRUE(moves(latch, 20, 29)) << "latched";
    latch.arp->Stop();
    EXPECT_FALSE(moves(latch, 30, 39)) << "stopped";

    CArpRig live;
    live.Set(ARP_OCTAVES, 1);
    live.Play(64, 127);
    live.Start(0);
    EXPECT_TRUE(moves(live, 0, 479));
    live.Play(64, 0);
    live.Render(480, 959);
    EXPECT_FALSE(live.arp->HasHeldNotes());
    EXPECT_FALSE(moves(live, 960, 969)) << "released";
}
