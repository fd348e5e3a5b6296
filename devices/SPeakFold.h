#pragma once

#include "Win32.h"

#include <climits>

// The layouts of a minimum/maximum pair in an overview file and in peak columns.
enum EPairKind
{
    kMono16,    // overview of a 16-bit mono source: int16 min, int16 max
    kMono32,    // overview of a wider mono source, and every mono column: int32 min, max
    kStereo16,  // int16 min L, min R, max L, max R
};

inline int PairBytes(EPairKind k)
{
    return k == kMono16 ? 4 : 8;
}

// SPeakFold: the countdown fold of N frames into P minimum/maximum pairs, spread evenly. The
// countdown starts at N and drops by P with every frame; the frame that finds it at P or less
// closes the open pair (written at the output, which moves on) and N is added to it. The
// countdown, the output position and the open pair carry over from one run of frames to the
// next. Runs of frames up to the next pair's end are folded whole (vector minima and maxima);
// the pairs are those of the frame-by-frame fold, bit for bit. Every store is checked against
// the end of the output, so the fold cannot fault: a pair past the end sets the overflow flag.
// Samples are compared as left-justified 32-bit values (8-bit unsigned, 16, 24 and 32-bit
// signed); a 16-bit pair value is the upper half.
// Ownership: a value; the output is borrowed. Threads: [any], under the caller's lock.
struct SPeakFold
{
    LONGLONG countdown = 0;
    LONGLONG step = 0;       // N
    LONGLONG decrement = 0;  // P
    int channels = 1;        // 1 or 2: the channels kept
    EPairKind kind = kMono32;
    INT32 mn[2] = {INT_MAX, INT_MAX};
    INT32 mx[2] = {INT_MIN, INT_MIN};
    BYTE* out = nullptr;
    BYTE* end = nullptr;
    bool overflow = false;

    // [any] Tests: false folds with the portable loops only, as on a processor without the
    // vector instructions; true (the default) uses what the processor has.
    static void SetVectorPaths(bool bUse);
    // N frames into P pairs of the kind, from the output up to its end; the open pair empty.
    void Start(LONGLONG n, LONGLONG p, int ch, EPairKind k, BYTE* o, BYTE* e);
    // The open pair empty: minima at the largest value, maxima at the smallest.
    void Empty();
    // Writes the open pair at the output (moving on when asked); false past the end.
    bool Store(bool bMove);
    // A stored pair as left-justified minima and maxima per channel.
    static void Decode(const BYTE* p, EPairKind kind, INT32* lo, INT32* hi);
    // The open pair continues the pair at the output.
    void Continue();
    void Value(int c, INT32 v)
    {
        mn[c] = v < mn[c] ? v : mn[c];
        mx[c] = v > mx[c] ? v : mx[c];
    }
    // Closes the open pair at the end of the frame it reached: written once, or again for
    // every further pair that frame ends (fewer frames than pairs spread each frame over one or
    // more whole pairs, so every pair is written); the next pair starts empty.
    void Close();
    // The countdown step of one frame already folded.
    void EndFrame();
    // One sample of the source's own form (1 to 4 bytes), left-justified.
    static INT32 Sample(const BYTE* p, int bytesPerSample);
    // Frames of the source's own sample form (samplesPerFrame samples each, of which the first
    // `channels` are kept), folded run by run between the pairs' ends.
    void Frames(const BYTE* p, LONG frames, int bytesPerSample, int samplesPerFrame);
    // Pairs read back from an overview or a level, one step each; an empty pair (min above
    // max) adds nothing.
    void Pairs(const BYTE* p, LONG pairs, EPairKind from);

private:
    // A run of frames that closes no pair before its last frame, merged into the open pair.
    void Run(const BYTE* p, LONGLONG frames, int bytesPerSample, int samplesPerFrame);
};
