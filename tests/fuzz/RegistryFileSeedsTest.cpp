#include "FuzzSeeds.h"
#include "RegistryFileFuzz.h"

// The registry store's and INI files' seeds (tests/data/fuzz/registry, written by
// make-registry-seeds.py): store files with every value form and INI files in every encoding are
// read, changed and written back; store files without the header or with a value that does not
// parse are set aside as damaged.
TEST(RegistryFileSeeds, EverySeedIsReadOrSetAside)
{
    FuzzSeeds::RunSeeds("registry", RegistryFileFuzzLastResult, 2);
}
