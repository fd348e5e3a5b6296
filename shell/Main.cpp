#include "CMorvaApp.h"
#include "PathApi.h"
#include "Presenter.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace
{
    // The exit status when no graphical display is there to show the program.
    constexpr int kExitNoDisplay = 2;

    CMorvaApp theApp;

    // The command line in the program's form: a parameter that names a file or folder of this
    // machine becomes the program's path form (quoted); anything else (a switch) stays as given.
    std::u16string ProgramCommandLine(int argc, char** argv)
    {
        std::u16string line;
        for (int i = 1; i < argc; ++i)
        {
            std::string arg = argv[i];
            struct stat st = {};
            const bool bSwitch = (arg[0] == '-' || arg[0] == '/') && stat(arg.c_str(), &st) != 0;
            std::u16string param;
            if (bSwitch)
            {
                param.assign(arg.begin(), arg.end());
            }
            else
            {
                char resolved[PATH_MAX];
                // A file that does not exist yet keeps its path as given, made absolute.
                const std::string full = realpath(arg.c_str(), resolved) ? std::string(resolved) : arg;
                param = WindowsPathFromHost(full.c_str());
            }
            if (!line.empty())
                line += u' ';
            line += u'"';
            for (char16_t c : param)
            {
                if (c == u'"')
                    line += u'"';
                line += c;
            }
            line += u'"';
        }
        return line;
    }
}

int main(int argc, char** argv)
{
    // Before any window, named object or engine exists: without a display there is nothing to
    // show, and waiting would only hang whoever started the program.
    if (!MorvaneStartPresenter())
    {
        std::fputs("Morvane needs a graphical display (X11 or Wayland) and found none; start it on a graphical desktop.\n",
                   stderr);
        return kExitNoDisplay;
    }
    std::u16string cmdLine = ProgramCommandLine(argc, argv);
    const int nResult = AfxWinMain(GetModuleHandle(nullptr), nullptr, cmdLine.data(), SW_SHOWNORMAL);
    MorvaneStopPresenter();
    return nResult;
}
