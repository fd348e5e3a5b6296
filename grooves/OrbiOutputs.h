#pragma once

// What a processing object does with an output record it writes whole: the sample's deferred
// zero fill is given up (nothing clears what the object writes), and the record says so. A record
// whose fill is no longer pending (an earlier block of the same sample gave it up) costs nothing.
// Threads: [audio] never blocks.

#include "OrbiTypes.h"

void ClaimWholeOutput(OrbiBuffer& output);
