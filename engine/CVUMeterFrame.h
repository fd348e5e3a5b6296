#pragma once

// CVUMeterFrame: one meter frame: its stream time and one level record per channel (the count
// rounded up to even above two channels).
// Ownership: plain value, held by its meter server; its level records live in the server's one
// block of level history (a frame never owns them: copying a frame copies the view).

#include "CVUMeterLevel.h"

#include <span>

struct CVUMeterFrame
{
    LONGLONG start = -1; // 100-ns units; -1 for none
    std::span<CVUMeterLevel> levels;
};
