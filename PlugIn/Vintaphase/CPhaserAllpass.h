#pragma once

// CPhaserAllpass: one channel of the phaser: eight first-order all-pass stages in a row with
// feedback from the last stage, swept by the LFO between two normalised frequencies.
// Ownership: owned by CPhaserDsp. Threads: [audio] with the filter lock held.

class CPhaserAllpass
{
public:
    // One sample: the dry input plus depth times the swept all-pass output.
    float Process(float x);

    float state[8] = {}; // stage 1 uses the last element, stage 8 the first
    float lfo = 0.0f;    // -1..1 for the next sample
    float sweepLow = 0.1f;
    float sweepHigh = 0.5f;
    float feedback = 0.0f;
    float depth = 0.0f;
    float lastOutput = 0.0f;
};
