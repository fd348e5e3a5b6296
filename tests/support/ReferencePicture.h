#pragma once

// Pictures of what a test drew, beside their references in tests/data. A picture may differ from
// its reference by how fonts are rasterised: at most fMaxDifferent of its pixels differ by more
// than nTolerance in a channel. The pictures are kept after the run for a reader, under the build
// tree in pictures/<test program>/ (MORVANE_PICTURE_DIR names another folder);
// MORVANE_UPDATE_REFERENCES=1 makes each picture its reference.

#include "Win32.h"

#include <string>

// [any] Where the picture of that name is written; the folder exists on return.
std::string PicturePath(const std::string& name);

// The picture at PicturePath(name) against tests/data/<folder>/<name>.png.
void ExpectPictureLikeReference(const std::string& folder, const std::string& name, int nTolerance = 64,
                                double fMaxDifferent = 0.02);

// The window's picture, written and compared so.
void ExpectWindowLikeReference(HWND hWnd, const std::string& folder, const std::string& name, int nTolerance = 64,
                               double fMaxDifferent = 0.02);
