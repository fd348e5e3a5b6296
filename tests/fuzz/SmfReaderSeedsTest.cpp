#include "FuzzSeeds.h"
#include "SmfReaderFuzz.h"

// Every seed of the MIDI file reader's corpus goes through the fuzz entry point under the
// sanitizers of this build: the valid ones are read, the others refused, and each valid seed
// is also cut and bit-flipped through the reader.
TEST(SmfReaderSeeds, EverySeedIsReadOrRefused)
{
    FuzzSeeds::RunSeeds("smf", &SmfReaderFuzzLastResult);
}
