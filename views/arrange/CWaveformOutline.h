#pragma once

// CWaveformOutline: draws the audio of a groove clip as a vertical min/max outline inside a
// part of an instance strip: one stroke per pixel column and channel between the two peak
// values of the overview point that falls on the column, consecutive strokes joined into one
// polyline per channel. A mono clip uses the whole strip height for one band; a stereo clip
// (or one whose format reads no channels) gets two bands. Overlapping events never draw twice
// into a column: the last used column carries over from one event to the next.
// Ownership: a member of every arrangement lane view; holds no state of its own; the clip and
// the device context are borrowed for the call.
// Threads: [ui].

#include "CDC.h"
#include "Win32.h"

class CGrooveClip;

class CWaveformOutline
{
public:
    CWaveformOutline() = default;
    ~CWaveformOutline() = default;

    // [ui] never blocks. Draws the clip's events into the strip rectangle (the part of the
    // instance strip this repetition of the clip covers), columns limited to the clip
    // rectangle's left and right edges; lTickOffset is the clip time at the strip's left edge,
    // fTicksPerPixel the horizontal zoom. Nothing is drawn without a clip, at zoom 0, or when
    // an event on the way has no peak data. Only the overview points an event really has are
    // read, even when it claims more.
    void DrawWaveformLines(CDC* pDC, const RECT& rcStrip, const RECT& rcClip, CGrooveClip* pClip,
                           LONG lTickOffset, float fTicksPerPixel, COLORREF cr);
};
