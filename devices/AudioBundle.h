#pragma once

#include "Win32.h"

class CAudEvent;

// Compacting a project's audio into a bundle: only the frames the events use are written, the
// mono sources into one mono wave image and the stereo sources into one stereo image (both in
// one file, the second as a nested image, or in two files), and the events are re-pointed.
// Threads: [ui].

// [ui] The target path while a compaction runs, else null.
LPCWSTR BundleGetPath();
