#include "FuzzSeeds.h"
#include "WaveImportFuzz.h"

// The wave import's seeds (tests/data/fuzz/wave, written by make-wave-seeds.py): plain waves
// and ACID loops are read, damaged ones refused, among them a slice header whose exponent is
// 0x80000000 and a wave whose length in milliseconds overflows.
TEST(WaveImportSeeds, EverySeedIsReadOrRefused)
{
    FuzzSeeds::RunSeeds("wave", WaveImportFuzzLastResult);
}
