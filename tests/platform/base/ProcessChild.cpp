// The program the process tests start: it writes, into the folder it runs in, "child.txt" with
// its argument count, its path and the descriptors it has open (besides the one it lists them
// with), and ends with the code 7.

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>

int main(int argc, char** argv)
{
    std::FILE* pFile = std::fopen("child.txt", "w");
    if (pFile == nullptr)
        return 1;
    std::fprintf(pFile, "%d\n%s\n", argc, argc > 0 ? argv[0] : "");
    DIR* pDir = opendir("/proc/self/fd");
    const int own = pDir != nullptr ? dirfd(pDir) : -1;
    while (dirent* pEntry = pDir != nullptr ? readdir(pDir) : nullptr)
    {
        const std::string name = pEntry->d_name;
        if (name == "." || name == "..")
            continue;
        const int fd = std::atoi(name.c_str());
        if (fd != own && fd != fileno(pFile))
            std::fprintf(pFile, "%d ", fd);
    }
    if (pDir != nullptr)
        closedir(pDir);
    std::fprintf(pFile, "\n");
    std::fclose(pFile);
    return 7;
}
