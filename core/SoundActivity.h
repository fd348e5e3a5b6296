#pragma once

// Sound activity: what can make the program sound while its transport stands stopped tells the
// render pass here, so that a pass which left the filter graph out of silent buffers runs it
// again in the same window, and a pass which left out the tracks too visits them again. A moment
// of activity (a live message queued for a track, an event or a live message handed to an
// instrument, an arpeggiator holding notes, a preview started, the graph rebuilt) bumps a
// program-wide count, which the pass compares with the count it saw last.
// Threads: [any] never blocks and allocates nothing (one atomic), the render path included.

#include "Win32.h"

// [any] never blocks. Something may have started to sound.
void NoteSoundActivity();

// [any] never blocks. The count of moments so far (it wraps; only a change means anything).
ULONG GetSoundActivity();

// [any] never blocks. A track began (+1) or ceased (-1) to ask for the card's input: its live input
// turned on, or armed to record. The stopped pass looks for a source that takes the input only
// while some track asks (the count may be higher than the sources that take it, never lower).
void NoteInputTaker(LONG lDelta);

// [any] never blocks. The tracks asking for the card's input.
LONG GetInputTakers();
