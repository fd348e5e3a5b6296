#pragma once

#include "Win32.h"

class CAudEvent;

// Compacting a project's audio into a bundle: only the frames the events use are written, the
// mono sources into one mono wave image and the stereo sources into one stereo image (both in
// one file, the second appended as a nested image, or the second in a file of its own), and
// the events are re-pointed at them. The targets are written beside their final names and
// renamed once every range is copied, so a target that is also a source is read whole before
// it is replaced; only then are the events re-pointed. A failure leaves the events, the
// sources and an earlier target as they were and removes the partial files.
// Threads: [ui].

// Starts a compaction to the path (and, given one, the stereo image to a second path; else
// both images go into one file). nBits 16 or 24 overrides the bit depth (0: the sources'),
// with dither when asked. E_UNEXPECTED while one runs.
HRESULT BundleBegin(LPCWSTR pszPath, int nBits, BOOL bDither, LPCWSTR pszSecondPath);
// Adds the ranges an event uses (once per event).
HRESULT BundleAddEvent(CAudEvent* pEvent);
// Writes the images and re-points the events; a missing file shows "Please delete events
// containing missing audio before attempting to save as a bundle." and fails.
HRESULT BundleWriteAudio();
// Ends the compaction (after success or failure).
void BundleEnd();
// The target path while a compaction runs, else null.
LPCWSTR BundleGetPath();
// Writes and ends: BundleWriteAudio, then BundleEnd.
HRESULT BundleFinish();
