#pragma once

// CVUMeterFrame: one meter frame: its stream time and one level record per channel (the count
// rounded up to even above two channels).
// Ownership: plain value, held by its meter server.

#include "CVUMeterLevel.h"

#include <vector>

struct CVUMeterFrame
{
    LONGLONG start = -1; // 100-ns units; -1 for none
    std::vector<CVUMeterLevel> levels;
};
