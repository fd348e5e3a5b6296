#include "AudioFileFuzz.h"
#include "FuzzSeeds.h"

// The audio file layer's seeds (tests/data/fuzz/audio, written by make-audio-seeds.py): plain,
// resampled, 8-bit and 24-bit waves and a loop with Broadcast Wave data are read, imported and
// given an overview; the rest are refused by the import, among them the 1 Hz header that
// imported for minutes into gigabytes and rates just past the 1024-fold limit.
TEST(AudioFileSeeds, EverySeedIsImportedOrRefused)
{
    FuzzSeeds::RunSeeds("audio", AudioFileFuzzLastResult, 5);
}
