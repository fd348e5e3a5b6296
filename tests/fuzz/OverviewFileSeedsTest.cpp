#include "FuzzSeeds.h"
#include "OverviewFileFuzz.h"

// The overview files' seeds (tests/data/fuzz/overview, written by make-overview-seeds.py): an
// overview of each source's format and size is used and read back for peaks; one of another
// format, of another length, cut short or no wave at all is refused, removed and built again.
TEST(OverviewFileSeeds, EverySeedIsUsedOrRefused)
{
    FuzzSeeds::RunSeeds("overview", OverviewFileFuzzLastResult, 29);
}
