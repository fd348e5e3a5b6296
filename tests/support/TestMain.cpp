#include "RenderChecks.h"
#include "TerminateReport.h"
#include "TestEnvironment.h"
#include "TestSelection.h"
#include "ThreadCensus.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Make the private folders before any test (or static initialiser run by one) looks for them.
    TestEnvironment::ConfigDir();
    TerminateReport::Install();
    RenderChecks::Install();
    testing::InitGoogleTest(&argc, argv);
    if (!TestSelection::ApplyGroupFilters())
        return 1;
    ThreadCensus::Install();
    return ThreadCensus::Check(RUN_ALL_TESTS());
}
