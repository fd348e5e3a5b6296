#pragma once

// The test-only reader of a wave file's loop data through libsndfile: what another program
// makes of the "acid" chunk the clip export writes.

#include <string>

namespace GrooveTest
{
    struct SndfileLoop
    {
        bool opened = false;   // libsndfile read the file
        bool present = false;  // it found loop data
        bool looping = false;  // a loop rather than a one-shot
        int beats = 0;
        float bpm = 0.0f;
        int rootKey = -1;      // MIDI note
        int numerator = 0;
        int denominator = 0;
        long long frames = 0;
        int channels = 0;
        int rate = 0;
    };

    SndfileLoop ReadSndfileLoop(const std::string& path);
}
