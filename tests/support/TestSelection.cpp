/*
 * Looks the current GoogleTest filter up in a two-column file and replaces it, which takes effect
 * only between GoogleTest's flag parsing and the test run.
 */
#include "TestSelection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace TestSelection
{
    bool ApplyGroupFilters()
    {
        const char* pszValue = std::getenv("MORVANE_GROUP_FILTERS");
        if (!pszValue || !*pszValue)
            return true;
        // Copied first, since unsetenv may invalidate the pointer getenv returned.
        const std::string file = pszValue;
        unsetenv("MORVANE_GROUP_FILTERS");
        std::ifstream in(file);
        if (!in)
        {
            std::fprintf(stderr, "MORVANE_GROUP_FILTERS: cannot read %s\n", file.c_str());
            return false;
        }
        const std::string filter = GTEST_FLAG_GET(filter);
        for (std::string line; std::getline(in, line);)
        {
            std::istringstream fields(line);
            std::string from;
            std::string to;
            // Fields split at whitespace, so neither filter may contain a space; shorter lines are
            // skipped and the first match wins.
            if (fields >> from >> to && from == filter)
            {
                GTEST_FLAG_SET(filter, to);
                break;
            }
        }
        return true;
    }
}
