#include "Win32.h"

#include <cstdio>

// Until the application object exists, start-up brings up what the program has and reports it.
int main()
{
    GUID check{};
    if (FAILED(CoCreateGuid(&check)))
    {
        std::fprintf(stderr, "Morvane 2.0: the platform layer failed to start\n");
        return 1;
    }
    std::printf("Morvane 2.0: platform layer initialised; the application shell is not built yet\n");
    return 0;
}
