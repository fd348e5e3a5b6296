#include "ArpPresetFuzz.h"
#include "FuzzSeeds.h"

// The arpeggiator preset loader's seeds (tests/data/fuzz/arp): images of every version are
// read, damaged ones refused.
TEST(ArpPresetSeeds, EverySeedIsReadOrRefused)
{
    FuzzSeeds::RunSeeds("arp", ArpPresetFuzzLastResult);
}
