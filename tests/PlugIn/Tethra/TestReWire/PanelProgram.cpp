// A panel program for the tests: it writes, into the folder it was started in, a file
// "panel-started.txt" with its argument count and its own path, and ends.

#include <cstdio>

int main(int argc, char** argv)
{
    std::FILE* pFile = std::fopen("panel-started.txt", "w");
    if (pFile == nullptr)
        return 1;
    std::fprintf(pFile, "%d\n%s\n", argc, argc > 0 ? argv[0] : "");
    std::fclose(pFile);
    return 0;
}
