// The test synth's voice on one block: notes that start, end and overlap inside the block, with
// silence between them, against the sum of their sines taken sample by sample.

#include "CSineSynth.h"
#include "EffectTestSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct Note
{
    int key;
    int velocity;
    LONGLONG time; // on the synth's clock
    LONGLONG end;  // -1: sounds on
};

OrbiEvent NoteEvent(const Note& n)
{
    OrbiEvent e{};
    e.event.lKind = NIVO_NOTE;
    e.event.note.bKey = static_cast<BYTE>(n.key);
    e.event.note.bVelocity = static_cast<BYTE>(n.velocity);
    e.time = n.time;
    e.endTime = n.end;
    return e;
}

double Expected(const std::vector<Note>& notes, LONGLONG t)
{
    double sum = 0.0;
    for (const Note& n : notes)
    {
        if (t < n.time || (n.end >= 0 && t >= n.end))
            continue;
        const double hz = 440.0 * std::pow(2.0, (n.key - 69) / 12.0);
        sum += n.velocity / 127.0 * std::sin(2.0 * M_PI * hz * static_cast<double>(t - n.time) / 44100.0);
    }
    return sum;
}
} // namespace

TEST(CSineOrbi, NotesInsideABlockSumTheirSinesAndLeaveSilenceBetween)
{
    const LONG kFrames = 256;
    const LONGLONG kAt = 10000; // the block's first sample on the synth's clock
    const struct
    {
        const char* what;
        std::vector<Note> notes;
    } cases[] = {
        {"none", {}},
        {"one inside", {{69, 127, kAt + 40, kAt + 100}}},
        {"the whole block", {{60, 100, kAt - 500, -1}}},
        {"a later note before the first, with a gap",
         {{69, 127, kAt + 150, kAt + 200}, {72, 90, kAt + 20, kAt + 60}}},
        {"a later note after the first, with a gap", {{69, 127, kAt, kAt + 30}, {81, 64, kAt + 90, -1}}},
        {"overlapping on both sides",
         {{69, 127, kAt + 100, kAt + 140}, {57, 80, kAt + 60, kAt + 120}, {64, 50, kAt + 130, kAt + 230}}},
        {"one over another", {{69, 127, kAt + 10, kAt + 250}, {76, 127, kAt + 50, kAt + 70}}},
    };
    for (const auto& c : cases)
    {
        CSineOrbi voice;
        ASSERT_EQ(S_OK, voice.Initialize());
        CTestSample sample(kFrames);
        float* out = sample.Floats();
        OrbiBuffer output{kFrames, 0, 1, &sample, 1};
        // The block before: a note over all of it, whose sum the voice's mix then holds.
        std::vector<OrbiEvent> before{NoteEvent({64, 127, kAt - kFrames - 7, kAt})};
        ASSERT_EQ(S_OK, voice.Process(0, nullptr, &output, 1, kAt - kFrames, &before));
        ASSERT_NE(0.0f, out[2 * 100]);
        std::fill(out, out + 2 * kFrames, 123.0f); // what the buffer held before
        std::vector<OrbiEvent> events;
        OrbiEvent other{};
        other.event.lKind = NIVO_CONTROLLER;
        other.time = kAt + 5;
        other.endTime = -1;
        events.push_back(other);
        for (const Note& n : c.notes)
            events.push_back(NoteEvent(n));
        ASSERT_EQ(S_OK, voice.Process(0, nullptr, &output, 1, kAt, &events)) << c.what;
        for (LONG i = 0; i < kFrames; ++i)
        {
            const double expected = Expected(c.notes, kAt + i);
            ASSERT_EQ(out[2 * i], out[2 * i + 1]) << c.what << " " << i;
            if (expected == 0.0)
                ASSERT_EQ(0.0f, out[2 * i]) << c.what << " " << i;
            else
                ASSERT_NEAR(expected, out[2 * i], 1e-6) << c.what << " " << i;
        }
    }
}
