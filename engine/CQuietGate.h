#pragma once

// CQuietGate: decides, window by window, whether the render pass may leave the filter graph out
// while nothing can sound. The transport tells it whether its state lets anything sound
// (stopped, no count-in, no offline or ReWire render, no source taking the card's input); the
// gate adds what only the sound shows: every moment of sound activity (SoundActivity.h: an
// event or a live message handed to an instrument, a preview, a rebuilt graph) and every window
// whose mix reached kQuietPeak start the quiet time afresh, and the graph is left out only once
// it has rendered kQuietMs of silence since. Release tails, reverbs and held notes thus play to
// their end; a live note runs the graph in the very window it arrives in.
// Ownership: a member of the audio renderer.
// Threads: MaySkip and the notes [audio] inside the render pass, never blocking or allocating;
// GetSkippedWindows [any]. Render-path rules: see engine/README.md.

#include "Win32.h"

#include <atomic>

class CQuietGate
{
public:
    // A mix whose samples all stay below this peak is silence: half a step of 16 bits.
    static constexpr float kQuietPeak = 1.0f / 65536.0f;
    // The silence the graph must have rendered, with nothing sounding since, before it is left
    // out.
    static constexpr LONG kQuietMs = 1000;

    // [audio] never blocks. Whether the next window may go without the graph. bIdle: the
    // transport's state lets nothing sound; lRate: the engine's rate. A moment of activity since
    // the last call, or a state that can sound, answers FALSE and starts the quiet time afresh.
    BOOL MaySkip(BOOL bIdle, LONG lRate);
    // [audio] never blocks. The graph rendered a window of lFrames whose mix peaked at fPeak.
    void NoteRendered(LONG lFrames, float fPeak);
    // [audio] never blocks. lWindows windows were left out.
    void NoteSkipped(LONG lWindows = 1) { m_llSkipped.fetch_add(lWindows, std::memory_order_relaxed); }
    // [any] never blocks. The windows left out so far.
    LONGLONG GetSkippedWindows() const { return m_llSkipped.load(std::memory_order_relaxed); }

private:
    LONGLONG m_llQuietFrames = 0;   // audio thread only
    ULONG m_ulSeenActivity = 0;     // audio thread only
    BOOL m_bActivitySeen = FALSE;   // audio thread only
    std::atomic<LONGLONG> m_llSkipped{0};
};
