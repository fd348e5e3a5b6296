#include "FuzzSeeds.h"
#include "PresetLoaderFuzz.h"

// The stored-preset loader's seeds (tests/data/fuzz/preset): an arpeggiator image stored as a
// binary value and as a file is loaded; damaged images, paths outside the preset folder and
// values of another type are refused.
TEST(PresetLoaderSeeds, EverySeedIsReadOrRefused)
{
    FuzzSeeds::RunSeeds("preset", PresetLoaderFuzzLastResult);
}
